// The station window (TF_ProducaoAutomatizada): the operator's window on one
// automated packing line. The operator chooses the line (or "TODAS") and the
// production date, starts and stops the line ("Iniciar"/"Parar", or F10 from
// any control), watches the progress text and the event grid (MainTable),
// and opens the printable table of event codes. Starting creates the reading
// thread (capture::TThreadLeitura), built with the window's StationServices
// (the chosen line as a LineContext, the shared objects) and telling the
// window what happens through the StationWindowLink it implements; on "Asuan"
// lines a 25-minute timer stops the thread and starts a fresh one.
//
// What the operator is told: under the progress text, why the line stopped
// and which device it runs without (LineNotice); the grid refreshes at
// opening, on a line choice, a date change and a start, one refresh at a time
// (RefreshGate); a start on a production date after the server's asks first.
//
// Threads: the window and all its handlers live on the user-interface thread.
// What the reading thread may use from any thread are the flags (vErroThread,
// vReiniciaThread, codigoSIF under one lock), the receive buffers, the
// monitoring log, queue() and the message boxes; everything else is the
// window's thread only.
//
// Ownership: created by the module (Ex_F_ProducaoAutomatizada), which owns
// it; it borrows the data module and runs every query on its Database1. It
// owns its queries (StationQueries), its message boxes, the receive buffers,
// the monitoring log, the shared flags, the equipment objects the device
// set-up parents to it, and its reading threads (ReadingThreads), which it
// stops and waits for when it is destroyed, before anything they use goes
// away.
#pragma once

#include "window/ErrorTableReport.h"
#include "window/GridColours.h"
#include "window/GridOutage.h"
#include "window/LineFigures.h"
#include "window/LineNotice.h"
#include "window/ProductionDay.h"
#include "window/StationStatus.h"
#include "window/RefreshGate.h"
#include "window/StationMessageBoxes.h"
#include "window/StationQueries.h"
#include "window/UpdatePacer.h"
#include "capture/LineControl.h"
#include "capture/StationWindowLink.h"
#include "equipment/ReceiveBuffers.h"
#include "equipment/SerialPortNames.h"

#include <QDialog>
#include <QPointer>

#include <atomic>
#include <functional>
#include <memory>
#include <map>
#include <mutex>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class QTimer;
class QToolButton;
class QWidget;
class EventGridModel;
class SecondCopyPrinting;
class EventDetailStrip;
class WindowSizing;
class LineFiguresReader;
class LinePanelDock;
class PendingLabelsPanel;

namespace zenir {
class TDataModule_Library;
}
namespace capture {
class LineControl;
class ReadingThreads;
class TThreadLeitura;
}  // namespace capture

class TF_ProducaoAutomatizada : public QDialog,
                                public capture::StationWindowLink,
                                public capture::LineControlView {
    Q_OBJECT
public:
    explicit TF_ProducaoAutomatizada(zenir::TDataModule_Library& dataModule,
                                     QWidget* parent = nullptr);
    ~TF_ProducaoAutomatizada() override;

    // Operations of the window (window's thread).
    void ControlaProcesso(int Iniciar);
    void HabilitaBotaoInicio();
    void Monitoragem(const QString& FMsg) override;  // any thread
    // Runs `work` later on the window's thread (StationServices::queue); any thread.
    void queue(std::function<void()> work);
    equipment::MonitoringLog& monitoringLog() { return log_; }

    // Event handlers, each behind the application's error handler.
    void FormShow();
    void btnInicioClick();
    void btnTabelaErrosClick();
    void cbMonitorarClick();
    void Q_EmpresaAfterScroll();
    void TimerThreadTimer();

    // Passed to the Aplipack client socket's connect and disconnect; 10 after show.
    int codControleConexao = 0;

    // Shared with the reading thread.
    bool vErroThread() const { return flags_.vErroThread(); }
    bool vReiniciaThread() const { return flags_.vReiniciaThread(); }
    int codigoSIF() const { return flags_.codigoSIF(); }

    // The line list: moves Q_Empresa to row `row` of the list (what choosing
    // a line in DBLookupComboBox1 does); -1 shows no choice.
    void chooseLine(int row);
    // Current row of Q_Empresa (0-based).
    int lineRow() const { return empresaRow_; }
    // ID_LINHA_PRODUCAO of the line shown; 0 for none or "TODAS".
    std::int64_t shownLineId() const;
    capture::TThreadLeitura* currentThread() const;
    bool running() const;
    QTimer* TimerThread() const { return timerThread_; }
    EventGridModel* MainTable() const { return mainTable_; }
    ErrorTableReport& errorTableReport() { return *errorReport_; }
    QColor swatchColour(GridColours::RowColour colour) const;
    // What the progress panel shows under the progress text: the stop reason
    // or the missing devices (LineNotice.h).
    const LineNotice& notice() const { return notice_; }
    // The status line under the notice: database out, printer not ready,
    // rows waiting (StationStatus.h).
    StationStatus& stationStatus() { return status_; }
    // The boxes whose label is pending or failed, behind a button with their count.
    PendingLabelsPanel* pendingLabels() const { return pendingLabels_; }
    // Asks the operator a yes/no question (the future production date); tests
    // answer it. Default: a message box with "Sim" and "Não".
    void setQuestionHook(std::function<bool(const QString& question)> ask);
    // Shows the facts behind an event row (double-click on a grid row).
    void showEventMessage(int row);
    // "Segunda via": the dialog for a second copy of a box, with the grid
    // row's box filled in (row -1: typed by its number); the copy prints as a
    // label job and the grid shows its count afterwards.
    void segundaViaClick(int row = -1);
    // The strip under the grid: the facts behind the selected row.
    EventDetailStrip* detailStrip() const { return pnDetalheEvento; }

    // The grid refresh of the button btnatualizar.
    void btnatualizarClick();

    // The production day shown: the date field's day from the chosen row's
    // company's start of day (the grid's and the line panel's 24 hours).
    ProductionDay shownDay();
    // The line panel beside the grid; read with the grid's refresh while open.
    LinePanelDock* linePanel() const { return linePanel_; }
    // The shown line's day as the shift report, in the report preview.
    void printShiftReport();

    // --- capture::StationWindowLink -----------------------------------------
    void setProgressText(const QString& text) override;
    void boxHandled(const capture::BoxOutcome&) override { gridAfterBox_->request(); }
    void deviceChanged(const capture::DeviceEvent& event) override;
    void printerChanged(const capture::PrinterEvent& event) override {
        status_.printerNotReady(event.notReadyReason);  // an empty reason: ready
    }
    void ExibirMensagemSincronizada(const QString& texto, int tamanhoFonte) override {
        boxes_.labelMessage(texto, tamanhoFonte);
    }
    void boxesMissing(const QStringList& texts) override;
    void ExecutarDepoisThread(capture::TThreadLeitura& ended,
                              const capture::LineStop& stop) override;
    void databaseChanged(const capture::DatabaseState& state) override;
    // The database outage as the window shows it (status line, stale grid).
    const GridOutage& gridOutage() const { return gridOutage_; }

    // --- capture::LineControlView (the start and stop live in LineControl) --
    QString fornecedorDaLinha() const override;
    QVariant utilizaRendimento() override;
    void showRunning(bool running) override;
    void startRestartTimer() override;
    void stopRestartTimer() override;
    void scheduleRestart(std::chrono::milliseconds wait) override;
    void cancelRestart() override;
    void clearMonitoringLog() override;
    // Monitoragem (above) is the view's log too.

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildWidgets();
    void FormClose();
    void FormKeyDown(int key);
    void edtprogressoChange(const QString& text);
    void setPanelColour(const QColor& colour);
    void syncMemo();
    // Grid refreshes, one at a time (RefreshGate.h): btnatualizarClick asks
    // for one; this runs it and shows its error, if any, as the one error.
    void runGridRefresh();
    // The line whose events the grid shows: the chosen line, 0 ("TODAS", every
    // line) while the list shows no choice.
    qint64 gridLine() const;
    void fillLineList();
    void showNotice();
    void showStationStatus();
    // Fills the detail strip for the grid's current row.
    void showSelectedEventFacts();
    // The database out of reach (TF_ProducaoAutomatizadaOutage.cpp): the
    // grid's mark and retry, and the one message box.
    void buildOutageWidgets();
    void gridRefreshed();
    void gridFoundDatabaseOut(const std::exception& error);
    void showGridOutage(const GridOutage::AfterRefresh& after, const QString& reason);
    // The line panel (TF_ProducaoAutomatizadaLinePanel.cpp): built beside the
    // grid; refreshed with it.
    QWidget* buildLinePanel(QWidget* grid);
    void refreshLinePanel();
    LineFigures readShownLineFigures();
    QDateTime serverNow() const;
    // The chosen row's company's hora_inicio_dia ("HH:mm", empty for none).
    QString shownDayStart();

    zenir::TDataModule_Library& dataModule_;

    // Shared with the reading thread; declared before threads_ so that they
    // outlive every thread.
    capture::StationFlags flags_;
    equipment::ReceiveBuffers buffers_;
    equipment::MonitoringLog log_;
    // Where the station's serial port names lead: the environment when the window is made.
    const equipment::SerialPortNames portNames_ = equipment::SerialPortNames::fromEnvironment();
    // The vendor links' own thread (their reads and replies never wait for
    // this window); it outlives the reading threads declared below.
    equipment::LinkThread links_;
    std::mutex queueMutex_;
    bool closing_ = false;  // guarded by queueMutex_: queued work is dropped once set
    std::atomic<bool> memoSyncPending_{false};
    std::uint64_t memoCursor_ = 0;  // window's thread: the log's lines shown so far

    // The window's queries (open while the window shows; the chosen line is
    // read when a reading thread is built) and its message boxes.
    StationQueries queries_;
    StationMessageBoxes boxes_;
    int empresaRow_ = 0;
    bool shown_ = false;
    // Cleared while the line runs (the close button's absence): closes are refused.
    bool closeAllowed_ = true;

    // Controls.
    QComboBox* DBLookupComboBox1 = nullptr;
    QDateEdit* cxDateEdit1 = nullptr;
    QLineEdit* edtestacao = nullptr;
    QFrame* pnInicio = nullptr;
    QPushButton* btnInicio = nullptr;
    QLineEdit* edtprogresso = nullptr;
    QToolButton* btnatualizar = nullptr;
    QToolButton* btnTabelaErros = nullptr;
    QPushButton* btnSegundaVia = nullptr;
    QTableView* cxGrid1 = nullptr;
    EventGridModel* mainTable_ = nullptr;
    EventDetailStrip* pnDetalheEvento = nullptr;
    WindowSizing* sizing_ = nullptr;  // text, rows and touch targets from the window's height
    QFrame* pnERROR_9999 = nullptr;
    QFrame* pnERROR_0005 = nullptr;
    QCheckBox* cbMonitorar = nullptr;
    QCheckBox* cbReiniciaThread = nullptr;
    QWidget* hiddenControls_ = nullptr;  // "Monitorar", restart, the F10 hint and the log panel
    QPlainTextEdit* mmMonitorar = nullptr;
    QTimer* timerThread_ = nullptr;
    QTimer* restartTimer_ = nullptr;  // single shot: a line whose thread ended by itself

    QLabel* lblAvisoLinha = nullptr;  // the notice under edtprogresso
    LineNotice notice_;
    QLabel* lblEstadoEstacao = nullptr;  // the status line under the notice
    StationStatus status_;
    GridOutage gridOutage_{status_};
    QLabel* lblDadosGrade = nullptr;  // over the grid while its page is stale
    QTimer* gridRetry_ = nullptr;     // single shot: the grid's next try while stale
    QPointer<QWidget> outageBox_;     // the database's message box while open
    PendingLabelsPanel* pendingLabels_ = nullptr;
    RefreshGate refreshGate_;
    // After each box of the line: the grid and the log memo, spaced out.
    std::unique_ptr<PacedCall> gridAfterBox_;
    std::unique_ptr<PacedCall> memoSync_;
    bool showing_ = false;  // inside FormShow: its date and line settings refresh nothing
    std::function<bool(const QString&)> ask_;

    LinePanelDock* linePanel_ = nullptr;
    std::shared_ptr<db::Session> figuresSession_;  // the session figuresReader_ reads on
    std::unique_ptr<LineFiguresReader> figuresReader_;
    std::map<qint64, QString> dayStarts_;  // hora_inicio_dia by company, read once each
    qint64 serverClockOffsetMs_ = 0;       // the server's clock less this machine's, at show

    std::unique_ptr<ErrorTableReport> errorReport_;
    // Last: destroyed first, stopping and waiting for the reading threads.
    std::unique_ptr<capture::ReadingThreads> threads_;
    std::unique_ptr<capture::LineControl> control_;
    // The second copies being printed: destroyed before the log and the
    // message boxes their jobs reach.
    std::unique_ptr<SecondCopyPrinting> secondCopies_;
};

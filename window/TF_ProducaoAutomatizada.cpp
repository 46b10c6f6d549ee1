#include "window/TF_ProducaoAutomatizada.h"

#include "plant/DataModule.h"
#include "support/ExceptionHandler.h"
#include "support/JournalStream.h"
#include "window/LineChoice.h"
#include "window/SecondCopyPrinting.h"
#include "plant/SharedRoutines.h"
#include "plant/SharedRoutinesGui.h"
#include "window/WindowLook.h"
#include "capture/LineControl.h"
#include "capture/ReadingThreads.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>

namespace {

// The periodic restart of "Asuan" lines: 25 minutes.
constexpr int kRestartIntervalMs = 1'500'000;

}  // namespace

using namespace window_look;

TF_ProducaoAutomatizada::TF_ProducaoAutomatizada(zenir::TDataModule_Library& dataModule,
                                                 QWidget* parent)
    : QDialog(parent),
      dataModule_(dataModule),
      queries_(dataModule.Database1),
      boxes_(*this, [this](const QString& text) { Monitoragem(text); }) {
    // The creation handler does no work of its own: the queries open at show.
    errorReport_ = std::make_unique<ErrorTableReport>(
        [this] { return zenir::LogotipoEmpresa(dataModule_.Database1); });

    buildWidgets();
    using namespace std::chrono_literals;
    gridAfterBox_ = std::make_unique<PacedCall>(this, 500ms, [this] { btnatualizarClick(); });
    memoSync_ = std::make_unique<PacedCall>(this, 250ms, [this] { syncMemo(); });
    // Under systemd the monitoring lines also go to the journal (journalctl -u station).
    log_.setListener([this](const QString& line) {
        support::toJournal(support::JournalPriority::Info, line);
        if (!memoSyncPending_.exchange(true)) queue([this] { memoSync_->request(); });
    });
    qApp->installEventFilter(this);
    threads_ = std::make_unique<capture::ReadingThreads>(capture::StationServices{
        .database = dataModule_.Database1,
        .flags = flags_,
        .buffers = buffers_,
        .log = log_,
        .messages = boxes_,
        .deviceOwner = this,
        .links = &links_,
        .portNames = portNames_,
        .queue = [this](std::function<void()> work) { queue(std::move(work)); },
        .chosenLine = [this] { return queries_.chosenLine(edtestacao->text()); },
        .window = *this});
    control_ = std::make_unique<capture::LineControl>(*threads_, flags_, *this);
}

TF_ProducaoAutomatizada::~TF_ProducaoAutomatizada() {
    qApp->removeEventFilter(this);
    {
        std::lock_guard lock(queueMutex_);
        closing_ = true;
    }
    log_.setListener({});
    // Stops and waits for every reading thread while all it uses still exists.
    control_.reset();
    threads_.reset();
    // Work the threads queued before the close is dropped now, while the link
    // thread it may release devices on still runs.
    QCoreApplication::removePostedEvents(this);
}

// --- show, line list, header ------------------------------------------------

void TF_ProducaoAutomatizada::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (shown_) return;
    shown_ = true;
    module::guarded([this] { FormShow(); })();
}

void TF_ProducaoAutomatizada::FormShow() {
    showing_ = true;
    struct EndOfShow {
        bool& flag;
        ~EndOfShow() { flag = false; }
    } endOfShow{showing_};
    // 1. System menu and maximise; maximised (the screen's available area
    // first, for displays without a window manager to maximise it).
    if (QScreen* s = screen()) setGeometry(s->availableGeometry());
    setWindowState(windowState() | Qt::WindowMaximized);
    // 2. Monitoring on.
    cbMonitorar->setChecked(true);
    cbMonitorarClick();
    // 3. The line list on its first row, then the vendor line lists.
    fillLineList();
    empresaRow_ = 0;
    Q_EmpresaAfterScroll();
    queries_.openVendorLines();
    // 4. Title from the first row's supplier (not changed afterwards).
    setWindowTitle(queries_.lineValue(QStringLiteral("FORNECEDOR_ESTEIRA_AUTOMAT")).toText() ==
                           kAsuan
                       ? QStringLiteral("Produção Automática - Asuan")
                       : QStringLiteral("Produção Automática - Conexão Balança/Leitor Serial"));
    // 5.
    HabilitaBotaoInicio();
    // 6. Production date: the production day a box read now is registered in
    // (from the company's start of day), not the server's calendar day.
    const QDateTime server = zenir::DataHoraServidor(dataModule_.Database1);
    serverClockOffsetMs_ = QDateTime::currentDateTime().msecsTo(server);
    cxDateEdit1->setDate(productionDayAt(server, shownDayStart()).date);
    // 7.
    edtestacao->setText(zenir::NomeEstacao());
    // 8. The company's parameters, of the row current now.
    queries_.openCompanyParameters(queries_.lineValue(QStringLiteral("codigo_empresa")).toInteger(),
                                   edtestacao->text());
    // 9-11.
    setProgressText(QStringLiteral("Aguardando iniciar o processo..."));
    timerThread_->stop();
    timerThread_->setInterval(kRestartIntervalMs);
    codControleConexao = 10;
    HabilitaBotaoInicio();
    // The grid is filled once at opening (every line, as no line is chosen
    // yet), once the window shows: an error then appears in front of it.
    QTimer::singleShot(0, this, module::guarded([this] { btnatualizarClick(); }));
}

void TF_ProducaoAutomatizada::fillLineList() {
    // The descriptions, each followed by its company where two companies
    // have lines of the same description.
    std::vector<LineListEntry> entries;
    std::vector<double> ids;
    queries_.openLines(entries, ids);
    QStringList captions = lineListCaptions(entries);
    bool named = false;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (captions[static_cast<qsizetype>(i)] == entries[i].descricao) continue;
        entries[i].nomeEmpresa = zenir::NomeEmpresa(dataModule_.Database1,
                                                    static_cast<double>(entries[i].codigoEmpresa));
        named = true;
    }
    if (named) captions = lineListCaptions(entries);
    const QSignalBlocker block(DBLookupComboBox1);
    DBLookupComboBox1->clear();
    for (size_t i = 0; i < entries.size(); ++i)
        DBLookupComboBox1->addItem(captions[static_cast<qsizetype>(i)], ids[i]);
    // The list starts with no visible choice.
    DBLookupComboBox1->setCurrentIndex(-1);
}

void TF_ProducaoAutomatizada::chooseLine(int row) {
    if (row < 0 || row >= queries_.lineCount()) {
        const QSignalBlocker block(DBLookupComboBox1);
        DBLookupComboBox1->setCurrentIndex(-1);
        HabilitaBotaoInicio();
        return;
    }
    if (DBLookupComboBox1->currentIndex() != row) {
        const QSignalBlocker block(DBLookupComboBox1);
        DBLookupComboBox1->setCurrentIndex(row);
    }
    empresaRow_ = row;
    Q_EmpresaAfterScroll();
    // The grid follows the line chosen.
    if (shown_ && !showing_) btnatualizarClick();
}

void TF_ProducaoAutomatizada::Q_EmpresaAfterScroll() {
    HabilitaBotaoInicio();
    queries_.chooseLine(empresaRow_);
}

void TF_ProducaoAutomatizada::HabilitaBotaoInicio() {
    const bool complete = !edtestacao->text().trimmed().isEmpty() &&
                          !DBLookupComboBox1->currentText().trimmed().isEmpty() &&
                          !cxDateEdit1->text().trimmed().isEmpty();
    if (complete) {
        if (btnInicio->text() != kParar) {
            setPanelColour(kGreen);
            pnInicio->setEnabled(true);
        } else {
            btnInicio->setText(kParar);
            setPanelColour(kRed);
        }
    } else {
        setPanelColour(kGrey);
        pnInicio->setEnabled(false);
    }
}

void TF_ProducaoAutomatizada::setPanelColour(const QColor& colour) {
    QPalette p = pnInicio->palette();
    p.setColor(QPalette::Window, colour);
    pnInicio->setPalette(p);
    pnInicio->setStyleSheet(
        QStringLiteral("#pnInicio { background-color: %1; border-radius: 4px; }")
            .arg(colour.name()));
}

// --- start and stop -----------------------------------------------------------

capture::TThreadLeitura* TF_ProducaoAutomatizada::currentThread() const {
    return threads_ ? threads_->current() : nullptr;
}

bool TF_ProducaoAutomatizada::running() const {
    return btnInicio->text() == kParar;
}

QString TF_ProducaoAutomatizada::fornecedorDaLinha() const {
    return queries_.hasLine()
               ? queries_.lineValue(QStringLiteral("FORNECEDOR_ESTEIRA_AUTOMAT")).toText()
               : QString();
}

QVariant TF_ProducaoAutomatizada::utilizaRendimento() {
    const db::Value rendimento =
        zenir::ValorConfiguracao(dataModule_.Database1, QStringLiteral("utiliza_rendimento"));
    return rendimento.isNull() ? QVariant(0) : QVariant(rendimento.toFloat());
}

void TF_ProducaoAutomatizada::showRunning(bool running) {
    // The window cannot be closed while the line runs: no close button.
    closeAllowed_ = !running;
    if (windowFlags().testFlag(Qt::WindowCloseButtonHint) == running) {
        // setWindowFlags would hide the window, ending a modal exec(): the
        // widget's flags change in place and its native window is told.
        Qt::WindowFlags flags = windowFlags();
        flags.setFlag(Qt::WindowCloseButtonHint, !running);
        overrideWindowFlags(flags);
        if (QWindow* native = windowHandle()) native->setFlags(flags);
    }
    if (!running) {
        notice_.lineStopped();
        showNotice();
    }
    btnInicio->setText(running ? kParar : kIniciar);
    setPanelColour(running ? kRed : kGreen);
    DBLookupComboBox1->setEnabled(!running);
    cxDateEdit1->setEnabled(!running);
}

void TF_ProducaoAutomatizada::startRestartTimer() {
    timerThread_->start(kRestartIntervalMs);
}

void TF_ProducaoAutomatizada::stopRestartTimer() {
    timerThread_->stop();
}

void TF_ProducaoAutomatizada::scheduleRestart(std::chrono::milliseconds wait) {
    restartTimer_->start(wait);
}

void TF_ProducaoAutomatizada::cancelRestart() {
    restartTimer_->stop();
}

void TF_ProducaoAutomatizada::btnInicioClick() {
    if (control_->running()) {
        control_->btnInicioClick();
        return;
    }
    // A production date after the server's day starts only when the operator says so.
    const QString question = futureProductionDateQuestion(
        cxDateEdit1->date(), zenir::DataHoraServidor(dataModule_.Database1).date());
    if (!question.isEmpty()) {
        if (!(ask_ ? ask_(question) : boxes_.question(question))) return;
    }
    notice_.startPressed();
    showNotice();
    control_->btnInicioClick();
    if (control_->running()) {
        btnatualizarClick();  // the grid follows the started line
    } else {
        notice_.lineStopped();  // an abandoned start: its device boxes were shown
        showNotice();
    }
}

void TF_ProducaoAutomatizada::setQuestionHook(std::function<bool(const QString&)> ask) {
    ask_ = std::move(ask);
}

void TF_ProducaoAutomatizada::ControlaProcesso(int Iniciar) {
    control_->ControlaProcesso(Iniciar);
}

void TF_ProducaoAutomatizada::ExecutarDepoisThread(capture::TThreadLeitura& ended,
                                                   const capture::LineStop& stop) {
    // The thread's last log lines show in the memo first.
    syncMemo();
    const bool current = currentThread() == &ended;
    const bool erro = flags_.vErroThread();
    control_->ExecutarDepoisThread(ended);
    if (current) {
        notice_.threadEnded(erro, stop);
        showNotice();
        // Without the line's thread, the grid tells whether the database is still out.
        if (gridOutage_.threadEnded()) btnatualizarClick();
    }
}

void TF_ProducaoAutomatizada::TimerThreadTimer() {
    control_->TimerThreadTimer();
}

// --- keys and closing -----------------------------------------------------------

bool TF_ProducaoAutomatizada::eventFilter(QObject* watched, QEvent* event) {
    // The window previews the keys of all its controls (F10 from anywhere).
    if (event->type() == QEvent::KeyPress && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == this) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_F10 && !key->isAutoRepeat()) {
            module::guarded([this] { FormKeyDown(Qt::Key_F10); })();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TF_ProducaoAutomatizada::FormKeyDown(int key) {
    if (key == Qt::Key_F10 && pnInicio->isEnabled()) btnInicioClick();
}

void TF_ProducaoAutomatizada::closeEvent(QCloseEvent* event) {
    // The title bar's close does nothing while the line runs.
    if (!closeAllowed_) {
        event->ignore();
        return;
    }
    module::guarded([this] { FormClose(); })();
    QDialog::closeEvent(event);
}

void TF_ProducaoAutomatizada::reject() {
    if (!closeAllowed_) return;  // Esc does not close a running line either
    QDialog::reject();
}

void TF_ProducaoAutomatizada::FormClose() {
    if (auto* t = currentThread(); t && !t->Terminated()) t->Terminate();
    threads_->forget();
}

// --- the reading thread's link ----------------------------------------------------

std::int64_t TF_ProducaoAutomatizada::shownLineId() const {
    if (!queries_.hasLine()) return 0;
    return queries_.lineValue(QStringLiteral("ID_LINHA_PRODUCAO")).toInteger();
}

void TF_ProducaoAutomatizada::queue(std::function<void()> work) {
    std::lock_guard lock(queueMutex_);
    if (closing_) return;
    QMetaObject::invokeMethod(this, module::guarded([work = std::move(work)] { work(); }),
                              Qt::QueuedConnection);
}

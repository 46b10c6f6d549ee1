// The station window as the capture tests see it: the StationServices and
// StationWindowLink of a reading thread, whose start, stop and end handler
// are the window's own LineControl, with the line chosen as the window's line
// list gives it, on the demo plant. Lives on the test's thread, which runs the
// queued work through its event loop (waitFor).
#pragma once

#include "tests/testsupport/Wait.h"

#include "capture/LineControl.h"
#include "capture/ReadingThreads.h"
#include "database/Database.h"
#include "database/Query.h"
#include "schema/DemoPlant.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <functional>
#include <vector>

namespace capturetests {

using namespace capture;

using testsupport::waitFor;

class TestWindow : public QObject,
                   public StationWindowLink,
                   public LineControlView,
                   public equipment::EquipmentMessages {
public:
    // `links`: the vendor links' thread, as the station window's (it must
    // outlive the window); none: they stay on the test's thread.
    explicit TestWindow(db::Database& database, equipment::LinkThread* links = nullptr)
        : database_(database), links_(links) {
        restartTimer_.setSingleShot(true);
        QObject::connect(&restartTimer_, &QTimer::timeout, this, [this] { control.restartDue(); });
    }

    // Chooses the line in the line list, as the window reads its row.
    void chooseLine(double id) {
        line_ = LineContext::forLine(equipment::loadStationLine(database_, id));
        line_.nomeEstacao = QString::fromLatin1(plant::kDemoStation);
        db::Query q(database_);
        q.setSql(
            QStringLiteral("SELECT imprime_etiqueta_erro FROM ZENIR_PCP.LINHA_PRODUCAO"
                           " WHERE id_linha_producao = :id"));
        q.ParamByName(QStringLiteral("id")).setFloat(id);
        q.Open();
        line_.vImprimiEtiquetaErro = static_cast<int>(q.Fields(0).AsInteger());
    }
    // The station name of the window's header (the demo station until changed).
    void setStationName(const QString& name) { line_.nomeEstacao = name; }
    // The start button while stopped.
    TThreadLeitura& start() {
        control.btnInicioClick();
        return *threads.current();
    }
    // The start button while running.
    void stop() { control.btnInicioClick(); }
    bool running() const { return control.running(); }
    // The port the current line's Torfresma server listens on (the line set
    // to port 0 takes one the system chose); 0 when none.
    quint16 vendorPort() const {
        return threads.current() ? threads.current()->vendorListeningPort() : 0;
    }
    StationFlags& flags() { return flags_; }
    equipment::ReceiveBuffers& receiveBuffers() { return buffers_; }

    // LineControlView.
    QString fornecedorDaLinha() const override { return line_.vEsteira; }
    QVariant utilizaRendimento() override { return 0; }
    void showRunning(bool) override {}
    void startRestartTimer() override {}
    void stopRestartTimer() override {}
    void scheduleRestart(std::chrono::milliseconds wait) override {
        restartWaits.push_back(wait);
        restartTimer_.start(wait);
    }
    void cancelRestart() override { restartTimer_.stop(); }
    void Monitoragem(const QString& m) override { log_.Monitoragem(m); }
    void clearMonitoringLog() override { log_.clear(); }

    // StationWindowLink.
    void setProgressText(const QString& text) override { progress << text; }
    void boxHandled(const BoxOutcome&) override { ++refreshes; }
    void deviceChanged(const DeviceEvent& event) override { devices.push_back(event); }
    void printerChanged(const PrinterEvent& event) override { printerEvents.push_back(event); }
    void boxesMissing(const QStringList& texts) override { missingBoxes << texts; }
    // The standard message window: kept, with the thread it was shown on; an
    // `onMessage` hook runs while it is "open".
    void ExibirMensagemSincronizada(const QString& texto, int tamanhoFonte) override {
        shownMessages << texto;
        messageFontSizes.push_back(tamanhoFonte);
        messagesOnWindowThread = messagesOnWindowThread && QThread::currentThread() == thread();
        if (onMessage) onMessage();
    }
    void databaseChanged(const DatabaseState& state) override { databaseStates.push_back(state); }
    void ExecutarDepoisThread(TThreadLeitura& ended, const LineStop& stop) override {
        ++endHandlers;
        stops.push_back(stop);
        control.ExecutarDepoisThread(ended);
    }

    // EquipmentMessages: the device set-up's boxes.
    void warningBox(const QString& t) override { boxes << t; }
    void warningDialog(const QString& t) override { boxes << t; }
    void errorMessage(const QString& t) override { boxes << t; }
    void monitor(const QString& t) override { log_.Monitoragem(t); }

    QStringList messages() const {
        QStringList m;
        for (const QString& line : log_.lines())
            m << line.mid(25);  // after "dd/mm/yyyy hh:mm:ss:zzz: "
        return m;
    }

    QStringList progress, boxes, shownMessages, missingBoxes;
    std::vector<int> messageFontSizes;
    bool messagesOnWindowThread = true;
    std::function<void()> onMessage;
    std::vector<std::chrono::milliseconds> restartWaits;
    std::vector<DeviceEvent> devices;
    std::vector<PrinterEvent> printerEvents;
    std::vector<LineStop> stops;
    // What the thread told of the database, in order.
    std::vector<DatabaseState> databaseStates;
    int refreshes = 0, endHandlers = 0;
    // Where the serial ports of the lines started from now on lead their names.
    equipment::SerialPortNames portNames;

private:
    db::Database& database_;
    equipment::LinkThread* links_;
    LineContext line_;
    StationFlags flags_;
    equipment::ReceiveBuffers buffers_;
    equipment::MonitoringLog log_;
    QTimer restartTimer_;  // single shot: LineControl::restartDue

public:
    // Stops its threads before the rest goes.
    ReadingThreads threads{StationServices{.database = database_,
                                           .flags = flags_,
                                           .buffers = buffers_,
                                           .log = log_,
                                           .messages = *this,
                                           .deviceOwner = this,
                                           .links = links_,
                                           .portNames = portNames,
                                           .queue =
                                               [this](std::function<void()> work) {
                                                   QMetaObject::invokeMethod(this, std::move(work),
                                                                             Qt::QueuedConnection);
                                               },
                                           .chosenLine = [this] { return line_; },
                                           .window = *this}};
    LineControl control{threads, flags_, *this};
};

}  // namespace capturetests

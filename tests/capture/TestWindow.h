// The station window as the capture tests see it: a StationWindowLink whose
// start, stop and end handler are the window's own LineControl, with the line
// row chosen from the window's line list (Q_Empresa) on the demo plant. Lives
// on the test's thread, which runs the queued work through its event loop
// (waitFor).
#pragma once

#include "database/Database.h"
#include "schema/DemoPlant.h"
#include "database/Query.h"
#include "window/StationStatements.h"
#include "capture/LineControl.h"
#include "capture/ReadingThreads.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHash>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <vector>

#include <functional>

namespace capturetests {

using namespace capture;

inline bool waitFor(const std::function<bool()>& done, int ms = 10000) {
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return done();
}

// The station window as the reading thread sees it; its start, stop and end
// handler are the window's own LineControl.
class TestWindow : public QObject,
                   public StationWindowLink,
                   public LineControlView,
                   public equipment::EquipmentMessages {
public:
    explicit TestWindow(db::Database& database) : database_(database) {
        restartTimer_.setSingleShot(true);
        QObject::connect(&restartTimer_, &QTimer::timeout, this, [this] { control.restartDue(); });
    }

    // Positions the line list (Q_Empresa) on the line.
    void chooseLine(double id) {
        db::Query q(database_);
        q.setSql(StationStatements::text(QStringLiteral("Q_Empresa")));
        q.Open();
        for (; !q.Eof(); q.Next())
            if (q.FieldByName(QStringLiteral("id_linha_producao")).AsFloat() == id) break;
        ASSERT_FALSE(q.Eof()) << "line " << id << " is not in the line list";
        row_.clear();
        for (int i = 0; i < q.FieldCount(); ++i)
            row_[q.Fields(i).name().toUpper()] = q.Fields(i).value();
    }
    // The start button while stopped.
    TThreadLeitura& start() {
        control.btnInicioClick();
        return *threads.current();
    }
    // The start button while running.
    void stop() { control.btnInicioClick(); }
    bool running() const { return control.running(); }

    // LineControlView.
    QString fornecedorDaLinha() const override {
        return row_.value(QStringLiteral("FORNECEDOR_ESTEIRA_AUTOMAT")).toText();
    }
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

    db::Database& database() override { return database_; }
    db::Value lineValue(const QString& column) const override {
        return row_.value(column.toUpper());
    }
    std::optional<equipment::StationLine> firstActiveLine(const QString&) const override {
        return std::nullopt;
    }
    QString statementText(const QString& name) const override {
        return StationStatements::text(name);
    }
    QString nomeEstacao() const override { return QString::fromLatin1(plant::kDemoStation); }
    equipment::EquipmentMessages& equipmentMessages() override { return *this; }
    // As the station window's, when the test gives one (it must outlive the window).
    equipment::LinkThread* linkThread() override { return links; }
    QObject* deviceOwner() override { return this; }
    const equipment::SerialPortNames& serialPortNames() const override { return portNames; }
    void clearMonitoringLog() override { log_.clear(); }
    StationFlags& flags() override { return flags_; }
    equipment::ReceiveBuffers& receiveBuffers() override { return buffers_; }
    equipment::MonitoringLog& monitoringLog() override { return log_; }
    void queue(std::function<void()> work) override {
        QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
    }
    void setProgressText(const QString& text) override { progress << text; }
    void btnatualizarClick() override { ++refreshes; }
    void ExecutarDepoisThread(TThreadLeitura& ended) override {
        ++endHandlers;
        control.ExecutarDepoisThread(ended);
    }
    // The standard message window: kept, with the thread it was shown on; an
    // `onMessage` hook runs while it is "open".
    void ExibirMensagemSincronizada(const QString& texto, int tamanhoFonte) override {
        shownMessages << texto;
        messageFontSizes.push_back(tamanhoFonte);
        messagesOnWindowThread = messagesOnWindowThread && QThread::currentThread() == thread();
        if (onMessage) onMessage();
    }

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

    QStringList progress, boxes, shownMessages;
    std::vector<int> messageFontSizes;
    bool messagesOnWindowThread = true;
    std::function<void()> onMessage;
    std::vector<std::chrono::milliseconds> restartWaits;
    int refreshes = 0, endHandlers = 0;
    // The vendor links' thread; none: they stay on the test's thread.
    equipment::LinkThread* links = nullptr;
    // Where the serial ports of the lines started from now on lead their names.
    equipment::SerialPortNames portNames;

private:
    db::Database& database_;
    QHash<QString, db::Value> row_;
    StationFlags flags_;
    equipment::ReceiveBuffers buffers_;
    equipment::MonitoringLog log_;
    QTimer restartTimer_;  // single shot: LineControl::restartDue

public:
    ReadingThreads threads{*this};  // stops its threads before the rest goes
    LineControl control{threads, flags_, *this};
};

}  // namespace capturetests

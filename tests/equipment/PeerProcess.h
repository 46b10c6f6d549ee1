// Runs a line peer (build/bin/*-peer) for a test and reads what it prints.
#pragma once

#include "tests/equipment/EquipmentTestSupport.h"

#include <QProcess>
#include <QRegularExpression>

namespace testsupport {

class PeerProcess {
public:
    PeerProcess(const QString& peer, const QStringList& args) {
        process_.setProgram(QStringLiteral(STATION_BIN_DIR "/") + peer);
        process_.setArguments(args);
        process_.start();
        if (!process_.waitForStarted(5000))
            throw std::runtime_error("cannot start " + peer.toStdString());
    }
    ~PeerProcess() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(3000);
        }
    }
    // The port a listening peer printed ("listening on N").
    quint16 listeningPort() {
        waitFor([&] {
            return output_.contains("listening on") || process_.canReadLine() || !running();
        });
        output_ += process_.readAll();
        const auto m = QRegularExpression(QStringLiteral("listening on (\\d+)"))
                           .match(QString::fromUtf8(output_));
        if (!m.hasMatch())
            throw std::runtime_error("peer printed no port: " + output_.toStdString());
        return static_cast<quint16>(m.captured(1).toUInt());
    }
    bool running() const { return process_.state() != QProcess::NotRunning; }
    // Waits (running the event loop) for the peer to end; its whole output.
    QString finish(int ms = 10000) {
        waitFor([&] { return !running(); }, ms);
        output_ += process_.readAll();
        return QString::fromUtf8(output_);
    }
    int exitCode() const { return process_.exitCode(); }
    QString output() {
        output_ += process_.readAll();
        return QString::fromUtf8(output_);
    }

private:
    QProcess process_;
    QByteArray output_;
};

}  // namespace testsupport

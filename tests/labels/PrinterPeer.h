// Runs build/bin/printer-peer for a test: a network label printer on a free
// loopback port that keeps every job as a file in a temporary folder.
#pragma once

#include "tests/testsupport/Wait.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace testsupport {

class PrinterPeer {
public:
    explicit PrinterPeer(const QString& mode = QStringLiteral("keep"),
                         const QStringList& more = {}) {
        process_.setProgram(QStringLiteral(STATION_BIN_DIR "/printer-peer"));
        process_.setArguments(QStringList{"--listen", "0", "--out", dir_.path(), "--mode", mode} +
                              more);
        process_.start();
        if (!process_.waitForStarted(5000)) throw std::runtime_error("cannot start printer-peer");
        QByteArray out;
        while (!out.contains('\n') && process_.waitForReadyRead(5000)) out += process_.readLine();
        const auto m = QRegularExpression("listening on (\\d+)").match(QString::fromUtf8(out));
        if (!m.hasMatch())
            throw std::runtime_error("printer-peer printed no port: " + out.toStdString());
        port_ = static_cast<quint16>(m.captured(1).toUInt());
    }
    ~PrinterPeer() {
        process_.closeWriteChannel();
        process_.kill();
        process_.waitForFinished(3000);
    }
    // Sends a control line (the peer runs with --control) and waits until the
    // peer acknowledged it with `ack` on its output.
    void control(const QByteArray& line, const QByteArray& ack) {
        process_.write(line + '\n');
        process_.waitForBytesWritten(5000);
        while (!output_.contains(ack)) {
            if (!process_.waitForReadyRead(60000))
                throw std::runtime_error("printer-peer did not acknowledge " + line.toStdString());
            output_ += process_.readAllStandardOutput();
        }
        // An acknowledgement counts once: the same line sent again later
        // waits for its own.
        output_.remove(0, output_.indexOf(ack) + ack.size());
    }
    quint16 port() const { return port_; }
    QString folder() const { return dir_.path(); }
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(port_); }
    // The jobs kept so far, oldest first.
    QList<QByteArray> jobs() const { return jobsIn(dir_.path()); }
    // Waits until at least `count` jobs are kept (or the time is up); returns them.
    QList<QByteArray> waitJobs(int count, int ms = kHangDeadlineMs) const {
        return waitJobsIn(dir_.path(), count, ms);
    }

    static QList<QByteArray> jobsIn(const QString& folder) {
        QList<QByteArray> jobs;
        for (const QString& name : QDir(folder).entryList({"job-*.prn"}, QDir::Files, QDir::Name)) {
            QFile f(QDir(folder).filePath(name));
            if (f.open(QIODevice::ReadOnly)) jobs << f.readAll();
        }
        return jobs;
    }
    // Sleeps until a file lands in the folder (a peer moves each job in once
    // it is whole), then counts again.
    static QList<QByteArray> waitJobsIn(const QString& folder, int count, int ms) {
        const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (watch < 0 || ::inotify_add_watch(watch, QFile::encodeName(folder).constData(),
                                             IN_MOVED_TO | IN_CLOSE_WRITE) < 0) {
            const int error = errno;
            if (watch >= 0) ::close(watch);
            throw std::runtime_error("cannot watch the job folder " + folder.toStdString() + ": " +
                                     std::strerror(error));
        }
        const QDeadlineTimer deadline(ms);
        QList<QByteArray> jobs = jobsIn(folder);
        while (jobs.size() < count && !deadline.hasExpired()) {
            pollfd p{watch, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(deadline.remainingTime())) > 0) {
                alignas(inotify_event) char events[4096];
                while (::read(watch, events, sizeof events) > 0) {
                }
            }
            jobs = jobsIn(folder);
        }
        ::close(watch);
        return jobs;
    }

private:
    QTemporaryDir dir_;
    QProcess process_;
    quint16 port_ = 0;
    QByteArray output_;  // what the peer printed since the port line
};

}  // namespace testsupport

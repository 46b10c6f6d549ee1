// The programs line-sim runs beside itself: the station (station-host with
// the line started, on an offscreen display) and the label printer
// (printer-peer, keeping every job as a file). Both are found beside
// line-sim in build/bin. The station can be killed (SIGKILL) and started
// again; its resident memory is read from /proc.
//
// Main thread only. The destructor stops whatever is still running.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <sys/types.h>
#include <vector>

namespace linesim {

class PrinterPeer {
public:
    // Starts the peer on a free port keeping jobs in `folder`; throws when it
    // does not come up.
    PrinterPeer(const QString& binDir, const QString& folder, const QString& mode = "keep");
    ~PrinterPeer();
    quint16 port() const { return port_; }
    // The folder the jobs are kept in.
    const QString& folder() const { return folder_; }
    // Gives the next connection the peer accepts the treatment `mode`
    // ("refuse": reset unread, "hang": kept open and never read); later ones
    // are kept as jobs again. False when the peer did not acknowledge it.
    bool treatNextConnection(const QString& mode);
    // The jobs received so far, in the order they arrived.
    std::vector<QByteArray> jobs() const;
    int jobCount() const;

private:
    // Acknowledgements of treatments read from the peer's output by its drain thread.
    struct Acks {
        std::mutex mutex;
        std::condition_variable changed;
        int count = 0;
    };
    pid_t pid_ = -1;
    quint16 port_ = 0;
    QString folder_;
    int control_ = -1;  // the peer's standard input
    int asked_ = 0;     // treatments asked so far (guarded by acks_->mutex)
    std::shared_ptr<Acks> acks_ = std::make_shared<Acks>();
};

class Station {
public:
    Station(QString binDir, QString database, double line, QString name, QString logFile);
    ~Station();
    // Environment lines (NAME=VALUE) the station gets besides line-sim's own.
    void setEnvironment(const QStringList& extra) { environment_ = extra; }
    // Starts station-host; throws when it cannot be run.
    void start();
    // True while the process runs.
    bool alive();
    void kill();  // SIGKILL, then reaps it
    void stop();  // SIGTERM (SIGKILL after 10 s), then reaps it
    pid_t pid() const { return pid_; }
    // Resident memory in KiB (VmRSS), 0 when not running.
    long rssKiB() const;
    // CPU time (user and system, all threads) used so far, in seconds; 0 when not running.
    double cpuSeconds() const;
    QString logFile() const { return log_; }

private:
    QString binDir_, database_, name_, log_;
    QStringList environment_;
    double line_;
    pid_t pid_ = -1;
};

// A TCP port nobody holds right now, below the kernel's ephemeral range
// (so no program listening on port 0 is handed it meanwhile).
quint16 freePort();

// Runs `program` with `args` beside line-sim, its stderr (and stdout, unless
// `pipeOut` takes it: the read end is returned there) appended to `output`;
// returns once the child runs `program`.
pid_t spawnProcess(const QString& program, const QStringList& args, const QString& output,
                   int* pipeOut = nullptr);
// Waits up to `grace` for the process to end, then kills it (SIGKILL) and reaps it.
void reapProcess(pid_t pid, std::chrono::milliseconds grace);

}  // namespace linesim

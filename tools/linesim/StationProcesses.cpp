#include "tools/linesim/StationProcesses.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <random>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace linesim {
namespace {

std::runtime_error failure(const QString& what) {
    return std::runtime_error(what.toStdString());
}

// Forks and execs `program` with `args`; `extraEnv` lines NAME=VALUE are
// added to the environment; stdout and stderr go to `output` (a file) or,
// with `pipeOut`, stdout to a pipe whose read end is returned there.
// Returns once the child runs `program` (or gave up): until its exec the
// child holds copies of line-sim's descriptors (the line's terminals among
// them), which a look at its open files must not take for its own.
pid_t spawn(const QString& program, const QStringList& args, const QStringList& extraEnv,
            const QString& output, int* pipeOut = nullptr, int* pipeIn = nullptr) {
    std::vector<QByteArray> storage;
    storage.push_back(QFile::encodeName(program));
    for (const QString& a : args) storage.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& s : storage) argv.push_back(s.data());
    argv.push_back(nullptr);
    // The environment is built before the fork: the child only calls
    // async-signal-safe functions (the parent may run other threads).
    std::vector<QByteArray> envStorage;
    for (const QString& e : extraEnv) envStorage.push_back(e.toLocal8Bit());
    std::vector<char*> envp;
    for (char** e = environ; *e; ++e) {
        bool replaced = false;
        for (const QByteArray& x : envStorage)
            if (std::strncmp(*e, x.constData(), static_cast<size_t>(x.indexOf('=') + 1)) == 0)
                replaced = true;
        if (!replaced) envp.push_back(*e);
    }
    for (QByteArray& e : envStorage) envp.push_back(e.data());
    envp.push_back(nullptr);
    int fds[2] = {-1, -1};
    if (pipeOut && ::pipe2(fds, O_CLOEXEC) != 0) throw failure(QStringLiteral("pipe failed"));
    int in[2] = {-1, -1};  // with `pipeIn`: the child's stdin, written through in[1]
    if (pipeIn && ::pipe2(in, O_CLOEXEC) != 0) throw failure(QStringLiteral("pipe failed"));
    // Closed by the child's exec: its end of file tells the exec happened.
    int execed[2] = {-1, -1};
    if (::pipe2(execed, O_CLOEXEC) != 0) throw failure(QStringLiteral("pipe failed"));
    const QByteArray out = QFile::encodeName(output);
    const pid_t pid = ::fork();
    if (pid < 0) {
        const int error = errno;
        ::close(execed[0]);
        ::close(execed[1]);
        throw failure(QStringLiteral("fork failed: %1").arg(std::strerror(error)));
    }
    if (pid == 0) {
        const int log = ::open(out.constData(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (log >= 0) {
            ::dup2(log, STDERR_FILENO);
            if (!pipeOut) ::dup2(log, STDOUT_FILENO);
        }
        if (pipeOut) ::dup2(fds[1], STDOUT_FILENO);
        if (pipeIn) ::dup2(in[0], STDIN_FILENO);
        ::execve(argv[0], argv.data(), envp.data());
        static const char message[] = "line-sim: cannot run the program\n";
        [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, message, sizeof message - 1);
        [[maybe_unused]] const ssize_t m = ::write(execed[1], "x", 1);
        ::_exit(127);
    }
    ::close(execed[1]);
    // End of file: the exec closed the child's end (one byte: it failed and exits 127).
    char ignored = 0;
    while (::read(execed[0], &ignored, 1) < 0 && errno == EINTR) {
    }
    ::close(execed[0]);
    if (pipeOut) {
        ::close(fds[1]);
        *pipeOut = fds[0];
    }
    if (pipeIn) {
        ::close(in[0]);
        *pipeIn = in[1];
    }
    return pid;
}

void reap(pid_t pid, std::chrono::milliseconds grace) {
    int status = 0;
    // The process's descriptor becomes readable when it ends: sleeps until
    // then or the grace is over.
    const int process = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (process >= 0) {
        pollfd p{process, POLLIN, 0};
        int ready = ::poll(&p, 1, static_cast<int>(grace.count()));
        while (ready < 0 && errno == EINTR) ready = ::poll(&p, 1, static_cast<int>(grace.count()));
        ::close(process);
        if (ready <= 0) ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        return;
    }
    // A kernel without process descriptors: ask again, spaced.
    const auto deadline = std::chrono::steady_clock::now() + grace;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace

pid_t spawnProcess(const QString& program, const QStringList& args, const QString& output,
                   int* pipeOut) {
    return spawn(program, args, {}, output, pipeOut);
}

void reapProcess(pid_t pid, std::chrono::milliseconds grace) {
    reap(pid, grace);
}

namespace {

// The first port of the kernel's ephemeral range, from which every program
// listening on port 0 (the peers, other stations) takes its port.
int ephemeralPortsStart() {
    QFile range(QStringLiteral("/proc/sys/net/ipv4/ip_local_port_range"));
    bool ok = false;
    int first = 0;
    if (range.open(QIODevice::ReadOnly))
        first = QString::fromLatin1(range.readAll()).simplified().section(u' ', 0, 0).toInt(&ok);
    return ok && first > 2048 ? first : 32768;
}

// True when nothing listens on or holds `port` (all addresses) right now.
bool portFree(quint16 port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    a.sin_port = htons(port);
    const bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return free;
}

}  // namespace

// The station listens on the port its line names, so the port is chosen
// here before it starts. It is drawn below the ephemeral range: a program
// that listens on port 0 meanwhile (a peer of another run on the same
// machine) cannot be handed it between this check and the station's listen.
quint16 freePort() {
    const int end = ephemeralPortsStart();
    const int start = std::max(1025, end - 12000);
    std::random_device seed;
    std::mt19937 draw(seed());
    std::uniform_int_distribution<int> pick(start, end - 1);
    for (int attempt = 0; attempt < 500; ++attempt) {
        const auto port = static_cast<quint16>(pick(draw));
        if (portFree(port)) return port;
    }
    throw failure(QStringLiteral("no free TCP port in %1-%2").arg(start).arg(end - 1));
}

// ---------------------------------------------------------------- printer

PrinterPeer::PrinterPeer(const QString& binDir, const QString& folder, const QString& mode)
    : folder_(folder) {
    int out = -1;
    pid_ = spawn(binDir + QStringLiteral("/printer-peer"),
                 {QStringLiteral("--listen"), QStringLiteral("0"), QStringLiteral("--out"), folder,
                  QStringLiteral("--mode"), mode, QStringLiteral("--control")},
                 {}, QDir(folder).filePath(QStringLiteral("printer-peer.log")), &out, &control_);
    // The first line is "listening on PORT"; the rest is read from the folder.
    QByteArray line;
    char c = 0;
    while (::read(out, &c, 1) == 1 && c != '\n') line += c;
    if (line.startsWith("listening on ")) port_ = static_cast<quint16>(line.mid(13).toUInt());
    // The peer keeps writing its job lines: a thread drains them so it never
    // blocks, and counts the acknowledgements of the treatments asked.
    std::thread([out, acks = acks_] {
        char buffer[4096];
        QByteArray pending;
        ssize_t n = 0;
        while ((n = ::read(out, buffer, sizeof buffer)) > 0) {
            pending.append(buffer, n);
            qsizetype end = 0;
            while ((end = pending.indexOf('\n')) >= 0) {
                if (pending.startsWith("next ")) {
                    std::lock_guard lock(acks->mutex);
                    ++acks->count;
                    acks->changed.notify_all();
                }
                pending.remove(0, end + 1);
            }
        }
        ::close(out);
    }).detach();
    if (port_ == 0) {
        ::kill(pid_, SIGKILL);
        reap(pid_, std::chrono::seconds(5));
        pid_ = -1;
        throw failure(
            QStringLiteral("printer-peer did not start (see %1/printer-peer.log)").arg(folder));
    }
}

PrinterPeer::~PrinterPeer() {
    if (control_ >= 0) ::close(control_);
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        reap(pid_, std::chrono::seconds(5));
    }
}

bool PrinterPeer::treatNextConnection(const QString& mode) {
    const QByteArray line = mode.toLatin1() + '\n';
    std::unique_lock lock(acks_->mutex);
    const int wanted = ++asked_;
    lock.unlock();
    if (::write(control_, line.constData(), static_cast<size_t>(line.size())) != line.size())
        return false;
    lock.lock();
    return acks_->changed.wait_for(lock, std::chrono::seconds(5),
                                   [&] { return acks_->count >= wanted; });
}

int PrinterPeer::jobCount() const {
    return static_cast<int>(
        QDir(folder_).entryList({QStringLiteral("job-*.prn")}, QDir::Files).size());
}

std::vector<QByteArray> PrinterPeer::jobs() const {
    std::vector<QByteArray> out;
    // Job files are numbered in arrival order (job-000001.prn, ...).
    for (const QString& name :
         QDir(folder_).entryList({QStringLiteral("job-*.prn")}, QDir::Files, QDir::Name)) {
        QFile f(QDir(folder_).filePath(name));
        if (f.open(QIODevice::ReadOnly)) out.push_back(f.readAll());
    }
    return out;
}

// ---------------------------------------------------------------- station

Station::Station(QString binDir, QString database, double line, QString name, QString logFile)
    : binDir_(std::move(binDir)),
      database_(std::move(database)),
      name_(std::move(name)),
      log_(std::move(logFile)),
      line_(line) {}

Station::~Station() {
    if (pid_ > 0) stop();
}

void Station::start() {
    pid_ = spawn(binDir_ + QStringLiteral("/station-host"),
                 {QStringLiteral("--database"), database_, QStringLiteral("--start-line"),
                  QString::number(line_, 'f', 0)},
                 // line-sim sends boxes as fast as the station answers, far above
                 // the readings a second a vendor's system sends: the station's
                 // flood bound is lifted so that it measures the box's path.
                 QStringList{QStringLiteral("QT_QPA_PLATFORM=offscreen"),
                             QStringLiteral("ClientName=") + name_,
                             QStringLiteral("STATION_VENDOR_READINGS_PER_S=0")} +
                     environment_,
                 log_);
}

bool Station::alive() {
    if (pid_ <= 0) return false;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
    }
    return true;
}

void Station::kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    reap(pid_, std::chrono::seconds(10));
    pid_ = -1;
}

void Station::stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    reap(pid_, std::chrono::seconds(10));
    pid_ = -1;
}

long Station::rssKiB() const {
    if (pid_ <= 0) return 0;
    QFile f(QStringLiteral("/proc/%1/status").arg(pid_));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

double Station::cpuSeconds() const {
    if (pid_ <= 0) return 0;
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid_));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QByteArray stat = f.readAll();
    // The fields after the command's closing parenthesis: state is field 3,
    // utime and stime are fields 14 and 15.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13) return 0;
    return static_cast<double>(fields[11].toLongLong() + fields[12].toLongLong()) /
           static_cast<double>(::sysconf(_SC_CLK_TCK));
}

}  // namespace linesim

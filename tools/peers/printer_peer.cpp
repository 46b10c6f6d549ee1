// printer-peer: a network label printer for tests and demos. It accepts raw
// jobs on a TCP port, as label printers do on 9100: every connection is one
// job, whose bytes are kept as a file once the sender closes its side.
//
//   printer-peer --listen PORT [--out DIR]
//                [--mode keep|refuse|hang|close-early|read-part]
//   --listen 0 takes a free port. The first line on standard output is
//   "listening on PORT"; then one line per job: "job N BYTES FILE".
//   --out DIR   folder of the job files job-000001.prn, ... (default: current)
//   --mode refuse  resets every connection without reading it
//   --mode hang    accepts connections and never reads from them
//   --mode close-early  closes every connection without reading it (as a
//                  port forwarder whose printer is down); the sender's kernel
//                  hears a close, or a reset for the bytes left unread
//   --mode read-part    reads the first 100 bytes of each job, then closes
//   --control      also reads standard input: each line a mode ("keep",
//                  "refuse", ...) gives that treatment to one of the next connections
//                  (in the order of the lines), the others keep --mode; each
//                  line is acknowledged by "next MODE" on standard output;
//                  a line "status STATE" sets the printer's state instead
//                  (acknowledged "status STATE")
//   --status STATE the state a host status query (~HS, answered on the same
//                  connection as a printer does) reports: ok (default),
//                  paper-out, ribbon-out, head-open, pause, buffer-full, or
//                  silent (the query gets no answer). A connection that only
//                  asked the status is no job, and the modes above are for
//                  jobs: a status query is answered whatever the next
//                  connection's treatment, which the next job gets.
//   --png          also draws each job as the printer would print it:
//                  job-000001.png beside job-000001.prn (a job of several
//                  labels: job-000001-1.png, ...), at --dpi 203|300|600
//                  (default 203); what cannot be drawn goes to standard error
#include "labels/preview/ZplRenderer.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QGuiApplication>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <iostream>
#include <poll.h>
#include <string>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

std::mutex outputMutex;

// The printer's state as its host status reports it (any thread).
std::mutex statusMutex;
std::string printerStatus = "ok";  // guarded by statusMutex

bool knownStatus(const std::string& state) {
    return state == "ok" || state == "paper-out" || state == "ribbon-out" || state == "head-open" ||
           state == "pause" || state == "buffer-full" || state == "silent";
}

// The three host status strings of the current state; empty when silent.
QByteArray hostStatusReply() {
    std::string state;
    {
        std::lock_guard lock(statusMutex);
        state = printerStatus;
    }
    if (state == "silent") return {};
    const auto f = [&](const char* s) { return state == s ? '1' : '0'; };
    QByteArray reply;
    reply +=
        "\x02"
        "030,";
    reply += f("paper-out");
    reply += ',';
    reply += f("pause");
    reply += ",1218,000,";
    reply += f("buffer-full");
    reply += ",0,0,000,0,0,0\x03\r\n";
    reply +=
        "\x02"
        "001,0,";
    reply += f("head-open");
    reply += ',';
    reply += f("ribbon-out");
    reply += ",0,2,4,0,00000000,1,000\x03\r\n";
    reply +=
        "\x02"
        "1234,0\x03\r\n";
    return reply;
}

// Answers every host status query ("~HS") not answered yet in `job` from
// `from` on; returns where the next search starts.
qsizetype answerStatusQueries(int fd, const QByteArray& job, qsizetype from) {
    for (qsizetype at = job.indexOf("~HS", from); at >= 0; at = job.indexOf("~HS", from)) {
        const QByteArray reply = hostStatusReply();
        if (!reply.isEmpty()) (void)::send(fd, reply.constData(), reply.size(), MSG_NOSIGNAL);
        from = at + 3;
    }
    // A query may be split between two reads.
    return std::max(from, job.size() - 2);
}
std::atomic<int> jobCounter{0};
int pictureDpi = 0;  // 0: no pictures; set before the first job

// The job's pictures beside its file; one at a time.
void drawJob(const QByteArray& job, const QString& name) {
    static std::mutex drawing;
    std::lock_guard lock(drawing);
    const auto pictures = labels::preview::ZplRenderer(pictureDpi).render(job);
    const QString base = name.left(name.size() - 4);
    for (const QString& w : pictures.warnings)
        std::fprintf(stderr, "printer-peer: %s: %s\n", qPrintable(name), qPrintable(w));
    const size_t count = pictures.labels.size();
    for (size_t i = 0; i < count; ++i) {
        const QString png = count == 1 ? base + QStringLiteral(".png")
                                       : QStringLiteral("%1-%2.png").arg(base).arg(i + 1);
        if (!pictures.labels[i].save(png, "PNG"))
            std::fprintf(stderr, "printer-peer: cannot write %s\n", qPrintable(png));
    }
}

// Jobs are numbered in the order their connections arrived, as a printer
// prints them, whichever finishes reading first; a connection that sends
// nothing leaves its number unused.
// A status query's connection comes with number 0: it takes one only if it
// turns out to carry a job.
void keepJob(int fd, const QString& folder, int number) {
    QByteArray job;
    char buffer[65536];
    qsizetype unanswered = 0;  // where status queries not yet answered may start
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            job.append(buffer, n);
            unanswered = answerStatusQueries(fd, job, unanswered);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        break;
    }
    ::close(fd);
    // A connection that sent nothing (a probe) or only asked the status is no job.
    if (job.isEmpty() || job.trimmed() == "~HS") return;
    if (number == 0) number = ++jobCounter;
    const QString name =
        QDir(folder).filePath(QStringLiteral("job-%1.prn").arg(number, 6, 10, QLatin1Char('0')));
    // Written under another name first, so a reader never sees half a job.
    QFile file(name + QStringLiteral(".part"));
    if (!file.open(QIODevice::WriteOnly) || file.write(job) != job.size()) {
        std::fprintf(stderr, "printer-peer: cannot write %s\n", qPrintable(file.fileName()));
        return;
    }
    file.close();
    // The pictures first: once the job's file is there, so are they.
    if (pictureDpi) drawJob(job, name);
    QFile::remove(name);
    QFile::rename(file.fileName(), name);
    std::lock_guard lock(outputMutex);
    std::printf("job %d %lld %s\n", number, static_cast<long long>(job.size()), qPrintable(name));
    std::fflush(stdout);
}

// Reads up to `count` bytes of a job and closes the connection: a printer
// that gave up part way (the rest, unread, has the kernel reset the
// connection).
void readPartOfJob(int fd, size_t count) {
    std::vector<char> buffer(count);
    size_t got = 0;
    while (got < count) {
        const ssize_t n = ::recv(fd, buffer.data() + got, count - got, 0);
        if (n > 0) {
            got += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        break;
    }
    ::close(fd);
}

bool knownMode(const std::string& mode) {
    return mode == "keep" || mode == "refuse" || mode == "hang" || mode == "close-early" ||
           mode == "read-part";
}

// The treatments asked on standard input (--control) for the next
// connections, oldest first.
std::mutex controlMutex;
std::deque<std::string> nextModes;

void readControl() {
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.rfind("status ", 0) == 0 && knownStatus(line.substr(7))) {
            {
                std::lock_guard lock(statusMutex);
                printerStatus = line.substr(7);
            }
            std::lock_guard lock(outputMutex);
            std::printf("%s\n", line.c_str());
            std::fflush(stdout);
            continue;
        }
        if (!knownMode(line)) {
            std::fprintf(stderr, "printer-peer: unknown control line \"%s\"\n", line.c_str());
            continue;
        }
        {
            std::lock_guard lock(controlMutex);
            nextModes.push_back(line);
        }
        std::lock_guard lock(outputMutex);
        std::printf("next %s\n", line.c_str());
        std::fflush(stdout);
    }
}

// Whether a connection would get another treatment than keeping its job.
bool treatmentAhead(const std::string& standing) {
    if (standing != "keep") return true;
    std::lock_guard lock(controlMutex);
    return !nextModes.empty();
}

// What a connection opens with: a host status query, nothing at all (its
// sender closed it before writing: a question given up under load), or
// anything else. A sender writes at once after connecting; one that has sent
// nothing within a few seconds (a probe) is no query.
enum class Opening { StatusQuery, ClosedEmpty, Other };

Opening openingOf(int fd) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    char first[3];
    // The socket counts as readable only once the three bytes are there (or
    // the sender closed), so a query arriving in parts is waited for, not spun on.
    int lowWater = sizeof first;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVLOWAT, &lowWater, sizeof lowWater);
    const auto opening = [&]() -> Opening {
        bool senderClosed = false;
        for (;;) {
            const ssize_t n = ::recv(fd, first, sizeof first, MSG_PEEK | MSG_DONTWAIT);
            if (n == static_cast<ssize_t>(sizeof first))
                return std::memcmp(first, "~HS", 3) == 0 ? Opening::StatusQuery : Opening::Other;
            if (n == 0) return Opening::ClosedEmpty;
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                return Opening::Other;
            // Fewer than three bytes from a sender that has closed: no query.
            if (senderClosed) return Opening::Other;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return Opening::Other;
            pollfd p{fd, POLLIN | POLLRDHUP, 0};
            const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
            if (ready < 0 && errno != EINTR) return Opening::Other;
            if (ready > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0)
                senderClosed = true;
        }
    }();
    lowWater = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVLOWAT, &lowWater, sizeof lowWater);
    return opening;
}

std::string modeOfNextConnection(const std::string& standing) {
    std::lock_guard lock(controlMutex);
    if (nextModes.empty()) return standing;
    std::string mode = nextModes.front();
    nextModes.pop_front();
    return mode;
}

// Hung connections whose sender has gone (reset or closed) are closed, so a
// long run of hangs does not pile up descriptors.
void dropGoneConnections(std::vector<int>& held) {
    std::erase_if(held, [](int fd) {
        pollfd p{fd, POLLRDHUP, 0};
        if (::poll(&p, 1, 0) <= 0 || !(p.revents & (POLLRDHUP | POLLHUP | POLLERR))) return false;
        ::close(fd);
        return true;
    });
}

}  // namespace

int main(int argc, char** argv) {
    // Only the pictures need Qt's fonts (a GUI application, no display); the
    // peer's output otherwise stays exactly its own.
    bool pictures = false;
    for (int i = 1; i < argc; ++i) pictures = pictures || std::strcmp(argv[i], "--png") == 0;
    if (pictures && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const std::unique_ptr<QCoreApplication> application =
        pictures ? std::make_unique<QGuiApplication>(argc, argv)
                 : std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication& app = *application;
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral(
        "A network label printer: keeps every raw job received on a TCP port as a file."));
    p.addHelpOption();
    p.addOptions(
        {{"listen", "TCP port on 127.0.0.1 (0: a free one)", "PORT"},
         {"out", "folder of the job files", "DIR", "."},
         {"mode", "keep (default), refuse, hang, close-early or read-part", "MODE", "keep"},
         {"control", "read per-connection treatments (or \"status STATE\") on standard input"},
         {"status",
          "the state a host status query (~HS) reports: ok, paper-out, ribbon-out, head-open, "
          "pause, buffer-full or silent",
          "STATE", "ok"},
         {"png", "also draw each job as a PNG beside its file"},
         {"dpi", "the resolution of the pictures: 203, 300 or 600", "DPI", "203"}});
    p.process(app);
    if (!p.isSet("listen")) {
        std::fprintf(stderr, "printer-peer: --listen PORT is required (see --help)\n");
        return 2;
    }
    bool ok = false;
    const uint port = p.value("listen").toUInt(&ok);
    const QString mode = p.value("mode");
    if (!ok || port > 65535 || !knownMode(mode.toStdString())) {
        std::fprintf(stderr, "printer-peer: bad --listen or --mode (see --help)\n");
        return 2;
    }
    if (!knownStatus(p.value("status").toStdString())) {
        std::fprintf(stderr, "printer-peer: bad --status (see --help)\n");
        return 2;
    }
    printerStatus = p.value("status").toStdString();
    if (p.isSet("png")) {
        const int dpi = p.value("dpi").toInt();
        if (dpi != 203 && dpi != 300 && dpi != 600) {
            std::fprintf(stderr, "printer-peer: --dpi must be 203, 300 or 600 (see --help)\n");
            return 2;
        }
        pictureDpi = dpi;
    }
    const QString folder = p.value("out");
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "printer-peer: cannot create %s\n", qPrintable(folder));
        return 1;
    }

    const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int yes = 1;
    ::setsockopt(server, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (mode == u"hang") {
        // A small window, so a sender's writes soon stop going through.
        const int small = 4096;
        ::setsockopt(server, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(server, 64) != 0) {
        std::fprintf(stderr, "printer-peer: cannot listen on 127.0.0.1:%u: %s\n", port,
                     std::strerror(errno));
        return 1;
    }
    socklen_t length = sizeof address;
    ::getsockname(server, reinterpret_cast<sockaddr*>(&address), &length);
    std::printf("listening on %u\n", ntohs(address.sin_port));
    std::fflush(stdout);

    if (p.isSet("control")) std::thread(readControl).detach();
    const std::string standing = mode.toStdString();
    std::vector<int> held;  // hang mode: connections kept open, never read
    for (;;) {
        const int client = ::accept4(server, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            if (errno == EINTR) continue;
            std::perror("printer-peer: accept");
            return 1;
        }
        dropGoneConnections(held);
        // The printer answers its status even while jobs are refused, hung
        // on or cut short, so a treatment is kept for the next job.
        // A connection closed before it sent anything is no job either: it
        // must not take the treatment meant for the next label.
        if (treatmentAhead(standing)) {
            const Opening opening = openingOf(client);
            if (opening == Opening::StatusQuery) {
                std::thread(keepJob, client, folder, 0).detach();
                continue;
            }
            if (opening == Opening::ClosedEmpty) {
                ::close(client);
                continue;
            }
        }
        const std::string treatment = modeOfNextConnection(standing);
        if (treatment == "refuse") {
            const linger reset{1, 0};
            ::setsockopt(client, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
            ::close(client);
        } else if (treatment == "hang") {
            held.push_back(client);
        } else if (treatment == "close-early") {
            ::close(client);
        } else if (treatment == "read-part") {
            std::thread(readPartOfJob, client, size_t{100}).detach();
        } else {
            std::thread(keepJob, client, folder, ++jobCounter).detach();
        }
    }
}

#include "labels/PrinterPorts.h"

#include "equipment/SerialPortNames.h"

#include <QHash>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <algorithm>
#include <fcntl.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <mutex>
#include <netdb.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace labels {

namespace {

std::mutex timeoutsMutex;
PrinterTimeouts timeoutsValue = [] {
    PrinterTimeouts t;
    bool ok = false;
    const int connect = qEnvironmentVariableIntValue("STATION_PRINTER_CONNECT_MS", &ok);
    if (ok && connect > 0) t.connect = std::chrono::milliseconds(connect);
    const int write = qEnvironmentVariableIntValue("STATION_PRINTER_WRITE_MS", &ok);
    if (ok && write > 0) t.write = std::chrono::milliseconds(write);
    return t;
}();  // guarded by timeoutsMutex

QString systemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// "LPTn" -> device, from STATION_PRINTER_PORTS entries or STATION_LPT_PATTERN.
QString lptDevice(const QString& name, int n) {
    const QString entries = qEnvironmentVariable("STATION_PRINTER_PORTS");
    for (const QString& entry : entries.split(u';', Qt::SkipEmptyParts)) {
        const qsizetype eq = entry.indexOf(u'=');
        if (eq > 0 && entry.left(eq).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return entry.mid(eq + 1).trimmed();
    }
    QString pattern = qEnvironmentVariable("STATION_LPT_PATTERN");
    if (pattern.isEmpty()) pattern = QStringLiteral("/dev/usb/lp{n-1}");
    return pattern.replace(QStringLiteral("{n-1}"), QString::number(n - 1))
        .replace(QStringLiteral("{n}"), QString::number(n));
}

using Clock = std::chrono::steady_clock;

int remainingMs(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Waits until fd is writable; false on timeout. Throws nothing.
bool waitWritable(int fd, Clock::time_point deadline, int& error) {
    for (;;) {
        pollfd p{fd, POLLOUT, 0};
        const int r = ::poll(&p, 1, remainingMs(deadline));
        if (r > 0) return true;
        if (r == 0) {
            error = ETIMEDOUT;
            return false;
        }
        if (errno != EINTR) {
            error = errno;
            return false;
        }
    }
}

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    void reset(int fd) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

}  // namespace

int connectPrinterSocket(const PortTarget& t, const QString& portName, Clock::time_point deadline) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const QByteArray host = t.host.toUtf8(), service = QByteArray::number(t.port);
    const int rc = ::getaddrinfo(host.constData(), service.constData(), &hints, &found);
    if (rc != 0)
        throw PortError(PortStep::Open,
                        QStringLiteral("%1: host %2 not found: %3")
                            .arg(portName, t.host, QString::fromLocal8Bit(::gai_strerror(rc))));
    int lastError = 0;
    for (addrinfo* a = found; a; a = a->ai_next) {
        Fd fd(
            ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol));
        if (fd.get() < 0) {
            lastError = errno;
            continue;
        }
        if (::connect(fd.get(), a->ai_addr, a->ai_addrlen) != 0) {
            if (errno != EINPROGRESS) {
                lastError = errno;
                continue;
            }
            if (!waitWritable(fd.get(), deadline, lastError)) continue;
            int soError = 0;
            socklen_t len = sizeof soError;
            ::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &soError, &len);
            if (soError != 0) {
                lastError = soError;
                continue;
            }
        }
        ::freeaddrinfo(found);
        return fd.release();
    }
    ::freeaddrinfo(found);
    throw PortError(PortStep::Open,
                    QStringLiteral("%1: cannot connect to %2:%3: %4")
                        .arg(portName, t.host)
                        .arg(t.port)
                        .arg(systemError(lastError)),
                    lastError);
}

namespace {

// Drops the connection with a reset, so that a printer that never took the
// job cannot print it later: the label was reported as not printed.
void abortConnection(int fd) {
    const linger reset{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
}

[[noreturn]] void dropped(int fd, const QString& portName, int error) {
    abortConnection(fd);
    throw PortError(
        PortStep::Write,
        QStringLiteral("%1: the printer dropped the label: %2").arg(portName, systemError(error)),
        error);
}

// A label counts as printed when the printer took every byte: it closed its
// side, its end acknowledged every byte sent and our close (the send queue is
// empty) and no reset came. Until then the label may sit unread in the socket's
// buffers (a label is far smaller than they are). A printer that closes before
// reading all of it has its kernel answer the rest with a reset; one that
// closed before the label arrived leaves it unacknowledged and resets it too:
// neither passes. (What TCP cannot tell: a printer whose end acknowledged
// every byte and that then closed cleanly without handing them on.)
// Whatever the printer sends back meanwhile (status bytes) is
// read and dropped. Throws PortError (Write) on a reset or when the printer
// has not closed by the deadline; the connection is then reset.
void awaitPrinterEnd(int fd, const QString& portName, Clock::time_point deadline,
                     std::chrono::milliseconds limit) {
    bool printerClosed = false;
    int pauseMs = 1;  // between looks at the send queue once the printer closed
    char buffer[512];
    for (;;) {
        while (!printerClosed) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n == 0) printerClosed = true;
            if (n >= 0 || errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) break;
            dropped(fd, portName, errno);
        }
        // A reset after the printer's close is only told here.
        int soError = 0;
        socklen_t length = sizeof soError;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &length) != 0) soError = errno;
        if (soError != 0) dropped(fd, portName, soError);
        if (printerClosed) {
            int unacknowledged = 0;
            if (::ioctl(fd, SIOCOUTQ, &unacknowledged) != 0) dropped(fd, portName, errno);
            if (unacknowledged == 0) return;
            tcp_info info{};
            socklen_t infoLength = sizeof info;
            if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &infoLength) == 0 &&
                info.tcpi_state == TCP_CLOSE)
                dropped(fd, portName, ECONNRESET);  // closed with bytes never acknowledged
        }
        const int left = remainingMs(deadline);
        if (left == 0) {
            abortConnection(fd);
            throw PortError(PortStep::Write,
                            QStringLiteral("%1: the printer did not take the label within %2 ms")
                                .arg(portName)
                                .arg(limit.count()),
                            ETIMEDOUT);
        }
        if (printerClosed) {
            // Nothing wakes a wait for the queue to empty; it takes a round trip.
            ::poll(nullptr, 0, std::min(pauseMs, left));
            pauseMs = std::min(pauseMs * 2, 20);
        } else {
            pollfd p{fd, POLLIN, 0};
            ::poll(&p, 1, left);
        }
    }
}

}  // namespace

PrinterTimeouts printerTimeouts() {
    std::lock_guard lock(timeoutsMutex);
    return timeoutsValue;
}

void setPrinterTimeouts(const PrinterTimeouts& timeouts) {
    std::lock_guard lock(timeoutsMutex);
    const PrinterTimeouts defaults;
    timeoutsValue.connect = timeouts.connect.count() > 0 ? timeouts.connect : defaults.connect;
    timeoutsValue.write = timeouts.write.count() > 0 ? timeouts.write : defaults.write;
}

PortTarget resolvePrinterPort(const QString& portName) {
    const QString name = portName.trimmed();
    if (name.isEmpty()) throw PortError(PortStep::Open, QStringLiteral("empty printer port name"));

    static const QRegularExpression socketUrl(
        QStringLiteral("^socket://(\\[[^\\]]+\\]|[^:/\\[\\]]+)(?::(\\d+))?/?$"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression hostPort(
        QStringLiteral("^(\\[[^\\]]+\\]|[A-Za-z0-9][A-Za-z0-9.\\-]*):(\\d+)$"));
    QRegularExpressionMatch m = socketUrl.match(name);
    if (!m.hasMatch()) m = hostPort.match(name);
    if (m.hasMatch()) {
        PortTarget t;
        t.kind = PortTarget::Socket;
        t.host = m.captured(1);
        if (t.host.startsWith(u'[')) t.host = t.host.mid(1, t.host.size() - 2);
        const QString port = m.captured(2);
        const uint n = port.isEmpty() ? 9100u : port.toUInt();
        if (n == 0 || n > 65535)
            throw PortError(PortStep::Open,
                            QStringLiteral("%1: TCP port %2 out of range").arg(name, port));
        t.port = static_cast<quint16>(n);
        return t;
    }

    static const QRegularExpression device(QStringLiteral("^(COM|LPT)(\\d+)$"),
                                           QRegularExpression::CaseInsensitiveOption);
    PortTarget t;
    m = device.match(name);
    if (m.hasMatch() && m.captured(2).toInt() > 0) {
        t.path = m.captured(1).compare(u"COM", Qt::CaseInsensitive) == 0
                     ? equipment::SerialPortNames::fromEnvironment().devicePath(name.toUpper())
                     : lptDevice(name, m.captured(2).toInt());
    } else {
        t.path = name;
    }
    return t;
}

namespace {

// Writes `data` whole to the open port; a socket's connection is reset when
// the write fails, so that no part of the label comes out later.
void writeWhole(int fd, bool socket, const QString& portName, const QByteArray& data,
                Clock::time_point deadline) {
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t written =
            socket ? ::send(fd, data.constData() + done, static_cast<size_t>(data.size() - done),
                            MSG_NOSIGNAL)
                   : ::write(fd, data.constData() + done, static_cast<size_t>(data.size() - done));
        if (written > 0) {
            done += written;
            continue;
        }
        int error = written == 0 ? EIO : errno;
        if (error == EINTR) continue;
        if ((error == EAGAIN || error == EWOULDBLOCK) && waitWritable(fd, deadline, error))
            continue;
        if (socket) abortConnection(fd);
        throw PortError(PortStep::Write,
                        QStringLiteral("%1: writing %2 of %3 bytes failed: %4")
                            .arg(portName)
                            .arg(data.size() - done)
                            .arg(data.size())
                            .arg(systemError(error)),
                        error);
    }
}

void closePort(Fd& fd, const QString& portName) {
    if (::close(fd.release()) != 0)
        throw PortError(PortStep::Close,
                        QStringLiteral("%1: closing failed: %2").arg(portName, systemError(errno)),
                        errno);
}

// Opens a device or file port for writing. The last part of the path is
// never followed as a symbolic link to create or truncate a file: a link
// planted there would have the label overwrite whatever it points to. A
// link that leads to a character device (as udev names devices by their
// serial number) is followed; nothing is created or truncated through it.
int openPathPort(const QString& portName, const QString& path) {
    const QByteArray name = path.toLocal8Bit();
    constexpr int kFlags = O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    Fd fd(::open(name.constData(), kFlags | O_CREAT | O_NOFOLLOW, 0644));
    if (fd.get() < 0 && errno == ELOOP) {
        struct stat target {};
        if (::stat(name.constData(), &target) == 0 && S_ISCHR(target.st_mode))
            fd.reset(::open(name.constData(), kFlags));
        else
            throw PortError(PortStep::Open,
                            QStringLiteral("%1: %2 is a symbolic link, refused: a label file is "
                                           "never written through a link")
                                .arg(portName, path));
    }
    if (fd.get() < 0)
        throw PortError(
            PortStep::Open,
            QStringLiteral("%1: cannot open %2: %3").arg(portName, path, systemError(errno)),
            errno);
    struct stat opened {};
    if (::fstat(fd.get(), &opened) != 0)
        throw PortError(
            PortStep::Open,
            QStringLiteral("%1: cannot examine %2: %3").arg(portName, path, systemError(errno)));
    // A link swapped in after the check above leads elsewhere than a device.
    if (!S_ISREG(opened.st_mode) && !S_ISCHR(opened.st_mode) && !S_ISFIFO(opened.st_mode))
        throw PortError(
            PortStep::Open,
            QStringLiteral("%1: %2 is neither a file nor a device").arg(portName, path));
    // Each label rewrites a file port, as a device takes each label anew.
    if (S_ISREG(opened.st_mode) && ::ftruncate(fd.get(), 0) != 0)
        throw PortError(
            PortStep::Open,
            QStringLiteral("%1: cannot empty %2: %3").arg(portName, path, systemError(errno)));
    return fd.release();
}

}  // namespace

void writePrinterSocket(int socket, const QString& portName, const QByteArray& data) {
    Fd fd(socket);
    const PrinterTimeouts limits = printerTimeouts();
    const Clock::time_point deadline = Clock::now() + limits.write;
    writeWhole(fd.get(), true, portName, data, deadline);
    ::shutdown(fd.get(), SHUT_WR);
    awaitPrinterEnd(fd.get(), portName, deadline, limits.write);
    closePort(fd, portName);
}

void writePrinterPort(const QString& portName, const QByteArray& data) {
    const PortTarget target = resolvePrinterPort(portName);
    const PrinterTimeouts limits = printerTimeouts();
    if (target.kind == PortTarget::Socket) {
        writePrinterSocket(connectPrinterSocket(target, portName, Clock::now() + limits.connect),
                           portName, data);
        return;
    }
    Fd fd(openPathPort(portName, target.path));
    writeWhole(fd.get(), false, portName, data, Clock::now() + limits.write);
    closePort(fd, portName);
}

}  // namespace labels

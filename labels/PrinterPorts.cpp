#include "labels/PrinterPorts.h"

#include "equipment/SerialPort.h"

#include <QHash>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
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
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

int connectSocket(const PortTarget& t, const QString& portName, Clock::time_point deadline) {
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
    throw PortError(PortStep::Open, QStringLiteral("%1: cannot connect to %2:%3: %4")
                                        .arg(portName, t.host)
                                        .arg(t.port)
                                        .arg(systemError(lastError)));
}

// Drops the connection with a reset, so that a printer that never took the
// job cannot print it later: the label was reported as not printed.
void abortConnection(int fd) {
    const linger reset{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
}

// A network printer closes its side once it has taken the whole job. Until
// then the label may still sit unread in the socket's buffers (a label is far
// smaller than they are), so a printer that accepted the connection and then
// hung, or reset it, would otherwise pass for one that printed. Whatever the
// printer sends back meanwhile (status bytes) is read and dropped. Throws
// PortError (Write) when the printer resets the connection or has not closed
// by the deadline; the connection is then reset.
void awaitPrinterEnd(int fd, const QString& portName, Clock::time_point deadline,
                     std::chrono::milliseconds limit) {
    char buffer[512];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n == 0) return;
        if (n > 0) continue;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            const int error = errno;
            abortConnection(fd);
            throw PortError(PortStep::Write, QStringLiteral("%1: the printer dropped the label: %2")
                                                 .arg(portName, systemError(error)));
        }
        pollfd p{fd, POLLIN, 0};
        const int r = ::poll(&p, 1, remainingMs(deadline));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) {
            abortConnection(fd);
            throw PortError(PortStep::Write,
                            QStringLiteral("%1: the printer did not take the label within %2 ms")
                                .arg(portName)
                                .arg(limit.count()));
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
                     ? equipment::SerialPortNames::devicePath(name.toUpper())
                     : lptDevice(name, m.captured(2).toInt());
    } else {
        t.path = name;
    }
    return t;
}

void writePrinterPort(const QString& portName, const QByteArray& data) {
    const PortTarget target = resolvePrinterPort(portName);
    const PrinterTimeouts limits = printerTimeouts();
    const Clock::time_point start = Clock::now();

    int opened = -1;
    if (target.kind == PortTarget::Socket) {
        opened = connectSocket(target, portName, start + limits.connect);
    } else {
        const QByteArray path = target.path.toLocal8Bit();
        opened = ::open(path.constData(),
                        O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
        if (opened < 0)
            throw PortError(PortStep::Open, QStringLiteral("%1: cannot open %2: %3")
                                                .arg(portName, target.path, systemError(errno)));
    }
    Fd fd(opened);

    const Clock::time_point deadline = Clock::now() + limits.write;
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::send(fd.get(), data.constData() + done,
                                 static_cast<size_t>(data.size() - done), MSG_NOSIGNAL);
        // send() works on sockets only; devices and files take write().
        const ssize_t written = (n < 0 && errno == ENOTSOCK)
                                    ? ::write(fd.get(), data.constData() + done,
                                              static_cast<size_t>(data.size() - done))
                                    : n;
        if (written > 0) {
            done += written;
            continue;
        }
        int error = written == 0 ? EIO : errno;
        if (error == EINTR) continue;
        if ((error == EAGAIN || error == EWOULDBLOCK) && waitWritable(fd.get(), deadline, error))
            continue;
        throw PortError(PortStep::Write, QStringLiteral("%1: writing %2 of %3 bytes failed: %4")
                                             .arg(portName)
                                             .arg(data.size() - done)
                                             .arg(data.size())
                                             .arg(systemError(error)));
    }
    if (target.kind == PortTarget::Socket) {
        ::shutdown(fd.get(), SHUT_WR);
        awaitPrinterEnd(fd.get(), portName, deadline, limits.write);
    }
    if (::close(fd.release()) != 0)
        throw PortError(PortStep::Close,
                        QStringLiteral("%1: closing failed: %2").arg(portName, systemError(errno)));
}

}  // namespace labels

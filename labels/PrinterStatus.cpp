/*
 * Asks a network label printer for its host status and reduces the reply to the fault flags the
 * station shows. askPrinterStatus resolves the port, connects, sends ~HS and reads until three ETX
 * bytes arrive or the deadline passes. parseHostStatus then extracts the flags, and reason() turns
 * them into words. A port that is not a socket yields no status at all. A failed connect or reply
 * yields a status with answered false and the words for why.
 */
#include "labels/PrinterStatus.h"

#include "labels/PrinterFailure.h"
#include "labels/PrinterPorts.h"

#include <QList>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace labels {

namespace {

using Clock = std::chrono::steady_clock;

constexpr char kStx = '\x02';
constexpr char kEtx = '\x03';

int remainingMs(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Waits for `events` on fd until the deadline; false when it passed.
bool waitFor(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        pollfd p{fd, events, 0};
        const int r = ::poll(&p, 1, remainingMs(deadline));
        if (r > 0) return true;
        // Apart from an interrupted poll, which retries, any poll error counts like the deadline
        // passing.
        if (r == 0 || errno != EINTR) return false;
    }
}

PrinterStatus notAnswered(const QString& why) {
    PrinterStatus s;
    s.unanswered = why;
    return s;
}

}  // namespace

QString PrinterStatus::reason() const {
    // An unanswered status with no stored words falls back to "sem resposta". An answered status
    // with no fault set gives an empty string.
    if (!answered) return unanswered.isEmpty() ? QStringLiteral("sem resposta") : unanswered;
    QStringList reasons;
    if (paperOut) reasons << QStringLiteral("sem etiqueta");
    if (ribbonOut) reasons << QStringLiteral("sem ribbon");
    if (headOpen) reasons << QStringLiteral("cabeça aberta");
    if (paused) reasons << QStringLiteral("pausada");
    if (bufferFull) reasons << QStringLiteral("memória de recepção cheia");
    return reasons.join(QStringLiteral(", "));
}

std::optional<PrinterStatus> parseHostStatus(const QByteArray& reply) {
    // String 1: aaa,b,c,dddd,eee,f,... (b paper out, c paused, f receive
    // buffer full); string 2: mmm,n,o,p,... (o head up, p ribbon out);
    // string 3: the password and memory, not read.
    QList<QList<QByteArray>> strings;
    qsizetype at = 0;
    while (strings.size() < 3) {
        const qsizetype stx = reply.indexOf(kStx, at);
        if (stx < 0) break;
        const qsizetype etx = reply.indexOf(kEtx, stx + 1);
        if (etx < 0) break;
        strings << reply.mid(stx + 1, etx - stx - 1).split(',');
        at = etx + 1;
    }
    // The first string needs at least 6 fields to reach index 5, and the second needs at least 4
    // to reach index 3. Otherwise the reply is not treated as a status.
    if (strings.size() < 3 || strings[0].size() < 6 || strings[1].size() < 4) return std::nullopt;
    const auto flag = [](const QByteArray& field, bool& to) {
        const QByteArray f = field.trimmed();
        // Any field other than a bare 0 or 1 after trimming rejects the whole reply, so a garbled
        // field never reads as healthy.
        if (f != "0" && f != "1") return false;
        to = f == "1";
        return true;
    };
    PrinterStatus s;
    s.answered = true;
    if (!flag(strings[0][1], s.paperOut) || !flag(strings[0][2], s.paused) ||
        !flag(strings[0][5], s.bufferFull) || !flag(strings[1][2], s.headOpen) ||
        !flag(strings[1][3], s.ribbonOut))
        return std::nullopt;
    return s;
}

std::optional<PrinterStatus> askPrinterStatus(const QString& portName,
                                              std::chrono::milliseconds limit) {
    PortTarget target;
    try {
        target = resolvePrinterPort(portName);
    } catch (const PortError&) {
        return std::nullopt;  // no printer named: the label's own write reports it
    }
    // Device and file ports are never asked. They return nullopt, which callers can tell apart
    // from a status that was not answered.
    if (target.kind != PortTarget::Socket) return std::nullopt;
    const Clock::time_point deadline = Clock::now() + limit;
    int fd = -1;
    try {
        fd = connectPrinterSocket(target, portName, deadline);
    } catch (const PortError& e) {
        return notAnswered(connectionFailureWords(e.systemError()));
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};

    static const char question[] = "~HS";
    // One deadline bounds the connect, the send and every read together.
    if (!waitFor(fd, POLLOUT, deadline) ||
        ::send(fd, question, sizeof question - 1, MSG_NOSIGNAL) != sizeof question - 1)
        return notAnswered(QStringLiteral("sem resposta"));
    QByteArray reply;
    char buffer[512];
    while (reply.count(kEtx) < 3) {
        if (!waitFor(fd, POLLIN, deadline)) return notAnswered(QStringLiteral("sem resposta"));
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            reply.append(buffer, n);
            // Past 4096 bytes reading stops, and the parser decides whether what arrived holds a
            // status.
            if (reply.size() > 4096) break;  // not a status reply
        } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
            return notAnswered(QStringLiteral("conexão encerrada sem resposta"));
        }
    }
    const std::optional<PrinterStatus> status = parseHostStatus(reply);
    return status ? *status : notAnswered(QStringLiteral("resposta inválida"));
}

}  // namespace labels

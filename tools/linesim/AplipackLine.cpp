/*
 * Plays a simulated Aplipack line to the station over TCP. open listens on a loopback port, attach
 * waits for the station to connect and accepts it, and each play sends one box's planned reading
 * as the line's message, then waits for the station's answer through awaitRowAndLabel. The
 * connection is shared state: a new attach or a failed send closes it, and a play on a closed
 * connection answers Closed.
 */
#include "tools/linesim/AplipackLine.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace linesim {

QString aplipackAlfa(std::int64_t id, bool known) {
    // Known ids must fit in six digits; an unknown pre-label keeps only its last six. For example,
    // 42 gives L000042 and an unknown 1234567 gives U234567.
    if (id < 0 || (known && id > 999999))
        throw std::runtime_error(
            QStringLiteral("pre-label %1 has no 6-digit alphanumeric id for the Aplipack line")
                .arg(id)
                .toStdString());
    return QStringLiteral("%1%2")
        .arg(known ? QStringLiteral("L") : QStringLiteral("U"))
        .arg(id % 1000000, 6, 10, QLatin1Char('0'));
}

QByteArray AplipackLine::reading(const PlannedBox& box, const QString& productCode) const {
    // Positions 17-19 of the message are positions 22-24 of the reading (its pieces).
    const QString kg =
        QString::number(static_cast<double>(box.grams) / 1000.0, 'f', 2).rightJustified(5, u'0');
    if (kg.size() != 5)
        throw std::runtime_error(
            QStringLiteral("%1 kg does not fit the Aplipack message's 5 characters")
                .arg(kg)
                .toStdString());
    return (QStringLiteral("AB") +
            aplipackAlfa(box.preLabel, box.kind != BoxKind::UnknownPreLabel) + u'X' +
            productCode.right(6) + QString::fromLatin1(box.reading.mid(21, 3)) + u' ' + kg)
        .toLatin1();
}

AplipackLine::AplipackLine(const ChannelContext& context) : context_(context) {}

AplipackLine::~AplipackLine() {
    detach();
    if (listener_ >= 0) ::close(listener_);
}

void AplipackLine::open(const std::vector<PlannedBox>&) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // SO_REUSEADDR lets a new run bind the port while sockets closed by an earlier run still hold
    // it.
    const int yes = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(context_.port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 4) != 0)
        throw std::runtime_error(QStringLiteral("the Aplipack server cannot listen on port %1: %2")
                                     .arg(context_.port)
                                     .arg(QString::fromLocal8Bit(std::strerror(errno)))
                                     .toStdString());
}

bool AplipackLine::attach(pid_t, std::chrono::milliseconds timeout) {
    detach();
    pollfd p{listener_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0) {
        error_ = QStringLiteral("the station did not connect to the Aplipack server");
        return false;
    }
    connection_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection_ < 0) {
        error_ = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    const int yes = 1;
    ::setsockopt(connection_, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    return true;
}

void AplipackLine::detach() {
    if (connection_ >= 0) ::close(connection_);
    connection_ = -1;
}

BoxAnswer AplipackLine::play(int, const PlannedBox& box, std::chrono::milliseconds timeout) {
    const QByteArray m = box.reading;  // the plan's reading is this line's message
    const auto handed = std::chrono::steady_clock::now();
    // MSG_NOSIGNAL turns a closed station into an error instead of SIGPIPE, and a short send also
    // counts as a failure.
    if (connection_ < 0 || ::send(connection_, m.constData(), static_cast<size_t>(m.size()),
                                  MSG_NOSIGNAL) != m.size()) {
        error_ = QString::fromLocal8Bit(std::strerror(errno));
        detach();
        return BoxAnswer{BoxAnswer::Closed, {}, false, 0};
    }
    return awaitRowAndLabel(context_, handed, timeout);
}

}  // namespace linesim

/*
 * Carries boxes one at a time over a loopback TCP connection to the station. connect() retries
 * until a deadline. write() drops stale unread bytes, stamps the send time and sends the message.
 * receive() gathers the reply until it equals the expected bytes, the station falls silent for the
 * settle time, or the timeout passes, and it times the box from the stamp to the first byte. Once
 * the connection closes, fd_ is -1: writes then fail and receives report Closed until connect()
 * runs again.
 */
#include "tools/linesim/TorfresmaLine.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace linesim {
namespace {

using Clock = std::chrono::steady_clock;

// Clamped at 0 so poll() returns at once once the deadline has passed, instead of a negative value
// making it block without end.
int remainingMs(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

}  // namespace

TorfresmaLine::~TorfresmaLine() {
    close();
}

void TorfresmaLine::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool TorfresmaLine::connect(quint16 port, std::chrono::milliseconds timeout) {
    // An earlier connection is closed first so its descriptor is not leaked.
    close();
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            const int yes = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
            fd_ = fd;
            return true;
        }
        error_ = QString::fromLocal8Bit(std::strerror(errno));
        ::close(fd);
        // The deadline is checked only after an attempt, so even a zero timeout makes one try.
        if (Clock::now() >= deadline) return false;
        // A refused connection says nothing of when the station will listen: try again, spaced.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

bool TorfresmaLine::write(const QByteArray& message) {
    if (fd_ < 0) return false;
    // Whatever is still unread belongs to no box of ours (a late reply of a
    // box given up on); it is dropped so it cannot pass for this box's reply.
    char buffer[4096];
    // The loop ends when nothing more is buffered (recv fails with EAGAIN) or the station has
    // closed (0).
    while (::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
    }
    written_ = Clock::now();
    // A partial send counts as a failure too, and the connection is dropped.
    if (::send(fd_, message.constData(), static_cast<size_t>(message.size()), MSG_NOSIGNAL) !=
        message.size()) {
        error_ = QString::fromLocal8Bit(std::strerror(errno));
        close();
        return false;
    }
    return true;
}

BoxAnswer TorfresmaLine::receive(const QByteArray& expected, std::chrono::milliseconds timeout,
                                 std::chrono::milliseconds settle) {
    BoxAnswer answer;
    if (fd_ < 0) {
        answer.outcome = BoxAnswer::Closed;
        return answer;
    }
    char buffer[4096];
    const auto start = written_;
    // The timeout runs from the write, not from this call: with a 2 s timeout and receive() called
    // 3 s after the write, the poll gets 0 ms and only finds bytes already buffered.
    auto deadline = std::max(start + timeout, Clock::now());
    bool first = true;
    for (;;) {
        pollfd p{fd_, POLLIN, 0};
        const int ready = ::poll(&p, 1, remainingMs(deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;  // timeout (or silence after a partial reply)
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) continue;
            close();
            // A reply cut short by the close keeps its bytes and the Reply outcome.
            if (answer.reply.isEmpty()) answer.outcome = BoxAnswer::Closed;
            return answer;
        }
        if (first) {
            answer.nanoseconds =
                std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
            answer.outcome = BoxAnswer::Reply;
            first = false;
        }
        answer.reply.append(buffer, n);
        answer.accepted = answer.reply.startsWith("200");
        if (answer.reply == expected) break;
        // Each chunk that is not yet the expected reply resets the wait to `settle` from now, and
        // this may run past the first deadline. With 150 ms, two chunks 100 ms apart are joined.
        deadline = Clock::now() + settle;
    }
    return answer;
}

bool TorfresmaChannel::attach(pid_t, std::chrono::milliseconds timeout) {
    const bool ok = line_.connect(port_, timeout);
    if (!ok) error_ = line_.lastError();
    return ok;
}

BoxAnswer TorfresmaChannel::play(int, const PlannedBox& box, std::chrono::milliseconds timeout) {
    return line_.send(box.reading, box.reply, timeout);
}

}  // namespace linesim

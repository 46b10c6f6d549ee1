/*
 * Implements TcpStream on POSIX sockets. connect tries each resolved address with a non-blocking
 * socket and waits for the connection to finish. sendAll and receiveExact loop over send and recv,
 * calling wait whenever the socket would block. wait polls with a timeout taken from the deadline,
 * so each wait ends by that deadline or throws ChannelError. fd_ is -1 whenever no connection is
 * held, and that is what isOpen reports.
 */
#include "opc/TcpStream.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace opc {

namespace {

// Returns the time left as a poll timeout, clamped to 0..60000 ms. Example: with 90 s left this
// gives 60000, and wait polls again after it expires.
int millisecondsUntil(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return 0;
    return left > 60000 ? 60000 : static_cast<int>(left);
}

}  // namespace

void TcpStream::connect(const std::string& host, std::uint16_t port, Clock::time_point deadline) {
    close();
    peer_ = host + ":" + std::to_string(port);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (const int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found); rc != 0)
        throw ChannelError("cannot resolve " + peer_ + ": " + ::gai_strerror(rc));
    std::string lastError = "no address";
    // Addresses are tried in resolver order; the first that connects is kept. If none connects,
    // the last address's error text is reported.
    for (addrinfo* a = found; a; a = a->ai_next) {
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                                a->ai_protocol);
        if (fd < 0) {
            lastError = std::strerror(errno);
            continue;
        }
        // fd_ is set before waiting because wait polls fd_, not the local fd.
        fd_ = fd;
        // A non-blocking connect normally returns EINPROGRESS. Its outcome is read from SO_ERROR
        // once the socket becomes writable.
        if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0 || errno == EINPROGRESS) {
            try {
                wait(POLLOUT, deadline, "connect");
                int error = 0;
                socklen_t length = sizeof error;
                ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
                // Disables Nagle's algorithm so that small requests leave at once.
                if (error == 0) {
                    const int one = 1;
                    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                    ::freeaddrinfo(found);
                    return;
                }
                lastError = std::strerror(error);
            } catch (const ChannelError& e) {
                // A timeout on one address is recorded, and the next address is tried with the
                // same deadline, which may already have passed.
                lastError = e.what();
            }
        } else {
            lastError = std::strerror(errno);
        }
        ::close(fd);
        fd_ = -1;
    }
    ::freeaddrinfo(found);
    throw ChannelError("cannot connect to " + peer_ + ": " + lastError);
}

void TcpStream::wait(short events, Clock::time_point deadline, const char* what) {
    for (;;) {
        pollfd p{fd_, events, 0};
        const int rc = ::poll(&p, 1, millisecondsUntil(deadline));
        if (rc > 0) return;  // ready, or an error the next call reports
        // An interrupted poll is retried with a timeout recomputed from the same deadline.
        if (rc < 0 && errno == EINTR) continue;
        if (rc < 0) throw ChannelError(std::string(what) + " on " + peer_ + ": " + std::strerror(errno));
        // poll returned 0. The deadline is checked here because the 60000 ms clamp can expire
        // before it, and then the loop polls again.
        if (Clock::now() >= deadline)
            throw ChannelError(std::string(what) + " on " + peer_ + ": timed out");
    }
}

void TcpStream::sendAll(std::string_view bytes, Clock::time_point deadline) {
    if (fd_ < 0) throw ChannelError("send: not connected");
    while (!bytes.empty()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of SIGPIPE.
        const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            wait(POLLOUT, deadline, "send");
        } else {
            throw ChannelError("send to " + peer_ + ": " + std::strerror(errno));
        }
    }
}

void TcpStream::receiveExact(std::size_t n, std::string& out, Clock::time_point deadline) {
    if (fd_ < 0) throw ChannelError("receive: not connected");
    // Appends to out, so a header and then a body can be read into the same string.
    const std::size_t target = out.size() + n;
    while (out.size() < target) {
        char buffer[65536];
        const std::size_t want = std::min(sizeof buffer, target - out.size());
        const ssize_t got = ::recv(fd_, buffer, want, 0);
        if (got > 0) {
            out.append(buffer, static_cast<std::size_t>(got));
            // Acknowledge at once: a server that writes a response in two
            // pieces with Nagle's algorithm on (node-opcua does) holds the
            // second piece until our ACK, which the kernel would otherwise
            // delay by up to 40 ms. Linux clears the flag, so set it each time.
            const int one = 1;
            ::setsockopt(fd_, IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
        } else if (got == 0) {
            // recv returning 0 means the peer closed the connection in an orderly way.
            throw ChannelError("the server " + peer_ + " closed the connection");
        } else if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
            wait(POLLIN, deadline, "receive");
        } else {
            throw ChannelError("receive from " + peer_ + ": " + std::strerror(errno));
        }
    }
}

void TcpStream::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

}  // namespace opc

// A blocking TCP client stream with a deadline on every operation, for the
// OPC UA transport. The socket is non-blocking underneath and every wait is
// a poll() bounded by the caller's deadline, so no call outlives it.
//
// One owner, one thread at a time (the owner serialises). Failures throw
// ChannelError saying what failed, with the host, port and system error.
#pragma once

#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace opc {

using Clock = std::chrono::steady_clock;

// A failure of the channel to the server (connection, framing, timeout):
// the channel is unusable afterwards and must be opened again.
class ChannelError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TcpStream {
public:
    TcpStream() = default;
    ~TcpStream() { close(); }
    TcpStream(const TcpStream&) = delete;
    TcpStream& operator=(const TcpStream&) = delete;

    // Resolves `host` and connects to the first address that answers before
    // `deadline`. Throws ChannelError when none does.
    void connect(const std::string& host, std::uint16_t port, Clock::time_point deadline);
    void sendAll(std::string_view bytes, Clock::time_point deadline);
    // Exactly `n` bytes appended to `out`; throws on end of stream or deadline.
    void receiveExact(std::size_t n, std::string& out, Clock::time_point deadline);
    void close();
    bool isOpen() const { return fd_ >= 0; }
    const std::string& peer() const { return peer_; }

private:
    void wait(short events, Clock::time_point deadline, const char* what);
    int fd_ = -1;
    std::string peer_;  // "host:port", for messages
};

}  // namespace opc

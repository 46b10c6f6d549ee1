// The OPC UA connection protocol and secure channel with security policy
// None: Hello/Acknowledge, OpenSecureChannel (issue and renew), message
// chunks in both directions and CloseSecureChannel, over one TcpStream.
//
// One owner calls it from one thread at a time (the session serialises its
// requests). Every request carries a deadline; a request completes exactly
// once, with the response body or a ChannelError, after which the channel is
// closed and must be opened again. Incoming chunks are bounded by the sizes
// this side announced in its Hello; responses to other (abandoned) request
// ids are dropped.
#pragma once

#include "opc/TcpStream.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace opc {

// "opc.tcp://host[:port][/path]" split up; the port defaults to 4840.
struct Endpoint {
    std::string url;  // as given: the server expects it in Hello and CreateSession
    std::string host;
    std::uint16_t port = 4840;

    // Throws std::invalid_argument naming the text when it is not such a URL.
    static Endpoint parse(const std::string& url);
};

// What this side announces in Hello and accepts from the server.
struct ChannelLimits {
    std::uint32_t receiveBufferBytes = 65536;      // largest chunk accepted
    std::uint32_t maxMessageBytes = 16 * 1024 * 1024;  // largest reassembled response
    std::uint32_t maxChunkCount = 512;             // chunks of one response
};

class SecureChannel {
public:
    explicit SecureChannel(ChannelLimits limits = {}) : limits_(limits) {}
    ~SecureChannel() { abandon(); }
    SecureChannel(const SecureChannel&) = delete;
    SecureChannel& operator=(const SecureChannel&) = delete;

    // Connects, exchanges Hello/Acknowledge and opens the channel asking for
    // a token of `lifetime`. Throws ChannelError.
    void open(const Endpoint& endpoint, std::chrono::milliseconds lifetime,
              Clock::time_point deadline);

    // Sends one service request (`body`: the encoding's type id and the
    // request) and returns the response body of the same request. Renews the
    // token first when three quarters of its lifetime have passed.
    std::string call(std::string_view body, Clock::time_point deadline);

    // Sends CloseSecureChannel (best effort, no reply exists) and closes.
    void close(Clock::time_point deadline);
    // Closes the socket without a word to the server.
    void abandon();

    bool isOpen() const { return stream_.isOpen(); }
    std::uint32_t channelId() const { return channelId_; }
    std::uint32_t tokenId() const { return tokenId_; }
    // Renewals so far (for tests and diagnostics).
    int renewals() const { return renewals_; }

private:
    void openOrRenew(bool renew, Clock::time_point deadline);
    void sendMessage(const char type[3], std::string_view body, std::uint32_t requestId,
                     Clock::time_point deadline);
    std::string receiveResponse(std::uint32_t requestId, Clock::time_point deadline);
    void checkSequence(std::uint32_t sequence);
    [[noreturn]] void fail(const std::string& what);

    const ChannelLimits limits_;
    TcpStream stream_;
    Endpoint endpoint_;
    std::uint32_t serverReceiveBuffer_ = 8192;
    std::uint32_t serverMaxMessage_ = 0;  // 0: no limit announced
    std::uint32_t serverMaxChunks_ = 0;   // 0: no limit announced
    std::uint32_t channelId_ = 0;
    std::uint32_t tokenId_ = 0;
    std::chrono::milliseconds lifetime_{0};
    Clock::time_point renewAt_{};
    std::uint32_t nextSequence_ = 1;
    std::uint32_t lastServerSequence_ = 0;
    std::uint32_t nextRequestId_ = 1;
    int renewals_ = 0;
};

}  // namespace opc

// An OPC UA session over one secure channel with security None and an
// anonymous login, and the services this client uses on it: CreateSession,
// ActivateSession, Browse (with BrowseNext), Read, Write and CloseSession.
//
// One owner, one thread at a time: the caller serialises (OpcConnection
// holds a lock around every call). Each call sends one request and completes
// exactly once before returning: with its result, a ServiceError (the server
// answered with a bad status; the session may still be usable unless
// `sessionLost()` says otherwise), or a ChannelError (the channel is gone
// and the session with it). No call outlives its timeout.
#pragma once

#include "opc/SecureChannel.h"
#include "opc/UaBinary.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace opc {

class ServiceError : public std::runtime_error {
public:
    ServiceError(const std::string& what, std::uint32_t status)
        : std::runtime_error(what), status_(status) {}
    std::uint32_t status() const { return status_; }
    // The server no longer knows our session or channel: log in again.
    bool sessionLost() const;

private:
    std::uint32_t status_;
};

struct SessionTimeouts {
    std::chrono::milliseconds connect{5000};          // TCP, Hello, channel and session set-up
    std::chrono::milliseconds request{3000};          // each later request
    std::chrono::milliseconds channelLifetime{3600000};  // asked for the channel's tokens
    std::chrono::milliseconds sessionTimeout{60000};  // asked for the session
};

struct BrowsedNode {
    NodeId node;
    std::uint32_t nodeClass = 0;  // 1 Object, 2 Variable, ...
    std::string browseName;
};

class UaSession {
public:
    UaSession() = default;
    ~UaSession() { abandon(); }
    UaSession(const UaSession&) = delete;
    UaSession& operator=(const UaSession&) = delete;

    // Opens the channel, creates and activates the session. Throws
    // ChannelError or ServiceError and is then not connected.
    void connect(const Endpoint& endpoint, const SessionTimeouts& timeouts);
    // Closes the session and the channel, bounded by the request timeout;
    // never throws.
    void close();
    // Drops the connection without telling the server.
    void abandon() { channel_.abandon(); }
    bool isConnected() const { return channel_.isOpen(); }

    struct ReadTarget {
        NodeId node;
        std::uint32_t attribute;
    };
    // One data value per target, in order.
    std::vector<DataValue> read(const std::vector<ReadTarget>& targets);
    // The write's status for the node's value.
    std::uint32_t write(const NodeId& node, const Variant& value);
    // Forward hierarchical references of `node` to nodes of the classes in
    // `nodeClassMask`, following continuation points, at most `limit`.
    std::vector<BrowsedNode> browse(const NodeId& node, std::uint32_t nodeClassMask,
                                    std::size_t limit);

    const SecureChannel& channel() const { return channel_; }

private:
    // Sends the request (type id, header, `body`) and returns the response
    // after its header; the response's type must be `responseType`.
    std::string call(std::uint32_t requestType, const Writer& body, std::uint32_t responseType,
                     const char* service, std::chrono::milliseconds timeout);
    void activate(const std::string& anonymousPolicy, std::chrono::milliseconds timeout);

    SecureChannel channel_;
    SessionTimeouts timeouts_;
    Endpoint endpoint_;
    NodeId authenticationToken_;
    std::uint32_t nextHandle_ = 1;
};

// Reads one response header off `r` and throws ServiceError when its result
// is bad. Exposed for tests.
void readResponseHeader(Reader& r, const char* service);

}  // namespace opc

/*
 * Implements the OPC UA TCP handshake and a secure channel with no security. open connects the
 * stream, sends Hello, checks the Acknowledge, then obtains a channel token through openOrRenew.
 * Requests, OpenSecureChannel included, go out through sendMessage, which splits the body into
 * chunks sized to the server's receive buffer. Replies come back through receiveResponse, which
 * reassembles the chunks of one request id and drops chunks for other ids. call renews the token
 * before sending once three quarters of its lifetime have passed. Failures go through fail or
 * abandon, which close the socket and clear the ids, so the owner must call open again.
 */
#include "opc/SecureChannel.h"

#include "opc/UaBinary.h"
#include "opc/UaServiceIds.h"

#include <cstring>

namespace opc {

namespace {

// This policy URI is sent in each OPN chunk, and it is the only policy accepted in an OPN reply.
constexpr char kPolicyNone[] = "http://opcfoundation.org/UA/SecurityPolicy#None";
constexpr std::size_t kHeaderBytes = 8;                // type, chunk type, size
constexpr std::size_t kSymmetricPrefixBytes = 16;      // channel, token, sequence, request
// Caps the URL length that Endpoint::parse accepts, and with it the string that Hello carries.
constexpr std::uint32_t kMaxEndpointUrlBytes = 4096;

// Reads a little-endian value without a bounds check, so the caller must supply at least at+4
// bytes. Both callers pass an 8-byte header read by receiveExact.
std::uint32_t readUint32(std::string_view b, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + i])) << (8 * i);
    return v;
}

}  // namespace

Endpoint Endpoint::parse(const std::string& url) {
    static constexpr std::string_view kScheme = "opc.tcp://";
    if (url.size() <= kScheme.size() || url.size() > kMaxEndpointUrlBytes ||
        url.compare(0, kScheme.size(), kScheme) != 0)
        throw std::invalid_argument("\"" + url + "\" is not an opc.tcp://host:port endpoint");
    Endpoint e;
    e.url = url;
    std::string_view rest = std::string_view(url).substr(kScheme.size());
    // The path is dropped only from this view; e.url still holds the whole text.
    rest = rest.substr(0, rest.find('/'));
    std::string_view port;
    if (rest.starts_with('[')) {  // [IPv6]:port
        const std::size_t close = rest.find(']');
        if (close == std::string_view::npos)
            throw std::invalid_argument("\"" + url + "\": unclosed [ in the host");
        e.host = std::string(rest.substr(1, close - 1));
        rest.remove_prefix(close + 1);
        if (rest.starts_with(':')) port = rest.substr(1);
        else if (!rest.empty()) throw std::invalid_argument("\"" + url + "\": text after the host");
    } else {
        const std::size_t colon = rest.find(':');
        e.host = std::string(rest.substr(0, colon));
        if (colon != std::string_view::npos) port = rest.substr(colon + 1);
    }
    if (e.host.empty()) throw std::invalid_argument("\"" + url + "\" names no host");
    if (!port.empty() || rest.ends_with(':')) {
        unsigned value = 0;
        for (char c : port) {
            // A non-digit, or a value already past 65535, stores 70000 and stops the loop, so the
            // range check below refuses it. "123456" grows to 123456 and fails the same check.
            if (c < '0' || c > '9' || value > 65535) { value = 70000; break; }
            value = value * 10 + unsigned(c - '0');
        }
        if (port.empty() || value == 0 || value > 65535)
            throw std::invalid_argument("\"" + url + "\": the port is not a number from 1 to 65535");
        e.port = static_cast<std::uint16_t>(value);
    }
    return e;
}

// Closing first means isOpen() is false by the time the ChannelError reaches the caller.
void SecureChannel::fail(const std::string& what) {
    abandon();
    throw ChannelError(what);
}

void SecureChannel::abandon() {
    stream_.close();
    // Zeroing lastServerSequence_ lets checkSequence accept any number the next channel starts
    // with. nextSequence_ and nextRequestId_ are not reset here.
    channelId_ = tokenId_ = 0;
    lastServerSequence_ = 0;
}

void SecureChannel::open(const Endpoint& endpoint, std::chrono::milliseconds lifetime,
                         Clock::time_point deadline) {
    // Clears any earlier connection and its ids, so open can be called again after a failure.
    abandon();
    endpoint_ = endpoint;
    lifetime_ = lifetime;
    stream_.connect(endpoint.host, endpoint.port, deadline);
    try {
        Writer hello;
        // HEL followed by the final-chunk flag F, because Hello is a single chunk.
        hello.raw("HELF");
        hello.uint32(0);  // size, patched below
        hello.uint32(0);  // protocol version
        // The same value is announced as both the receive and send buffer size. It also bounds
        // each incoming chunk in receiveResponse.
        hello.uint32(limits_.receiveBufferBytes);
        hello.uint32(limits_.receiveBufferBytes);  // send buffer
        hello.uint32(limits_.maxMessageBytes);
        hello.uint32(limits_.maxChunkCount);
        hello.string(endpoint.url);
        // The length is known only after the URL is written, so bytes 4 to 7 are overwritten with
        // the total.
        hello.patchUint32(4, static_cast<std::uint32_t>(hello.size()));
        stream_.sendAll(hello.bytes(), deadline);

        std::string header;
        stream_.receiveExact(kHeaderBytes, header, deadline);
        const std::uint32_t size = readUint32(header, 4);
        // The size includes the 8 header bytes, so anything below 8 is malformed. A size above the
        // announced receive buffer is refused before the body is read.
        if (size < kHeaderBytes || size > limits_.receiveBufferBytes)
            fail("the server " + stream_.peer() + " answered Hello with a message of " +
                 std::to_string(size) + " bytes");
        std::string body;
        stream_.receiveExact(size - kHeaderBytes, body, deadline);
        Reader r(body);
        // An ERR reply carries a status code and a reason. fail throws inside the try, and the
        // ChannelError handler below closes the channel again and rethrows.
        if (header.compare(0, 3, "ERR") == 0) {
            const std::uint32_t status = r.uint32();
            const std::string reason = r.string("error reason");
            fail("the server " + stream_.peer() + " refused the connection: " +
                 statusText(status) + (reason.empty() ? "" : " " + reason));
        }
        if (header.compare(0, 3, "ACK") != 0)
            fail("the server " + stream_.peer() + " answered Hello with \"" + header.substr(0, 3) + "\"");
        r.uint32();  // protocol version
        const std::uint32_t serverReceive = r.uint32();
        const std::uint32_t serverSend = r.uint32();
        serverMaxMessage_ = r.uint32();
        serverMaxChunks_ = r.uint32();
        // A server receive buffer below 8192 bytes is refused. So is a server send buffer larger
        // than this side's receive buffer, because its chunks would fail the size check in
        // receiveResponse.
        if (serverReceive < 8192 || serverSend > limits_.receiveBufferBytes)
            fail("the server " + stream_.peer() + " acknowledged unusable buffer sizes (receive " +
                 std::to_string(serverReceive) + ", send " + std::to_string(serverSend) + ")");
        // sendMessage sizes every outgoing chunk from this value.
        serverReceiveBuffer_ = serverReceive;
        openOrRenew(false, deadline);
    } catch (const DecodeError& e) {
        fail("the server " + stream_.peer() + " sent an unreadable acknowledgement: " + e.what());
    } catch (const ChannelError&) {
        abandon();
        throw;
    }
}

// Issues the first token when renew is false and replaces it when renew is true. The request
// header carries a null authentication token because no session exists at this layer.
void SecureChannel::openOrRenew(bool renew, Clock::time_point deadline) {
    Writer w;
    w.nodeId(NodeId::numericId(0, ids::OpenSecureChannelRequest));
    // Request header: no session yet.
    w.nodeId(NodeId{});
    w.dateTime(0);
    w.uint32(0);  // request handle
    w.uint32(0);  // diagnostics
    w.nullString();
    // The timeout hint is the time left before the deadline, for example 2500 when the deadline is
    // 2.5 s away.
    w.uint32(static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count()));
    w.emptyExtensionObject();
    w.uint32(0);              // client protocol version
    w.uint32(renew ? 1 : 0);  // Issue or Renew
    w.uint32(1);              // security mode None
    w.nullByteString();       // client nonce
    // This is the requested lifetime; the server's revised value replaces it below.
    w.uint32(static_cast<std::uint32_t>(lifetime_.count()));

    // OPN draws from the same request-id counter as MSG, so receiveResponse matches its reply by
    // id like any other.
    const std::uint32_t requestId = nextRequestId_++;
    sendMessage("OPN", w.bytes(), requestId, deadline);
    const std::string response = receiveResponse(requestId, deadline);
    try {
        Reader r(response);
        const NodeId type = r.nodeId();
        if (type != NodeId::numericId(0, ids::OpenSecureChannelResponse))
            fail("the server " + stream_.peer() + " answered OpenSecureChannel with type " +
                 std::to_string(type.numeric));
        r.dateTime();
        r.uint32();
        const std::uint32_t result = r.uint32();
        if (isBad(result))
            fail("the server " + stream_.peer() + " refused the secure channel: " + statusText(result));
        r.skipDiagnosticInfo();
        for (std::int32_t n = r.arrayLength("string table"), i = 0; i < n; ++i) r.string();
        r.skipExtensionObject();
        r.uint32();  // server protocol version
        // These ids go into the prefix of every later MSG and CLO chunk. Each incoming MSG or CLO
        // chunk is checked against channelId_.
        channelId_ = r.uint32();
        tokenId_ = r.uint32();
        r.dateTime();  // created at
        const std::uint32_t revised = r.uint32();
        // A revised lifetime of 0 keeps the requested one.
        lifetime_ = std::chrono::milliseconds(revised == 0 ? lifetime_.count() : revised);
        // Example: a revised lifetime of 600000 ms sets renewal 450000 ms from now. call compares
        // renewAt_ with the clock before each request.
        renewAt_ = Clock::now() + lifetime_ * 3 / 4;
        if (renew) ++renewals_;
    } catch (const DecodeError& e) {
        fail("the server " + stream_.peer() + " sent an unreadable OpenSecureChannel response: " + e.what());
    }
}

void SecureChannel::sendMessage(const char type[3], std::string_view body, std::uint32_t requestId,
                                Clock::time_point deadline) {
    // Only OPN uses the asymmetric prefix (policy URI and two null byte strings); MSG and CLO
    // carry the token id instead.
    const bool asymmetric = std::memcmp(type, "OPN", 3) == 0;
    // What precedes the body in every chunk.
    Writer prefix;
    prefix.uint32(channelId_);
    if (asymmetric) {
        prefix.string(kPolicyNone);
        prefix.nullByteString();  // sender certificate
        prefix.nullByteString();  // receiver thumbprint
    } else {
        prefix.uint32(tokenId_);
    }
    // Example: for MSG the prefix holds channel and token (8 bytes), so the overhead is 8+8+8 =
    // 24. With a server buffer of 8192, perChunk is 8168 and a 20000-byte body takes 3 chunks.
    const std::size_t overhead = kHeaderBytes + prefix.size() + 8;  // + sequence, request id
    const std::size_t perChunk = serverReceiveBuffer_ - overhead;
    // An empty body still produces one final chunk.
    const std::size_t chunks = body.empty() ? 1 : (body.size() + perChunk - 1) / perChunk;
    // A server limit of 0 means no limit. The check runs before any chunk is built, so an
    // oversized request sends nothing.
    if ((serverMaxMessage_ != 0 && body.size() > serverMaxMessage_) ||
        (serverMaxChunks_ != 0 && chunks > serverMaxChunks_))
        fail("a request of " + std::to_string(body.size()) + " bytes exceeds what the server " +
             stream_.peer() + " accepts");
    std::string out;
    for (std::size_t i = 0; i < chunks; ++i) {
        const std::string_view piece = body.substr(i * perChunk, perChunk);
        Writer chunk;
        chunk.raw(std::string_view(type, 3));
        // Every chunk except the last is marked C; the last is marked F.
        chunk.byte(i + 1 == chunks ? 'F' : 'C');
        chunk.uint32(static_cast<std::uint32_t>(overhead + piece.size()));
        chunk.raw(prefix.bytes());
        // Sequence numbers keep counting across chunks, messages and reopened channels of this
        // object.
        chunk.uint32(nextSequence_++);
        chunk.uint32(requestId);
        chunk.raw(piece);
        out += chunk.bytes();
    }
    try {
        // All chunks are concatenated and sent in one sendAll, sharing the single deadline.
        stream_.sendAll(out, deadline);
    } catch (const ChannelError&) {
        abandon();
        throw;
    }
}

// The first chunk after open or abandon is accepted as it is, because lastServerSequence_ is 0
// then. After that each number must be the previous one plus one. A number below 1024 is also
// accepted when the previous one was above 4294966271, which is a wrap near the top of the 32-bit
// range.
void SecureChannel::checkSequence(std::uint32_t sequence) {
    // Consecutive, except for the wrap-around the standard allows.
    if (lastServerSequence_ != 0 && sequence != lastServerSequence_ + 1 &&
        !(sequence < 1024 && lastServerSequence_ > 4294966271u))
        fail("the server " + stream_.peer() + " skipped from sequence number " +
             std::to_string(lastServerSequence_) + " to " + std::to_string(sequence));
    lastServerSequence_ = sequence;
}

// Reads chunks until the final chunk for requestId arrives. Chunks for other ids are read whole
// and dropped, but they still pass the channel and sequence checks.
std::string SecureChannel::receiveResponse(std::uint32_t requestId, Clock::time_point deadline) {
    std::string message;
    std::uint32_t chunks = 0;
    try {
        for (;;) {
            std::string chunk;
            // receiveExact appends, so chunk holds the 8 header bytes followed by the rest. The
            // Reader below therefore starts after the header.
            stream_.receiveExact(kHeaderBytes, chunk, deadline);
            const std::string type = chunk.substr(0, 3);
            const char chunkType = chunk[3];
            const std::uint32_t size = readUint32(chunk, 4);
            if (size < kHeaderBytes || size > limits_.receiveBufferBytes)
                fail("the server " + stream_.peer() + " sent a chunk of " + std::to_string(size) +
                     " bytes (at most " + std::to_string(limits_.receiveBufferBytes) + " accepted)");
            stream_.receiveExact(size - kHeaderBytes, chunk, deadline);
            Reader r(std::string_view(chunk).substr(kHeaderBytes));
            if (type == "ERR") {
                const std::uint32_t status = r.uint32();
                const std::string reason = r.string("error reason");
                fail("the server " + stream_.peer() + " closed the channel: " + statusText(status) +
                     (reason.empty() ? "" : " " + reason));
            }
            if (type != "MSG" && type != "OPN" && type != "CLO")
                fail("the server " + stream_.peer() + " sent a message of unknown type \"" +
                     type + "\"");
            const std::uint32_t channel = r.uint32();
            if (type == "OPN") {
                const std::string policy = r.string("security policy");
                if (policy != kPolicyNone)
                    fail("the server " + stream_.peer() + " answered with security policy " + policy);
                r.byteString("certificate");
                r.byteString("thumbprint");
            } else {
                r.uint32();  // token id: the server may still use the previous one
                if (channel != channelId_)
                    fail("the server " + stream_.peer() + " answered on channel " +
                         std::to_string(channel) + " instead of " + std::to_string(channelId_));
            }
            // The sequence is checked before the request id is compared, so dropped chunks also
            // advance lastServerSequence_.
            checkSequence(r.uint32());
            const std::uint32_t responseTo = r.uint32();
            // The body of this chunk starts wherever the Reader stopped after the security and
            // sequence headers, which differ in length between OPN and MSG.
            const std::string_view piece =
                std::string_view(chunk).substr(kHeaderBytes + r.position());
            if (responseTo != requestId) continue;  // a reply to an abandoned request
            // An abort chunk ends the request, with the status read from its body.
            if (chunkType == 'A') {
                Reader abort(piece);
                const std::uint32_t status = abort.uint32();
                fail("the server " + stream_.peer() + " aborted its response: " + statusText(status));
            }
            // Only chunks for this request are counted. With the default limit of 512, a 513th
            // chunk fails however small it is.
            if (++chunks > limits_.maxChunkCount || message.size() + piece.size() > limits_.maxMessageBytes)
                fail("the server " + stream_.peer() + " sent a response larger than " +
                     std::to_string(limits_.maxMessageBytes) + " bytes or " +
                     std::to_string(limits_.maxChunkCount) + " chunks");
            message.append(piece);
            // The piece is appended before the type is checked, so a final chunk returns the whole
            // message. Any type other than C then fails.
            if (chunkType == 'F') return message;
            if (chunkType != 'C')
                fail("the server " + stream_.peer() + " sent chunk type '" + std::string(1, chunkType) + "'");
        }
    } catch (const DecodeError& e) {
        fail("the server " + stream_.peer() + " sent an unreadable chunk: " + e.what());
    } catch (const ChannelError&) {
        abandon();
        throw;
    }
}

// Renewal shares the request's deadline, so a slow renewal leaves less time for the request
// itself.
std::string SecureChannel::call(std::string_view body, Clock::time_point deadline) {
    if (!isOpen()) throw ChannelError("the secure channel is not open");
    if (Clock::now() >= renewAt_) openOrRenew(true, deadline);
    const std::uint32_t requestId = nextRequestId_++;
    sendMessage("MSG", body, requestId, deadline);
    return receiveResponse(requestId, deadline);
}

// CLO has no reply, so nothing is received. abandon runs whether or not the send succeeded.
void SecureChannel::close(Clock::time_point deadline) {
    if (!isOpen()) return;
    try {
        Writer w;
        w.nodeId(NodeId::numericId(0, ids::CloseSecureChannelRequest));
        w.nodeId(NodeId{});
        w.dateTime(0);
        w.uint32(0);
        w.uint32(0);
        w.nullString();
        w.uint32(0);
        w.emptyExtensionObject();
        // The request id is consumed even though no response is awaited.
        sendMessage("CLO", w.bytes(), nextRequestId_++, deadline);
    } catch (const ChannelError&) {
        // The server may already be gone; closing is all that is left.
    }
    abandon();
}

}  // namespace opc

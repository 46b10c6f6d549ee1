/*
 * UaSession runs OPC UA services over `channel_`. Each service method encodes its request body
 * with a Writer and hands it to `call`, which adds the request type id and header, sends the
 * request and checks the response type and header before returning the body bytes. `connect` opens
 * the channel, creates a session, picks an anonymous user token policy from the returned endpoints
 * and activates the session. The `authenticationToken_` taken from CreateSession goes into every
 * later request header. Responses that cannot be decoded abandon the channel and become
 * ChannelError, while bad service results become ServiceError.
 */
#include "opc/UaSession.h"

#include "opc/UaServiceIds.h"
#include "opc/UaText.h"

namespace opc {

namespace {

// Security policy URI that an endpoint must carry for `connect` to take an anonymous token policy
// from it.
constexpr char kPolicyNone[] = "http://opcfoundation.org/UA/SecurityPolicy#None";

std::string serviceFailure(const char* service, std::uint32_t status) {
    return std::string(service) + " failed: " + statusText(status);
}

// Header fields in encoding order: authentication token, timestamp (0), request handle,
// return-diagnostics mask, null audit entry id, timeout hint in milliseconds, and an empty
// additional header.
void writeRequestHeader(Writer& w, const NodeId& token, std::uint32_t handle,
                        std::chrono::milliseconds timeout) {
    w.nodeId(token);
    w.dateTime(0);
    w.uint32(handle);
    w.uint32(0);  // no diagnostics
    w.nullString();
    w.uint32(static_cast<std::uint32_t>(timeout.count()));
    w.emptyExtensionObject();
}

// Reads every field of an ApplicationDescription and keeps none of them, so the reader ends at the
// next endpoint field. Each discovery URL is a string with a 4-byte length prefix, hence the
// minimum of 4.
void skipApplicationDescription(Reader& r) {
    r.string();  // application URI
    r.string();  // product URI
    r.localizedText();
    r.int32();   // application type
    r.string();  // gateway server URI
    r.string();  // discovery profile URI
    for (std::int32_t n = r.arrayLength("discovery URLs", 4), i = 0; i < n; ++i) r.string();
}

}  // namespace

// Only the top 16 bits are compared, so flag bits in the low word do not prevent a match. True
// means neither this session nor its channel can be reused and a new `connect` is needed.
bool ServiceError::sessionLost() const {
    switch (status_ & 0xFFFF0000u) {
    case 0x80250000:  // BadSessionIdInvalid
    case 0x80260000:  // BadSessionClosed
    case 0x80270000:  // BadSessionNotActivated
    case 0x80220000:  // BadSecureChannelIdInvalid
    case 0x80890000:  // BadSecureChannelClosed
    case 0x808A0000:  // BadSecureChannelTokenUnknown
    case 0x80820000:  // BadTcpSecureChannelUnknown
    case 0x800E0000:  // BadServerHalted
        return true;
    default: return false;
    }
}

// The service result is checked only after the whole header has been read, so on success `r`
// stands at the first byte of the body.
void readResponseHeader(Reader& r, const char* service) {
    r.dateTime();
    r.uint32();  // request handle
    const std::uint32_t result = r.uint32();
    r.skipDiagnosticInfo();
    for (std::int32_t n = r.arrayLength("string table", 4), i = 0; i < n; ++i) r.string();
    r.skipExtensionObject();
    if (isBad(result)) throw ServiceError(serviceFailure(service, result), result);
}

// The request is the type id, then the header with a fresh handle from `nextHandle_`, then the
// caller's body. The channel deadline is now plus `timeout`.
std::string UaSession::call(std::uint32_t requestType, const Writer& body,
                            std::uint32_t responseType, const char* service,
                            std::chrono::milliseconds timeout) {
    Writer w;
    w.nodeId(NodeId::numericId(0, requestType));
    writeRequestHeader(w, authenticationToken_, nextHandle_++, timeout);
    w.raw(body.bytes());
    const std::string response = channel_.call(w.bytes(), Clock::now() + timeout);
    try {
        Reader r(response);
        const NodeId type = r.nodeId();
        // A ServiceFault is only a response header, so `readResponseHeader` throws for its bad
        // result. A fault whose result is not bad gets the generic code 0x80010000 instead.
        if (type == NodeId::numericId(0, ids::ServiceFault)) {
            readResponseHeader(r, service);
            throw ServiceError(std::string(service) + " failed: the server sent a fault without a status",
                               0x80010000u);
        }
        // An unexpected response type means the stream cannot be relied on, so the channel is
        // given up rather than reused.
        if (type != NodeId::numericId(0, responseType)) {
            channel_.abandon();
            throw ChannelError(std::string(service) + ": the server answered with type " +
                               std::to_string(type.numeric));
        }
        readResponseHeader(r, service);
        // The returned copy holds only the service body that follows the header.
        return response.substr(r.position());
    } catch (const DecodeError& e) {
        channel_.abandon();
        throw ChannelError(std::string(service) + ": unreadable response: " + e.what());
    }
}

void UaSession::connect(const Endpoint& endpoint, const SessionTimeouts& timeouts) {
    // Any earlier session is dropped first, and the token is reset so the CreateSession header
    // carries a null token. Every step shares one budget: `start + timeouts.connect`.
    abandon();
    timeouts_ = timeouts;
    endpoint_ = endpoint;
    authenticationToken_ = NodeId{};
    const Clock::time_point start = Clock::now();
    channel_.open(endpoint, timeouts.channelLifetime, start + timeouts.connect);
    try {
        Writer w;
        // Client description.
        w.string("urn:station:opc-client");
        w.string("urn:station");
        w.localizedText("station OPC client");
        w.int32(1);  // client
        w.nullString();
        w.nullString();
        w.int32(-1);  // discovery URLs
        // The rest of the CreateSession request: server URI, endpoint URL, session name, nonce,
        // certificate, requested session timeout in ms as a double, and max response size.
        w.nullString();  // server URI
        w.string(endpoint.url);
        w.string("station");
        w.nullByteString();  // client nonce
        w.nullByteString();  // client certificate
        w.float64(static_cast<double>(timeouts.sessionTimeout.count()));
        w.uint32(0);  // max response size: no limit beyond the channel's
        // Time left of the connect budget. With connect = 5000 ms and 4800 ms already spent, 200
        // ms remain; an overspent budget is raised to 1 ms so the timeout hint stays positive.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            start + timeouts.connect - Clock::now());
        const std::string response =
            call(ids::CreateSessionRequest, w, ids::CreateSessionResponse, "CreateSession",
                 std::max(left, std::chrono::milliseconds(1)));
        Reader r(response);
        r.nodeId();  // session id
        // Stored here so the ActivateSession call below sends it in its header.
        authenticationToken_ = r.nodeId();
        r.float64();                // revised timeout
        r.byteString("nonce");
        r.byteString("certificate");
        // The anonymous login of an endpoint without security.
        std::string anonymous;
        bool found = false;
        const std::int32_t endpoints = r.arrayLength("endpoints", 8);
        for (std::int32_t i = 0; i < endpoints; ++i) {
            r.string();  // endpoint URL
            skipApplicationDescription(r);
            r.byteString("server certificate");
            const std::int32_t mode = r.int32();
            const std::string policy = r.string("security policy");
            const std::int32_t tokens = r.arrayLength("user token policies", 4);
            for (std::int32_t t = 0; t < tokens; ++t) {
                const std::string policyId = r.string("policy id");
                const std::int32_t tokenType = r.int32();
                r.string();  // issued token type
                r.string();  // issuer endpoint
                r.string();  // security policy
                // Only the first qualifying policy is kept: message security mode 1 (None), the
                // None policy URI, and token type 0 (anonymous). Every field is still read so that
                // the reader stays aligned.
                if (!found && mode == 1 && policy == kPolicyNone && tokenType == 0) {
                    anonymous = policyId;
                    found = true;
                }
            }
            r.string();  // transport profile
            r.byte();    // security level
        }
        // With no endpoints listed this check is skipped, and the policy id "anonymous" is sent.
        if (!found && endpoints > 0)
            throw ServiceError("the server " + endpoint.url +
                                   " offers no anonymous login without security",
                               0x80210000u);
        activate(found ? anonymous : "anonymous",
                 std::max(std::chrono::duration_cast<std::chrono::milliseconds>(
                              start + timeouts.connect - Clock::now()),
                          std::chrono::milliseconds(1)));
    } catch (const DecodeError& e) {
        channel_.abandon();
        throw ChannelError("CreateSession: unreadable response: " + std::string(e.what()));
    } catch (...) {
        channel_.abandon();
        throw;
    }
}

// The identity token is an extension object: type id, encoding byte 0x01 for a binary body, an
// int32 body length, then the body. The body is encoded separately first so that its length is
// known. For a policy id of "anonymous", the body is 4 + 9 = 13 bytes.
void UaSession::activate(const std::string& anonymousPolicy, std::chrono::milliseconds timeout) {
    Writer w;
    w.nullString();      // client signature: algorithm
    w.nullByteString();  // and signature
    w.int32(-1);         // software certificates
    w.int32(-1);         // locale ids
    // The identity: an anonymous token in an extension object.
    w.nodeId(NodeId::numericId(0, ids::AnonymousIdentityToken));
    w.byte(0x01);
    Writer token;
    token.string(anonymousPolicy);
    w.int32(static_cast<std::int32_t>(token.size()));
    w.raw(token.bytes());
    w.nullString();      // user token signature: algorithm
    w.nullByteString();  // and signature
    call(ids::ActivateSessionRequest, w, ids::ActivateSessionResponse, "ActivateSession", timeout);
}

// Best effort: a failed CloseSession is ignored and the channel is closed either way. Calling it
// when not connected does nothing.
void UaSession::close() {
    if (!isConnected()) return;
    try {
        Writer w;
        w.boolean(true);  // delete subscriptions
        call(ids::CloseSessionRequest, w, ids::CloseSessionResponse, "CloseSession",
             timeouts_.request);
    } catch (const std::exception&) {
        // Closing anyway: the server drops the session when it times out.
    }
    channel_.close(Clock::now() + timeouts_.request);
}

std::vector<DataValue> UaSession::read(const std::vector<ReadTarget>& targets) {
    Writer w;
    w.float64(0);  // max age: the current value
    // Timestamps to return: 2 asks for both source and server time. Each ReadValueId follows:
    // node, attribute, index range, and a data encoding name.
    w.int32(2);    // both time stamps
    w.int32(static_cast<std::int32_t>(targets.size()));
    for (const ReadTarget& t : targets) {
        w.nodeId(t.node);
        w.uint32(t.attribute);
        w.nullString();  // index range
        // The data encoding is a QualifiedName: namespace index 0 followed by a null name.
        w.uint16(0);     // data encoding: default
        w.nullString();
    }
    const std::string response =
        call(ids::ReadRequest, w, ids::ReadResponse, "Read", timeouts_.request);
    try {
        Reader r(response);
        const std::int32_t n = r.arrayLength("read results");
        // A count mismatch is a ServiceError and leaves the channel in use, unlike decode
        // failures.
        if (static_cast<std::size_t>(n) != targets.size())
            throw ServiceError("Read: the server returned " + std::to_string(n) + " results for " +
                                   std::to_string(targets.size()) + " nodes",
                               0x80010000u);
        std::vector<DataValue> values;
        values.reserve(targets.size());
        for (std::int32_t i = 0; i < n; ++i) values.push_back(r.dataValue());
        return values;
    } catch (const DecodeError& e) {
        channel_.abandon();
        throw ChannelError("Read: unreadable response: " + std::string(e.what()));
    }
}

// Writes the Value attribute of one node. The per-node status code is returned rather than thrown,
// so the caller must test it with `isBad`. Diagnostics after the results are not read.
std::uint32_t UaSession::write(const NodeId& node, const Variant& value) {
    Writer w;
    w.int32(1);
    w.nodeId(node);
    w.uint32(ids::AttributeValue);
    w.nullString();  // index range
    w.dataValue(value);
    const std::string response =
        call(ids::WriteRequest, w, ids::WriteResponse, "Write", timeouts_.request);
    try {
        Reader r(response);
        if (r.arrayLength("write results", 4) != 1)
            throw ServiceError("Write: the server did not return one result", 0x80010000u);
        return r.uint32();
    } catch (const DecodeError& e) {
        channel_.abandon();
        throw ChannelError("Write: unreadable response: " + std::string(e.what()));
    }
}

// Collects at most `limit` nodes reached by forward hierarchical references, including subtypes,
// following continuation points through BrowseNext.
std::vector<BrowsedNode> UaSession::browse(const NodeId& node, std::uint32_t nodeClassMask,
                                           std::size_t limit) {
    std::vector<BrowsedNode> found;
    Writer w;
    w.nodeId(NodeId{});  // view: the whole address space
    w.dateTime(0);
    w.uint32(0);
    // Max references per node asked of the server, capped at 1000 per response.
    w.uint32(static_cast<std::uint32_t>(std::min<std::size_t>(limit, 1000)));
    w.int32(1);
    w.nodeId(node);
    w.int32(0);  // forward
    w.nodeId(NodeId::numericId(0, ids::HierarchicalReferences));
    w.boolean(true);  // and its subtypes
    w.uint32(nodeClassMask);
    w.uint32(0x0C);  // node class and browse name
    std::string response = call(ids::BrowseRequest, w, ids::BrowseResponse, "Browse", timeouts_.request);
    // Each round decodes one BrowseResult, then either stops or asks for the next batch with the
    // continuation point.
    for (int rounds = 0;; ++rounds) {
        std::string continuation;
        try {
            Reader r(response);
            if (r.arrayLength("browse results", 9) != 1)
                throw ServiceError("Browse: the server did not return one result", 0x80010000u);
            const std::uint32_t status = r.uint32();
            if (isBad(status))
                throw ServiceError("Browse of " + nodeIdText(node) + ": " + statusText(status),
                                   status);
            // The continuation point is copied before leaving the try block, because the next
            // request needs it.
            continuation = r.byteString("continuation point");
            const std::int32_t n = r.arrayLength("references", 8);
            for (std::int32_t i = 0; i < n; ++i) {
                BrowsedNode b;
                r.nodeId();   // reference type
                r.boolean();  // forward
                b.node = r.expandedNodeId();
                b.browseName = r.qualifiedName();
                r.localizedText();
                b.nodeClass = r.uint32();
                r.expandedNodeId();  // type definition
                // References beyond `limit` are still decoded so the reader stays aligned, but
                // they are dropped.
                if (found.size() < limit) found.push_back(std::move(b));
            }
        } catch (const DecodeError& e) {
            channel_.abandon();
            throw ChannelError("Browse: unreadable response: " + std::string(e.what()));
        }
        if (continuation.empty()) return found;
        // Stops once `limit` is reached or after 100 rounds. In that case the BrowseNext request
        // only releases the continuation point, and its response body is not decoded.
        const bool enough = found.size() >= limit || rounds >= 100;
        Writer next;
        next.boolean(enough);  // release the continuation point when done
        next.int32(1);
        next.byteString(continuation);
        response = call(ids::BrowseNextRequest, next, ids::BrowseNextResponse, "BrowseNext",
                        timeouts_.request);
        if (enough) return found;
    }
}

}  // namespace opc

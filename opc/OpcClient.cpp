/*
 * Implements OpcClient on UaSession. A registry maps connection handles to shared Connection
 * records. Each public operation looks its record up through find under registryMutex_, then holds
 * that record's own mutex for the rest of the call. Requests to the server go through
 * Connection::run, which reconnects, retries at most once and wraps failures in OpcError prefixed
 * with the operation and its input. Groups and items exist only in the record's groups map.
 * Connection, group and item handles are all drawn from the single nextHandle_ counter.
 */
#include "opc/OpcClient.h"

#include "opc/UaServiceIds.h"
#include "opc/UaSession.h"
#include "opc/UaText.h"

#include <deque>
#include <set>

namespace opc {

namespace {

// What AddOPCItem resolved for one item; `type` starts as String, may be replaced by the declared
// or current type, and decides how WriteOPCItem converts text.
struct Item {
    std::string name;  // as the caller gave it, for messages
    NodeId node;
    BuiltinType type = BuiltinType::String;
};

// For example handleText("group", 5) gives "group 5".
std::string handleText(const char* kind, std::int32_t handle) {
    return std::string(kind) + " " + std::to_string(handle);
}

// Days from 1601-01-01 to 1899-12-30, the epoch of OLE automation dates.
constexpr double kOleEpochInFileTimeDays = 109205.0;
// 100 ns ticks in one day: 86,400 s × 10,000,000.
constexpr double kFileTimeTicksPerDay = 864000000000.0;

// Node class mask bits passed to browse, ORed so one request returns both objects and variables.
constexpr std::uint32_t kNodeClassObject = 1;
constexpr std::uint32_t kNodeClassVariable = 2;
// Bounds on browseVariables: at most this many objects browsed, and no object queued at this depth
// or deeper.
constexpr std::size_t kMaxBrowsedObjects = 2000;
constexpr int kMaxBrowseDepth = 10;

}  // namespace

struct OpcClient::Connection {
    Connection(OpcSettings s, Endpoint e) : settings(std::move(s)), endpoint(std::move(e)) {}

    const OpcSettings settings;
    const Endpoint endpoint;

    std::mutex mutex;  // guards everything below; held across each request
    UaSession session;
    bool closed = false;
    // Starts at the clock's epoch, so the first reconnect is never held back.
    Clock::time_point nextAttempt{};
    // Text of the last failed reconnect, repeated in the fail-fast message until a reconnect
    // succeeds.
    std::string lastFailure;
    // Group handle to (item handle to Item); AddOPCGroup creates the inner map, RemoveOPCGroup
    // drops it with all its items.
    std::map<std::int32_t, std::map<std::int32_t, Item>> groups;
    std::vector<std::string> names;
    // Whether `names` holds a browse result; GetOPCItemName browses on first use when it does not.
    bool browsed = false;

    // REQUIRES: mutex held.
    void reconnect(const std::string& what) {
        const Clock::time_point now = Clock::now();
        // Fail fast while the back-off runs: if a reconnect fails at time t and reconnectInterval
        // is 5 s, every call before t + 5 s throws here with the remaining wait, without touching
        // the network.
        if (now < nextAttempt) {
            const auto wait =
                std::chrono::duration_cast<std::chrono::milliseconds>(nextAttempt - now).count();
            throw OpcError(what + ": not connected to " + endpoint.url + " (" + lastFailure +
                           "); next attempt in " + std::to_string(wait) + " ms");
        }
        try {
            session.connect(endpoint, settings.timeouts);
            lastFailure.clear();
        } catch (const std::exception& e) {
            lastFailure = e.what();
            // The wait counts from the failure, not from the attempt's start.
            nextAttempt = Clock::now() + settings.reconnectInterval;
            throw OpcError(what + ": cannot reconnect to " + endpoint.url + ": " + e.what());
        }
    }

    // Runs `request` on a live session: reconnects first when the session is
    // gone, and once more (repeating the request) when it is lost during the
    // request. REQUIRES: mutex held.
    template <typename Request>
    auto run(const std::string& what, Request&& request) -> decltype(request(session)) {
        // A caller that fetched the record before DisconnectOPC removed it, then waited for the
        // mutex, fails here instead of reconnecting a closed connection.
        if (closed) throw OpcError(what + ": the connection to " + endpoint.url + " was closed");
        // When the session was connected by this call, a failure is not retried, so one call makes
        // at most one reconnect.
        bool fresh = false;
        if (!session.isConnected()) {
            reconnect(what);
            fresh = true;
        }
        try {
            return request(session);
        } catch (const ChannelError& e) {
            // A channel failure on an older session falls through to the reconnect and retry
            // below.
            if (fresh) throw OpcError(what + ": " + e.what());
        } catch (const ServiceError& e) {
            // Only a service failure that reports a lost session is retried; any other service
            // status is wrapped and thrown at once.
            if (fresh || !e.sessionLost()) throw OpcError(what + ": " + e.what());
            session.abandon();
        }
        // Reached only from the two catch paths that did not throw. Exceptions of other types from
        // the first attempt pass out of run unchanged.
        reconnect(what);
        try {
            return request(session);
        } catch (const std::exception& e) {
            throw OpcError(what + ": " + e.what());
        }
    }

    // Throws naming `operation` for an unknown group or item; the reference points into groups and
    // is used only while the mutex is held.
    Item& item(std::int32_t group, std::int32_t itemHandle, const char* operation) {
        const auto g = groups.find(group);
        if (g == groups.end())
            throw OpcError(std::string(operation) + ": no " + handleText("group", group) +
                           " on this connection");
        const auto i = g->second.find(itemHandle);
        if (i == g->second.end())
            throw OpcError(std::string(operation) + ": no " + handleText("item", itemHandle) +
                           " in " + handleText("group", group));
        return i->second;
    }

    // Variables below the Objects folder, breadth first, bounded.
    std::vector<std::string> browseVariables(UaSession& s) {
        std::vector<std::string> found;
        std::set<std::string> seen;
        // Breadth first from the standard Objects folder at depth 0; each entry pairs a node with
        // its depth.
        std::deque<std::pair<NodeId, int>> pending{{NodeId::numericId(0, ids::ObjectsFolder), 0}};
        std::size_t objects = 0;
        // Stops at kMaxItemNames names or kMaxBrowsedObjects browse requests, whichever comes
        // first.
        while (!pending.empty() && found.size() < kMaxItemNames && objects < kMaxBrowsedObjects) {
            auto [node, depth] = pending.front();
            pending.pop_front();
            ++objects;
            for (BrowsedNode& b :
                 s.browse(node, kNodeClassObject | kNodeClassVariable, kMaxItemNames)) {
                if (b.node.ns == 0) continue;  // the server's own objects and diagnostics
                const std::string text = nodeIdText(b.node);
                // Duplicates by node id text are dropped, so a node reachable by several paths is
                // listed once and reference cycles end.
                if (!seen.insert(text).second) continue;
                if (b.nodeClass == kNodeClassVariable) {
                    if (found.size() < kMaxItemNames) found.push_back(text);
                } else if (depth + 1 < kMaxBrowseDepth) {
                    pending.emplace_back(std::move(b.node), depth + 1);
                }
            }
        }
        return found;
    }
};

OpcClient::OpcClient(std::function<OpcSettings()> settings) : settings_(std::move(settings)) {}

OpcClient::~OpcClient() {
    std::map<std::int32_t, std::shared_ptr<Connection>> open;
    {
        std::lock_guard lock(registryMutex_);
        // The registry is emptied under its lock, then each session is closed under its own lock,
        // so the registry is not locked while waiting for requests in flight.
        open.swap(connections_);
    }
    for (auto& [handle, c] : open) {
        std::lock_guard lock(c->mutex);
        c->closed = true;
        c->session.close();
    }
}

// Returns a shared pointer, so the record outlives its removal by DisconnectOPC while a caller
// still uses it.
std::shared_ptr<OpcClient::Connection> OpcClient::find(std::int32_t connection,
                                                        const char* operation) {
    std::lock_guard lock(registryMutex_);
    const auto c = connections_.find(connection);
    if (c == connections_.end())
        throw OpcError(std::string(operation) + ": no " + handleText("connection", connection));
    return c->second;
}

std::int32_t OpcClient::ConnectOPC(const std::string& machine, const std::string& server,
                                   std::int32_t /*buffering*/) {
    OpcSettings settings;
    Endpoint endpoint;
    try {
        // Settings are read anew for each connection; a failure here or in endpointFor is wrapped
        // with the operation name.
        settings = settings_();
        endpoint = settings.endpointFor(machine, server);
    } catch (const std::exception& e) {
        throw OpcError(std::string("ConnectOPC: ") + e.what());
    }
    auto c = std::make_shared<Connection>(settings, endpoint);
    try {
        // Connects before registering, so a failed connect leaves no handle behind. No lock is
        // needed while the record is not yet shared.
        c->session.connect(c->endpoint, c->settings.timeouts);
    } catch (const std::exception& e) {
        throw OpcError("ConnectOPC to " + endpoint.url + ": " + e.what());
    }
    const std::int32_t handle = nextHandle_++;
    std::lock_guard lock(registryMutex_);
    connections_[handle] = std::move(c);
    return handle;
}

std::int32_t OpcClient::AddOPCGroup(std::int32_t connection, const std::string& /*name*/,
                                    std::int32_t /*updateRate*/, float /*deadBand*/) {
    auto c = find(connection, "AddOPCGroup");
    const std::int32_t handle = nextHandle_++;
    std::lock_guard lock(c->mutex);
    // operator[] creates the empty item map for the new group.
    c->groups[handle];
    return handle;
}

std::int32_t OpcClient::NumberOfOPCItems(std::int32_t connection) {
    auto c = find(connection, "NumberOfOPCItems");
    std::lock_guard lock(c->mutex);
    // Always browses anew, replacing the cached names; if the browse throws, names and browsed
    // stay as they were.
    c->names = c->run("NumberOfOPCItems on " + c->endpoint.url,
                      [&](UaSession& s) { return c->browseVariables(s); });
    c->browsed = true;
    return static_cast<std::int32_t>(c->names.size());
}

std::string OpcClient::GetOPCItemName(std::int32_t connection, std::int32_t index) {
    auto c = find(connection, "GetOPCItemName");
    std::lock_guard lock(c->mutex);
    // Index lookups are served from the last browse, so indexes stay stable until the next
    // NumberOfOPCItems.
    if (!c->browsed) {
        c->names = c->run("GetOPCItemName on " + c->endpoint.url,
                          [&](UaSession& s) { return c->browseVariables(s); });
        c->browsed = true;
    }
    if (index < 0 || static_cast<std::size_t>(index) >= c->names.size())
        throw OpcError("GetOPCItemName: index " + std::to_string(index) + " outside the " +
                       std::to_string(c->names.size()) + " names of " + c->endpoint.url);
    return c->names[static_cast<std::size_t>(index)];
}

std::int32_t OpcClient::AddOPCItem(std::int32_t connection, std::int32_t group,
                                   const std::string& name) {
    auto c = find(connection, "AddOPCItem");
    Item item;
    item.name = name;
    try {
        // The name is parsed before locking and without contacting the server; a malformed name
        // fails here.
        item.node = parseNodeId(name, c->settings.defaultNamespace);
    } catch (const std::exception& e) {
        throw OpcError(std::string("AddOPCItem: ") + e.what());
    }
    std::lock_guard lock(c->mutex);
    // Checked before the server read, so an unknown group costs no request.
    if (!c->groups.count(group))
        throw OpcError("AddOPCItem \"" + name + "\": no " + handleText("group", group));
    const std::string what = "AddOPCItem \"" + name + "\" (" + nodeIdText(item.node) + ")";
    // One Read request for both the Value and the DataType attribute of the node.
    const auto values = c->run(what, [&](UaSession& s) {
        return s.read({{item.node, ids::AttributeValue}, {item.node, ids::AttributeDataType}});
    });
    // Only the value read must succeed; a bad DataType status just falls back to the value's own
    // type.
    if (isBad(values[0].status))
        throw OpcError(what + ": " + statusText(values[0].status));
    // The declared type when it is a built-in one, else the current value's.
    const DataValue& dataType = values[1];
    const NodeId& declared = dataType.value.node;
    // In namespace 0 the DataType ids 1 to 21 coincide with the built-in type numbers, so the id
    // is cast directly; for example a declared i=11 becomes BuiltinType 11. A subtype or custom
    // type falls back to the current value's type, and a Null value leaves String.
    if (!isBad(dataType.status) && dataType.value.type == BuiltinType::NodeId && declared.ns == 0 &&
        declared.kind == NodeId::Kind::Numeric && declared.numeric >= 1 && declared.numeric <= 21)
        item.type = static_cast<BuiltinType>(declared.numeric);
    else if (values[0].value.type != BuiltinType::Null)
        item.type = values[0].value.type;
    // A handle is taken only after the checks passed, so a failed AddOPCItem consumes none.
    const std::int32_t handle = nextHandle_++;
    c->groups[group][handle] = std::move(item);
    return handle;
}

ItemReading OpcClient::ReadOPCItem(std::int32_t connection, std::int32_t group,
                                   std::int32_t itemHandle) {
    auto c = find(connection, "ReadOPCItem");
    std::lock_guard lock(c->mutex);
    const Item item = c->item(group, itemHandle, "ReadOPCItem");
    const std::string what = "ReadOPCItem \"" + item.name + "\"";
    const DataValue dv = c->run(
        what, [&](UaSession& s) { return s.read({{item.node, ids::AttributeValue}}).front(); });
    if (isBad(dv.status)) throw OpcError(what + ": " + statusText(dv.status));
    ItemReading reading;
    try {
        // A value absent from the response reads as empty text; a failure of variantText is
        // wrapped with the item name.
        reading.text = dv.hasValue ? variantText(dv.value) : std::string();
    } catch (const std::exception& e) {
        throw OpcError(what + ": " + e.what());
    }
    // Prefers the source time stamp; with neither set the result is 0.
    reading.fileTime = dv.sourceTime != 0 ? dv.sourceTime : dv.serverTime;
    // Bad statuses threw above, so only uncertain (64) or good (192) remain.
    reading.quality = isUncertain(dv.status) ? 64 : 192;
    return reading;
}

double OpcClient::ConvertFileTimeToVBDate(std::int64_t fileTime) {
    // For example, fileTime 0 gives −109205.0; fileTime 94,353,120,000,000,000 (109205 days of
    // ticks) gives 0.0; adding 432,000,000,000 ticks (half a day) gives 0.5.
    return static_cast<double>(fileTime) / kFileTimeTicksPerDay - kOleEpochInFileTimeDays;
}

void OpcClient::WriteOPCItem(std::int32_t connection, std::int32_t group, std::int32_t itemHandle,
                             const std::string& value) {
    auto c = find(connection, "WriteOPCItem");
    std::lock_guard lock(c->mutex);
    const Item item = c->item(group, itemHandle, "WriteOPCItem");
    const std::string what = "WriteOPCItem \"" + item.name + "\" = \"" + value + "\"";
    Variant v;
    try {
        // Converted before any request, so text that does not fit the type sends nothing to the
        // server.
        v = variantFromText(value, item.type);
    } catch (const std::exception& e) {
        throw OpcError(what + ": " + e.what());
    }
    // Through run, a write whose session was lost mid-request may reach the server twice.
    const std::uint32_t status = c->run(what, [&](UaSession& s) { return s.write(item.node, v); });
    if (isBad(status)) throw OpcError(what + ": " + statusText(status));
}

void OpcClient::RemoveOPCItem(std::int32_t connection, std::int32_t group, std::int32_t item) {
    auto c = find(connection, "RemoveOPCItem");
    std::lock_guard lock(c->mutex);
    // Called only for its check, so an unknown group or item throws instead of erasing nothing.
    c->item(group, item, "RemoveOPCItem");
    c->groups[group].erase(item);
}

void OpcClient::RemoveOPCGroup(std::int32_t connection, std::int32_t group) {
    auto c = find(connection, "RemoveOPCGroup");
    std::lock_guard lock(c->mutex);
    // erase returns the count removed; zero means the group did not exist.
    if (!c->groups.erase(group))
        throw OpcError("RemoveOPCGroup: no " + handleText("group", group));
}

void OpcClient::DisconnectOPC(std::int32_t connection) {
    std::shared_ptr<Connection> c;
    {
        std::lock_guard lock(registryMutex_);
        const auto found = connections_.find(connection);
        // Unknown handles return silently, so disconnecting twice is harmless.
        if (found == connections_.end()) return;
        c = std::move(found->second);
        // Removed from the registry before taking the connection lock, so new calls fail in find
        // while the close waits for a request in flight.
        connections_.erase(found);
    }
    std::lock_guard lock(c->mutex);
    c->closed = true;
    c->session.close();
}

}  // namespace opc

// The eleven operations of the station's OPC client (connect, groups, item
// names, items, read, write, time stamp conversion, removal, disconnect) on
// OPC UA sessions.
//
// Handles. Connections, groups and items are small positive integers, unique
// in the process; -1 is never a handle. Groups and items live in this
// client only (an item is a node id and its data type): reads and writes are
// plain Read and Write requests, so nothing has to be rebuilt on the server
// after a reconnect.
//
// Threads. Every operation may be called from any thread, also at the same
// time on the same connection: a connection's requests are serialised by its
// own lock, so a write from one thread waits at most one request timeout for
// a read on another. Operations on different connections do not wait for each
// other. Each call completes exactly once, before it returns: a read, write
// or item check within the connect timeout plus twice the request timeout
// (the request, a reconnect, the request again); browsing makes one request
// per object browsed, each bounded the same way.
//
// Lost connections. A request that finds the channel or session gone
// reconnects once at once and repeats itself (reads and writes of the same
// value may be repeated safely); if the reconnect fails the call fails, and
// later calls try again no more often than the reconnect interval, failing at
// once in between. DisconnectOPC ends that for good.
//
// Failures throw OpcError with what failed and with what input.
#pragma once

#include "opc/OpcSettings.h"
#include "opc/UaBinary.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace opc {

class OpcError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What a read gives: the value as text, its time stamp and quality.
struct ItemReading {
    std::string text;
    std::int64_t fileTime = 0;  // 100 ns since 1601-01-01 UTC: the source's time, else the server's; 0 if neither
    std::int32_t quality = 0;   // 192 good, 64 uncertain (bad values are failures)
};

// The most names NumberOfOPCItems collects.
constexpr std::size_t kMaxItemNames = 1000;

class OpcClient {
public:
    // `settings` is asked once per ConnectOPC.
    explicit OpcClient(std::function<OpcSettings()> settings = &OpcSettings::fromEnvironment);
    ~OpcClient();
    OpcClient(const OpcClient&) = delete;
    OpcClient& operator=(const OpcClient&) = delete;

    // Connects and logs in; the connection handle. Throws when the name leads
    // nowhere or the server cannot be reached or refuses. `buffering` is kept
    // for the callers' sake: every read asks the server for the current value.
    std::int32_t ConnectOPC(const std::string& machine, const std::string& server,
                            std::int32_t buffering);
    // A new, empty group. Update rate and dead band have no meaning for plain
    // reads and are ignored.
    std::int32_t AddOPCGroup(std::int32_t connection, const std::string& name,
                             std::int32_t updateRate, float deadBand);
    // Browses the server's variables below the Objects folder (the server's
    // own diagnostics in namespace 0 left out), at most kMaxItemNames, and
    // keeps their names (node ids in text) for GetOPCItemName; the count.
    std::int32_t NumberOfOPCItems(std::int32_t connection);
    // Name `index` of the last browse (browsing first if none was made).
    std::string GetOPCItemName(std::int32_t connection, std::int32_t index);
    // Resolves the item name (see UaText.h; bare names in the namespace
    // setting) and checks on the server that the node exists and can be read;
    // remembers its data type for writes. The item handle.
    std::int32_t AddOPCItem(std::int32_t connection, std::int32_t group, const std::string& name);
    // The item's current value. A bad status, an array or a structure fails.
    ItemReading ReadOPCItem(std::int32_t connection, std::int32_t group, std::int32_t item);
    // A file time as an OLE automation date: days since 1899-12-30 00:00 UTC,
    // the fraction being the time of day.
    static double ConvertFileTimeToVBDate(std::int64_t fileTime);
    // Converts the text to the item's data type and writes it; returns when
    // the server has accepted it. A text that does not fit the type fails.
    void WriteOPCItem(std::int32_t connection, std::int32_t group, std::int32_t item,
                      const std::string& value);
    void RemoveOPCItem(std::int32_t connection, std::int32_t group, std::int32_t item);
    void RemoveOPCGroup(std::int32_t connection, std::int32_t group);
    // Closes the session (bounded by the request timeout) and forgets the
    // connection, its groups and items. Unknown handles are ignored.
    void DisconnectOPC(std::int32_t connection);

private:
    struct Connection;
    std::shared_ptr<Connection> find(std::int32_t connection, const char* operation);

    std::function<OpcSettings()> settings_;
    std::mutex registryMutex_;  // guards connections_
    std::map<std::int32_t, std::shared_ptr<Connection>> connections_;
    std::atomic<std::int32_t> nextHandle_{1};
};

}  // namespace opc

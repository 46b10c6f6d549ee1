// Settings of the OPC client library, read from the environment when a
// connection is made (so each connection keeps the settings it began with):
//
//   STATION_OPC_SERVERS     "NAME=opc.tcp://host:port[/path];NAME2=..." maps server
//                           names to endpoints (names compare case-insensitively);
//                           unset: only endpoint URLs are accepted as server names
//   STATION_OPC_NAMESPACE   namespace index of bare item names (default 2; 0 is a
//                           valid index: the standard's own namespace)
//   STATION_OPC_CONNECT_TIMEOUT_MS  connection set-up: TCP, Hello, channel, session
//                           (default 5000; 0 or unset: the default)
//   STATION_OPC_REQUEST_TIMEOUT_MS  each read, write or browse (default 3000;
//                           0 or unset: the default)
//   STATION_OPC_RECONNECT_MS  least time between two attempts to reconnect a lost
//                           connection (default 1000; 0: try on every call)
//
// Plain values; any thread.
#pragma once

#include "opc/SecureChannel.h"
#include "opc/UaSession.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <string>

namespace opc {

struct OpcSettings {
    std::map<std::string, std::string> servers;  // upper-case name -> endpoint URL
    std::uint16_t defaultNamespace = 2;
    SessionTimeouts timeouts;
    std::chrono::milliseconds reconnectInterval{1000};

    // Throws std::invalid_argument naming the variable and its value when a
    // setting cannot be read.
    static OpcSettings fromEnvironment();

    // The endpoint of a server name: an "opc.tcp://" URL as it is, or a name
    // from `servers`. A non-empty machine name replaces the host of a mapped
    // endpoint (a name mapped to opc.tcp://localhost:4840 then reaches the
    // same server program on that machine); empty means this computer.
    // Throws std::invalid_argument when the name leads nowhere.
    Endpoint endpointFor(const std::string& machine, const std::string& server) const;
};

}  // namespace opc

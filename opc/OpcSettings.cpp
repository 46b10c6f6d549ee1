/*
 * Turns environment variables into an OpcSettings value and resolves server names to endpoints
 * with it. fromEnvironment splits the server map into entries and checks each URL with
 * Endpoint::parse straight away, so a bad entry fails at start-up and names its own text. It reads
 * the numeric settings through number, which accepts only a whole decimal within a bound.
 * endpointFor looks names up in that map case-insensitively, because both the stored keys and the
 * looked-up names are upper-cased. It can put another host into a mapped URL while keeping its
 * port and path.
 */
#include "opc/OpcSettings.h"

#include <cctype>
#include <charconv>
#include <cstdlib>
#include <stdexcept>

namespace opc {

namespace {

// Each byte passes through unsigned char, so bytes above 127 never reach toupper as negative
// values. Map keys and lookups both go through this function, which makes their comparison
// case-insensitive.
std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return std::string(s);
}

// The variable's unsigned value, or `fallback` when unset or empty.
std::uint64_t number(const char* variable, std::uint64_t fallback, std::uint64_t max) {
    const char* raw = std::getenv(variable);
    if (!raw || !*raw) return fallback;
    const std::string text = trim(raw);
    std::uint64_t v = 0;
    // The whole trimmed text must be consumed. " 7 " gives 7, while "7ms" leaves end short and
    // throws. A value over max also throws: 70000 with max 65535 is refused.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || v > max)
        throw std::invalid_argument(std::string(variable) + "=\"" + raw +
                                    "\" is not a number from 0 to " + std::to_string(max));
    return v;
}

}  // namespace

OpcSettings OpcSettings::fromEnvironment() {
    OpcSettings s;
    if (const char* servers = std::getenv("STATION_OPC_SERVERS")) {
        std::string_view rest = servers;
        while (!rest.empty()) {
            // Each pass takes the text up to the next ';' and moves past it. When no ';' is left,
            // rest becomes empty, so "A=u;;B=v;" yields A and B and skips the blank entries.
            const std::size_t end = rest.find(';');
            const std::string_view entry = rest.substr(0, end);
            rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
            if (trim(entry).empty()) continue;
            const std::size_t equals = entry.find('=');
            if (equals == std::string_view::npos || trim(entry.substr(0, equals)).empty())
                throw std::invalid_argument("STATION_OPC_SERVERS: \"" + std::string(entry) +
                                            "\" is not NAME=opc.tcp://host:port");
            const std::string url = trim(entry.substr(equals + 1));
            Endpoint::parse(url);  // refuse a bad URL now, with its text
            // A repeated name keeps the last URL given, because the map entry is overwritten.
            s.servers[upper(trim(entry.substr(0, equals)))] = url;
        }
    }
    // The bound of 65535 keeps the cast to 16 bits from losing any value.
    s.defaultNamespace = static_cast<std::uint16_t>(number("STATION_OPC_NAMESPACE", 2, 65535));
    // One hour in milliseconds, the bound for all three durations below.
    constexpr std::uint64_t kHour = 3600000;
    // Zero, unset or empty leaves the default from SessionTimeouts in place, because the
    // assignment is skipped.
    if (const auto v = number("STATION_OPC_CONNECT_TIMEOUT_MS", 0, kHour))
        s.timeouts.connect = std::chrono::milliseconds(v);
    if (const auto v = number("STATION_OPC_REQUEST_TIMEOUT_MS", 0, kHour))
        s.timeouts.request = std::chrono::milliseconds(v);
    // Unlike the timeouts, 0 is stored as it is, and the default 1000 applies only when the
    // variable is unset or empty.
    s.reconnectInterval = std::chrono::milliseconds(number("STATION_OPC_RECONNECT_MS", 1000, kHour));
    return s;
}

Endpoint OpcSettings::endpointFor(const std::string& machine, const std::string& server) const {
    const std::string name = trim(server);
    // The prefix test is case-sensitive. A URL given directly is used as it is, and `machine` is
    // ignored.
    if (name.rfind("opc.tcp://", 0) == 0) return Endpoint::parse(name);
    const auto mapped = servers.find(upper(name));
    if (mapped == servers.end())
        throw std::invalid_argument("the OPC server name \"" + name +
                                    "\" is neither an opc.tcp:// endpoint nor mapped to one in "
                                    "STATION_OPC_SERVERS");
    Endpoint e = Endpoint::parse(mapped->second);
    const std::string host = trim(machine);
    if (!host.empty()) {
        // Rebuild the URL around the other host; the path stays.
        const std::size_t hostStart = e.url.find("//") + 2;
        const std::size_t pathStart = e.url.find('/', hostStart);
        const std::string path = pathStart == std::string::npos ? "" : e.url.substr(pathStart);
        // A colon in the host marks it as IPv6, so it is put in brackets and its colons are not
        // read as the port separator.
        const bool ipv6 = host.find(':') != std::string::npos;
        e = Endpoint::parse("opc.tcp://" + (ipv6 ? "[" + host + "]" : host) + ":" +
                            std::to_string(e.port) + path);
    }
    return e;
}

}  // namespace opc

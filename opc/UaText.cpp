/*
 * Converts between the text forms this client exchanges with its callers and the binary-model
 * values NodeId, Variant and UA DateTime. Parsing goes through parseWhole, which accepts a field
 * only when std::from_chars consumes every character, and each refusal is built by refused so the
 * message quotes the offending text. Guid and opaque node ids and Guid values share
 * parseGuid/guidText and base64/unbase64, which map between printed forms and the byte strings
 * kept in NodeId::text and Variant::text. No function keeps state between calls.
 */
#include "opc/UaText.h"

#include <charconv>
#include <chrono>
#include <cstdio>
#include <limits>
#include <stdexcept>

namespace opc {

namespace {

// Seconds between 1601-01-01 and 1970-01-01, both UTC.
constexpr std::int64_t kUnixEpochInUaSeconds = 11644473600LL;

// Returned, not thrown, so callers write `throw refused(...)`; the quoted text is the caller's
// input, e.g. `"abc": not a guid`.
std::invalid_argument refused(std::string_view text, const std::string& why) {
    return std::invalid_argument("\"" + std::string(text) + "\": " + why);
}

// Only spaces and tabs are stripped; any other whitespace, such as a newline, stays and makes a
// number fail to parse.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// std::from_chars takes no leading blanks or '+' sign, so "+5" and " 5" fail; a value outside T's
// range gives errc::result_out_of_range and fails too, e.g. "70000" for std::uint16_t. The end
// check refuses trailing characters and the empty check refuses "".
template <typename T>
bool parseWhole(std::string_view s, T& out) {
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && end == s.data() + s.size() && !s.empty();
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" into the 16 bytes of the binary
// encoding (the first three groups little-endian).
std::string parseGuid(std::string_view text) {
    // Only the length and the four dash positions are checked here; the hex digits are checked
    // pair by pair below.
    if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' ||
        text[23] != '-')
        throw refused(text, "not a guid");
    std::string hex;
    for (char c : text)
        if (c != '-') hex += c;
    std::string bytes(16, '\0');
    for (int i = 0; i < 16; ++i) {
        const int hi = hexDigit(hex[2 * i]), lo = hexDigit(hex[2 * i + 1]);
        if (hi < 0 || lo < 0) throw refused(text, "not a guid");
        // Before the swaps the bytes are in printed order: "00112233-4455-6677-..." gives 00 11 22
        // 33 44 55 66 77, which the swaps turn into 33 22 11 00 55 44 77 66, while the last eight
        // bytes stay in printed order.
        bytes[i] = static_cast<char>(hi * 16 + lo);
    }
    // Data1 (4 bytes), Data2 and Data3 (2 bytes each) are little-endian.
    std::swap(bytes[0], bytes[3]);
    std::swap(bytes[1], bytes[2]);
    std::swap(bytes[4], bytes[5]);
    std::swap(bytes[6], bytes[7]);
    return bytes;
}

// Inverse of parseGuid: bytes 3..0, 5..4 and 7..6 are printed back to front and the last eight in
// order, lowercase; `b` must hold at least 16 bytes. The 40-byte buffer fits the 36 characters and
// the terminator.
std::string guidText(const std::string& b) {
    auto u = [&](int i) { return static_cast<unsigned>(static_cast<unsigned char>(b[i])); };
    char out[40];
    std::snprintf(out, sizeof out, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                  u(3), u(2), u(1), u(0), u(5), u(4), u(7), u(6), u(8), u(9), u(10), u(11), u(12),
                  u(13), u(14), u(15));
    return out;
}

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Padded base64: each full group of three bytes becomes four characters, and a remainder of one or
// two bytes is padded out to four with '='.
std::string base64(const std::string& in) {
    std::string out;
    std::size_t i = 0;
    for (; i + 2 < in.size(); i += 3) {
        const unsigned v = (unsigned char)in[i] << 16 | (unsigned char)in[i + 1] << 8 |
                           (unsigned char)in[i + 2];
        for (int k = 3; k >= 0; --k) out += kBase64[(v >> (6 * k)) & 63];
    }
    if (i < in.size()) {
        unsigned v = (unsigned char)in[i] << 16;
        if (i + 1 < in.size()) v |= (unsigned char)in[i + 1] << 8;
        // For the single byte 0x4D, v is 0x4D0000, the first index is 0x4D >> 2 = 19 ('T'), the
        // second (0x4D & 3) << 4 = 16 ('Q'), then two '=' follow: "TQ==".
        out += kBase64[(v >> 18) & 63];
        out += kBase64[(v >> 12) & 63];
        out += i + 1 < in.size() ? kBase64[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// Appends each character's 6-bit value and emits a byte whenever 8 or more bits are pending; the
// first '=' ends decoding and fewer than 8 leftover bits are dropped, so "TQ==" yields the single
// byte 0x4D. Any other character outside the alphabet, whitespace included, is refused.
std::string unbase64(std::string_view in) {
    std::string out;
    unsigned v = 0;
    int bits = 0;
    for (char c : in) {
        if (c == '=') break;
        // Searching exactly 64 characters keeps the table's terminating '\0' out of the alphabet.
        const char* p = std::char_traits<char>::find(kBase64, 64, c);
        if (!p) throw refused(in, "not base64");
        // v keeps shifting left and may wrap; unsigned wrap is defined and only the lowest pending
        // bits are ever read.
        v = (v << 6) | static_cast<unsigned>(p - kBase64);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((v >> bits) & 0xFF);
        }
    }
    return out;
}

// std::to_chars without a format gives the shortest text that reads back as the same value; 64
// bytes fit any integer or double, and on failure the result is empty.
template <typename T>
std::string number(T v) {
    char buf[64];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, ec == std::errc() ? end : buf);
}

}  // namespace

// Order of resolution: "nsu=" is refused, an optional "ns=N;" sets the namespace, then a letter
// followed by '=' picks the id type, and anything else is a string id. "ns=2;s=Linha04" is string
// "Linha04" in 2; "Tag1" with default 3 is string "Tag1" in 3; "i=2258" with default 3 is numeric
// 2258 in namespace 0.
NodeId parseNodeId(std::string_view text, std::uint16_t defaultNamespace) {
    if (text.empty()) throw refused(text, "empty item name");
    if (text.starts_with("nsu="))
        throw refused(text, "namespace URIs are not supported; give the index with ns=");
    std::string_view rest = text;
    std::uint16_t ns = defaultNamespace;
    bool explicitNamespace = false;
    if (rest.starts_with("ns=")) {
        const std::size_t semicolon = rest.find(';');
        if (semicolon == std::string_view::npos) throw refused(text, "\"ns=\" without \";\"");
        // The index must be plain digits in 0..65535: "ns=;", "ns=-1;" and "ns=70000;" all fail.
        if (!parseWhole(rest.substr(3, semicolon - 3), ns))
            throw refused(text, "namespace index is not a number from 0 to 65535");
        rest.remove_prefix(semicolon + 1);
        explicitNamespace = true;
    }
    if (rest.size() >= 2 && rest[1] == '=') {
        const std::string_view id = rest.substr(2);
        // A typed id without "ns=" lands in namespace 0; defaultNamespace applies only to the
        // untyped string fallback below.
        const std::uint16_t idNamespace = explicitNamespace ? ns : 0;
        switch (rest[0]) {
        case 'i': {
            std::uint32_t n = 0;
            if (!parseWhole(id, n)) throw refused(text, "numeric id is not a 32-bit number");
            return NodeId::numericId(idNamespace, n);
        }
        case 's':
            if (id.empty()) throw refused(text, "empty string id");
            return NodeId::stringId(idNamespace, std::string(id));
        case 'g': return NodeId{idNamespace, NodeId::Kind::Guid, 0, parseGuid(id)};
        case 'b': return NodeId{idNamespace, NodeId::Kind::Opaque, 0, unbase64(id)};
        // An unknown letter such as "x=5" falls through, and the whole rest, "x=5", becomes a
        // string id.
        default: break;
        }
    }
    // Reached by "ns=2;" with nothing after the semicolon.
    if (rest.empty()) throw refused(text, "no identifier after the namespace");
    return NodeId::stringId(ns, std::string(rest));
}

std::string nodeIdText(const NodeId& id) {
    // Namespace 0 gets no prefix, so a node parsed from "i=2258" prints back as "i=2258".
    std::string out = id.ns != 0 ? "ns=" + std::to_string(id.ns) + ";" : std::string();
    switch (id.kind) {
    case NodeId::Kind::Numeric: return out + "i=" + std::to_string(id.numeric);
    case NodeId::Kind::String: return out + "s=" + id.text;
    case NodeId::Kind::Guid: return out + "g=" + guidText(id.text);
    case NodeId::Kind::Opaque: return out + "b=" + base64(id.text);
    }
    // Reached only for a kind outside the four enumerators; returns just the namespace prefix.
    return out;
}

// The input counts 100 ns ticks since 1601; dividing by 10000 gives milliseconds, then the
// 1601-to-1970 offset is subtracted. 116444736000000000 gives 11644473600000 - 11644473600000 = 0
// ms, printed "1970-01-01T00:00:00.000Z".
std::string dateTimeText(std::int64_t ua) {
    using namespace std::chrono;
    const std::int64_t ms = ua / 10000 - kUnixEpochInUaSeconds * 1000;
    const sys_time<milliseconds> t{milliseconds(ms)};
    // floor rather than a cast, so times before 1970 split into the earlier day and a non-negative
    // time of day.
    const auto day = floor<days>(t);
    const year_month_day ymd{day};
    const hh_mm_ss hms{t - day};
    char out[40];
    std::snprintf(out, sizeof out, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", int(ymd.year()),
                  unsigned(ymd.month()), unsigned(ymd.day()), int(hms.hours().count()),
                  int(hms.minutes().count()), int(hms.seconds().count()),
                  int(hms.subseconds().count()));
    return out;
}

// Microseconds since 1970 plus the offset in microseconds, times 10, give 100 ns ticks since 1601
// with the last digit always 0.
std::int64_t uaNow() {
    using namespace std::chrono;
    const auto since = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    return (since + kUnixEpochInUaSeconds * 1000000) * 10;
}

std::string variantText(const Variant& v) {
    if (v.isArray) throw std::invalid_argument("an array value has no text");
    switch (v.type) {
    case BuiltinType::Null: return {};
    case BuiltinType::Boolean: return v.integer ? "1" : "0";
    case BuiltinType::SByte:
    case BuiltinType::Byte:
    case BuiltinType::Int16:
    case BuiltinType::UInt16:
    case BuiltinType::Int32:
    case BuiltinType::UInt32:
    // Booleans and every integer type up to Int64 are held in v.integer; only UInt64 uses
    // v.unsigned64, whose values can exceed the int64 range.
    case BuiltinType::Int64: return number(v.integer);
    case BuiltinType::UInt64: return number(v.unsigned64);
    // Narrowing first makes the shortest form that of the float, so 0.1f prints "0.1" rather than
    // its double expansion.
    case BuiltinType::Float: return number(static_cast<float>(v.real));
    case BuiltinType::Double: return number(v.real);
    case BuiltinType::String:
    case BuiltinType::XmlElement:
    case BuiltinType::LocalizedText:
    case BuiltinType::QualifiedName: return v.text;
    // Two uppercase hex digits per byte with no separators: bytes 0x0A, 0xFF give "0AFF"; an empty
    // byte string gives "".
    case BuiltinType::ByteString: {
        static constexpr char kHex[] = "0123456789ABCDEF";
        std::string out;
        for (unsigned char c : v.text) {
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
        return out;
    }
    case BuiltinType::DateTime: return dateTimeText(v.integer);
    case BuiltinType::Guid: return guidText(v.text);
    case BuiltinType::NodeId:
    case BuiltinType::ExpandedNodeId: return nodeIdText(v.node);
    case BuiltinType::StatusCode: return statusText(static_cast<std::uint32_t>(v.integer));
    default:
        throw std::invalid_argument("a value of built-in type " + std::to_string(int(v.type)) +
                                    " has no text");
    }
}

// Errors quote the untrimmed original text, though numbers and Booleans are parsed from the
// trimmed copy.
Variant variantFromText(std::string_view text, BuiltinType type) {
    Variant v;
    v.type = type;
    const std::string_view t = trimmed(text);
    // Parses into int64 and checks the target's bounds, so "300" for Byte is refused as "not an
    // integer from 0 to 255".
    auto integer = [&](std::int64_t lo, std::int64_t hi) {
        std::int64_t n = 0;
        if (!parseWhole(t, n) || n < lo || n > hi)
            throw refused(text, "not an integer from " + std::to_string(lo) + " to " +
                                    std::to_string(hi));
        v.integer = n;
    };
    switch (type) {
    case BuiltinType::Boolean:
        // "-1" also means true; only the three listed spellings of each word are accepted, so
        // "tRue" is refused.
        if (t == "1" || t == "-1" || t == "true" || t == "True" || t == "TRUE") v.integer = 1;
        else if (t == "0" || t == "false" || t == "False" || t == "FALSE") v.integer = 0;
        else throw refused(text, "not a Boolean (1, 0, true or false)");
        return v;
    case BuiltinType::SByte: integer(-128, 127); return v;
    case BuiltinType::Byte: integer(0, 255); return v;
    case BuiltinType::Int16: integer(-32768, 32767); return v;
    case BuiltinType::UInt16: integer(0, 65535); return v;
    case BuiltinType::Int32: integer(std::numeric_limits<std::int32_t>::min(),
                                     std::numeric_limits<std::int32_t>::max()); return v;
    case BuiltinType::UInt32: integer(0, std::numeric_limits<std::uint32_t>::max()); return v;
    case BuiltinType::Int64: integer(std::numeric_limits<std::int64_t>::min(),
                                     std::numeric_limits<std::int64_t>::max()); return v;
    // Parsed straight into unsigned64 because its range exceeds int64; a leading minus sign makes
    // from_chars fail.
    case BuiltinType::UInt64:
        if (!parseWhole(t, v.unsigned64)) throw refused(text, "not an unsigned 64-bit integer");
        return v;
    case BuiltinType::Float:
    case BuiltinType::Double: {
        double d = 0;
        // Both types parse as double; Float only adds the magnitude check, so values too small for
        // a float still pass and v.real keeps the double.
        if (!parseWhole(t, d)) throw refused(text, "not a number");
        if (type == BuiltinType::Float && (d > std::numeric_limits<float>::max() ||
                                           d < -std::numeric_limits<float>::max()))
            throw refused(text, "out of the range of a Float");
        v.real = d;
        return v;
    }
    case BuiltinType::String:
    case BuiltinType::LocalizedText:
    // The text is stored untrimmed and character for character: a ByteString gets the text's own
    // bytes, not a hex decoding.
    case BuiltinType::ByteString: v.text = std::string(text); return v;
    default:
        throw refused(text, "values of built-in type " + std::to_string(int(type)) +
                                " cannot be written as text");
    }
}

}  // namespace opc

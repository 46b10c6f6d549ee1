// OPC UA binary encoding (the built-in types of the UA binary data encoding,
// little-endian): a writer that appends to a byte string and a reader that
// takes values off a byte string and refuses anything it cannot trust.
//
// Plain values, no threads: a Writer or Reader belongs to whoever made it.
// Every length read from the peer is checked against the bytes that are
// actually there and against the limits below before anything is allocated;
// a violation throws DecodeError naming the field and the offending number.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace opc {

class DecodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Limits on what a peer may make us decode.
constexpr std::int32_t kMaxStringBytes = 1 << 20;   // one string or byte string
constexpr std::int32_t kMaxArrayLength = 1 << 16;   // elements of one array
constexpr int kMaxNestingDepth = 16;                // variants, diagnostics, ...

// Built-in type ids of the UA binary encoding.
enum class BuiltinType : std::uint8_t {
    Null = 0, Boolean = 1, SByte = 2, Byte = 3, Int16 = 4, UInt16 = 5, Int32 = 6, UInt32 = 7,
    Int64 = 8, UInt64 = 9, Float = 10, Double = 11, String = 12, DateTime = 13, Guid = 14,
    ByteString = 15, XmlElement = 16, NodeId = 17, ExpandedNodeId = 18, StatusCode = 19,
    QualifiedName = 20, LocalizedText = 21, ExtensionObject = 22, DataValue = 23, Variant = 24,
    DiagnosticInfo = 25,
};

// A node id: numeric, string, guid (16 raw bytes) or opaque (byte string).
struct NodeId {
    enum class Kind : std::uint8_t { Numeric, String, Guid, Opaque };
    std::uint16_t ns = 0;
    Kind kind = Kind::Numeric;
    std::uint32_t numeric = 0;
    std::string text;  // String: UTF-8 text; Guid: 16 bytes; Opaque: the bytes

    static NodeId numericId(std::uint16_t ns, std::uint32_t id) { return {ns, Kind::Numeric, id, {}}; }
    static NodeId stringId(std::uint16_t ns, std::string s) {
        return {ns, Kind::String, 0, std::move(s)};
    }
    bool isNull() const { return ns == 0 && kind == Kind::Numeric && numeric == 0; }
    bool operator==(const NodeId&) const = default;
};

// A variant value as this client uses it: the type and one of the
// representations below. Arrays are decoded (bounded) but not kept: only
// `isArray` tells of them; structures (extension objects) keep only their type.
struct Variant {
    BuiltinType type = BuiltinType::Null;
    bool isArray = false;
    std::int64_t integer = 0;    // Boolean, SByte ... Int64, StatusCode, DateTime
    std::uint64_t unsigned64 = 0;  // UInt64
    double real = 0;             // Float, Double
    std::string text;            // String, ByteString, XmlElement, LocalizedText text, ...
    NodeId node;                 // NodeId, ExpandedNodeId
    bool operator==(const Variant&) const = default;
};

// A data value: what a Read returns for one attribute.
struct DataValue {
    bool hasValue = false;
    Variant value;
    std::uint32_t status = 0;         // Good when absent
    std::int64_t sourceTime = 0;      // UA DateTime (100 ns since 1601-01-01 UTC); 0 = absent
    std::int64_t serverTime = 0;
};

class Writer {
public:
    void boolean(bool v) { byte(v ? 1 : 0); }
    void byte(std::uint8_t v) { out_.push_back(static_cast<char>(v)); }
    void uint16(std::uint16_t v) { little(v, 2); }
    void int16(std::int16_t v) { little(static_cast<std::uint16_t>(v), 2); }
    void uint32(std::uint32_t v) { little(v, 4); }
    void int32(std::int32_t v) { little(static_cast<std::uint32_t>(v), 4); }
    void uint64(std::uint64_t v) { little(v, 8); }
    void int64(std::int64_t v) { little(static_cast<std::uint64_t>(v), 8); }
    void float32(float v);
    void float64(double v);
    void string(std::string_view s);  // UA String (UTF-8), length-prefixed
    void nullString() { int32(-1); }
    void byteString(std::string_view s) { string(s); }
    void nullByteString() { int32(-1); }
    void dateTime(std::int64_t v) { int64(v); }
    void nodeId(const NodeId& id);
    void localizedText(std::string_view text);  // without locale
    void emptyExtensionObject();               // null type id, no body
    void variant(const Variant& v);            // scalars only
    void dataValue(const Variant& v);          // the value alone
    void raw(std::string_view bytes) { out_.append(bytes); }

    // Overwrites four bytes at `offset` (for sizes known only at the end).
    void patchUint32(std::size_t offset, std::uint32_t v);
    std::size_t size() const { return out_.size(); }
    const std::string& bytes() const { return out_; }
    std::string take() { return std::move(out_); }

private:
    void little(std::uint64_t v, int n);
    std::string out_;
};

class Reader {
public:
    explicit Reader(std::string_view in) : in_(in) {}

    bool boolean() { return byte() != 0; }
    std::uint8_t byte();
    std::uint16_t uint16() { return static_cast<std::uint16_t>(little(2)); }
    std::uint32_t uint32() { return static_cast<std::uint32_t>(little(4)); }
    std::int32_t int32() { return static_cast<std::int32_t>(little(4)); }
    std::int16_t int16() { return static_cast<std::int16_t>(little(2)); }
    std::uint64_t uint64() { return little(8); }
    std::int64_t int64() { return static_cast<std::int64_t>(little(8)); }
    float float32();
    double float64();
    // A String or ByteString; a null one reads as empty.
    std::string string(const char* field = "string");
    std::string byteString(const char* field = "byte string") { return string(field); }
    std::int64_t dateTime() { return int64(); }
    NodeId nodeId();
    NodeId expandedNodeId();  // namespace URI and server index are read and dropped
    std::string localizedText();  // the text; the locale is dropped
    std::string qualifiedName();  // the name; the namespace index is dropped
    void skipExtensionObject();
    void skipDiagnosticInfo(int depth = 0);
    Variant variant(int depth = 0);
    DataValue dataValue(int depth = 0);
    // An array length: -1 (null) reads as 0; anything above kMaxArrayLength
    // or than the bytes left could hold (each element at least `minElementBytes`) is refused.
    std::int32_t arrayLength(const char* field, std::size_t minElementBytes = 1);
    void skip(std::size_t n, const char* field);
    std::string_view rawBytes(std::size_t n, const char* field);

    std::size_t remaining() const { return in_.size() - pos_; }
    std::size_t position() const { return pos_; }

private:
    void need(std::size_t n, const char* field) const;
    NodeId nodeIdBody(std::uint8_t encoding);
    std::uint64_t little(int n);
    std::string_view in_;
    std::size_t pos_ = 0;
};

// Status codes: the top two bits tell good (00), uncertain (01) and bad (10).
inline bool isBad(std::uint32_t status) { return (status & 0x80000000u) != 0; }
inline bool isUncertain(std::uint32_t status) { return (status & 0xC0000000u) == 0x40000000u; }

// "0x80340000" style text of a status code, with the name of the common ones.
std::string statusText(std::uint32_t status);

}  // namespace opc

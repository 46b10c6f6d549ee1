/*
 * Encodes and decodes the OPC UA binary format. Writer appends little-endian values to a byte
 * string. Reader consumes a string_view from a moving position, calling need before each primitive
 * read so that short input throws DecodeError instead of reading past the end. The compound
 * decoders for node ids, variants, data values and diagnostic info call one another and pass a
 * depth, which kMaxNestingDepth bounds. statusText turns a status code into a readable name for
 * error messages.
 */
#include "opc/UaBinary.h"

#include <bit>
#include <cstdio>
#include <cstring>

namespace opc {

namespace {

std::string fieldError(const char* field, const std::string& what) {
    return std::string("cannot decode ") + field + ": " + what;
}

}  // namespace

// ------------------------------------------------------------------ Writer

void Writer::little(std::uint64_t v, int n) {
    // Least significant byte first: v=0x0102 with n=2 appends 0x02 then 0x01.
    for (int i = 0; i < n; ++i) out_.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

void Writer::float32(float v) {
    // The float's bit pattern is sent unchanged as a 32-bit integer.
    uint32(std::bit_cast<std::uint32_t>(v));
}

void Writer::float64(double v) {
    uint64(std::bit_cast<std::uint64_t>(v));
}

void Writer::string(std::string_view s) {
    // Longer strings cannot fit the signed 32-bit length prefix within the encoder's bound, so
    // they are refused.
    if (s.size() > static_cast<std::size_t>(kMaxStringBytes))
        throw std::length_error("string of " + std::to_string(s.size()) +
                                " bytes is too long to encode");
    int32(static_cast<std::int32_t>(s.size()));
    out_.append(s);
}

void Writer::nodeId(const NodeId& id) {
    switch (id.kind) {
    case NodeId::Kind::Numeric:
        // Picks the smallest form that fits. Namespace 0 and id 85 take two bytes (0x00, 85).
        // Namespace 2 and id 1000 take four (0x01, 0x02, 0xE8, 0x03). Anything larger takes seven.
        if (id.ns == 0 && id.numeric <= 0xFF) {
            byte(0x00);
            byte(static_cast<std::uint8_t>(id.numeric));
        } else if (id.ns <= 0xFF && id.numeric <= 0xFFFF) {
            byte(0x01);
            byte(static_cast<std::uint8_t>(id.ns));
            uint16(static_cast<std::uint16_t>(id.numeric));
        } else {
            byte(0x02);
            uint16(id.ns);
            uint32(id.numeric);
        }
        return;
    case NodeId::Kind::String:
        byte(0x03);
        uint16(id.ns);
        string(id.text);
        return;
    case NodeId::Kind::Guid:
        // A guid is written as exactly 16 raw bytes with no length prefix.
        if (id.text.size() != 16) throw std::invalid_argument("a guid node id needs 16 bytes");
        byte(0x04);
        uint16(id.ns);
        out_.append(id.text);
        return;
    case NodeId::Kind::Opaque:
        byte(0x05);
        uint16(id.ns);
        byteString(id.text);
        return;
    }
}

void Writer::localizedText(std::string_view text) {
    // The mask has no locale bit, so only the length-prefixed text follows.
    byte(0x02);  // text only
    string(text);
}

void Writer::emptyExtensionObject() {
    // A null type id followed by encoding 0x00 means the object has no body.
    nodeId(NodeId{});
    byte(0x00);
}

void Writer::variant(const Variant& v) {
    if (v.isArray) throw std::invalid_argument("arrays are not written by this client");
    byte(static_cast<std::uint8_t>(v.type));
    switch (v.type) {
    case BuiltinType::Null: return;
    case BuiltinType::Boolean: boolean(v.integer != 0); return;
    case BuiltinType::SByte:
    // Signed and unsigned types share the bytes: the integer is truncated to the width, so -1 as
    // SByte is written as 0xFF.
    case BuiltinType::Byte: byte(static_cast<std::uint8_t>(v.integer)); return;
    case BuiltinType::Int16:
    case BuiltinType::UInt16: uint16(static_cast<std::uint16_t>(v.integer)); return;
    case BuiltinType::Int32:
    case BuiltinType::UInt32:
    case BuiltinType::StatusCode: uint32(static_cast<std::uint32_t>(v.integer)); return;
    case BuiltinType::Int64:
    case BuiltinType::DateTime: int64(v.integer); return;
    case BuiltinType::UInt64: uint64(v.unsigned64); return;
    case BuiltinType::Float: float32(static_cast<float>(v.real)); return;
    case BuiltinType::Double: float64(v.real); return;
    case BuiltinType::String:
    case BuiltinType::ByteString:
    // ByteString and XmlElement use the same length-prefixed encoding as String.
    case BuiltinType::XmlElement: string(v.text); return;
    case BuiltinType::LocalizedText: localizedText(v.text); return;
    case BuiltinType::NodeId: nodeId(v.node); return;
    default:
        throw std::invalid_argument("variant type " + std::to_string(int(v.type)) +
                                    " is not written by this client");
    }
}

void Writer::dataValue(const Variant& v) {
    byte(0x01);  // value only: servers commonly refuse written time stamps
    variant(v);
}

// Overwrites bytes already written, so offset + 4 must not exceed size().
void Writer::patchUint32(std::size_t offset, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out_[offset + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// ------------------------------------------------------------------ Reader

void Reader::need(std::size_t n, const char* field) const {
    // The check passes when n equals remaining(), which allows reading up to the last byte.
    if (n > remaining())
        throw DecodeError(fieldError(field, "needs " + std::to_string(n) + " bytes, " +
                                                std::to_string(remaining()) + " left"));
}

std::uint64_t Reader::little(int n) {
    need(static_cast<std::size_t>(n), "number");
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i)
        v |= static_cast<std::uint64_t>(static_cast<unsigned char>(in_[pos_ + i])) << (8 * i);
    pos_ += static_cast<std::size_t>(n);
    return v;
}

std::uint8_t Reader::byte() {
    need(1, "byte");
    return static_cast<std::uint8_t>(in_[pos_++]);
}

float Reader::float32() {
    return std::bit_cast<float>(uint32());
}

double Reader::float64() {
    return std::bit_cast<double>(uint64());
}

void Reader::skip(std::size_t n, const char* field) {
    need(n, field);
    pos_ += n;
}

std::string_view Reader::rawBytes(std::size_t n, const char* field) {
    need(n, field);
    const std::string_view v = in_.substr(pos_, n);
    pos_ += n;
    return v;
}

std::string Reader::string(const char* field) {
    const std::int32_t length = int32();
    // Length -1 is a null string and comes back empty, just like length 0.
    if (length == -1) return {};
    if (length < -1 || length > kMaxStringBytes)
        throw DecodeError(fieldError(field, "length " + std::to_string(length)));
    return std::string(rawBytes(static_cast<std::size_t>(length), field));
}

// A length of -1 (a null array) reads as 0 elements. When minElementBytes is given, a length whose
// elements cannot fit in the bytes left is refused before any loop: 1000 four-byte dimensions with
// 100 bytes left fail here.
std::int32_t Reader::arrayLength(const char* field, std::size_t minElementBytes) {
    const std::int32_t length = int32();
    if (length == -1) return 0;
    if (length < -1 || length > kMaxArrayLength ||
        static_cast<std::size_t>(length) * minElementBytes > remaining())
        throw DecodeError(fieldError(field, "array length " + std::to_string(length) + " with " +
                                                std::to_string(remaining()) + " bytes left"));
    return length;
}

NodeId Reader::nodeId() {
    const std::uint8_t encoding = byte();
    // The two high bits belong to an expanded node id only.
    if ((encoding & 0xC0) != 0)
        throw DecodeError(fieldError("node id", "encoding byte " + std::to_string(encoding)));
    return nodeIdBody(encoding);
}

NodeId Reader::expandedNodeId() {
    const std::uint8_t encoding = byte();
    // The flag bits are stripped before the body is read. The namespace URI and server index that
    // follow are read past and are not kept in the id.
    NodeId id = nodeIdBody(encoding & 0x3F);
    if (encoding & 0x80) string("namespace URI");
    if (encoding & 0x40) uint32();  // server index
    return id;
}

NodeId Reader::nodeIdBody(std::uint8_t encoding) {
    NodeId id;
    switch (encoding) {
    // In the two-byte form the namespace stays 0.
    case 0x00: id.numeric = byte(); break;
    case 0x01:
        id.ns = byte();
        id.numeric = uint16();
        break;
    case 0x02:
        id.ns = uint16();
        id.numeric = uint32();
        break;
    case 0x03:
        id.ns = uint16();
        id.kind = NodeId::Kind::String;
        id.text = string("string node id");
        break;
    case 0x04:
        id.ns = uint16();
        id.kind = NodeId::Kind::Guid;
        id.text = std::string(rawBytes(16, "guid node id"));
        break;
    case 0x05:
        id.ns = uint16();
        id.kind = NodeId::Kind::Opaque;
        id.text = byteString("opaque node id");
        break;
    default:
        throw DecodeError(fieldError("node id", "encoding byte " + std::to_string(encoding)));
    }
    return id;
}

std::string Reader::localizedText() {
    // A locale is read past when present. Without the text bit an empty string comes back.
    const std::uint8_t mask = byte();
    if (mask & 0x01) string("locale");
    return (mask & 0x02) ? string("localized text") : std::string();
}

std::string Reader::qualifiedName() {
    // The namespace index is read past; only the name is returned.
    uint16();
    return string("qualified name");
}

void Reader::skipExtensionObject() {
    nodeId();
    const std::uint8_t encoding = byte();
    // Both body encodings are length-prefixed byte strings and are skipped the same way. Encoding
    // 0x00 has no body.
    if (encoding == 0x01 || encoding == 0x02) byteString("extension object body");
    else if (encoding != 0x00)
        throw DecodeError(fieldError("extension object", "encoding " + std::to_string(encoding)));
}

void Reader::skipDiagnosticInfo(int depth) {
    if (depth > kMaxNestingDepth) throw DecodeError(fieldError("diagnostic info", "nested too deep"));
    const std::uint8_t mask = byte();
    // Bit 0x08 is read before bit 0x04 because the locale precedes the localized text in the
    // encoding.
    if (mask & 0x01) int32();  // symbolic id
    if (mask & 0x02) int32();  // namespace URI
    if (mask & 0x08) int32();  // locale
    if (mask & 0x04) int32();  // localized text
    if (mask & 0x10) string("additional info");
    if (mask & 0x20) uint32();  // inner status code
    // An inner diagnostic info recurses one level deeper, and the check above bounds the depth.
    if (mask & 0x40) skipDiagnosticInfo(depth + 1);
}

namespace {

// One scalar of `type` into `v`.
void readScalar(Reader& r, BuiltinType type, Variant& v, int depth) {
    switch (type) {
    case BuiltinType::Null: return;
    case BuiltinType::Boolean: v.integer = r.boolean() ? 1 : 0; return;
    // The cast to int8 sign-extends, so byte 0xFF reads as -1.
    case BuiltinType::SByte: v.integer = static_cast<std::int8_t>(r.byte()); return;
    case BuiltinType::Byte: v.integer = r.byte(); return;
    case BuiltinType::Int16: v.integer = r.int16(); return;
    case BuiltinType::UInt16: v.integer = r.uint16(); return;
    case BuiltinType::Int32: v.integer = r.int32(); return;
    case BuiltinType::UInt32:
    case BuiltinType::StatusCode: v.integer = r.uint32(); return;
    case BuiltinType::Int64:
    case BuiltinType::DateTime: v.integer = r.int64(); return;
    case BuiltinType::UInt64: v.unsigned64 = r.uint64(); return;
    case BuiltinType::Float: v.real = r.float32(); return;
    case BuiltinType::Double: v.real = r.float64(); return;
    case BuiltinType::String:
    case BuiltinType::ByteString:
    case BuiltinType::XmlElement: v.text = r.string("variant text"); return;
    case BuiltinType::Guid: v.text = std::string(r.rawBytes(16, "guid")); return;
    case BuiltinType::NodeId: v.node = r.nodeId(); return;
    case BuiltinType::ExpandedNodeId: v.node = r.expandedNodeId(); return;
    case BuiltinType::QualifiedName: v.text = r.qualifiedName(); return;
    case BuiltinType::LocalizedText: v.text = r.localizedText(); return;
    case BuiltinType::ExtensionObject: r.skipExtensionObject(); return;
    // Nested values pass depth + 1, so the limit covers chains through Variant, DataValue and
    // DiagnosticInfo alike.
    case BuiltinType::DataValue: r.dataValue(depth + 1); return;
    case BuiltinType::Variant: r.variant(depth + 1); return;
    case BuiltinType::DiagnosticInfo: r.skipDiagnosticInfo(depth + 1); return;
    }
    throw DecodeError(fieldError("variant", "built-in type " + std::to_string(int(type))));
}

}  // namespace

Variant Reader::variant(int depth) {
    if (depth > kMaxNestingDepth) throw DecodeError(fieldError("variant", "nested too deep"));
    const std::uint8_t encoding = byte();
    // The low six bits are the type. 0x80 marks an array and 0x40 marks array dimensions.
    const std::uint8_t typeId = encoding & 0x3F;
    if (typeId > static_cast<std::uint8_t>(BuiltinType::DiagnosticInfo))
        throw DecodeError(fieldError("variant", "built-in type " + std::to_string(typeId)));
    Variant v;
    v.type = static_cast<BuiltinType>(typeId);
    if (encoding & 0x80) {
        v.isArray = true;
        const std::int32_t n = arrayLength("variant array");
        Variant element;
        element.type = v.type;
        for (std::int32_t i = 0; i < n; ++i) readScalar(*this, v.type, element, depth);
        if (encoding & 0x40) {
            // Dimensions are 4-byte integers, so their count is checked against the bytes left
            // before they are read past.
            const std::int32_t dims = arrayLength("array dimensions", 4);
            for (std::int32_t i = 0; i < dims; ++i) int32();
        }
    } else {
        // The dimensions flag is refused on a scalar.
        if (encoding & 0x40)
            throw DecodeError(fieldError("variant", "dimensions without an array"));
        readScalar(*this, v.type, v, depth);
    }
    return v;
}

DataValue Reader::dataValue(int depth) {
    if (depth > kMaxNestingDepth) throw DecodeError(fieldError("data value", "nested too deep"));
    // Fields follow in mask order except for the picoseconds. Source picoseconds (0x10) come right
    // after the source time, before the server time (0x08).
    const std::uint8_t mask = byte();
    DataValue dv;
    if (mask & 0x01) {
        dv.hasValue = true;
        dv.value = variant(depth + 1);
    }
    if (mask & 0x02) dv.status = uint32();
    if (mask & 0x04) dv.sourceTime = dateTime();
    if (mask & 0x10) uint16();  // source picoseconds
    if (mask & 0x08) dv.serverTime = dateTime();
    if (mask & 0x20) uint16();  // server picoseconds
    return dv;
}

std::string statusText(std::uint32_t status) {
    struct Known {
        std::uint32_t code;
        const char* name;
    };
    static constexpr Known kKnown[] = {
        {0x00000000, "Good"},
        {0x80010000, "BadUnexpectedError"},
        {0x80020000, "BadInternalError"},
        {0x80030000, "BadOutOfMemory"},
        {0x80040000, "BadResourceUnavailable"},
        {0x80050000, "BadCommunicationError"},
        {0x80070000, "BadDecodingError"},
        {0x800A0000, "BadTimeout"},
        {0x800B0000, "BadServiceUnsupported"},
        {0x800D0000, "BadServerNotConnected"},
        {0x800E0000, "BadServerHalted"},
        {0x80130000, "BadSecurityChecksFailed"},
        {0x80200000, "BadIdentityTokenInvalid"},
        {0x80210000, "BadIdentityTokenRejected"},
        {0x80220000, "BadSecureChannelIdInvalid"},
        {0x80250000, "BadSessionIdInvalid"},
        {0x80260000, "BadSessionClosed"},
        {0x80270000, "BadSessionNotActivated"},
        {0x80310000, "BadNothingToDo"},
        {0x80330000, "BadNodeIdInvalid"},
        {0x80340000, "BadNodeIdUnknown"},
        {0x80350000, "BadAttributeIdInvalid"},
        {0x803A0000, "BadNotReadable"},
        {0x803B0000, "BadNotWritable"},
        {0x803C0000, "BadOutOfRange"},
        {0x80740000, "BadTypeMismatch"},
        {0x807F0000, "BadTcpServerTooBusy"},
        {0x80800000, "BadTcpMessageTypeInvalid"},
        {0x80820000, "BadTcpSecureChannelUnknown"},
        {0x80830000, "BadTcpMessageTooLarge"},
        {0x80840000, "BadTcpNotEnoughResources"},
        {0x80850000, "BadTcpInternalError"},
        {0x80860000, "BadTcpEndpointUrlInvalid"},
        {0x80870000, "BadRequestInterrupted"},
        {0x80880000, "BadRequestTimeout"},
        {0x80890000, "BadSecureChannelClosed"},
        {0x808A0000, "BadSecureChannelTokenUnknown"},
        {0x80AB0000, "BadInvalidArgument"},
        {0x80AC0000, "BadConnectionRejected"},
        {0x80AD0000, "BadDisconnect"},
        {0x80AE0000, "BadConnectionClosed"},
        {0x80B80000, "BadTooManyOperations"},
    };
    // "0x%08X" prints 10 characters, which with the terminator fit in 16.
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", status);
    for (const Known& k : kKnown)
        if (k.code == (status & 0xFFFF0000u)) return std::string(k.name) + " (" + hex + ")";
    return hex;
}

}  // namespace opc

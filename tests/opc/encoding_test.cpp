// The binary encoding and the text forms: round trips as tables, and every
// way a peer's bytes can be cut short or oversized is refused.
#include "opc/UaBinary.h"
#include "opc/UaText.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace opc;

namespace {

// Builds a scalar Variant from the fields its type uses; callers pass only the one they need, and
// the others stay zero or empty.
Variant scalar(BuiltinType type, std::int64_t integer = 0, double real = 0, std::string text = {}) {
    Variant v;
    v.type = type;
    v.integer = integer;
    v.real = real;
    v.text = std::move(text);
    return v;
}

}  // namespace

TEST(Encoding, VariantsRoundTripThroughTheBinaryEncoding) {
    Variant u64 = scalar(BuiltinType::UInt64);
    // The UInt64 maximum does not fit the signed integer field, so it is set in unsigned64 rather
    // than through scalar().
    u64.unsigned64 = 18446744073709551615ull;
    Variant node = scalar(BuiltinType::NodeId);
    node.node = NodeId::stringId(2, "Linha04.Balanca.DTR");
    // Each numeric row sits at an end of its type's range. The ByteString is built with an
    // explicit length so its NUL bytes are kept, and the empty String checks a zero length.
    const Variant table[] = {
        scalar(BuiltinType::Null),
        scalar(BuiltinType::Boolean, 1),
        scalar(BuiltinType::SByte, -128),
        scalar(BuiltinType::Byte, 255),
        scalar(BuiltinType::Int16, -32768),
        scalar(BuiltinType::UInt16, 65535),
        scalar(BuiltinType::Int32, -2147483647 - 1),
        scalar(BuiltinType::UInt32, 4294967295),
        scalar(BuiltinType::Int64, -9223372036854775807 - 1),
        u64,
        scalar(BuiltinType::Float, 0, 1.5),
        scalar(BuiltinType::Double, 0, -2.25e300),
        scalar(BuiltinType::String, 0, 0, "Linha 04 \xC3\xA7"),
        scalar(BuiltinType::String, 0, 0, ""),
        scalar(BuiltinType::ByteString, 0, 0, std::string("\0\1\2", 3)),
        scalar(BuiltinType::DateTime, 133000000000000000),
        scalar(BuiltinType::StatusCode, 0x80340000),
        scalar(BuiltinType::LocalizedText, 0, 0, "texto"),
        node,
    };
    // Each value gets its own Writer and Reader. A remaining() of zero shows the decoder consumed
    // exactly the bytes the encoder wrote, no fewer and no more.
    for (const Variant& v : table) {
        Writer w;
        w.variant(v);
        Reader r(w.bytes());
        EXPECT_EQ(r.variant(), v) << "type " << int(v.type);
        EXPECT_EQ(r.remaining(), 0u) << "type " << int(v.type);
    }
}

// Each size is the encoding byte plus the namespace and identifier in the narrowest form that
// holds them. Namespace 300 with id 70000 needs 1 + 2 + 4 = 7 bytes, the Guid needs 1 + 2 + 16 =
// 19, and the opaque id is length-prefixed like a string at 1 + 2 + 4 + 3 = 10.
TEST(Encoding, NodeIdsUseTheirCompactFormsAndReadBack) {
    const struct {
        NodeId id;
        std::size_t bytes;
    } table[] = {
        {NodeId::numericId(0, 85), 2},                // two-byte form
        {NodeId::numericId(2, 1000), 4},              // four-byte form
        {NodeId::numericId(300, 70000), 7},           // full numeric
        {NodeId::stringId(2, "DTR"), 1 + 2 + 4 + 3},  // string
        {NodeId{1, NodeId::Kind::Guid, 0, std::string(16, '\x7f')}, 19},
        {NodeId{1, NodeId::Kind::Opaque, 0, "abc"}, 10},
    };
    for (const auto& c : table) {
        Writer w;
        w.nodeId(c.id);
        // The written size proves the compact form was chosen, and the read-back proves the reader
        // recognises that form.
        EXPECT_EQ(w.size(), c.bytes) << nodeIdText(c.id);
        Reader r(w.bytes());
        EXPECT_EQ(r.nodeId(), c.id) << nodeIdText(c.id);
    }
}

TEST(Encoding, DataValuesKeepStatusAndTimeStamps) {
    Writer w;
    // The mask sets all six DataValue flags, so every optional part follows in the order written
    // below: value, status, source time and its picoseconds, then server time and its picoseconds.
    w.byte(0x01 | 0x02 | 0x04 | 0x08 | 0x10 | 0x20);
    w.variant(scalar(BuiltinType::Int16, 49));
    w.uint32(0x40000000);  // uncertain
    w.dateTime(111);
    // The picosecond counts are never checked, but they must still be read, or remaining() would
    // not reach zero.
    w.uint16(5);
    w.dateTime(222);
    w.uint16(6);
    Reader r(w.bytes());
    const DataValue dv = r.dataValue();
    EXPECT_TRUE(dv.hasValue);
    EXPECT_EQ(dv.value.integer, 49);
    EXPECT_TRUE(isUncertain(dv.status));
    EXPECT_EQ(dv.sourceTime, 111);
    EXPECT_EQ(dv.serverTime, 222);
    EXPECT_EQ(r.remaining(), 0u);
}

// The message is a NodeId, then a DataValue, then an Int32 array. Every prefix shorter than the
// whole must make one of the three reads throw DecodeError.
TEST(Encoding, EveryTruncationOfAMessageIsRefused) {
    Writer w;
    w.nodeId(NodeId::stringId(2, "Linha04.Balanca.Dados[7]"));
    w.byte(0x05);  // data value: value and source time stamp
    w.variant(scalar(BuiltinType::String, 0, 0, "texto"));
    w.dateTime(5);
    w.byte(0x80 | 6);  // an Int32 array of three
    w.int32(3);
    w.int32(1);
    w.int32(2);
    w.int32(3);
    const std::string whole = w.bytes();
    // n stops one short of whole.size(), so the complete message is never cut here; it is read in
    // full afterwards to show the same three reads succeed uncut.
    for (std::size_t n = 0; n < whole.size(); ++n) {
        Reader r(std::string_view(whole).substr(0, n));
        EXPECT_THROW(
            {
                r.nodeId();
                r.dataValue();
                r.variant();
            },
            DecodeError)
            << "cut at " << n;
    }
    Reader r(whole);
    r.nodeId();
    r.dataValue();
    // The last variant carries the array flag set by the 0x80 bit of its encoding byte.
    EXPECT_TRUE(r.variant().isArray);
}

TEST(Encoding, LengthsBeyondTheLimitsOrTheBytesPresentAreRefused) {
    // Encodes with build, then expects read on those bytes to throw DecodeError.
    const auto refused = [](auto&& build, auto&& read) {
        Writer w;
        build(w);
        Reader r(w.bytes());
        EXPECT_THROW(read(r), DecodeError);
    };
    // A string claiming more than the limit, or more than is there.
    refused([](Writer& w) { w.int32(kMaxStringBytes + 1); }, [](Reader& r) { r.string(); });
    // The length claims ten bytes, but only three follow.
    refused([](Writer& w) { w.int32(10); w.raw("abc"); }, [](Reader& r) { r.string(); });
    // A negative length of -2 is refused too.
    refused([](Writer& w) { w.int32(-2); }, [](Reader& r) { r.string(); });
    // An array longer than the limit, or than the remaining bytes could hold.
    refused([](Writer& w) { w.byte(0x80 | 6); w.int32(kMaxArrayLength + 1); },
            [](Reader& r) { r.variant(); });
    // A million Int32 elements would need 4,000,000 bytes, but only four follow the count.
    refused([](Writer& w) { w.byte(0x80 | 6); w.int32(1000000); w.int32(1); },
            [](Reader& r) { r.variant(); });
    // Unknown encodings and nesting without end.
    refused([](Writer& w) { w.byte(0x3F); }, [](Reader& r) { r.variant(); });
    // 7 is not the encoding byte of any NodeId form exercised in the NodeId test.
    refused([](Writer& w) { w.byte(0x07); }, [](Reader& r) { r.nodeId(); });
    refused(
        [](Writer& w) {
            // A hundred nested levels must end in DecodeError, whether from a depth limit or from
            // running out of bytes.
            for (int i = 0; i < 100; ++i) w.byte(0x40);  // diagnostic info, inner info ...
        },
        [](Reader& r) { r.skipDiagnosticInfo(); });
    refused(
        [](Writer& w) {
            // The same holds for variants nested a hundred deep.
            for (int i = 0; i < 100; ++i) w.byte(24);  // a variant holding a variant ...
        },
        [](Reader& r) { r.variant(); });
}

// The second argument of parseNodeId is the namespace given to a bare name, as the first row shows
// with 2. Namespace 0 is left out of the printed form, and a null printed form means nodeIdText
// gives back the input unchanged.
TEST(Text, NodeIdsParseAndPrint) {
    const struct {
        const char* text;
        NodeId id;
        const char* printed;
    } table[] = {
        {"Linha04.Balanca.DTR", NodeId::stringId(2, "Linha04.Balanca.DTR"), "ns=2;s=Linha04.Balanca.DTR"},
        {"ns=2;s=Linha04.Balanca.DTR", NodeId::stringId(2, "Linha04.Balanca.DTR"), nullptr},
        {"ns=3;Tag 1", NodeId::stringId(3, "Tag 1"), "ns=3;s=Tag 1"},
        {"i=2258", NodeId::numericId(0, 2258), nullptr},
        {"ns=1;i=5", NodeId::numericId(1, 5), nullptr},
        {"ns=0;s=x", NodeId::stringId(0, "x"), "s=x"},
        {"ns=4;g=09087e75-8e5e-499b-954f-f2a9603db28a",
         NodeId{4, NodeId::Kind::Guid, 0,
                std::string("\x75\x7e\x08\x09\x5e\x8e\x9b\x49\x95\x4f\xf2\xa9\x60\x3d\xb2\x8a", 16)},
         nullptr},
        {"ns=1;b=YWJj", NodeId{1, NodeId::Kind::Opaque, 0, "abc"}, nullptr},
    };
    for (const auto& c : table) {
        const NodeId id = parseNodeId(c.text, 2);
        EXPECT_EQ(id, c.id) << c.text;
        EXPECT_EQ(nodeIdText(id), c.printed ? c.printed : c.text);
    }
    // The refused inputs include an empty namespace, one beyond 16 bits, a namespace with no
    // identifier, non-numeric and negative numeric ids, an empty string id, the namespace-URI form
    // and a malformed GUID.
    for (const char* bad : {"", "ns=;s=x", "ns=70000;s=x", "ns=2", "ns=2;", "i=abc", "i=-1",
                            "ns=2;s=", "nsu=urn:x;s=y", "ns=1;g=nope"})
        EXPECT_THROW(parseNodeId(bad, 2), std::invalid_argument) << bad;
}

TEST(Text, ValuesBecomeTextAndTextBecomesValuesOfTheItemsType) {
    // Null gives empty text, Boolean prints as a digit, ByteString as uppercase hex pairs, and the
    // DateTime 116444736000000000 as the start of 1970 UTC. Arrays have no text form and throw.
    EXPECT_EQ(variantText(scalar(BuiltinType::Null)), "");
    EXPECT_EQ(variantText(scalar(BuiltinType::Boolean, 1)), "1");
    EXPECT_EQ(variantText(scalar(BuiltinType::Int16, 48)), "48");
    EXPECT_EQ(variantText(scalar(BuiltinType::Double, 0, 0.1)), "0.1");
    EXPECT_EQ(variantText(scalar(BuiltinType::Float, 0, 2.5)), "2.5");
    EXPECT_EQ(variantText(scalar(BuiltinType::ByteString, 0, 0, "\x01\xAB")), "01AB");
    EXPECT_EQ(variantText(scalar(BuiltinType::DateTime, 116444736000000000LL)),
              "1970-01-01T00:00:00.000Z");
    Variant array = scalar(BuiltinType::Int16);
    array.isArray = true;
    EXPECT_THROW(variantText(array), std::invalid_argument);

    // Rows marked ok must parse to the given type and integer, and the others must throw
    // invalid_argument. The rows show that surrounding spaces are trimmed and that "true" is a
    // Boolean but "2" is not. They also show that out-of-range values such as 32768 for Int16 or
    // -1 for UInt16 are refused, as are fractions and empty text.
    const struct {
        const char* text;
        BuiltinType type;
        bool ok;
        std::int64_t integer;
    } table[] = {
        {"1", BuiltinType::Boolean, true, 1},      {"0", BuiltinType::Boolean, true, 0},
        {"true", BuiltinType::Boolean, true, 1},   {"2", BuiltinType::Boolean, false, 0},
        {" 0 ", BuiltinType::Int16, true, 0},      {"32767", BuiltinType::Int16, true, 32767},
        {"32768", BuiltinType::Int16, false, 0},   {"-1", BuiltinType::UInt16, false, 0},
        {"abc", BuiltinType::Int32, false, 0},     {"1.5", BuiltinType::Int32, false, 0},
        {"255", BuiltinType::Byte, true, 255},     {"", BuiltinType::Int16, false, 0},
        {"-5", BuiltinType::SByte, true, -5},      {"4294967295", BuiltinType::UInt32, true, 4294967295},
    };
    for (const auto& c : table) {
        if (c.ok) {
            const Variant v = variantFromText(c.text, c.type);
            EXPECT_EQ(v.type, c.type) << c.text;
            EXPECT_EQ(v.integer, c.integer) << c.text;
        } else {
            EXPECT_THROW(variantFromText(c.text, c.type), std::invalid_argument) << c.text;
        }
    }
    // Double keeps its value in real, and String keeps its text as given, inner space included.
    EXPECT_EQ(variantFromText("3.25", BuiltinType::Double).real, 3.25);
    EXPECT_EQ(variantFromText("x y", BuiltinType::String).text, "x y");
    // 1e300 lies beyond the range of a float, so it is refused rather than becoming infinity.
    // NodeId has no text conversion here at all.
    EXPECT_THROW(variantFromText("1e300", BuiltinType::Float), std::invalid_argument);
    EXPECT_THROW(variantFromText("1", BuiltinType::NodeId), std::invalid_argument);
}

// Random and mutated bytes decode or are refused with DecodeError, nothing
// else (the sanitizer build checks the memory side).
TEST(Encoding, RandomBytesDecodeOrAreRefused) {
    // The base for mutation is a DataValue with a value, a status and both time stamps.
    Writer valid;
    valid.byte(0x0F);
    valid.variant(scalar(BuiltinType::String, 0, 0, "Linha04"));
    valid.uint32(0);
    valid.dateTime(1);
    valid.dateTime(2);
    // A fixed seed and a linear congruential step give every run the same bytes, so any failure
    // repeats.
    std::uint32_t seed = 12345;
    const auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    for (int round = 0; round < 5000; ++round) {
        // Even rounds use 0 to 63 fully random bytes. Odd rounds start from the valid encoding and
        // replace about one byte in eight.
        std::string bytes = round % 2 ? valid.bytes() : std::string(next() % 64, '\0');
        // next() >> 24 keeps the top eight bits of the 32-bit state.
        for (std::size_t i = 0; i < bytes.size(); ++i)
            if (round % 2 == 0 || next() % 8 == 0) bytes[i] = static_cast<char>(next() >> 24);
        // Each buffer goes to all four decoders, each through a fresh Reader at byte 0. Only
        // DecodeError is caught, so any other exception fails the test.
        for (int what = 0; what < 4; ++what) {
            Reader r(bytes);
            try {
                switch (what) {
                case 0: r.dataValue(); break;
                case 1: r.variant(); break;
                case 2: r.expandedNodeId(); break;
                case 3: r.skipDiagnosticInfo(); break;
                }
            } catch (const DecodeError&) {
            }
        }
    }
}

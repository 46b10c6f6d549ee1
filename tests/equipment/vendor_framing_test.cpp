// The vendor message framer: messages cut at their known end (Torfresma) or
// at CR/LF and after an idle gap (Aplipack), whatever the reads they arrive
// in; a Torfresma reading cut short dropped, never handed on; messages longer
// than any reading refused.
#include <gtest/gtest.h>

#include <QStringList>

#include "equipment/VendorFraming.h"

using namespace equipment;

namespace {

struct Framed {
    QStringList messages;
    QStringList incomplete;  // Torfresma text dropped for want of its end
    std::uint64_t refusals = 0;
};

// A chunk that is the idle gap passing.
const QByteArray kGap;

// Feeds the chunks (kGap: the idle gap passes), then (when idle) lets the idle gap pass.
Framed frame(VendorProtocol protocol, const QList<QByteArray>& chunks, bool idle = false) {
    VendorMessageFramer f(protocol);
    Framed out;
    f.setMessageHandler([&](QByteArrayView m) { out.messages << QString::fromLatin1(m); });
    f.setRefusalHandler([&](qsizetype) { ++out.refusals; });
    f.setIncompleteHandler([&](QByteArrayView m) { out.incomplete << QString::fromLatin1(m); });
    for (const QByteArray& c : chunks) {
        if (c.isNull())
            f.flushIdle();
        else
            f.feed(c);
    }
    if (idle) f.flushIdle();
    EXPECT_EQ(f.incomplete(), static_cast<std::uint64_t>(out.incomplete.size()));
    out.refusals = f.refused();
    if (!idle) EXPECT_LE(f.pendingBytes(), VendorMessageFramer::kMaxMessage);
    return out;
}

const QByteArray kReading = "0000012340000004711R1005%850g";

TEST(VendorFraming, AReadingSplitAnywhereIsOneMessage) {
    for (qsizetype cut = 1; cut < kReading.size(); ++cut) {
        SCOPED_TRACE(cut);
        const Framed f = frame(VendorProtocol::Torfresma, {kReading.left(cut), kReading.mid(cut)});
        EXPECT_EQ(f.messages, QStringList{QString::fromLatin1(kReading)});
    }
}

TEST(VendorFraming, MessagesEndWhereTheyEnd) {
    const QString reading = QString::fromLatin1(kReading);
    struct Case {
        const char* name;
        VendorProtocol protocol;
        QList<QByteArray> chunks;
        bool idle;
        QStringList expected;
        QStringList incomplete = {};
    };
    const QByteArray cutShort = "0001001010000000043R1004%22000";
    const Case cases[] = {
        {"two readings in one read",
         VendorProtocol::Torfresma,
         {kReading + kReading},
         false,
         {reading, reading}},
        {"an error code, then a reading",
         VendorProtocol::Torfresma,
         {"ERRO3" + kReading},
         false,
         {QStringLiteral("ERRO3"), reading}},
        {"an error code split after ERRO",
         VendorProtocol::Torfresma,
         {"ER", "RO", "2"},
         false,
         {QStringLiteral("ERRO2")}},
        {"terminators and blanks are not messages",
         VendorProtocol::Torfresma,
         {kReading + "\r\n", "  \r\n\r\n"},
         false,
         {reading}},
        {"no known end: waits for the idle gap", VendorProtocol::Torfresma, {"abc"}, false, {}},
        {"no known end, idle gap: dropped",
         VendorProtocol::Torfresma,
         {"ab", "c"},
         true,
         {},
         {QStringLiteral("abc")}},
        {"a reading without its g, then the connection's end",
         VendorProtocol::Torfresma,
         {cutShort},
         true,
         {},
         {QString::fromLatin1(cutShort)}},
        {"a reading cut short by CR/LF, then a whole one",
         VendorProtocol::Torfresma,
         {cutShort + "\r\n", kReading},
         false,
         {reading},
         {QString::fromLatin1(cutShort)}},
        {"text cut short by the idle gap does not join the next reading",
         VendorProtocol::Torfresma,
         {"ERRO", kGap, kReading},
         false,
         {reading},
         {QStringLiteral("ERRO")}},
        {"blank text before the idle gap is nothing",
         VendorProtocol::Torfresma,
         {" \t", kGap, "ERRO4"},
         false,
         {QStringLiteral("ERRO4")}},
        {"Aplipack: the idle gap ends a message",
         VendorProtocol::Aplipack,
         {"  AB0012345X00", "1234005 0.850"},
         true,
         {QStringLiteral("  AB0012345X001234005 0.850")}},
        {"Aplipack: no weight end, CR/LF end",
         VendorProtocol::Aplipack,
         {"NO LEIDO\r\nAB0012345X001234005 0.850g\r\n"},
         false,
         {QStringLiteral("NO LEIDO"), QStringLiteral("AB0012345X001234005 0.850g")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Framed f = frame(c.protocol, c.chunks, c.idle);
        EXPECT_EQ(f.messages, c.expected);
        EXPECT_EQ(f.incomplete, c.incomplete);
        EXPECT_EQ(f.refusals, 0u);
    }
}

TEST(VendorFraming, AMessageLongerThanAnyReadingIsRefusedOnce) {
    const QByteArray flood(50 * 1024, 'x');
    // Up to its end (a CR here, or the idle gap), then framing goes on.
    Framed f =
        frame(VendorProtocol::Torfresma, {flood.left(1000), flood.mid(1000), "\r", kReading});
    EXPECT_EQ(f.messages, QStringList{QString::fromLatin1(kReading)});
    EXPECT_EQ(f.refusals, 1u);
    f = frame(VendorProtocol::Aplipack, {flood}, true);
    EXPECT_TRUE(f.messages.isEmpty());
    EXPECT_EQ(f.refusals, 1u);
    // The longest message taken whole.
    const QByteArray longest(VendorMessageFramer::kMaxMessage, 'y');
    f = frame(VendorProtocol::Aplipack, {longest}, true);
    EXPECT_EQ(f.messages, QStringList{QString::fromLatin1(longest)});
}

}  // namespace

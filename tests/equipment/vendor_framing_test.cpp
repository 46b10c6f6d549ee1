// The vendor message framer: messages cut at their known end, at CR/LF or
// after an idle gap, whatever the reads they arrive in; messages longer than
// any reading refused.
#include <gtest/gtest.h>

#include <QStringList>

#include "equipment/VendorFraming.h"

using namespace equipment;

namespace {

struct Framed {
    QStringList messages;
    std::uint64_t refusals = 0;
};

// Feeds the chunks, then (when idle) lets the idle gap pass.
Framed frame(VendorProtocol protocol, const QList<QByteArray>& chunks, bool idle = false) {
    VendorMessageFramer f(protocol);
    Framed out;
    f.setMessageHandler([&](QByteArrayView m) { out.messages << QString::fromLatin1(m); });
    f.setRefusalHandler([&](qsizetype) { ++out.refusals; });
    for (const QByteArray& c : chunks) f.feed(c);
    if (idle) f.flushIdle();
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
    };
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
        {"no known end, idle gap",
         VendorProtocol::Torfresma,
         {"ab", "c"},
         true,
         {QStringLiteral("abc")}},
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

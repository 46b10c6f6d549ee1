// The serial packet splitter: packets between start and stop texts, cut at
// any read boundary, and the bound on text waiting for a stop text.
#include "equipment/PacketSplitter.h"

#include <gtest/gtest.h>

#include <QByteArrayList>
#include <QRandomGenerator>

using equipment::PacketSplitter;

namespace {

// A chunk that stands for the stream going quiet.
const QByteArray kIdle = "<idle>";

QByteArrayList split(PacketSplitter& s, const QByteArrayList& chunks) {
    QByteArrayList out;
    s.setPacketHandler([&](QByteArrayView p) { out << p.toByteArray(); });
    for (const QByteArray& c : chunks) {
        if (c == kIdle)
            s.flushIdle();
        else
            s.feed(c);
    }
    return out;
}

TEST(PacketSplitter, MarkerCombinations) {
    struct Case {
        const char* name;
        QByteArray start, stop;
        QByteArrayList chunks, packets;
    } cases[] = {
        {"start and stop",
         "\x02",
         "\r",
         {"junk\x02"
          "E 1.25\rno\x02"
          "M 2\r"},
         {"E 1.25", "M 2"}},
        {"multi-character texts cut mid-way",
         "<S>",
         "<E>",
         {"x<", "S>abc<", "E", "><S><E>"},
         {"abc", ""}},
        {"stop only", {}, "\r\n", {"one\r", "\ntwo\r\nthr", "ee"}, {"one", "two"}},
        {"start only ends at the next start", "#", {}, {"##a", "b#c", "d#"}, {"", "ab", "cd"}},
        {"start only ends at an idle gap, not a box late",
         "#",
         {},
         {"#a", "b", kIdle, "noise", kIdle, "#c#d", kIdle},
         {"ab", "c", "d"}},
        {"neither: what arrives until an idle gap",
         {},
         {},
         {"ab", "", "c", kIdle, "d", kIdle, kIdle},
         {"abc", "d"}},
        {"stop only waits for its stop text", {}, "\r", {"par", kIdle, "tial\r"}, {"partial"}},
        {"start text inside a packet is data",
         "\x02",
         "\x03",
         {"\x02"
          "a\x02"
          "b\x03"},
         {"a\x02"
          "b"}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        PacketSplitter s;
        s.setStartText(c.start);
        s.setStopText(c.stop);
        EXPECT_EQ(split(s, c.chunks), c.packets);
    }
}

TEST(PacketSplitter, ArbitraryChunkingGivesTheSamePackets) {
    QByteArray stream;
    QByteArrayList expected;
    QRandomGenerator rng(7);
    for (int i = 0; i < 500; ++i) {
        QByteArray body;
        for (int k = rng.bounded(30); k > 0; --k)
            body.append(static_cast<char>('a' + rng.bounded(26)));
        expected << body;
        stream += "noise<<START>>" + body + "<<STOP>>";
    }
    for (int round = 0; round < 20; ++round) {
        PacketSplitter s;
        s.setStartText("<<START>>");
        s.setStopText("<<STOP>>");
        QByteArrayList chunks;
        for (qsizetype at = 0; at < stream.size();) {
            const qsizetype n = std::min<qsizetype>(1 + rng.bounded(40), stream.size() - at);
            chunks << stream.mid(at, n);
            at += n;
        }
        ASSERT_EQ(split(s, chunks), expected) << "round " << round;
    }
}

TEST(PacketSplitter, StreamWithoutStopTextStaysBoundedAndRecovers) {
    for (const QByteArray& start : {QByteArray("\x02"), QByteArray()}) {
        SCOPED_TRACE(start.isEmpty() ? "stop only" : "start and stop");
        PacketSplitter s;
        s.setStartText(start);
        s.setStopText("\r");
        s.setMaxPending(64);
        QByteArrayList packets;
        s.setPacketHandler([&](QByteArrayView p) { packets << p.toByteArray(); });
        s.feed(start);
        for (int i = 0; i < 10000; ++i) {
            s.feed("0123456789");
            ASSERT_LE(s.pendingBytes(), 64 + 10);
        }
        EXPECT_GT(s.overflows(), 0u);
        EXPECT_TRUE(packets.isEmpty());
        // The tail of the lost packet ends at its stop text; the next packet is whole.
        s.feed("\r" + start + "ok\r");
        EXPECT_EQ(packets, QByteArrayList{"ok"});
    }
}

}  // namespace

// PacketSplitter: cuts the character stream of a serial port into packets
// between a start text and a stop text, and delivers each packet without
// them (the packet splitter of a reader or scale port).
//
//   start and stop set: a packet is what lies between a start text and the
//                       next stop text; text outside packets is dropped;
//   only stop set:      a packet is what precedes each stop text;
//   only start set:     a packet runs from a start text to the next one, or
//                       to an idle gap in the stream (flushIdle());
//   neither set:        a packet is what arrives until an idle gap.
//
// The port calls flushIdle() when the stream has been quiet for kIdleGap
// (needsIdleGap() says whether the markers leave packets open until then).
//
// Memory is bounded: text waiting for its stop (or next start) text beyond
// maxPending() bytes is discarded, counted in overflows(), and the splitter
// looks for a fresh start; so a device that streams without ever sending the
// stop text cannot grow memory without limit. Chunks may be cut anywhere,
// also inside a start or stop text: the packets are the same.
//
// Plain object, not locked: one thread (the port's) feeds it.
#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <chrono>
#include <cstdint>
#include <functional>

namespace equipment {

class PacketSplitter {
public:
    using PacketHandler = std::function<void(QByteArrayView packet)>;
    static constexpr qsizetype kDefaultMaxPending = 4096;
    // Quiet time after which an open packet (no stop text) is whole.
    static constexpr std::chrono::milliseconds kIdleGap{50};

    void setStartText(QByteArray text);
    void setStopText(QByteArray text);
    const QByteArray& startText() const { return start_; }
    const QByteArray& stopText() const { return stop_; }
    // At least the length of the longer marker plus one.
    void setMaxPending(qsizetype bytes);
    qsizetype maxPending() const { return maxPending_; }

    void setPacketHandler(PacketHandler handler) { handler_ = std::move(handler); }

    // Takes the next piece of the stream; calls the packet handler once per
    // whole packet, in order.
    void feed(QByteArrayView chunk);
    // The stream went quiet: a packet in progress without stop text is whole.
    void flushIdle();
    bool needsIdleGap() const { return stop_.isEmpty(); }
    // Drops the text received so far (port closed or reopened).
    void reset();

    qsizetype pendingBytes() const { return buffer_.size(); }
    std::uint64_t overflows() const { return overflows_; }
    std::uint64_t packets() const { return packets_; }

private:
    void deliver(QByteArrayView packet);
    void markerChanged();

    QByteArray start_, stop_;
    QByteArray buffer_;  // searching: a possible partial start text; in a packet: its text so far
    bool inPacket_ = false;
    bool discarding_ = false;  // the packet in progress lost its beginning to an overflow
    qsizetype scanned_ = 0;    // bytes of buffer_ already searched for the end marker
    qsizetype maxPending_ = kDefaultMaxPending;
    PacketHandler handler_;
    std::uint64_t overflows_ = 0;
    std::uint64_t packets_ = 0;
};

}  // namespace equipment

// VendorMessageFramer: cuts the byte stream of one vendor connection into
// messages. A vendor writes one message per box with no terminator, and TCP
// may split a write over several reads or join two writes in one.
//
// Torfresma: a message ends only at its own last character, the "g" after
// the weight's digits of a reading string or the digit of an ERRO1..ERRO4
// code. Text cut short (a CR or LF, an idle gap of kReadingGap or the
// connection's end before that last character) is an incomplete reading: it
// is dropped and reported once to the incomplete handler, never handed on.
// The vendor writes a message at once, so a pause inside one is the
// network's; the gap is long enough for a delayed rest to join its start.
//
// Aplipack: a message ends at a CR or LF (not part of the message) or at an
// idle gap of kIdleGap on the connection.
//
// The socket's timer calls flushIdle() after idleGap() of silence.
//
// Blank messages (only blanks and control characters) are dropped. A message
// longer than kMaxMessage bytes cannot be a reading: it is refused (reported
// once to the refusal handler) and its bytes are dropped up to its end.
//
// Plain object, not locked: the thread that owns the connection feeds it.
#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <chrono>
#include <cstdint>
#include <functional>

namespace equipment {

enum class VendorProtocol { Aplipack, Torfresma };

class VendorMessageFramer {
public:
    using MessageHandler = std::function<void(QByteArrayView message)>;
    using RefusalHandler = std::function<void(qsizetype bytesSoFar)>;
    using IncompleteHandler = std::function<void(QByteArrayView text)>;

    // Longer than any reading string or Aplipack message can be.
    static constexpr qsizetype kMaxMessage = 128;
    // Silence after which the text received is a whole Aplipack message.
    static constexpr std::chrono::milliseconds kIdleGap{100};
    // Silence after which a Torfresma reading without its end is dropped.
    static constexpr std::chrono::milliseconds kReadingGap{1000};

    explicit VendorMessageFramer(VendorProtocol protocol) : protocol_(protocol) {}

    void setMessageHandler(MessageHandler h) { onMessage_ = std::move(h); }
    void setRefusalHandler(RefusalHandler h) { onRefusal_ = std::move(h); }
    void setIncompleteHandler(IncompleteHandler h) { onIncomplete_ = std::move(h); }

    std::chrono::milliseconds idleGap() const {
        return protocol_ == VendorProtocol::Torfresma ? kReadingGap : kIdleGap;
    }

    // Takes the next piece of the stream; calls the message handler once per
    // message it completes, in order.
    void feed(QByteArrayView chunk);
    // The connection went quiet or ended: what is pending is a whole
    // Aplipack message, or an incomplete Torfresma reading (dropped).
    void flushIdle();
    // Bytes waiting for the end of their message (at most kMaxMessage).
    qsizetype pendingBytes() const { return pending_.size(); }
    std::uint64_t refused() const { return refused_; }
    std::uint64_t incomplete() const { return incomplete_; }

private:
    bool endsWithKnownEnd() const;
    // The text pending was cut short (CR/LF, idle gap, end of the stream).
    void endCutShort();
    void endMessage();

    const VendorProtocol protocol_;
    QByteArray pending_;
    bool discarding_ = false;  // the message in progress was refused
    std::uint64_t refused_ = 0;
    std::uint64_t incomplete_ = 0;
    MessageHandler onMessage_;
    RefusalHandler onRefusal_;
    IncompleteHandler onIncomplete_;
};

}  // namespace equipment

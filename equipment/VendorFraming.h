// VendorMessageFramer: cuts the byte stream of one vendor connection into
// messages. A vendor writes one message per box with no terminator, and TCP
// may split a write over several reads or join two writes in one, so a
// message ends at:
//   - a CR or LF (not part of the message);
//   - for Torfresma, its known last character: the "g" after the weight's
//     digits of a reading string, or the digit of an ERRO1..ERRO4 code;
//   - an idle gap on the connection (flushIdle(), called by the socket's timer).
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

    // Longer than any reading string or Aplipack message can be.
    static constexpr qsizetype kMaxMessage = 128;
    // Silence after which the text received is a whole message.
    static constexpr std::chrono::milliseconds kIdleGap{100};

    explicit VendorMessageFramer(VendorProtocol protocol) : protocol_(protocol) {}

    void setMessageHandler(MessageHandler h) { onMessage_ = std::move(h); }
    void setRefusalHandler(RefusalHandler h) { onRefusal_ = std::move(h); }

    // Takes the next piece of the stream; calls the message handler once per
    // message it completes, in order.
    void feed(QByteArrayView chunk);
    // The connection went quiet: what is pending is a message.
    void flushIdle();
    // Bytes waiting for the end of their message (at most kMaxMessage).
    qsizetype pendingBytes() const { return pending_.size(); }
    std::uint64_t refused() const { return refused_; }

private:
    bool endsWithKnownEnd() const;
    void endMessage();

    const VendorProtocol protocol_;
    QByteArray pending_;
    bool discarding_ = false;  // the message in progress was refused
    std::uint64_t refused_ = 0;
    MessageHandler onMessage_;
    RefusalHandler onRefusal_;
};

}  // namespace equipment

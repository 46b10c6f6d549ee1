/*
 * Splits a connection's byte stream into messages one byte at a time. A CR or LF ends the pending
 * text; any other byte is appended, then checked for an overlong size and for a Torfresma end.
 * endMessage hands on text that is non-blank and was not refused. endCutShort does the same for
 * Aplipack, but drops and reports a Torfresma text.
 */
#include "equipment/VendorFraming.h"

#include <utility>

namespace equipment {
namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Bytes up to 0x20 (space and control characters) are blank, and an empty text is blank too.
bool isBlank(QByteArrayView text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) > 0x20) return false;
    return true;
}

}  // namespace

bool VendorMessageFramer::endsWithKnownEnd() const {
    if (protocol_ != VendorProtocol::Torfresma) return false;
    const qsizetype n = pending_.size();
    // n is at least 1, because feed calls this right after appending. For example, "…12g" ends at
    // the g and "ERRO3" at the 3, but "kg" does not, since 'k' is no digit.
    const char last = pending_[n - 1];
    if (last == 'g') return n >= 2 && isDigit(pending_[n - 2]);
    if (last >= '1' && last <= '4')
        return n >= 5 && QByteArrayView(pending_).sliced(n - 5, 4) == "ERRO";
    return false;
}

void VendorMessageFramer::endMessage() {
    // The handler gets a view into pending_, which is cleared right after, so it must copy
    // anything it keeps. A refused message is dropped here, and discarding_ is reset for the next
    // one.
    if (!discarding_ && !isBlank(pending_) && onMessage_) onMessage_(pending_);
    pending_.clear();
    discarding_ = false;
}

void VendorMessageFramer::endCutShort() {
    if (protocol_ == VendorProtocol::Torfresma && !discarding_ && !isBlank(pending_)) {
        // A reading ends only at its own end: what was cut short is no box.
        ++incomplete_;
        // pending_ is emptied before the handler runs, so the framer is already reset when the
        // handler sees the text.
        const QByteArray text = std::exchange(pending_, QByteArray());
        if (onIncomplete_) onIncomplete_(text);
        return;
    }
    endMessage();
}

void VendorMessageFramer::feed(QByteArrayView chunk) {
    for (const char c : chunk) {
        if (c == '\r' || c == '\n') {
            // CR and LF are never part of a message. A CR LF pair ends at most one message,
            // because the second byte finds nothing pending.
            endCutShort();
            continue;
        }
        pending_.append(c);
        if (pending_.size() > kMaxMessage) {
            if (!discarding_) {
                discarding_ = true;
                // refused_ and the refusal handler count each overlong message once, however many
                // bytes follow before its end.
                ++refused_;
                if (onRefusal_) onRefusal_(pending_.size());
            }
            // Only what a known end needs to be recognised is kept.
            pending_.remove(0, pending_.size() - 4);
        }
        if (endsWithKnownEnd()) endMessage();
    }
}

void VendorMessageFramer::flushIdle() {
    endCutShort();
}

}  // namespace equipment

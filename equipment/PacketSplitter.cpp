#include "equipment/PacketSplitter.h"

#include <algorithm>

namespace equipment {

void PacketSplitter::setStartText(QByteArray text) {
    start_ = std::move(text);
    markerChanged();
}

void PacketSplitter::setStopText(QByteArray text) {
    stop_ = std::move(text);
    markerChanged();
}

void PacketSplitter::setMaxPending(qsizetype bytes) {
    maxPending_ = bytes;
    markerChanged();
}

void PacketSplitter::markerChanged() {
    maxPending_ = std::max(maxPending_, std::max(start_.size(), stop_.size()) + 1);
    reset();
}

void PacketSplitter::reset() {
    buffer_.clear();
    inPacket_ = false;
    discarding_ = false;
    scanned_ = 0;
}

void PacketSplitter::deliver(QByteArrayView packet) {
    ++packets_;
    if (handler_) handler_(packet);
}

void PacketSplitter::flushIdle() {
    if (!stop_.isEmpty()) return;
    const bool open = start_.isEmpty() ? !buffer_.isEmpty() : inPacket_ && !discarding_;
    if (open) deliver(buffer_);
    reset();
}

void PacketSplitter::feed(QByteArrayView chunk) {
    if (start_.isEmpty() && stop_.isEmpty()) {
        // Without markers the packet is what arrives until an idle gap.
        if (buffer_.size() + chunk.size() > maxPending_) {
            ++overflows_;
            buffer_.clear();
            if (chunk.size() > maxPending_) chunk = chunk.last(maxPending_);
        }
        buffer_.append(chunk);
        return;
    }
    buffer_.append(chunk);
    // The end of a packet: the stop text, or without one the next start text.
    const QByteArray& end = stop_.isEmpty() ? start_ : stop_;
    for (;;) {
        if (!inPacket_) {
            if (start_.isEmpty()) {
                inPacket_ = true;
                scanned_ = 0;
            } else {
                const qsizetype s = buffer_.indexOf(start_);
                if (s < 0) {
                    // Keep only what may be the beginning of a start text.
                    const qsizetype keep = std::min(buffer_.size(), start_.size() - 1);
                    buffer_.remove(0, buffer_.size() - keep);
                    return;
                }
                buffer_.remove(0, s + start_.size());
                inPacket_ = true;
                scanned_ = 0;
            }
        }
        const qsizetype from = std::max<qsizetype>(0, scanned_ - (end.size() - 1));
        const qsizetype e = buffer_.indexOf(end, from);
        if (e < 0) {
            scanned_ = buffer_.size();
            if (buffer_.size() > maxPending_) {
                // No end in sight: drop the packet in progress, keeping a possible partial marker.
                ++overflows_;
                const QByteArray& marker = start_.isEmpty() ? stop_ : start_;
                const qsizetype keep = std::min(buffer_.size(), marker.size() - 1);
                buffer_.remove(0, buffer_.size() - keep);
                inPacket_ = false;
                scanned_ = 0;
                if (start_.isEmpty()) {
                    // Without a start text the rest of the dropped packet cannot be told
                    // apart from a packet: it is dropped at its stop text.
                    inPacket_ = true;
                    discarding_ = true;
                }
            }
            return;
        }
        if (discarding_)
            discarding_ = false;
        else
            deliver(QByteArrayView(buffer_).first(e));
        if (stop_.isEmpty()) {
            // The start text that ended this packet begins the next one.
            buffer_.remove(0, e + start_.size());
        } else {
            buffer_.remove(0, e + stop_.size());
            inPacket_ = false;
        }
        scanned_ = 0;
    }
}

}  // namespace equipment

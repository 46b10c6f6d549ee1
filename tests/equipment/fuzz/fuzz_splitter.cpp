// Fuzz target: the serial packet splitter. The first bytes choose the start
// and stop texts and the pending bound; the rest is the stream, fed in
// chunks with idle gaps between some of them. Nothing may crash, the text
// waiting for a stop text never exceeds the bound, and no packet holds the
// stop text.
#include "equipment/PacketSplitter.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    const auto* p = reinterpret_cast<const char*>(data);
    const int startLen = data[0] % 4, stopLen = data[1] % 4;
    if (size < static_cast<std::size_t>(4 + startLen + stopLen)) return 0;
    equipment::PacketSplitter s;
    const QByteArray stop(p + 4 + startLen, stopLen);
    s.setStartText(QByteArray(p + 4, startLen));
    s.setStopText(stop);
    s.setMaxPending(1 + data[2] % 128);
    const std::uint8_t chunkLimit = data[3] | 1;
    s.setPacketHandler([&](QByteArrayView packet) {
        if (!stop.isEmpty() && packet.indexOf(stop) >= 0) std::abort();
    });
    const QByteArrayView stream(p + 4 + startLen + stopLen,
                                static_cast<qsizetype>(size) - 4 - startLen - stopLen);
    for (qsizetype at = 0; at < stream.size();) {
        const qsizetype n = std::min<qsizetype>(
            1 + static_cast<std::uint8_t>(stream[at]) % chunkLimit, stream.size() - at);
        s.feed(stream.sliced(at, n));
        if (s.pendingBytes() > s.maxPending()) std::abort();
        if (static_cast<std::uint8_t>(stream[at]) % 11 == 0) s.flushIdle();  // the line went quiet
        at += n;
    }
    return 0;
}

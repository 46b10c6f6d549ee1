// Fuzz target: the vendor message framer. The first byte chooses the vendor
// and the read sizes; the rest is one connection's stream, fed in chunks with
// idle gaps between some of them. Nothing may crash, no message is longer
// than kMaxMessage or holds a CR or LF, no message is blank, what waits for
// its end stays bounded, and a Torfresma message ends exactly at its first
// known end (text cut short before one is reported incomplete, never handed on).
#include "equipment/VendorFraming.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    using equipment::VendorMessageFramer;
    const bool torfresma = data[0] & 1;
    const std::uint8_t chunkLimit = (data[0] >> 1) | 1;
    VendorMessageFramer f(torfresma ? equipment::VendorProtocol::Torfresma
                                    : equipment::VendorProtocol::Aplipack);
    // The known end of a reading or error code at position i.
    const auto knownEndAt = [](QByteArrayView m, qsizetype i) {
        const char c = m[i];
        if (c == 'g') return i > 0 && m[i - 1] >= '0' && m[i - 1] <= '9';
        return c >= '1' && c <= '4' && i >= 4 && m.sliced(i - 4, 4) == "ERRO";
    };
    f.setIncompleteHandler([&](QByteArrayView m) {
        if (!torfresma || m.isEmpty() || m.size() > VendorMessageFramer::kMaxMessage) std::abort();
        for (qsizetype i = 0; i < m.size(); ++i)
            if (m[i] == '\r' || m[i] == '\n' || knownEndAt(m, i)) std::abort();
    });
    f.setMessageHandler([&](QByteArrayView m) {
        if (m.size() > VendorMessageFramer::kMaxMessage) std::abort();
        bool blank = true;
        for (qsizetype i = 0; i < m.size(); ++i) {
            const char c = m[i];
            if (c == '\r' || c == '\n') std::abort();
            if (static_cast<unsigned char>(c) > 0x20) blank = false;
            // A reading's "g" after a digit, or an ERRO code, ends the
            // message, and nothing else does.
            if (torfresma && knownEndAt(m, i) != (i + 1 == m.size())) std::abort();
        }
        if (blank) std::abort();
    });
    const auto* p = reinterpret_cast<const char*>(data + 1);
    const auto n = static_cast<qsizetype>(size - 1);
    for (qsizetype at = 0; at < n;) {
        const auto b = static_cast<std::uint8_t>(p[at]);
        const qsizetype len = std::min<qsizetype>(1 + b % chunkLimit, n - at);
        f.feed(QByteArrayView(p + at, len));
        if (f.pendingBytes() > VendorMessageFramer::kMaxMessage) std::abort();
        if (b % 7 == 0) f.flushIdle();
        at += len;
    }
    f.flushIdle();
    if (f.pendingBytes() != 0) std::abort();
    return 0;
}

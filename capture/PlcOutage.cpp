/*
 * Counts consecutive failures. The first failure stamps the outage's start, each further failure
 * doubles the wait up to its cap, and a success returns the outage's length.
 */
#include "capture/PlcOutage.h"

#include <algorithm>

namespace capture {

bool PlcOutage::failed(Clock::time_point now) {
    if (failures_ == 0) began_ = now;
    ++failures_;
    // True only for the failure that opens the outage.
    return failures_ == 1;
}

std::chrono::milliseconds PlcOutage::nextWait() const {
    if (failures_ == 0) return std::chrono::milliseconds(0);
    std::chrono::milliseconds wait = kFirstWait;
    // Three failures give 250, then 500, then 1000 ms.
    for (int i = 1; i < failures_ && wait < kLongestWait; ++i) wait *= 2;
    return std::min(wait, kLongestWait);
}

std::optional<PlcOutage::Clock::duration> PlcOutage::recovered(Clock::time_point now) {
    if (failures_ == 0) return std::nullopt;
    failures_ = 0;
    return now - began_;
}

}  // namespace capture

/*
 * A Backoff run is kept as a failure count plus the times of its first and last failures. The wait
 * is derived from the count each time it is asked for, and mayTry and untilNextTry measure it from
 * the last failure.
 */
#include "capture/Backoff.h"

#include <algorithm>

namespace capture {

Backoff::Backoff(std::chrono::milliseconds first, std::chrono::milliseconds longest)
    : first_(first), longest_(std::max(first, longest)) {}

bool Backoff::failed(Clock::time_point now) {
    if (failures_ == 0) began_ = now;
    ++failures_;
    lastFailure_ = now;
    return failures_ == 1;
}

std::chrono::milliseconds Backoff::nextWait() const {
    if (failures_ == 0) return std::chrono::milliseconds(0);
    std::chrono::milliseconds wait = first_;
    // Example: with first 1 s and longest 8 s, failures 1, 2, 3, 4 and 5 give 1, 2, 4, 8 and 8 s;
    // the loop stops doubling once the cap is reached.
    for (int i = 1; i < failures_ && wait < longest_; ++i) wait *= 2;
    return std::min(wait, longest_);
}

bool Backoff::mayTry(Clock::time_point now) const {
    return failures_ == 0 || now - lastFailure_ >= nextWait();
}

Backoff::Clock::duration Backoff::untilNextTry(Clock::time_point now) const {
    if (mayTry(now)) return Clock::duration::zero();
    return lastFailure_ + nextWait() - now;
}

std::optional<Backoff::Clock::duration> Backoff::recovered(Clock::time_point now) {
    if (failures_ == 0) return std::nullopt;
    failures_ = 0;
    // began_ is left as it is; the next run's first failure sets it again.
    return now - began_;
}

}  // namespace capture

// PlcOutage: the state of a PLC link that stopped answering, so that a PLC
// which is down costs one event row and a few polls, not a row per poll.
//
// The first failed read or write opens the outage (the caller writes its one
// event row); each further failure only lengthens the wait before the next
// attempt: 250 ms, doubling up to 4 s. The first attempt that goes through
// ends the outage and tells how long it lasted.
//
// A plain value; belongs to the reading thread.
#pragma once

#include <chrono>
#include <optional>

namespace capture {

class PlcOutage {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kFirstWait{250};
    static constexpr std::chrono::milliseconds kLongestWait{4000};

    // A read or write failed at `now`. True when this failure opens an outage.
    bool failed(Clock::time_point now);
    bool active() const { return failures_ > 0; }
    // Failures since the outage began (0 outside one).
    int failures() const { return failures_; }
    // How long to wait before the next attempt; zero outside an outage.
    std::chrono::milliseconds nextWait() const;
    // An attempt went through at `now`: the outage, if there was one, is over
    // and its length is returned.
    std::optional<Clock::duration> recovered(Clock::time_point now);

private:
    int failures_ = 0;
    Clock::time_point began_{};
};

}  // namespace capture

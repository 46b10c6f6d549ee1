// Backoff: the growing wait between attempts at something that keeps failing
// (the plant database, the PLC, a reading thread that ended by itself).
//
// The first failure opens a run of failures; each failure doubles the wait
// before the next attempt, from `first` up to `longest`. The first attempt
// that goes through ends the run and tells how long it lasted.
//
// A plain value; belongs to one thread.
#pragma once

#include <chrono>
#include <optional>

namespace capture {

class Backoff {
public:
    using Clock = std::chrono::steady_clock;

    Backoff(std::chrono::milliseconds first, std::chrono::milliseconds longest);

    // An attempt failed at `now`. True when this failure opens a run.
    bool failed(Clock::time_point now);
    bool active() const { return failures_ > 0; }
    // Failures since the run began (0 outside one).
    int failures() const { return failures_; }
    // The wait after the failures so far; zero outside a run.
    std::chrono::milliseconds nextWait() const;
    // True outside a run, or once the wait since the last failure has passed.
    bool mayTry(Clock::time_point now) const;
    // How long from `now` until an attempt may be made (zero when it may now).
    Clock::duration untilNextTry(Clock::time_point now) const;
    // An attempt went through at `now`: the run, if there was one, is over and
    // its length (since its first failure) is returned.
    std::optional<Clock::duration> recovered(Clock::time_point now);

private:
    std::chrono::milliseconds first_, longest_;
    int failures_ = 0;
    Clock::time_point began_{};
    Clock::time_point lastFailure_{};
};

}  // namespace capture

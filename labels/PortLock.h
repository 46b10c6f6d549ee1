// The port lock: one per process, created on first use and kept until the
// process ends. A label thread that prints to a port (usaSpoolImpressora
// false) holds it for its whole run, so port runs never interleave their
// labels; spooler runs do not take it.
//
// Threads: any. A waiting thread gives up when its stop token is signalled
// (the label job was cancelled), so a closing window never waits behind a
// run that waits for the operator.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>

namespace labels {

// A lock on a cache line of its own (TFixCriticalSection): the padding keeps
// it from sharing a processor cache line with other data.
class alignas(128) TFixCriticalSection {
public:
    // Waits until the lock is free and takes it; false (not taken) when
    // `stop` was signalled first.
    bool acquire(std::stop_token stop);
    // REQUIRES: held by the caller.
    void release();
    bool held() const;
    // Waits until someone holds the lock; false when `timeout` passed first.
    bool waitHeld(std::chrono::milliseconds timeout) const;

private:
    mutable std::mutex mutex_;
    // Signalled when the lock is taken and when it is freed.
    mutable std::condition_variable_any changed_;
    bool held_ = false;  // guarded by mutex_
};

// The process-wide port lock.
TFixCriticalSection& portLock();

}  // namespace labels

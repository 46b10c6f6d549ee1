/*
 * The port lock is a boolean guarded by a mutex, with one condition variable that is notified both
 * on take and on release. That way, waiters for either change wake.
 */
#include "labels/PortLock.h"

namespace labels {

bool TFixCriticalSection::acquire(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    // The stop-token wait returns false when a stop is requested before the lock frees. The flag
    // is then left untouched.
    if (!changed_.wait(lock, stop, [this] { return !held_; })) return false;
    held_ = true;
    lock.unlock();
    changed_.notify_all();
    return true;
}

void TFixCriticalSection::release() {
    {
        std::lock_guard lock(mutex_);
        held_ = false;
    }
    changed_.notify_all();
}

bool TFixCriticalSection::held() const {
    std::lock_guard lock(mutex_);
    return held_;
}

bool TFixCriticalSection::waitHeld(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [this] { return held_; });
}

TFixCriticalSection& portLock() {
    static TFixCriticalSection lock;
    return lock;
}

}  // namespace labels

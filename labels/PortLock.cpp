#include "labels/PortLock.h"

namespace labels {

bool TFixCriticalSection::acquire(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    if (!freed_.wait(lock, stop, [this] { return !held_; })) return false;
    held_ = true;
    return true;
}

void TFixCriticalSection::release() {
    {
        std::lock_guard lock(mutex_);
        held_ = false;
    }
    freed_.notify_all();
}

bool TFixCriticalSection::held() const {
    std::lock_guard lock(mutex_);
    return held_;
}

TFixCriticalSection& portLock() {
    static TFixCriticalSection lock;
    return lock;
}

}  // namespace labels

#include "capture/ReadingThreads.h"

#include "equipment/PeripheralSetup.h"

#include <algorithm>

namespace capture {

ReadingThreads::ReadingThreads(StationServices station)
    : station_(std::move(station)), self_(std::make_shared<ReadingThreads*>(this)) {}

ReadingThreads::~ReadingThreads() {
    self_.reset();  // end work still queued no longer reaches this holder
    for (auto& t : threads_) t->Terminate();
    for (auto& t : threads_) {
        t->WaitFor();
        if (t->devices_) {
            t->devices_->close();
            t->devices_.reset();
        }
    }
}

TThreadLeitura& ReadingThreads::create(ThreadStart start) {
    // A current thread that was never started will never run: its devices
    // are closed and it is dropped before the new one opens the same ones.
    if (current_ && !current_->Started()) {
        if (current_->devices_) {
            current_->devices_->close();
            current_->devices_.reset();
        }
        std::erase(threads_, current_);
        current_.reset();
    }
    std::shared_ptr<TThreadLeitura> t(new TThreadLeitura(station_, self_, start));
    t->construct();
    threads_.push_back(t);
    current_ = t;
    return *t;
}

void ReadingThreads::ended(const std::shared_ptr<TThreadLeitura>& thread) {
    if (current_ == thread) current_.reset();
    std::erase(threads_, thread);
}

}  // namespace capture

// ReadingThreads: the station window's holder of its reading threads: the
// current one (valid from the start press until its end handler has run) and
// any older one still ending (replaced by the periodic restart or forgotten
// when the window closed). Window's thread only.
//
// The window owns it and declares it after the objects its StationServices
// refer to: destroying it stops and waits for every thread it still holds.
#pragma once

#include "capture/TThreadLeitura.h"

#include <memory>
#include <vector>

namespace capture {

class ReadingThreads {
public:
    // Each thread is built with `station` (its chosen line read then).
    explicit ReadingThreads(StationServices station);
    // Asks every thread still held to stop and waits for it, then releases
    // its devices, so nothing runs against the window afterwards.
    ~ReadingThreads();
    ReadingThreads(const ReadingThreads&) = delete;
    ReadingThreads& operator=(const ReadingThreads&) = delete;

    // Builds a new thread (its construction runs here) and makes it current.
    // Throws what the device set-up throws (equipment::SetupAbandoned,
    // db::DatabaseError, ...); the previous current thread is then kept.
    TThreadLeitura& create(ThreadStart start = {});
    TThreadLeitura* current() const { return current_.get(); }
    // The window forgets its current thread (close); the thread goes on
    // ending by itself.
    void forget() { current_.reset(); }
    // Threads not yet ended, the current one included.
    int alive() const { return static_cast<int>(threads_.size()); }

private:
    friend class TThreadLeitura;
    void ended(const std::shared_ptr<TThreadLeitura>& thread);

    const StationServices station_;
    std::shared_ptr<ReadingThreads*> self_;  // threads hold it weakly
    std::shared_ptr<TThreadLeitura> current_;
    std::vector<std::shared_ptr<TThreadLeitura>> threads_;
};

}  // namespace capture

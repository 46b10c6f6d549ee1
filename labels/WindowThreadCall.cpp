#include "labels/WindowThreadCall.h"

#include <QThread>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace labels {

namespace {

struct CallState {
    std::mutex mutex;
    std::condition_variable_any finished;
    bool ran = false;        // guarded by mutex
    bool done = false;       // guarded by mutex
    bool abandoned = false;  // guarded by mutex
};

// Lives in the queued call's functor: whichever way the functor ends (run, or
// dropped with its destroyed context) the waiting label thread is released.
struct CallGuard {
    std::shared_ptr<CallState> state;
    std::function<void()> work;
    ~CallGuard() {
        if (!state) return;
        {
            std::lock_guard lock(state->mutex);
            state->done = true;
        }
        state->finished.notify_all();
    }
    void run() {
        {
            std::lock_guard lock(state->mutex);
            if (state->abandoned) return;  // the job went on without it
        }
        try {
            work();
        } catch (...) {
            // Errors of the window's steps do not reach the label run.
        }
        std::lock_guard lock(state->mutex);
        state->ran = true;
    }
};

}  // namespace

WindowCallResult runOnWindowThread(QObject* context, std::function<void()> work,
                                   std::stop_token stop) {
    if (!context || context->thread() == QThread::currentThread()) {
        try {
            work();
        } catch (...) {
        }
        return WindowCallResult::Ran;
    }
    auto state = std::make_shared<CallState>();
    auto guard = std::make_shared<CallGuard>();
    guard->state = state;
    guard->work = std::move(work);
    QMetaObject::invokeMethod(
        context, [guard] { guard->run(); }, Qt::QueuedConnection);
    guard.reset();  // the queued functor now holds the only reference
    std::unique_lock lock(state->mutex);
    if (!state->finished.wait(lock, stop, [&] { return state->done; })) {
        state->abandoned = true;
        return WindowCallResult::Abandoned;
    }
    return state->ran ? WindowCallResult::Ran : WindowCallResult::Dropped;
}

}  // namespace labels

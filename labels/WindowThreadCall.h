// The label thread's synchronous hand-over to its caller's window thread:
// runs a piece of work on the thread of a context object and waits until it
// has run, the way the window's progress, views and message windows are
// reached from a label thread.
//
// Unlike a blocking queued call, the wait ends early when the label job is
// cancelled (the window is closing or the line stopped), and when the context
// object is destroyed before the work ran (the work is then dropped): a label
// thread never keeps a closing window waiting, and never waits for a window
// that is gone.
#pragma once

#include <QObject>

#include <functional>
#include <stop_token>

namespace labels {

enum class WindowCallResult {
    Ran,        // the work ran to its end (or left by an exception, which is swallowed)
    Dropped,    // the context was destroyed before the work ran
    Abandoned,  // stop was signalled first; the work will not run (or, when it had
                // already begun, runs to its end without anyone waiting)
};

// REQUIRES: `context` (when not null) lives on a thread running an event loop.
// With a null context, or when called on the context's own thread, the work
// runs at once on the calling thread.
WindowCallResult runOnWindowThread(QObject* context, std::function<void()> work,
                                   std::stop_token stop);

}  // namespace labels

// Waiting in tests for a condition, never for time to pass: the deadline is
// one only a hang reaches, so a busy machine slows a test down but does not
// fail it.
#pragma once

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <functional>

namespace testsupport {

// Long enough that only a hang reaches it on a loaded machine.
inline constexpr int kHangDeadlineMs = 60000;

// Runs the calling thread's event loop until `done` holds or `ms` pass;
// returns `done()`, asked once more at the deadline. Events that come before
// `done` holds are handled.
inline bool waitFor(const std::function<bool()>& done, int ms = kHangDeadlineMs) {
    // The loop gives a thread Qt did not start an event dispatcher to sleep in.
    QEventLoop loop;
    QDeadlineTimer deadline(ms);
    // The loop sleeps until an event comes (a socket, a signal from another
    // thread); the tick wakes it for conditions no event announces (a flag
    // another thread sets, a file).
    QTimer tick;
    tick.start(2);
    while (!done() && !deadline.hasExpired()) loop.processEvents(QEventLoop::WaitForMoreEvents);
    return done();
}

}  // namespace testsupport

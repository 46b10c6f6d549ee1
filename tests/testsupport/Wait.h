// Waiting in tests for a condition, never for time to pass: the deadline is
// one only a hang reaches, so a busy machine slows a test down but does not
// fail it.
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <functional>

namespace testsupport {

// Long enough that only a hang reaches it on a loaded machine.
inline constexpr int kHangDeadlineMs = 60000;

// Runs the calling thread's event loop until `done` holds or `ms` pass;
// returns `done()`.
inline bool waitFor(const std::function<bool()>& done, int ms = kHangDeadlineMs) {
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return done();
}

}  // namespace testsupport

// QuitOnSignal: turns SIGINT and SIGTERM (Ctrl+C in the terminal, a kill)
// into a call of `quit` on the main thread's event loop, so that the host
// ends its steps in order (the line stopped, LibExit, then its own clean-up)
// instead of dying where it stands. The signal handler only writes a byte to
// a socket pair; `quit` runs once, for the first signal.
//
// Host's main thread; one per process.
#pragma once

#include <QObject>
#include <QSocketNotifier>

#include <functional>
#include <memory>

namespace host {

class QuitOnSignal : public QObject {
public:
    explicit QuitOnSignal(std::function<void()> quit);
    ~QuitOnSignal() override;

    // The signal that arrived, 0 while none did.
    int received() const { return received_; }

private:
    const std::function<void()> quit_;
    std::unique_ptr<QSocketNotifier> notifier_;
    int received_ = 0;
};

}  // namespace host

// PendingLabelRetry: prints the station's pending labels by itself, on a
// thread of its own beside the reading thread. At the line's start it prints
// what is pending at once; after a label failed (labelFailed()) it waits for
// the printer: a network ZPL printer is asked its host status (~HS) until it
// says it is ready, any other printer is simply tried again, each with a
// growing wait (1 s up to 30 s) while anything is pending. The labels go oldest
// first, each from its kept record (PendingLabelPrinter); the first that fails
// ends the pass. Labels older than pendingLabelMaxAge(), and labels whose print
// was under way when a station died (they may have come out), are never
// printed unasked: they stay listed for the operator.
//
// Threads: start(), labelFailed() and stop() from any thread; `changed` runs
// on the retry thread after every pass that printed something.
#pragma once

#include "capture/Backoff.h"

#include <QString>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace db {
class Database;
}

namespace capture {

class PendingLabelRetry {
public:
    // The monitoring line written once the start's pass is over (whatever
    // it printed): from then on the thread works only after a failure.
    static constexpr char kStartPassOver[] = "Etiquetas pendentes da estação verificadas";

    struct Hooks {
        std::function<void(const QString&)> monitor;  // a monitoring-log line
        std::function<void()> changed;                // pending labels were printed
    };

    PendingLabelRetry(db::Database& database, QString estacao, double codigoEmpresa, Hooks hooks);
    ~PendingLabelRetry();  // stops and joins
    PendingLabelRetry(const PendingLabelRetry&) = delete;
    PendingLabelRetry& operator=(const PendingLabelRetry&) = delete;

    // Starts the thread, which makes a first pass at once.
    void start();
    // A label failed: passes are made, spaced by the back-off, until none is
    // left to print unasked.
    void labelFailed();
    // Ends the thread (after the label at the printer, if any).
    void stop();

private:
    void run(std::stop_token stop);
    // One pass: true when nothing is left to print unasked.
    bool pass(std::stop_token stop);

    db::Database& database_;
    const QString estacao_;
    const double codigoEmpresa_;
    const Hooks hooks_;

    std::mutex mutex_;
    std::condition_variable_any wake_;
    bool due_ = true;        // guarded by mutex_: a pass is due
    bool firstPass_ = true;  // retry thread
    Backoff backoff_{std::chrono::seconds(1), std::chrono::seconds(30)};  // retry thread
    std::jthread thread_;
};

}  // namespace capture

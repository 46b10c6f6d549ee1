/*
 * Decides once, when built, whether the port is a network printer, and only then is it ever asked.
 * checkBeforeBox() and the idle thread both ask through askLocked() under mutex_, so one question
 * runs at a time. record() passes on only changed reasons. boxInHand_ and boxEnded_ keep the idle
 * loop silent during a box and make it wait idleEvery after one.
 */
#include "capture/PrinterReadiness.h"

#include "capture/ErrorCatalogue.h"
#include "labels/PrinterPorts.h"

namespace capture {

namespace {

bool isNetworkPrinter(const QString& portName) {
    try {
        return labels::resolvePrinterPort(portName).kind == labels::PortTarget::Socket;
    } catch (const labels::PortError&) {
        return false;  // a name that leads nowhere: the label's own write reports it
    }
}

}  // namespace

PrinterReadiness::PrinterReadiness(const QString& portName, Settings settings, Changed changed)
    : portName_(portName.trimmed()),
      settings_(settings),
      changed_(std::move(changed)),
      network_(isNetworkPrinter(portName_)) {}

PrinterReadiness::~PrinterReadiness() {
    stopWatching();
}

QString PrinterReadiness::boxError(const QString& reason) {
    // One line, as the vendor reads one reply.
    return ErrorCatalogue::text(ErrorCatalogue::ERROR_9992) + QStringLiteral("-Impressora: ") +
           reason.simplified();
}

QString PrinterReadiness::checkBeforeBox() {
    if (!network_) return {};
    const Clock::time_point arrived = Clock::now();
    std::lock_guard lock(mutex_);
    boxInHand_ = true;
    // The idle watch answered while the box waited for it: as fresh as asking.
    if (asked_ && *asked_ >= arrived) return reason_;
    // Example: with reuseReady 500 ms and a ready answer 200 ms old, the box goes on without
    // asking. A stored not-ready reason always asks again.
    if (asked_ && reason_.isEmpty() && settings_.reuseReady.count() > 0 &&
        Clock::now() - *asked_ < settings_.reuseReady)
        return {};
    askLocked();
    return reason_;
}

void PrinterReadiness::boxDone() {
    if (!network_) return;
    {
        std::lock_guard lock(mutex_);
        if (!boxInHand_) return;
        boxInHand_ = false;
        boxEnded_ = Clock::now();
    }
    idleWake_.notify_all();
}

void PrinterReadiness::askLocked() {
    const std::optional<labels::PrinterStatus> status =
        labels::askPrinterStatus(portName_, settings_.answerLimit);
    asked_ = Clock::now();
    // A nullopt status records an empty reason, the same as a ready one.
    record(!status || status->ready() ? QString() : status->reason());
}

void PrinterReadiness::record(const QString& reason) {
    // A repeated reason does not call changed_, so each change is reported once.
    if (reason == reason_) return;
    reason_ = reason;
    if (changed_) changed_(reason_);
}

void PrinterReadiness::watchWhileIdle() {
    if (!network_ || idle_.joinable()) return;
    idle_ = std::jthread([this](std::stop_token stop) { idleLoop(stop); });
}

void PrinterReadiness::stopWatching() {
    if (idle_.joinable()) {
        idle_.request_stop();
        idle_.join();
    }
    // The state is cleared after the join, so a later watchWhileIdle() finds no earlier answer and
    // asks at once.
    std::lock_guard lock(mutex_);
    asked_.reset();
    boxEnded_.reset();
    boxInHand_ = false;
    record({});
}

void PrinterReadiness::idleLoop(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    while (!stop.stop_requested()) {
        if (boxInHand_) {
            // The wait releases mutex_, so checkBeforeBox() and boxDone() can run meanwhile.
            idleWake_.wait(lock, stop, [this] { return !boxInHand_; });
            continue;
        }
        // Due `idleEvery` after the last answer or the last box, whichever came later.
        std::optional<Clock::time_point> since = asked_;
        // Example: asked at 10 s, box ended at 12 s, idleEvery 3 s: the next question is due at 15
        // s.
        if (boxEnded_ && (!since || *boxEnded_ > *since)) since = boxEnded_;
        const Clock::time_point now = Clock::now();
        if (!since || now - *since >= settings_.idleEvery) {
            askLocked();
            continue;
        }
        const Clock::time_point due = *since + settings_.idleEvery;
        // The wait ends early only when a box arrives or a stop is asked for. The loop then waits
        // for that box to end.
        idleWake_.wait_until(lock, stop, due, [this] { return boxInHand_; });
    }
}

}  // namespace capture

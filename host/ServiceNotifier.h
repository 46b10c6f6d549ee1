// ServiceNotifier: tells systemd how the station is (sd_notify). Once the
// station window shows: READY=1. While the window's event loop runs: a
// WATCHDOG=1 every half of the service's WatchdogSec, from a timer of that
// loop, so a window that freezes stops the pings and systemd restarts the
// service. Outside systemd (no NOTIFY_SOCKET) it does nothing.
//
// Host's main thread only (its timer runs on the thread's event loop, also
// inside a modal window's loop).
#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>

namespace host {

class ServiceNotifier : public QObject {
public:
    explicit ServiceNotifier(QObject* parent);

    // READY=1 with a status text.
    void ready(const QString& status);
    // STOPPING=1, before the host ends.
    void stopping();

    // The watchdog period systemd asked for; zero when none.
    std::chrono::microseconds watchdogPeriod() const { return period_; }
    // Whether a ping is due: its time has come but the loop has not run it.
    bool pingDue() const { return pings_.isActive() && pings_.remainingTime() == 0; }

private:
    std::chrono::microseconds period_{0};
    QTimer pings_;
};

}  // namespace host

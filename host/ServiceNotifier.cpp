/*
 * Reports readiness, stopping and watchdog pings to systemd through sd_notify. The ping timer
 * starts only when systemd asked for a watchdog.
 */
#include "host/ServiceNotifier.h"

#include <systemd/sd-daemon.h>

namespace host {

ServiceNotifier::ServiceNotifier(QObject* parent) : QObject(parent) {
    uint64_t usec = 0;
    if (sd_watchdog_enabled(0, &usec) > 0 && usec > 0) {
        period_ = std::chrono::microseconds(usec);
        // Half the period, in milliseconds: WatchdogSec=30 gives 30,000,000 µs / 2000 = 15,000 ms.
        // The interval is never below 1 ms.
        pings_.setInterval(static_cast<int>(std::max<uint64_t>(usec / 2000, 1)));
        connect(&pings_, &QTimer::timeout, this, [] { sd_notify(0, "WATCHDOG=1"); });
        pings_.start();
    }
}

void ServiceNotifier::ready(const QString& status) {
    sd_notify(0, QStringLiteral("READY=1\nSTATUS=%1").arg(status).toUtf8().constData());
}

void ServiceNotifier::stopping() {
    sd_notify(0, "STOPPING=1");
}

}  // namespace host

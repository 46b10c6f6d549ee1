/*
 * Turns device warnings and restorations into DeviceEvents for the station window, and passes
 * warning texts on to the station's messages; report() picks how the window is reached.
 */
#include "capture/DeviceReport.h"

#include <QObject>
#include <QThread>

namespace capture {

void DeviceReport::report(const DeviceEvent& event) {
    QObject* owner = station_.deviceOwner;
    // The window is called directly only on deviceOwner's thread; with no owner set, every event
    // is queued.
    if (owner && QThread::currentThread() == owner->thread()) {
        station_.window.deviceChanged(event);
        return;
    }
    // The event is copied into the call and the window is captured by reference, so the window
    // must outlive the queued call.
    station_.queue([&window = station_.window, event] { window.deviceChanged(event); });
}

void DeviceReport::warningBox(const QString& text) {
    // An empty device marks a warning not tied to a named device.
    report({.kind = DeviceEvent::Kind::Missing, .device = {}, .warning = text});
    station_.messages.warningBox(text);
}

void DeviceReport::warningDialog(const QString& text) {
    report({.kind = DeviceEvent::Kind::Missing, .device = {}, .warning = text});
    station_.messages.warningDialog(text);
}

void DeviceReport::errorMessage(const QString& text) {
    report({.kind = DeviceEvent::Kind::Missing, .device = {}, .warning = text});
    station_.messages.errorMessage(text);
}

void DeviceReport::deviceWarning(const QString& device, const QString& text) {
    report({.kind = DeviceEvent::Kind::Missing, .device = device, .warning = text});
    station_.messages.warningBox(text);
}

// Monitor text goes only to the messages, with no device event.
void DeviceReport::monitor(const QString& text) {
    station_.messages.monitor(text);
}

void DeviceReport::deviceRestored(const QString& device) {
    report({.kind = DeviceEvent::Kind::Restored, .device = device, .warning = {}});
}

}  // namespace capture

// DeviceReport: the messages of a reading thread's device set-up and links,
// passed on: the warning boxes to the window's EquipmentMessages, the log
// lines to it too, and every device the line goes without, or gets back, to
// the window as a DeviceEvent (before the box that tells the operator).
//
// Any thread: the event reaches the window on its thread (directly when
// called there, else queued); a box is shown as the window's
// EquipmentMessages shows it. Owned by the thread; outlives its devices.
#pragma once

#include "capture/StationWindowLink.h"

namespace capture {

class DeviceReport : public equipment::EquipmentMessages {
public:
    explicit DeviceReport(const StationServices& station) : station_(station) {}

    void warningBox(const QString& text) override;
    void warningDialog(const QString& text) override;
    void errorMessage(const QString& text) override;
    void monitor(const QString& text) override;
    void deviceWarning(const QString& device, const QString& text) override;
    void deviceRestored(const QString& device) override;

private:
    void report(const DeviceEvent& event);

    const StationServices& station_;
};

}  // namespace capture

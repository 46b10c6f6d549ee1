// The labels reaching the printer peer, as they arrive: printer-peer keeps
// each job as a file moved into its folder once the sender closed, and this
// watch sees each move (inotify), so a channel without a reply message can
// end a box's time when its label is at the printer.
//
// Main thread only.
#pragma once

#include <QString>

#include <chrono>

namespace linesim {

class PrinterWatch {
public:
    // Watches `folder` (printer-peer's --out) for the jobs arriving from now on.
    explicit PrinterWatch(const QString& folder);
    ~PrinterWatch();
    PrinterWatch(const PrinterWatch&) = delete;
    PrinterWatch& operator=(const PrinterWatch&) = delete;

    // Waits for one job more than those taken before; false when none came by `deadline`.
    bool takeJob(std::chrono::steady_clock::time_point deadline);

private:
    void drain(int timeoutMs);

    int fd_ = -1;
    long arrived_ = 0, taken_ = 0;
};

}  // namespace linesim

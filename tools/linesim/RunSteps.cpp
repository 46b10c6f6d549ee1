/*
 * Builds the two structures a run hands on, the line's setup and the channel's context, by copying
 * the caller's values field by field, and waits for the printer peer's jobs. awaitPrinterJobs
 * takes printer.jobCount before each wait and sleeps between counts on an inotify descriptor that
 * wakes on each file moved into the printer's folder; when inotify cannot be set up it counts
 * again every 100 ms.
 */
#include "tools/linesim/RunSteps.h"

#include "tools/linesim/StationProcesses.h"

#include <QFile>

#include <algorithm>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace linesim {

LineSetup lineSetup(double line, ChannelKind kind, const QString& station, quint16 vendorPort,
                    const PrinterPeer& printer) {
    LineSetup setup;
    setup.line = line;
    setup.channel = kind;
    setup.station = station;
    setup.vendorPort = vendorPort;
    setup.printerPort = QStringLiteral("127.0.0.1:%1").arg(printer.port());
    setup.weighingWindowMs = kind == ChannelKind::Serial ? 200 : 0;
    return setup;
}

ChannelContext channelContext(const PlantMarks& marks, const QString& binDir,
                              const QString& workDir, quint16 vendorPort, EventWatch* events,
                              PrinterWatch* printed) {
    ChannelContext context;
    context.binDir = binDir;
    context.workDir = workDir;
    context.port = vendorPort;
    context.readerPort = marks.readerPort;
    context.scalePort = marks.scalePort;
    context.dsrTag = marks.dsrTag;
    context.dtrTag = marks.dtrTag;
    context.dataTag = marks.dataTag;
    context.events = events;
    context.printer = printed;
    return context;
}

bool awaitPrinterJobs(const PrinterPeer& printer, int expected,
                      std::chrono::milliseconds patience) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    // Each job moved into the folder wakes the wait (inotify); watched before
    // the first count, so no job is missed.
    const int arrivals = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (arrivals >= 0)
        ::inotify_add_watch(arrivals, QFile::encodeName(printer.folder()).constData(), IN_MOVED_TO);
    bool done = false;
    for (;;) {
        // Counted before any wait, so jobs already there when the call starts return true at once.
        if ((done = printer.jobCount() >= expected)) break;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) break;
        // Without inotify (arrivals < 0, which poll ignores): a count every 100 ms.
        pollfd p{arrivals, POLLIN, 0};
        // Without inotify, with 350 ms left, the waits are 100, 100, 100 and 50 ms, with a count
        // after each.
        const auto wait = static_cast<int>(arrivals >= 0 ? left : std::min<long long>(left, 100));
        if (::poll(&p, 1, wait) > 0) {
            alignas(inotify_event) char events[4096];
            // The events only wake the wait; they are read away so the next poll does not return
            // at once.
            while (::read(arrivals, events, sizeof events) > 0) {
            }
        }
    }
    if (arrivals >= 0) ::close(arrivals);
    return done;
}

}  // namespace linesim

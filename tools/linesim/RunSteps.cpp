#include "tools/linesim/RunSteps.h"

#include "tools/linesim/StationProcesses.h"

#include <thread>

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
    while (printer.jobCount() < expected) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

}  // namespace linesim

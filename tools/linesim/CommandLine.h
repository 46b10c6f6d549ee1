// line-sim's command line: its options, their defaults and the checks
// between them. A wrong command line ends the program with exit status 2 and
// a line saying why; --help prints the description and exits.
//
// Main thread only.
#pragma once

#include "tools/linesim/DatabaseFailovers.h"
#include "tools/linesim/DatabaseOutages.h"
#include "tools/linesim/LineFaults.h"

#include <QString>

#include <cstdint>

class QCoreApplication;

namespace linesim {

// line-sim's command line as read.
struct Options {
    QString database;
    bool inPlace = false;  // run on the database itself, settings set back at the end
    double line = 3;
    int weighingWindowMs = -1;  // -1: 200 ms on serial lines, else 0
    QString station;
    int boxes = 1000;
    double rate = 0;
    double bad = 10;
    std::uint32_t seed = 1;
    int kills = 0;
    FaultOptions faults;
    int replyTimeoutMs = 10000;
    int pendingTimeoutMs = 120000;  // the labels left pending, printed at the end
    int startTimeoutMs = 60000;
    QString workDir;
    bool quiet = false;
    QString product;
    OutageSettings outages;
    FailoverSettings failovers;
    int stations = 1;
    double lotKg = 0;
    int configurations = 0;
    QString replay;
    bool boxesSet = false;
};

// Reads the application's arguments; exits (status 2) on a wrong command line.
Options parseCommandLine(const QCoreApplication& app);

// Ends the program with exit status 2 after a line saying `why`.
[[noreturn]] void commandLineError(const QString& why);

}  // namespace linesim

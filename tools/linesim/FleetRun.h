// Several stations on one plant database at once: line-sim's run with
// --stations N (and separation lots with --lots KG). Each station plays its
// own Torfresma line (the played line, then copies; see FleetPlant) with its
// own printer-peer; the stations run as separate station-host processes and
// their lines send their boxes in parallel, one thread per line. At the end
// every station gets the one-line checks (replies, entries, event rows,
// labels) and the database gets the checks across stations.
//
// Called from main() on the main thread; the sender threads touch only their
// own station's line and results.
#pragma once

#include <QString>

#include <cstdint>

namespace linesim {

struct FleetOptions {
    QString database;
    double line = 3;
    QString station;
    int stations = 1;
    double lotKg = 0;  // 0: separation lots as the plant has them
    int boxes = 0;     // per station
    double rate = 0;   // per station, boxes per second; 0 as fast as answered
    double bad = 10;   // percent
    std::uint32_t seed = 1;
    int replyTimeoutMs = 10000;
    int startTimeoutMs = 120000;
    QString workDir;
    bool quiet = false;
    QString product;
};

// Runs the stations and prints their figures; the exit status of line-sim.
int runFleet(const FleetOptions& options, const QString& binDir);

}  // namespace linesim

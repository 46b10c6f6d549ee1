// line-sim's configuration explorer: draws plant configurations (see
// PlantConfiguration), applies each to a fresh copy of the demo plant, sends a
// few good and bad boxes through the line's own channel and checks each box:
// exactly one outcome; an answer whose code is in the catalogue; never "500",
// never ERROR_9999 (the database is in reach), never a reading thread that
// ends; a good box accepted, or rejected with a code the configuration
// explains; an accepted box with its production entry, one accepted event row
// and its label, the label's values the entry's and its slaughter date the
// order item's unless the line's process is "RE" or its origin "T".
//
// A failing configuration is printed as its settings (the text --replay
// reads). The last line is "configurations: N, boxes: M, line stops: S,
// faults: F".
//
// Main thread only.
#pragma once

#include <QString>

#include <cstdint>

namespace linesim {

struct ExplorerOptions {
    QString database;  // SQLite file or postgresql:// target; rebuilt for every configuration
    QString binDir;
    QString workDir;  // empty: a temporary folder
    int configurations = 0;
    std::uint32_t seed = 1;
    QString replayFile;  // a configuration's text to play alone
    int boxes = 6;       // boxes per configuration
    int replyTimeoutMs = 10000;
    int startTimeoutMs = 60000;
    QString station = QStringLiteral("LINHA01");
};

// Exit status: 0 no fault, 1 faults, 3 the run could not be set up.
int exploreConfigurations(const ExplorerOptions& options);

}  // namespace linesim

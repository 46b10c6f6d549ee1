// line-sim's run of one line: the played line and station, the boxes one
// after the other through the line's own channel, faults played on the way
// (kills, dropped connections, printer faults, database outages), then the
// checks of the database and the labels and the run's figures on standard output.
//
// Main thread only.
#pragma once

#include "tools/linesim/CommandLine.h"

#include <QString>

namespace linesim {

// Plays `options` (its database the run's target) with the programs in
// `binDir`; the exit status of line-sim.
int runLine(const Options& options, const QString& binDir);

}  // namespace linesim

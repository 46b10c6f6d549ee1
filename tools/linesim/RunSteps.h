// Steps every kind of line-sim run (one line, several stations, the
// configuration explorer) takes the same way: the line's setup that
// SimPlant::prepare applies, the channel's context from what prepare found,
// and the wait for the printer's last jobs once the boxes are played.
//
// Main thread only.
#pragma once

#include "tools/linesim/LineChannel.h"
#include "tools/linesim/SimPlant.h"

#include <QString>

#include <chrono>

namespace linesim {

class PrinterPeer;

// The setup of `line` (of kind `kind`) for `station`: the vendor's (or the
// PLC's) port, `printer` as the station's label printer, and the weighing
// window a run of that kind uses (200 ms on a serial line, where the scale's
// weight is read in it, else 0). The caller adds the boxes, pre-labels and product.
LineSetup lineSetup(double line, ChannelKind kind, const QString& station, quint16 vendorPort,
                    const PrinterPeer& printer);

// The channel's context for a run on the plant `marks` describes: the
// station's serial port names and PLC tags, line-sim's folders, the vendor's
// port and the watches (owned by the caller; null where the channel needs none).
ChannelContext channelContext(const PlantMarks& marks, const QString& binDir,
                              const QString& workDir, quint16 vendorPort, EventWatch* events,
                              PrinterWatch* printed);

// The printer keeps a job once its sender closed, a little after the box's
// answer: waits until it holds `expected` jobs, at most `patience`. False
// when fewer came.
bool awaitPrinterJobs(const PrinterPeer& printer, int expected, std::chrono::milliseconds patience);

}  // namespace linesim

// The vendor's and the printer's faults line-sim injects into a run:
//   - a dropped vendor connection (--disconnect N): after a box's message the
//     line closes its connection, 0 to 20 ms later (before, during or after
//     the station's work on the box), connects again and sends the same
//     message again, as the vendor's system does when its box got no reply.
//     The box must be answered on the new connection: its own reply, or, for
//     a box the dropped message registered, "already used" (ERROR_0005);
//   - a printer that refuses (accepts and resets), hangs (accepts and never
//     reads), closes without reading or closes after reading part of a box's
//     label (--printer-fault refuse:N, hang:N, close-early:N, read-part:N,
//     several at once as refuse:2,read-part:3): the box stays registered and
//     is told ERROR_9992 within the reply wait, its label is nowhere, and the
//     next boxes go on.
// The boxes are chosen at random among those no other fault takes; a printer
// fault only falls on a box to be accepted (only those print).
//
// Main thread only; plain values.
#pragma once

#include "tools/linesim/BoxPlan.h"

#include <QByteArray>
#include <QString>

#include <map>
#include <random>
#include <set>
#include <vector>

namespace linesim {

struct PrinterFault {
    QString mode;  // printer-peer's treatment: "refuse", "hang", "close-early" or "read-part"
    int count = 0;
};

struct FaultOptions {
    int disconnects = 0;
    std::vector<PrinterFault> printerFaults;  // empty: none
};

// Adds "MODE:N[,MODE:N...]" to `options` (MODE refuse, hang, close-early or
// read-part); false (the reason in `why`) for any other text.
bool parsePrinterFault(const QString& text, FaultOptions& options, QString& why);

// "refuse 4, read-part 2": the printer faults of a run, for its summary.
QString printerFaultSummary(const FaultOptions& options);

struct FaultPlan {
    std::set<int> disconnectAt;             // box indexes
    std::map<int, QString> printerFaultAt;  // box index -> the printer's treatment of its label
};

// Chooses the boxes, leaving out `taken` (the boxes of other faults). The
// boxes given a printer fault get the label failure as their expected reply.
FaultPlan planFaults(const FaultOptions& options, std::vector<PlannedBox>& plan,
                     const std::set<int>& taken, std::mt19937& random);

// The reply a box whose label was not printed gets: "400: ERROR_9992: ...".
QByteArray labelFailureReply();

// True when `reply` is right for box `b` sent again after its connection
// dropped: its own reply, or "already used" for a box to be accepted.
bool rightReplyAfterResend(const PlannedBox& b, const QByteArray& reply);

// The code of a reply: 0 for "200", else the number of its ERROR_ code.
int replyCodeNumber(const QByteArray& reply);

}  // namespace linesim

// The line's side of one channel, as line-sim's run loop drives it: every kind
// of line (Torfresma socket, Aplipack server, serial reader and scale, PLC)
// behind one interface. The loop opens the channel before the station starts,
// attaches it once the station runs, then plays the boxes one after the other:
// play() hands the station one box the line's own way and waits until the
// station is done with it.
//
// What "done" and the answer are depends on the channel:
// - Torfresma: the station's reply message (its first byte ends the box's time);
// - Aplipack, serial: there is no reply message; the box is done when its
//   event row is in the database and, for an accepted box, its label reached
//   the printer; the answer is the event row's message;
// - PLC: the handshake (the station takes the box, then announces itself
//   ready again); the answer is the event row's message.
//
// Main thread only; a channel may run threads of its own (scale frames, peer
// output), which it stops before its destructor returns.
#pragma once

#include "tools/linesim/BoxPlan.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include <sys/types.h>

namespace linesim {

struct BoxAnswer {
    enum Outcome { Reply, NoReply, Closed } outcome = NoReply;
    QByteArray reply;              // the reply, or the event row's message (UTF-8)
    bool accepted = false;         // the station accepted the box
    std::int64_t nanoseconds = 0;  // the box handed over to its end (see above)
};

// How line-sim plays each kind of line.
enum class ChannelKind { Torfresma, Aplipack, Serial, Plc };

// The kind of line of a supplier (FORNECEDOR_ESTEIRA_AUTOMAT; empty: a reader
// and a scale). Throws for a supplier line-sim cannot play.
ChannelKind channelOfSupplier(const QString& supplier);
QString channelName(ChannelKind kind);

class EventWatch;
class PrinterWatch;

class LineChannel {
public:
    virtual ~LineChannel() = default;

    // Gets the line's end ready before the station starts (listens, creates
    // the terminals, starts the peer). Throws when it cannot.
    virtual void open(const std::vector<PlannedBox>& plan) = 0;
    // Environment lines (NAME=VALUE) the station needs to find the channel.
    virtual QStringList stationEnvironment() const { return {}; }
    // Waits until the started station `station` is on the channel; false
    // after `timeout` (lastError() says why).
    virtual bool attach(pid_t station, std::chrono::milliseconds timeout) = 0;
    // The station left the channel (the run loop then restarts it).
    virtual bool attached() const = 0;
    virtual void detach() = 0;

    // What the line sends for the box (the plan's reading is the Torfresma
    // message; the other lines send it their own way).
    virtual QByteArray reading(const PlannedBox& box, const QString& productCode) const {
        (void)productCode;
        return box.reading;
    }
    // Hands box `index` of the plan to the station and waits for its end.
    virtual BoxAnswer play(int index, const PlannedBox& box, std::chrono::milliseconds timeout) = 0;
    // The answer the station must give for this box.
    virtual QByteArray expected(const PlannedBox& box) const = 0;
    // What a box's time ends with, for the figures' heading.
    virtual QString timeEnd() const = 0;

    QString lastError() const { return error_; }

protected:
    QString error_;
};

// Where the channels find what they need: line-sim's folders and, for the
// channels without a reply message, the watches of the station's event rows
// and printed labels (owned by the caller, alive while the channel is).
struct ChannelContext {
    QString binDir;    // the build's bin folder (plc-peer)
    QString workDir;   // terminals' links and the peers' output
    quint16 port = 0;  // the vendor's port (Torfresma, Aplipack) or the PLC's
    double rate = 0;   // Plc: boxes per second the PLC presents at most (0 = as answered)
    QString readerPort, scalePort;    // Serial: the station's port names (COM1, COM3)
    QString dsrTag, dtrTag, dataTag;  // Plc: the station's tag names (empty: the peer's)
    EventWatch* events = nullptr;
    PrinterWatch* printer = nullptr;
    bool errorLabels = false;  // the line prints an error label for each rejected box
};

std::unique_ptr<LineChannel> makeChannel(ChannelKind kind, const ChannelContext& context);

// The event row's message the station writes for the box (the accepted row's
// or the rejection's text), as line-sim expects it on the channels without a
// reply message.
QByteArray expectedRowMessage(const PlannedBox& box);

// For the channels without a reply message: waits for the box's event row
// and, for an accepted box, its label at the printer; with error labels on, a
// rejected box's error label too, so no later box takes it for its own. The
// box's time runs from `handed` (its reading written) to the last of them.
BoxAnswer awaitRowAndLabel(const ChannelContext& context,
                           std::chrono::steady_clock::time_point handed,
                           std::chrono::milliseconds timeout);

}  // namespace linesim

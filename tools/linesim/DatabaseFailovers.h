// line-sim's database failovers (--failover N): at N evenly spaced boxes of
// the run it fails the plant's primary server over to its standby (the
// station is given both in one multi-host address), sends the next boxes and
// measures the time from the primary's loss to the next "200". Before each
// failover after the first, the old primary comes back as the standby of the
// new one. line-sim does not own the servers: it runs the commands it is
// given (--db-failover-command, which returns once the standby takes writes;
// --db-rejoin-command, which returns once the old primary follows the new
// one), through /bin/sh.
//
// What the line must see: the boxes sent before the station is back on the
// new primary answered "400: ERROR_9999: Erro geral-" with the failure, then
// boxes answered as planned. A box told "200" whose commit the standby never
// received (asynchronous replication) is gone from the surviving server: the
// station must then report it ("Caixa ... registrada no servidor anterior e
// ausente após a troca do banco de dados", one event row), and its pre-label
// is unused again, so a later box sent as a repeat of it may be accepted.
//
// What the database must hold afterwards (verify): one event row per box
// turned away (kept by the station, written once), every box told "200"
// registered once on the surviving server or reported lost by the station
// (never silently lost), none registered twice (SimPlant checks the rest).
//
// Main thread only.
#pragma once

#include "tools/linesim/BoxPlan.h"
#include "tools/linesim/LineChannel.h"
#include "tools/linesim/SimPlant.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <set>
#include <vector>

namespace db {
class Session;
}

namespace linesim {

struct FailoverSettings {
    int failovers = 0;      // failovers in the run
    QString command;        // fails the primary over to the standby
    QString rejoinCommand;  // the old primary back as the new one's standby (N > 1)
    bool noLoss = false;    // a box lost with the old primary is a fault (synchronous pair)
};

class DatabaseFailovers {
public:
    DatabaseFailovers(const FailoverSettings& settings, const std::vector<PlannedBox>& plan);

    bool enabled() const { return !at_.empty(); }
    // Before box `i`: rejoins the previous failover's old primary and fails
    // over when due. False when a command failed (the fault is added).
    bool beforeBox(int i, QStringList& faults);
    // Box `i`'s answer. True when it was turned away because the station had
    // not reached the new primary yet (judged here, left out of the times and
    // the plan's checks); false for any other answer, which the caller judges.
    bool judge(int i, const BoxAnswer& answer, QStringList& faults);
    // True when box `i`, planned as a repeat of an earlier box, was accepted
    // after a failover: the earlier box may have been lost with the old
    // primary (verify checks that the station reported it).
    bool repeatOfLostBox(int i, const BoxAnswer& answer);
    // Box `i` was answered as planned at `now`.
    void answered(int i, const BoxAnswer& answer);

    // The database checks after the run (events after `lastEvent`, on the
    // surviving server). Boxes reported lost are taken out of `observed`'s
    // accepted ones, and their box numbers added to `lostBoxNumbers` (their
    // labels were printed before the loss).
    QStringList verify(const std::shared_ptr<db::Session>& session, double lastEvent,
                       std::vector<Observed>& observed, QSet<QByteArray>& lostBoxNumbers);
    // One line per failover, and the lost boxes.
    QStringList summary() const;

private:
    bool run(const QString& command, const char* what, QStringList& faults);

    FailoverSettings settings_;
    const std::vector<PlannedBox>& plan_;
    std::set<int> at_;
    struct Failover {
        int at = 0;
        double commandSeconds = 0;  // the failover command's run
        double firstOkMs = -1;      // primary lost (command started) to the next "200"
        int turnedAway = 0;
        std::chrono::steady_clock::time_point lost;
    };
    std::vector<Failover> failovers_;
    bool waitingForLine_ = false;
    bool rejoinDue_ = false;
    std::vector<int> outageBoxes_;      // boxes turned away
    std::vector<int> acceptedRepeats_;  // repeats accepted after a failover
    int lost_ = 0;                      // boxes the station reported lost (verify)
};

}  // namespace linesim

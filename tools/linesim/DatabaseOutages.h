// line-sim's database outages (--restart-db N): at N points of the run it
// stops the plant database's server, sends the next boxes while the server is
// down, starts it again and goes on. line-sim does not own the server, so it
// is given the two commands to run (--db-stop-command, --db-start-command;
// run through /bin/sh, each must return once the server is down or accepts
// connections again).
//
// What the line must see: every box sent while the server is down answered
// "400: ERROR_9999: Erro geral-" with the failure; every box after the
// server is back answered as planned, without restarting the station. What
// the database must hold afterwards (verify): one such event row per box of
// the outages (kept by the station and written once the server was back, none
// lost, none twice) and no accepted event row for any of those boxes. A good
// box turned away by an outage leaves its pre-label unused: a later box the
// plan sent as a repeat of it is then a good box, and is expected to be
// accepted.
//
// Main thread only.
#pragma once

#include "tools/linesim/BoxPlan.h"
#include "tools/linesim/SimPlant.h"
#include "tools/linesim/TorfresmaLine.h"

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

struct OutageSettings {
    int restarts = 0;      // outages in the run
    int boxesDuring = 3;   // boxes sent while the server is down
    QString stopCommand;   // stops the server
    QString startCommand;  // starts it again
};

class DatabaseOutages {
public:
    // `plan` is the run's plan: boxes the outages leave unused are re-planned
    // in it. The outages start at evenly spaced boxes of the run.
    DatabaseOutages(const OutageSettings& settings, std::vector<PlannedBox>& plan);

    bool enabled() const { return !startAt_.empty(); }
    // Before box `i` is sent: stops or starts the server when due. False
    // when a command failed (the fault is added; the run cannot go on).
    bool beforeBox(int i, QStringList& faults);
    // Box `i`'s answer. True when the box was sent while the server was down
    // (it is then judged here and left out of the times and the plan's
    // checks); false for any other box, which the caller judges.
    bool judge(int i, const BoxAnswer& answer, QStringList& faults);
    // A box was answered as planned: after an outage, the line is back.
    void answered();
    // After the last box: starts the server when the run ended in an outage.
    bool finish(QStringList& faults);

    // The database checks after the run (events after `lastEvent`).
    QStringList verify(const std::shared_ptr<db::Session>& session, double lastEvent,
                       const std::vector<Observed>& observed) const;
    // One line per outage: when, boxes during it, the station's recovery.
    QStringList summary() const;

private:
    bool run(const QString& command, const char* what, QStringList& faults);

    OutageSettings settings_;
    std::vector<PlannedBox>& plan_;
    std::set<int> startAt_;
    struct Outage {
        int at = 0;
        double downSeconds = 0;                         // stop to start commands' return
        double backAfterMs = -1;                        // start's return to the next reply
        std::chrono::steady_clock::time_point started;  // the start command's return
    };
    std::vector<Outage> outages_;
    bool down_ = false;
    bool waitingForLine_ = false;
    std::chrono::steady_clock::time_point stoppedAt_;
    std::vector<int> outageBoxes_;  // boxes turned away because the server was down
};

}  // namespace linesim

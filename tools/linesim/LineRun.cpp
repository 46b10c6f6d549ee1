/*
 * Plays one station against one line and checks the result. It prepares the plant and a box plan
 * in the database, starts the printer peer, the event and printer watches and the line's channel,
 * then starts the station process. It hands over the boxes in order, adds kills, dropped
 * connections, printer faults and database outages or failovers, and restarts the station whenever
 * it dies or leaves the channel. At the end it waits for pending labels, stops everything, checks
 * the database, replies and labels, and prints the figures. Exit status: 0 with no faults, 1 with
 * faults, 2 for a fault option on a non-Torfresma line, 3 when setup or a start fails.
 */
#include "tools/linesim/LineRun.h"

#include "tools/linesim/BoxPlan.h"
#include "tools/linesim/DatabaseFailovers.h"
#include "tools/linesim/DatabaseOutages.h"
#include "tools/linesim/EventWatch.h"
#include "tools/linesim/Figures.h"
#include "tools/linesim/LineChannel.h"
#include "tools/linesim/LineFaults.h"
#include "tools/linesim/PrinterWatch.h"
#include "tools/linesim/RunSteps.h"
#include "tools/linesim/SimPlant.h"
#include "tools/linesim/StationProcesses.h"
#include "tools/linesim/TorfresmaLine.h"

#include "database/ConnectionParams.h"
#include "database/Session.h"

#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <thread>

namespace linesim {
namespace {

using namespace std::chrono;

// Waits until the station printed every label of the run left pending; false
// when `patience` ran out first.
bool awaitNoPendingLabels(const db::ConnectionParams& params, const PlantMarks& marks,
                          milliseconds patience) {
    // Polls every 20 ms, looking before it checks the deadline, so even a zero `patience` gets one
    // look and returns true when nothing is pending.
    SimPlant plant(params);
    const auto deadline = steady_clock::now() + patience;
    while (plant.pendingLabels(marks) > 0) {
        if (steady_clock::now() >= deadline) return false;
        // The station's rows, and the database announces none: look again, spaced.
        std::this_thread::sleep_for(milliseconds(20));
    }
    return true;
}

QString mb(long kib) {
    // KiB to MB with one decimal: 1536 gives "1.5 MB".
    return QString::number(static_cast<double>(kib) / 1024.0, 'f', 1) + QStringLiteral(" MB");
}

// The box's outcome as the figures count it: the error code, "200" (the
// Torfresma reply) or "accepted" (an accepted event row).
QString replyCode(const BoxAnswer& answer) {
    // "400: ERROR_9992: ..." has "ERROR_" at 5 and gives "ERROR_9992". An accepted event row's
    // message gives "accepted", an accepted Torfresma reply "200", and an empty reply without an
    // answer gives "".
    const int at = answer.reply.indexOf("ERROR_");
    if (at >= 0) return QString::fromLatin1(answer.reply.mid(at, 10));
    if (answer.accepted && !answer.reply.startsWith("200")) return QStringLiteral("accepted");
    return QString::fromUtf8(answer.reply.left(3));
}

}  // namespace

int runLine(const Options& o, const QString& binDir) {
    // Removed with this object unless faults are found, when setAutoRemove(false) keeps the
    // station log and printer jobs.
    QTemporaryDir temporary;
    const QString work = o.workDir.isEmpty() ? temporary.path() : o.workDir;
    // Created before the printer peer and the printer watch are built on it.
    QDir().mkpath(work + QStringLiteral("/printer"));

    db::ConnectionParams params = db::ConnectionParams::fromTarget(o.database);
    if (!params.isPostgres()) params.set(QStringLiteral("CREATE"), QStringLiteral("1"));

    PlanSettings settings;
    settings.boxes = o.boxes;
    settings.badShare = o.bad / 100.0;
    settings.seed = o.seed;
    settings.productCode = o.product;

    std::vector<PlannedBox> plan;
    PlantMarks marks;
    std::unique_ptr<PrinterPeer> printer;
    std::unique_ptr<PrinterWatch> printed;
    std::unique_ptr<EventWatch> events;
    std::unique_ptr<LineChannel> line;
    ChannelKind kind = ChannelKind::Torfresma;
    // Taken before the setup so the drop path below can connect to the same port again.
    const quint16 vendorPort = freePort();
    // Any exception while setting up ends the run with status 3; the objects already built are
    // released by their unique_ptrs.
    try {
        printer = std::make_unique<PrinterPeer>(binDir, work + QStringLiteral("/printer"));
        printed = std::make_unique<PrinterWatch>(work + QStringLiteral("/printer"));
        SimPlant plant(params);
        if (plant.ensurePlant())
            std::printf("line-sim: created the demo plant in %s\n", qPrintable(params.describe()));
        // Throws for a supplier line-sim cannot play, which also gives status 3.
        kind = channelOfSupplier(plant.lineSupplier(o.line));
        // The faults are played through the Torfresma reply: on its lines only.
        // Exit status 2 as for any wrong command line, once the printer is stopped.
        const char* torfresmaOnly = o.kills > 0                       ? "--kill"
                                    : o.outages.restarts > 0          ? "--restart-db"
                                    : o.failovers.failovers > 0       ? "--failover"
                                    : o.faults.disconnects > 0        ? "--disconnect"
                                    : !o.faults.printerFaults.empty() ? "--printer-fault"
                                                                      : nullptr;
        if (torfresmaOnly && kind != ChannelKind::Torfresma) {
            std::fprintf(stderr,
                         "line-sim: %s: line %s is a line of the %s; this fault is played on"
                         " Torfresma lines\n",
                         torfresmaOnly, qPrintable(QString::number(o.line, 'f', 0)),
                         qPrintable(channelName(kind)));
            return 2;
        }
        LineSetup setup = lineSetup(o.line, kind, o.station, vendorPort, *printer);
        // A negative --weighing-window keeps the value lineSetup chose.
        if (o.weighingWindowMs >= 0) setup.weighingWindowMs = o.weighingWindowMs;
        setup.boxes = o.boxes;
        setup.preLabels = preLabelsNeeded(settings);
        setup.productCode = o.product;
        marks = plant.prepare(setup);
        // The plan uses the product and unknown base the plant really holds after prepare(), not
        // only the ones asked for.
        settings.productCode = marks.productCode;
        settings.unknownBase = marks.unknownBase;
        // Good boxes well inside the product's limits; bad ones 5 kg over.
        const double span = marks.maxKg - marks.minKg;
        // Example: limits 10 to 20 kg give good boxes from 13000 to 17000 g, and over-weight boxes
        // at 25000 g.
        settings.goodMinGrams = static_cast<qint64>((marks.minKg + 0.3 * span) * 1000);
        settings.goodMaxGrams = static_cast<qint64>((marks.minKg + 0.7 * span) * 1000);
        settings.overGrams = static_cast<qint64>((marks.maxKg + 5) * 1000);
        plan = planBoxes(settings, marks.preLabels);

        // Starts after the plant's last event row from before this run, so only this run's rows
        // are read.
        events = std::make_unique<EventWatch>(params, marks.lastEvent);
        ChannelContext context =
            channelContext(marks, binDir, work, vendorPort, events.get(), printed.get());
        context.rate = o.rate;
        line = makeChannel(kind, context);
        // Each channel's own reading replaces the plan's before open() receives the plan.
        for (PlannedBox& b : plan) b.reading = line->reading(b, marks.productCode);
        line->open(plan);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "line-sim: %s\n", e.what());
        return 3;
    }

    DatabaseOutages outages(o.outages, plan);
    DatabaseFailovers failovers(o.failovers, plan);

    // Kill points: after the message of these boxes, at a random moment of
    // the box's work (before, during or after its transaction and label).
    std::mt19937 random(o.seed ^ 0x9e3779b9u);
    std::set<int> killAt;
    // The set keeps the indexes distinct, and the cap at the box count lets the loop end; with
    // zero boxes no kill is drawn.
    while (static_cast<int>(killAt.size()) < std::min(o.kills, o.boxes))
        killAt.insert(std::uniform_int_distribution<int>(0, o.boxes - 1)(random));
    std::uniform_int_distribution<int> killDelayUs(0, 30000);
    // The kill boxes are passed as taken so none of them also gets a drop or a printer fault. The
    // draws happen in a fixed order after the kills, which keeps them repeatable.
    const FaultPlan faultPlan = planFaults(o.faults, plan, killAt, random);
    std::uniform_int_distribution<int> dropDelayUs(0, 20000);

    Station station(binDir, o.database, o.line, o.station, work + QStringLiteral("/station.log"));
    // Set once; every restart through startStation uses the same environment.
    station.setEnvironment(line->stationEnvironment());
    const QString timeEnd = line->timeEnd();
    // Used for the first start and for every restart. It succeeds only when the channel sees the
    // station and the process is still alive.
    auto startStation = [&]() -> bool {
        station.start();
        if (line->attach(station.pid(), milliseconds(o.startTimeoutMs)) && station.alive())
            return true;
        std::fprintf(stderr,
                     "line-sim: the station did not start line %s on its %s (%s);"
                     " its output is in %s\n",
                     qPrintable(QString::number(o.line, 'f', 0)), qPrintable(channelName(kind)),
                     qPrintable(line->lastError()), qPrintable(station.logFile()));
        return false;
    };
    std::printf("line-sim: line %s (%s) on %s, %d boxes (%.0f%% bad), %s\n",
                qPrintable(QString::number(o.line, 'f', 0)), qPrintable(channelName(kind)),
                qPrintable(params.describe()), o.boxes, o.bad,
                o.rate > 0 ? qPrintable(QStringLiteral("%1 boxes/s").arg(o.rate))
                           : "as fast as the station answers");
    std::fflush(stdout);
    if (!startStation()) return 3;
    const long rssStart = station.rssKiB();
    // The CPU time is read per process, so each process's share is added when it ends and the mark
    // is taken again after a restart.
    double cpuUsed = 0;  // the station's CPU time over the boxes, restarts included
    double cpuMark = station.cpuSeconds();
    long rssWarm = 0;
    // 1000 boxes give a warm point at box 100, 5000 boxes at box 200; under 10 boxes it is box 0.
    const int warmBoxes = std::min(o.boxes / 10, 200);

    std::vector<Observed> observed(plan.size());
    std::vector<std::int64_t> allNs, acceptedNs, rejectedNs, labelFailureNs;
    std::map<QString, int> outcomes;
    QStringList faults;
    ProgressBar bar(!o.quiet);
    nanoseconds restarts{0};
    const auto begin = steady_clock::now();
    int sent = 0;
    QStringList rssTrend;  // at every tenth of the run
    for (int i = 0; i < o.boxes; ++i) {
        if (i == warmBoxes) rssWarm = station.rssKiB();
        // Example: 1000 boxes sample the RSS at boxes 100, 200 ... 900, which is nine values.
        if (o.boxes >= 10 && i > 0 && i % (o.boxes / 10) == 0)
            rssTrend << QString::number(static_cast<double>(station.rssKiB()) / 1024.0, 'f', 1);
        // Box i is due at begin + restarts + i / rate. At 5 boxes/s box 10 is due 2 s in, shifted
        // by the time spent restarting. A run behind schedule does not sleep.
        if (o.rate > 0)
            std::this_thread::sleep_until(begin + restarts +
                                          duration_cast<nanoseconds>(duration<double>(i / o.rate)));
        // A false from either stops the run early; `sent` then counts only the boxes handed over.
        if (!outages.beforeBox(i, faults)) break;
        if (!failovers.beforeBox(i, faults)) break;
        const PlannedBox& b = plan[static_cast<size_t>(i)];
        BoxAnswer answer;
        const bool kill = killAt.count(i) > 0;
        const QByteArray expected = line->expected(b);
        const bool drop = faultPlan.disconnectAt.count(i) > 0;
        const auto printerFault = faultPlan.printerFaultAt.find(i);
        // The fault is for this box's label: the station's own reprints of
        // the labels left pending by earlier faults are over first, so that
        // none of their connections takes it.
        if (printerFault != faultPlan.printerFaultAt.end() &&
            !awaitNoPendingLabels(params, marks, milliseconds(o.pendingTimeoutMs))) {
            std::fprintf(stderr, "line-sim: labels still pending after %d ms\n",
                         o.pendingTimeoutMs);
            return 3;
        }
        // Armed before the box is played, so the box's own label connection gets the treatment.
        if (printerFault != faultPlan.printerFaultAt.end() &&
            !printer->treatNextConnection(printerFault->second)) {
            std::fprintf(stderr, "line-sim: printer-peer did not take the fault \"%s\"\n",
                         qPrintable(printerFault->second));
            return 3;
        }
        if (drop) {
            // The vendor's connection drops after the message; it connects
            // again and sends the box again on the new connection (Torfresma
            // lines only, checked with the options).
            TorfresmaLine& torfresma = static_cast<TorfresmaChannel&>(*line).line();
            if (torfresma.write(b.reading))  // the drop falls anywhere in the box's handling
                std::this_thread::sleep_for(microseconds(dropDelayUs(random)));
            torfresma.close();
            if (!torfresma.connect(vendorPort, milliseconds(o.startTimeoutMs))) {
                std::fprintf(stderr, "line-sim: cannot connect again to port %u (%s)\n", vendorPort,
                             qPrintable(torfresma.lastError()));
                return 3;
            }
            observed[static_cast<size_t>(i)].resent = true;
            answer = torfresma.send(b.reading, b.reply, milliseconds(o.replyTimeoutMs));
        } else if (kill) {
            // Kills are played on Torfresma lines only (checked with the options).
            TorfresmaLine& torfresma = static_cast<TorfresmaChannel&>(*line).line();
            // Counted before the kill, because the killed process's CPU time cannot be read
            // afterwards.
            cpuUsed += station.cpuSeconds() - cpuMark;
            if (torfresma.write(b.reading))  // the kill falls anywhere in the box's handling
                std::this_thread::sleep_for(microseconds(killDelayUs(random)));
            station.kill();
            // Only a short wait, because the station is being killed. The box's outcome is checked
            // in the database at the end.
            answer = torfresma.receive(b.reply, milliseconds(0), milliseconds(20));
        } else {
            answer = line->play(i, b, milliseconds(o.replyTimeoutMs));
        }
        ++sent;
        // A box inside an outage or failover that the outage or failover judges is only counted,
        // with no reply check and no timing. The restart check below is also skipped for it.
        if (!kill && (outages.judge(i, answer, faults) || failovers.judge(i, answer, faults))) {
            ++outcomes[replyCode(answer)];
            const double seconds = duration<double>(steady_clock::now() - begin - restarts).count();
            bar.update(i + 1, o.boxes, seconds > 0 ? (i + 1) / seconds : 0);
            continue;
        }
        // A reply is whole when it equals the expected one, when it is a right reply to a box sent
        // again after a drop, or when the failovers accept it as the repeat of a lost box.
        const bool whole =
            answer.outcome == BoxAnswer::Reply &&
            (answer.reply == expected || (drop && rightReplyAfterResend(b, answer.reply)) ||
             failovers.repeatOfLostBox(i, answer));
        if (whole) {
            outages.answered();
            failovers.answered(i, answer);
        }
        // The Torfresma reply is code page 1252, an event row's message UTF-8.
        auto text = [&](const QByteArray& bytes) {
            return kind == ChannelKind::Torfresma ? QString::fromLatin1(bytes)
                                                  : QString::fromUtf8(bytes);
        };
        // A killed box is recorded only when its reply came whole; otherwise its Observed entry
        // stays at its default.
        if (answer.outcome == BoxAnswer::Reply && (whole || !kill)) {
            observed[static_cast<size_t>(i)].kind =
                answer.accepted ? Observed::Accepted : Observed::Rejected;
            observed[static_cast<size_t>(i)].code = replyCodeNumber(answer.reply);
            ++outcomes[replyCode(answer)];
            // Printer-fault boxes are timed on their own. Killed and dropped boxes are left out of
            // the time figures, because their time includes the fault.
            if (printerFault != faultPlan.printerFaultAt.end()) {
                labelFailureNs.push_back(answer.nanoseconds);
            } else if (!kill && !drop) {
                allNs.push_back(answer.nanoseconds);
                (answer.accepted ? acceptedNs : rejectedNs).push_back(answer.nanoseconds);
            }
            if (!whole)
                faults << QStringLiteral("box %1 (%2, pre-label %3): expected \"%4\", got \"%5\"")
                              .arg(i + 1)
                              .arg(kindName(b.kind))
                              .arg(b.preLabel)
                              .arg(text(expected), text(answer.reply));
        } else if (!kill) {
            faults << QStringLiteral("box %1 (%2, pre-label %3): %4")
                          .arg(i + 1)
                          .arg(kindName(b.kind))
                          .arg(b.preLabel)
                          .arg(
                              answer.outcome == BoxAnswer::Closed
                                  ? QStringLiteral("the station left the %1").arg(channelName(kind))
                                  : QStringLiteral("no answer: %1").arg(text(answer.reply)));
            ++outcomes[QStringLiteral("no reply")];
        }
        // Restarts after a kill, or when the station left the channel or its process died. The
        // restart time goes into `restarts`, which the rate and the pacing leave out.
        if (kill || !line->attached() || !station.alive()) {
            const auto restartBegin = steady_clock::now();
            // On the kill path the CPU time was already counted before the kill.
            if (!kill) cpuUsed += station.cpuSeconds() - cpuMark;
            station.kill();
            line->detach();
            if (!startStation()) return 3;
            cpuMark = station.cpuSeconds();
            restarts += steady_clock::now() - restartBegin;
        }
        const double seconds = duration<double>(steady_clock::now() - begin - restarts).count();
        bar.update(i + 1, o.boxes, seconds > 0 ? (i + 1) / seconds : 0);
    }
    const double seconds = duration<double>(steady_clock::now() - begin - restarts).count();
    // Drawn at the full count, even when an outage or failover ended the loop early.
    bar.update(o.boxes, o.boxes, seconds > 0 ? o.boxes / seconds : 0, true);
    bar.finish();
    outages.finish(faults);
    const long rssEnd = station.rssKiB();
    cpuUsed += station.cpuSeconds() - cpuMark;

    // Labels left pending (a printer fault, a killed station) are printed by
    // the station itself: wait for them, then for the last jobs to land (the
    // printer keeps a job once its sender closed).
    int pendingLeft = 0;
    try {
        SimPlant plant(params);
        const auto pendingDeadline = steady_clock::now() + milliseconds(o.pendingTimeoutMs);
        // `pendingLeft` keeps the last count seen, so labels still pending at the deadline are
        // reported below.
        while ((pendingLeft = plant.pendingLabels(marks)) > 0 &&
               steady_clock::now() < pendingDeadline)
            std::this_thread::sleep_for(milliseconds(100));  // the database announces no change
        // Waits up to 5 s for the printer to hold the jobs for the plant's entries.
        awaitPrinterJobs(*printer, plant.entries(marks), milliseconds(5000));
    } catch (const std::exception& e) {
        faults << QStringLiteral("the pending labels could not be read: %1").arg(e.what());
    }
    // The station stops before the channel is released, and the channel before the events watch it
    // uses. The printer's jobs are read only once nothing can send more.
    station.stop();
    line->detach();
    line.reset();  // the peers and threads of the channel end here
    events.reset();
    const std::vector<QByteArray> jobs = printer->jobs();

    int entries = 0, labelsInDoubt = 0;
    try {
        // The boxes the station reported lost with a failed server first:
        // they are no longer the surviving server's to hold.
        QSet<QByteArray> lostBoxNumbers;
        // Runs before plant.verify, which needs the lost box numbers filled in here.
        if (failovers.enabled())
            faults << failovers.verify(db::Session::open(params), marks.lastEvent, observed,
                                       lostBoxNumbers);
        SimPlant plant(params);
        faults << plant.verify(marks, plan, observed, jobs, &entries, lostBoxNumbers);
        labelsInDoubt = plant.labelsInDoubt();
        if (outages.enabled())
            faults << outages.verify(db::Session::open(params), marks.lastEvent, observed);
    } catch (const std::exception& e) {
        faults << QStringLiteral("the database could not be checked: %1").arg(e.what());
    }

    // `seconds` leaves out restart time, and `sent` may be less than --boxes when the run stopped
    // early.
    std::printf("boxes          %d in %.2f s: %.1f boxes/s%s\n", sent, seconds,
                seconds > 0 ? sent / seconds : 0.0,
                o.kills ? qPrintable(QStringLiteral(" (%1 restarts, %2 s, not counted)")
                                         .arg(killAt.size())
                                         .arg(duration<double>(restarts).count(), 0, 'f', 1))
                        : "");
    // The CPU time covers every station process of the run, divided by the boxes sent.
    std::printf("station CPU    %.2f ms per box (%.1f s in all threads)\n",
                sent > 0 ? cpuUsed * 1000 / sent : 0.0, cpuUsed);
    std::printf("time per box   ends at %s\n", qPrintable(timeEnd));
    std::printf("time per box   all       %s\n", qPrintable(timeFigures(allNs)));
    std::printf("               accepted  %s\n", qPrintable(timeFigures(acceptedNs)));
    std::printf("               rejected  %s\n", qPrintable(timeFigures(rejectedNs)));
    if (!faultPlan.printerFaultAt.empty())
        std::printf("               label not printed (printer %s)  %s\n",
                    qPrintable(printerFaultSummary(o.faults)),
                    qPrintable(timeFigures(labelFailureNs)));
    if (!faultPlan.disconnectAt.empty())
        std::printf("vendor         %zu boxes sent again after their connection dropped\n",
                    faultPlan.disconnectAt.size());
    QStringList codes;
    for (const auto& [code, n] : outcomes) codes << QStringLiteral("%1 %2").arg(code).arg(n);
    std::printf("replies        %s\n", qPrintable(codes.join(QStringLiteral(", "))));
    // The growth is measured from the warm point, so start-up allocation is not counted in it.
    std::printf(
        "station RSS    %s at the start, %s after %d boxes, %s at the end (%+.2f MB"
        " since box %d)\n",
        qPrintable(mb(rssStart)), qPrintable(mb(rssWarm)), warmBoxes, qPrintable(mb(rssEnd)),
        static_cast<double>(rssEnd - rssWarm) / 1024.0, warmBoxes);
    if (!rssTrend.isEmpty())
        std::printf("               at each tenth of the run: %s MB\n",
                    qPrintable(rssTrend.join(QStringLiteral(", "))));
    for (const QString& line : outages.summary())
        std::printf("database outage %s\n", qPrintable(line));
    for (const QString& line : failovers.summary())
        std::printf("database failover %s\n", qPrintable(line));
    std::printf(
        "database       %d production entries; labels printed: %zu; pending at the end: %d;"
        " interrupted by a kill and listed for the operator: %d\n",
        entries, jobs.size(), pendingLeft, labelsInDoubt);
    if (faults.isEmpty()) {
        std::printf("result         OK: every reply, entry, event row and label as expected\n");
        return 0;
    }
    // Kept so the station log and printer jobs named in the next line remain after the run.
    temporary.setAutoRemove(false);
    std::printf("result         %lld FAULTS (station log and printer jobs in %s)\n",
                static_cast<long long>(faults.size()), qPrintable(work));
    // Only the first 30 faults are listed, followed by the count of the rest.
    for (qsizetype k = 0; k < faults.size() && k < 30; ++k)
        std::printf("  %s\n", qPrintable(faults[k]));
    if (faults.size() > 30)
        std::printf("  ... and %lld more\n", static_cast<long long>(faults.size() - 30));
    return 1;
}

}  // namespace linesim

/*
 * Runs several stations at once against one database and reports on them. It first prepares the
 * demo plant and the fleet's stations, then builds one Lane per station with its own printer peer,
 * vendor port, seed and box plan. It starts every station process, connects every line, and plays
 * all lanes on their own threads while the main thread draws progress. After the senders finish it
 * waits for the last labels, stops the stations, runs each lane's database check and then the
 * cross-station check, and prints a table per station plus totals. It returns 0 with no fault, 1
 * with faults and 3 when setup or start-up fails; in the last two cases the work directory is
 * kept.
 */
#include "tools/linesim/FleetRun.h"

#include "tools/linesim/BoxPlan.h"
#include "tools/linesim/FleetPlant.h"
#include "tools/linesim/Figures.h"
#include "tools/linesim/RunSteps.h"
#include "tools/linesim/SimPlant.h"
#include "tools/linesim/StationProcesses.h"
#include "tools/linesim/TorfresmaLine.h"

#include "database/ConnectionParams.h"

#include <QDir>
#include <QTemporaryDir>

#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <thread>

namespace linesim {
namespace {

using namespace std::chrono;

// One station of the run: its line, processes, plan and what its line saw.
struct Lane {
    FleetStation station;
    QString work;
    // Distinct across lanes: the port loop in runFleet retries until it gets one no other lane
    // holds.
    quint16 vendorPort = 0;
    std::unique_ptr<PrinterPeer> printer;
    std::unique_ptr<Station> process;
    TorfresmaLine line;
    PlantMarks marks;
    PlanSettings settings;
    std::vector<PlannedBox> plan;
    std::vector<Observed> observed;
    // One time per box that got a reply; boxes with no reply add nothing here.
    std::vector<std::int64_t> ns;
    std::map<QString, int> outcomes;
    QStringList faults;
    double seconds = 0;
    // Holds the process's CPU seconds at connect time; after the run it is replaced by the
    // difference.
    double cpuSeconds = 0;
    // Kibibytes as rssKiB reports them; the table divides by 1024 to show MB.
    long rssStart = 0, rssEnd = 0;
    // Filled by SimPlant::verify for this lane.
    int entries = 0;
    size_t jobs = 0;
};

// Picks the code to count a reply under: "ERROR_" and the four characters after it when that
// marker appears anywhere, else the first three characters, such as "200".
QString replyCode(const QByteArray& reply) {
    const int at = reply.indexOf("ERROR_");
    return at >= 0 ? QString::fromLatin1(reply.mid(at, 10)) : QString::fromLatin1(reply.left(3));
}

// The line's side of the run: every box in turn, each reply checked.
void play(Lane& lane, const FleetOptions& o, steady_clock::time_point begin,
          std::atomic<int>& sent) {
    // With a rate set, box i is due at begin + i/rate seconds; at 20 boxes/s, box 10 is due at 0.5
    // s. A lane that falls behind sends at once until it is back on schedule.
    for (size_t i = 0; i < lane.plan.size(); ++i) {
        if (o.rate > 0)
            std::this_thread::sleep_until(begin + duration_cast<nanoseconds>(duration<double>(
                                                      static_cast<double>(i) / o.rate)));
        const PlannedBox& b = lane.plan[i];
        const BoxAnswer answer = lane.line.send(b.reading, b.reply, milliseconds(o.replyTimeoutMs));
        ++sent;
        // Only a reply starting with "200" counts as accepted; a box with no reply keeps the kind
        // its Observed slot had after the resize in runFleet.
        if (answer.outcome == BoxAnswer::Reply) {
            lane.observed[i].kind =
                answer.reply.startsWith("200") ? Observed::Accepted : Observed::Rejected;
            ++lane.outcomes[replyCode(answer.reply)];
            lane.ns.push_back(answer.nanoseconds);
            // A wrong reply is a fault, but the box is still counted by the reply it really got.
            if (answer.reply != b.reply)
                lane.faults << QStringLiteral(
                                   "box %1 (%2, pre-label %3): expected \"%4\", got \"%5\"")
                                   .arg(i + 1)
                                   .arg(kindName(b.kind))
                                   .arg(b.preLabel)
                                   .arg(QString::fromLatin1(b.reply),
                                        QString::fromLatin1(answer.reply));
            continue;
        }
        ++lane.outcomes[QStringLiteral("no reply")];
        lane.faults << QStringLiteral("box %1 (%2, pre-label %3): %4")
                           .arg(i + 1)
                           .arg(kindName(b.kind))
                           .arg(b.preLabel)
                           .arg(answer.outcome == BoxAnswer::Closed
                                    ? QStringLiteral("the station closed the connection")
                                    : QStringLiteral("no reply"));
        // A timeout moves on to the next box, but a closed connection ends this lane for good.
        if (answer.outcome == BoxAnswer::Closed) {
            lane.faults
                << QStringLiteral("the line stopped at box %1: its station is gone").arg(i + 1);
            break;
        }
    }
    // Measured from the shared start, so it covers any time spent waiting for the schedule.
    lane.seconds = duration<double>(steady_clock::now() - begin).count();
}

// Converts the percentile of nanosecond times to milliseconds with one decimal; the table uses p
// 100 as its max.
QString ms(const std::vector<std::int64_t>& ns, double p) {
    return QString::number(percentile(ns, p) / 1e6, 'f', 1);
}

}  // namespace

int runFleet(const FleetOptions& o, const QString& binDir) {
    QTemporaryDir temporary;
    // The temporary directory is used only when no work directory was given, and it is removed on
    // exit unless autoRemove is turned off.
    const QString work = o.workDir.isEmpty() ? temporary.path() : o.workDir;
    db::ConnectionParams params = db::ConnectionParams::fromTarget(o.database);
    if (!params.isPostgres()) params.set(QStringLiteral("CREATE"), QStringLiteral("1"));

    std::vector<std::unique_ptr<Lane>> lanes;
    std::vector<FleetStation> stations;
    FleetMarks fleetMarks;
    // Any failure while preparing the plant, stations or plans returns 3 before a single station
    // process starts.
    try {
        SimPlant plant(params);
        if (plant.ensurePlant())
            std::printf("line-sim: created the demo plant in %s\n", qPrintable(params.describe()));
        FleetPlant fleet(params);
        stations = fleet.ensureStations(o.line, o.station, o.stations);
        // Without a lot size the plant's own separation-lot setup stays as it is.
        if (o.lotKg > 0) fleet.separateLots(stations, o.product, o.lotKg);

        std::set<quint16> ports;
        std::int64_t unknownBase = 0;
        for (size_t k = 0; k < stations.size(); ++k) {
            auto lane = std::make_unique<Lane>();
            lane->station = stations[k];
            lane->work = QStringLiteral("%1/%2").arg(work, stations[k].name);
            QDir().mkpath(lane->work + QStringLiteral("/printer"));
            lane->printer =
                std::make_unique<PrinterPeer>(binDir, lane->work + QStringLiteral("/printer"));
            // No port is bound yet when freePort is called, so it can hand out one already given
            // to another lane; the set rejects such repeats.
            do lane->vendorPort = freePort();
            while (!ports.insert(lane->vendorPort).second);
            lane->settings.boxes = o.boxes;
            lane->settings.badShare = o.bad / 100.0;
            // Each lane gets its own plan; with seed 1 the third lane (k = 2) uses 1 + 2 * 7919 =
            // 15839.
            lane->settings.seed = o.seed + static_cast<std::uint32_t>(k) * 7919u;
            lane->settings.productCode = o.product;
            LineSetup setup = lineSetup(stations[k].line, ChannelKind::Torfresma, stations[k].name,
                                        lane->vendorPort, *lane->printer);
            setup.boxes = o.boxes;
            setup.preLabels = preLabelsNeeded(lane->settings);
            setup.productCode = o.product;
            lane->marks = plant.prepare(setup);
            // The plan uses the product code that prepare reports.
            lane->settings.productCode = lane->marks.productCode;
            // Kept as the highest over all lanes, so the offsets in the next loop start above
            // every station's pre-labels.
            unknownBase = std::max(unknownBase, lane->marks.unknownBase);
            lanes.push_back(std::move(lane));
        }
        for (size_t k = 0; k < lanes.size(); ++k) {
            Lane& lane = *lanes[k];
            PlanSettings& s = lane.settings;
            // Unknown pre-labels beyond every pre-label of every station.
            s.unknownBase = unknownBase + static_cast<std::int64_t>(k) * 10000000;
            // Good weights sit between 30% and 70% of the product's range, and over-weight boxes
            // are 5 kg above its maximum; with 10 to 20 kg that gives 13000 to 17000 g and 25000
            // g.
            const double span = lane.marks.maxKg - lane.marks.minKg;
            s.goodMinGrams = static_cast<qint64>((lane.marks.minKg + 0.3 * span) * 1000);
            s.goodMaxGrams = static_cast<qint64>((lane.marks.minKg + 0.7 * span) * 1000);
            s.overGrams = static_cast<qint64>((lane.marks.maxKg + 5) * 1000);
            lane.plan = planBoxes(s, lane.marks.preLabels);
            lane.observed.resize(lane.plan.size());
        }
        // Taken after prepare and lot setup, so their rows are at or below the marks and only rows
        // the stations write count as the run's.
        fleetMarks = fleet.mark();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "line-sim: %s\n", e.what());
        return 3;
    }

    QStringList lineIds;
    for (const FleetStation& s : stations) lineIds << QString::number(s.line, 'f', 0);
    std::printf("line-sim: %d stations (lines %s) on %s, %d boxes each (%.0f%% bad), %s, %s\n",
                o.stations, qPrintable(lineIds.join(QStringLiteral(", "))),
                qPrintable(params.describe()), o.boxes, o.bad,
                o.lotKg > 0 ? qPrintable(QStringLiteral("separation lots of %1 kg").arg(o.lotKg))
                            : "separation lots as the plant has them",
                o.rate > 0 ? qPrintable(QStringLiteral("%1 boxes/s each").arg(o.rate))
                           : "as fast as the stations answer");
    std::fflush(stdout);

    // Every station up and its line connected before the first box.
    for (auto& lane : lanes) {
        // Every process is started before any connect, so their start-ups overlap.
        lane->process =
            std::make_unique<Station>(binDir, o.database, lane->station.line, lane->station.name,
                                      lane->work + QStringLiteral("/station.log"));
        lane->process->start();
    }
    for (auto& lane : lanes) {
        // A line that cannot connect, or a station that died, ends the run with 3 and keeps the
        // logs.
        if (!lane->line.connect(lane->vendorPort, milliseconds(o.startTimeoutMs)) ||
            !lane->process->alive()) {
            std::fprintf(stderr,
                         "line-sim: station %s did not open line %s's port %u (%s); its output"
                         " is in %s\n",
                         qPrintable(lane->station.name),
                         qPrintable(QString::number(lane->station.line, 'f', 0)), lane->vendorPort,
                         qPrintable(lane->line.lastError()), qPrintable(lane->process->logFile()));
            temporary.setAutoRemove(false);
            return 3;
        }
        // Baselines are taken after connecting, so start-up does not count toward the run's CPU
        // time.
        lane->rssStart = lane->process->rssKiB();
        lane->cpuSeconds = lane->process->cpuSeconds();
    }

    std::atomic<int> sent{0}, finished{0};
    const int total = o.boxes * static_cast<int>(lanes.size());
    const auto begin = steady_clock::now();
    std::vector<std::thread> senders;
    for (auto& lane : lanes)
        senders.emplace_back([&, l = lane.get()] {
            play(*l, o, begin, sent);
            ++finished;
        });
    ProgressBar bar(!o.quiet);
    // The main thread only polls every 100 ms; the joins below follow once every lane has counted
    // itself finished.
    while (finished.load() < static_cast<int>(lanes.size())) {
        const double s = duration<double>(steady_clock::now() - begin).count();
        bar.update(sent.load(), total, s > 0 ? sent.load() / s : 0);
        std::this_thread::sleep_for(milliseconds(100));  // the progress bar's refresh rate
    }
    for (std::thread& t : senders) t.join();
    const double wall = duration<double>(steady_clock::now() - begin).count();
    bar.update(sent.load(), total, wall > 0 ? sent.load() / wall : 0, true);
    bar.finish();

    for (auto& lane : lanes) {
        lane->rssEnd = lane->process->rssKiB();
        lane->cpuSeconds = lane->process->cpuSeconds() - lane->cpuSeconds;
    }
    // The printers keep a job once its sender closed: let the last ones land.
    for (auto& lane : lanes) {
        // One label is expected per accepted box; the wait gives up after 5 s.
        int expected = 0;
        for (const Observed& ob : lane->observed) expected += ob.kind == Observed::Accepted;
        awaitPrinterJobs(*lane->printer, expected, milliseconds(5000));
    }
    for (auto& lane : lanes) {
        // Stations stop only after the labels arrived, and before any check, as FleetPlant::verify
        // requires.
        lane->process->stop();
        lane->line.close();
    }

    QStringList faults;
    LotFigures lots;
    int entries = 0;
    size_t jobs = 0;
    try {
        // Checks use fresh connections; a database error becomes a single fault instead of ending
        // the run.
        SimPlant plant(params);
        for (auto& lane : lanes) {
            const std::vector<QByteArray> printed = lane->printer->jobs();
            lane->jobs = printed.size();
            lane->faults << plant.verify(lane->marks, lane->plan, lane->observed, printed,
                                         &lane->entries);
            entries += lane->entries;
            jobs += lane->jobs;
            // Each lane's faults, including those from play, are reported with its station's name
            // in front.
            for (const QString& f : lane->faults)
                faults << QStringLiteral("%1: %2").arg(lane->station.name, f);
        }
        FleetPlant fleet(params);
        faults << fleet.verify(fleetMarks, stations, o.lotKg > 0, &lots);
    } catch (const std::exception& e) {
        faults << QStringLiteral("the database could not be checked: %1").arg(e.what());
    }

    std::printf("%-12s %5s %6s %8s %34s %9s %8s  %s\n", "station", "line", "boxes", "boxes/s",
                "time per box p50/p95/p99/max (ms)", "CPU/box", "RSS end", "replies");
    // Collects every lane's reply times for the "all" row.
    std::vector<std::int64_t> all;
    for (const auto& lane : lanes) {
        all.insert(all.end(), lane->ns.begin(), lane->ns.end());
        QStringList codes;
        for (const auto& [code, n] : lane->outcomes)
            codes << QStringLiteral("%1 %2").arg(code).arg(n);
        // The planned count, so a lane that stopped early still shows its full plan in this
        // column.
        const int boxes = static_cast<int>(lane->plan.size());
        std::printf("%-12s %5s %6d %8.1f %34s %6.1f ms %5.1f MB  %s\n",
                    qPrintable(lane->station.name),
                    qPrintable(QString::number(lane->station.line, 'f', 0)), boxes,
                    lane->seconds > 0 ? boxes / lane->seconds : 0.0,
                    qPrintable(QStringLiteral("%1 / %2 / %3 / %4")
                                   .arg(ms(lane->ns, 50), ms(lane->ns, 95), ms(lane->ns, 99),
                                        ms(lane->ns, 100))),
                    boxes > 0 ? lane->cpuSeconds * 1000 / boxes : 0.0,
                    static_cast<double>(lane->rssEnd) / 1024.0, qPrintable(codes.join(u", ")));
    }
    std::printf("all          %5s %6d %8.1f %34s\n", "", total, wall > 0 ? total / wall : 0.0,
                qPrintable(QStringLiteral("%1 / %2 / %3 / %4")
                               .arg(ms(all, 50), ms(all, 95), ms(all, 99), ms(all, 100))));
    std::printf("wall time      %.1f s for %d boxes on %zu stations\n", wall, total, lanes.size());
    std::printf("database       %d production entries; labels printed: %zu\n", entries, jobs);
    if (o.lotKg > 0)
        std::printf(
            "lots           %d separation lots of the run, %d boxes, %.1f kg; the fullest"
            " at %.1f%% of its limit\n",
            lots.lots, lots.boxes, lots.kilograms, lots.fullest * 100);
    if (faults.isEmpty()) {
        std::printf(
            "result         OK: every reply, entry, event row and label as expected;"
            " no entry, box number or lot number twice%s\n",
            o.lotKg > 0 ? "; every lot within its limit" : "");
        return 0;
    }
    temporary.setAutoRemove(false);
    std::printf("result         %lld FAULTS (station logs and printer jobs in %s)\n",
                static_cast<long long>(faults.size()), qPrintable(work));
    // Prints at most 40 faults, then a count of the rest.
    for (qsizetype k = 0; k < faults.size() && k < 40; ++k)
        std::printf("  %s\n", qPrintable(faults[k]));
    if (faults.size() > 40)
        std::printf("  ... and %lld more\n", static_cast<long long>(faults.size() - 40));
    return 1;
}

}  // namespace linesim

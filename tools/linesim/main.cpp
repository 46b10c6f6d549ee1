// line-sim: plays a packing line against the station and measures it. It
// gets the plant ready (the demo plant when the database is empty, the run's
// pre-labels, the line's channel and weighing window, the label printer played
// by printer-peer), starts the station as a kiosk does
// (station-host --start-line), hands it the boxes one after the other through
// the line's own channel (LineChannel: Torfresma socket, Aplipack server,
// serial reader and scale, PLC), checks every box's answer, and at the end
// checks the database and the printed labels against what the line was told.
// Run with --help.
#include "tools/linesim/BoxPlan.h"
#include "tools/linesim/ConfigExplorer.h"
#include "tools/linesim/DatabaseOutages.h"
#include "tools/linesim/Figures.h"
#include "tools/linesim/FleetRun.h"
#include "tools/linesim/LineFaults.h"
#include "tools/linesim/SimPlant.h"
#include "tools/linesim/StationProcesses.h"
#include "tools/linesim/EventWatch.h"
#include "tools/linesim/LineChannel.h"
#include "tools/linesim/PrinterWatch.h"
#include "tools/linesim/TorfresmaLine.h"

#include "database/ConnectionParams.h"
#include "database/Session.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <thread>
#include <unistd.h>

namespace {

using namespace linesim;
using namespace std::chrono;

constexpr char kDescription[] =
    "Plays a packing line against the station and measures it.\n"
    "\n"
    "Gets the plant database ready (the demo plant is created when it holds no plant;\n"
    "the run's pre-labels are created as the boxing step does; the line's channel, its\n"
    "weighing window and the station's label printer are set), starts the station with\n"
    "the line started (station-host --start-line, offscreen) and printer-peer as its\n"
    "label printer, hands it the boxes one after the other through the line's own\n"
    "channel, chosen by the line's supplier: Torfresma (line-sim connects to the\n"
    "station's socket), Aplipack (line-sim is the vendor's server the station connects\n"
    "to), a serial reader and scale (pseudo-terminals) or Asuan (the PLC is plc-peer,\n"
    "OPC UA), and checks every box's answer: the Torfresma reply, else the box's event\n"
    "row. At the end it checks the database (one production entry and one accepted\n"
    "event row per accepted box, none for rejected ones, the reject rows) and that\n"
    "every accepted box's label was printed once.\n"
    "\n"
    "Time per box: Torfresma, from the write of the box's message to the first byte of\n"
    "the reply (loopback), the station's whole work on the box, label printed included.\n"
    "Aplipack and serial lines have no reply: from the write of the reading to the\n"
    "label reaching the printer (accepted box) or the event row (rejected box; line-sim\n"
    "polls the event table every millisecond); the serial line's weighing window is in\n"
    "it. PLC: from the PLC presenting the box to the station ready again after it\n"
    "(DSR 1), the station's poll of the PLC included.\n"
    "\n"
    "Exit status: 0 every reply and the database as expected, 1 a mismatch, 2 a wrong\n"
    "command line, 3 the run could not be set up (database, station, printer).";

struct Options {
    QString database;
    double line = 3;
    int weighingWindowMs = -1;  // -1: 200 ms on serial lines, else 0
    QString station;
    int boxes = 1000;
    double rate = 0;
    double bad = 10;
    std::uint32_t seed = 1;
    int kills = 0;
    FaultOptions faults;
    int replyTimeoutMs = 10000;
    int startTimeoutMs = 60000;
    QString workDir;
    bool quiet = false;
    QString product;
    OutageSettings outages;
    int stations = 1;
    double lotKg = 0;
    int configurations = 0;
    QString replay;
    bool boxesSet = false;
};

[[noreturn]] void usage(const QString& why) {
    std::fprintf(stderr, "line-sim: %s\n(line-sim --help describes the options)\n",
                 qPrintable(why));
    std::exit(2);
}

double number(const QCommandLineParser& p, const char* name, double min, double max) {
    bool ok = false;
    const double v = p.value(QLatin1String(name)).toDouble(&ok);
    if (!ok || v < min || v > max)
        usage(QStringLiteral("--%1 %2: expected a number from %3 to %4")
                  .arg(QLatin1String(name), p.value(QLatin1String(name)))
                  .arg(min)
                  .arg(max));
    return v;
}

Options parse(const QCoreApplication& app) {
    QCommandLineParser p;
    p.setApplicationDescription(QString::fromLatin1(kDescription));
    p.addHelpOption();
    p.addOptions({
        {"database",
         "The plant database: a SQLite file (created with the demo plant when missing) or"
         " postgresql://user@host:port/database (the password from PGPASSWORD or a"
         " password file; the demo plant is created in an empty database). Required.",
         "TARGET"},
        {"line", "The line to play; its supplier chooses the channel. Default: 3.", "ID", "3"},
        {"weighing-window",
         "The line's weighing window (TIMEOUT_PESAGEM) in milliseconds. Default: 200 on a"
         " serial line (the scale's weight is read in it), else 0.",
         "MS"},
        {"station", "The station's name (ClientName). Default: LINHA01.", "NAME", "LINHA01"},
        {"boxes", "Boxes to send. Default: 1000.", "N", "1000"},
        {"rate",
         "Boxes per second; 0 sends each box as soon as the previous one is answered."
         " Default: 0.",
         "R", "0"},
        {"bad",
         "Share of bad readings in percent, in turn an unknown pre-label, a box over the"
         " product's weight and a box whose pre-label was accepted earlier. Default: 10.",
         "PERCENT", "10"},
        {"seed", "Seed of the run's random choices. Default: 1.", "N", "1"},
        {"kill",
         "Kill the station (SIGKILL) this many times at random points of the run, starting"
         " it again each time (Torfresma lines). Default: 0.",
         "N", "0"},
        {"disconnect",
         "Drop the line's connection this many times, after a random box's message (0 to"
         " 20 ms later), connect again and send the box again. Default: 0.",
         "N", "0"},
        {"printer-fault",
         "The printer refuses (accepts and resets the connection), hangs (accepts and"
         " never reads), closes without reading or closes after reading 100 bytes on the"
         " labels of N random boxes to be accepted: refuse:N, hang:N, close-early:N or"
         " read-part:N, several as refuse:2,read-part:3 (or the option repeated). Those"
         " boxes must be told ERROR_9992 and have no label.",
         "MODE:N"},
        {"reply-timeout", "Milliseconds to wait for a reply. Default: 10000.", "MS", "10000"},
        {"product",
         "Product code in the readings (9 digits). Default: the product of the line's first"
         " open order item.",
         "CODE"},
        {"work",
         "Folder for the station's log and the printer's jobs. Default: a temporary"
         " folder, removed after a run without faults.",
         "DIR"},
        {"restart-db",
         "Stop the database server this many times at evenly spaced points of the run,"
         " send --outage-boxes boxes while it is down, then start it again (needs"
         " --db-stop-command and --db-start-command). Default: 0.",
         "N", "0"},
        {"outage-boxes", "Boxes sent while the database server is down. Default: 3.", "N", "3"},
        {"db-stop-command",
         "Shell command that stops the database server and returns once it is down.", "CMD"},
        {"db-start-command",
         "Shell command that starts the database server and returns once it accepts"
         " connections.",
         "CMD"},
        {"quiet", "No progress bar."},
        {"stations",
         "Run this many stations at once on the database, each on its own Torfresma line:"
         " the played line and station, then copies of them (\"<station>-2\", ...) on the"
         " same products and production day, their boxes sent in parallel. Checks also that"
         " no production entry, box number or separation-lot number is there twice."
         " Default: 1.",
         "N", "1"},
        {"lots",
         "Separation lots of KG kilograms for the played product: its order items on the"
         " played lines go to a destination that groups boxes into lots (no samples), the"
         " product's open lots are closed first, and every lot of the run is checked against"
         " its limit. Default: 0 (lots as the plant has them).",
         "KG", "0"},
        {"configurations",
         "Explore N plant configurations instead of one run: each draws changes to the"
         " settings the box's path reads (destinations, the line, its order items, the"
         " product, the label layout; the played line among the demo plant's Torfresma,"
         " Aplipack, serial and PLC lines), applies them to a fresh demo plant in the"
         " database (which it overwrites), sends --boxes boxes (default 6 here) and checks"
         " each answer, entry, event row and label. A failing configuration is printed as"
         " the text --replay reads. Deterministic for a --seed.",
         "N", "0"},
        {"replay", "Play the one plant configuration in FILE (as --configurations prints it).",
         "FILE"},
    });
    p.process(app);
    if (!p.positionalArguments().isEmpty())
        usage(QStringLiteral("unexpected argument %1").arg(p.positionalArguments().first()));
    Options o;
    o.database = p.value("database");
    if (o.database.isEmpty()) usage(QStringLiteral("--database TARGET is required"));
    o.line = number(p, "line", 1, 1e12);
    o.station = p.value("station");
    o.boxes = static_cast<int>(number(p, "boxes", 1, 10000000));
    o.rate = number(p, "rate", 0, 100000);
    o.bad = number(p, "bad", 0, 100);
    o.seed = static_cast<std::uint32_t>(number(p, "seed", 0, 4294967295.0));
    o.kills = static_cast<int>(number(p, "kill", 0, 1000));
    o.faults.disconnects = static_cast<int>(number(p, "disconnect", 0, 1000000));
    if (p.isSet("printer-fault")) {
        QString why;
        for (const QString& value : p.values("printer-fault"))
            if (!parsePrinterFault(value, o.faults, why)) usage(why);
    }
    o.replyTimeoutMs = static_cast<int>(number(p, "reply-timeout", 1, 3600000));
    if (p.isSet("weighing-window"))
        o.weighingWindowMs = static_cast<int>(number(p, "weighing-window", 0, 600000));
    o.product = p.value("product");
    if (p.isSet("product") &&
        (o.product.size() != 9 ||
         !std::all_of(o.product.begin(), o.product.end(), [](QChar c) { return c.isDigit(); })))
        usage(QStringLiteral("--product %1: expected 9 digits").arg(o.product));
    o.outages.restarts = static_cast<int>(number(p, "restart-db", 0, 1000));
    o.outages.boxesDuring = static_cast<int>(number(p, "outage-boxes", 1, 1000));
    o.outages.stopCommand = p.value("db-stop-command");
    o.outages.startCommand = p.value("db-start-command");
    if (o.outages.restarts > 0 &&
        (o.outages.stopCommand.isEmpty() || o.outages.startCommand.isEmpty()))
        usage(QStringLiteral("--restart-db needs --db-stop-command and --db-start-command"));
    o.workDir = p.value("work");
    o.quiet = p.isSet("quiet") || !::isatty(STDERR_FILENO);
    o.stations = static_cast<int>(number(p, "stations", 1, 64));
    o.lotKg = number(p, "lots", 0, 1000000);
    o.configurations = static_cast<int>(number(p, "configurations", 0, 100000));
    o.replay = p.value("replay");
    o.boxesSet = p.isSet("boxes");
    if ((o.configurations > 0 || !o.replay.isEmpty()) &&
        (o.stations > 1 || o.lotKg > 0 || o.kills > 0 || o.outages.restarts > 0 ||
         o.faults.disconnects > 0 || !o.faults.printerFaults.empty() || p.isSet("line")))
        usage(
            QStringLiteral("--configurations and --replay take --database, --seed, --boxes,"
                           " --station, --reply-timeout and --work only"));
    if (o.configurations > 0 && !o.replay.isEmpty())
        usage(QStringLiteral("--configurations or --replay, not both"));
    if ((o.stations > 1 || o.lotKg > 0) && o.kills > 0)
        usage(QStringLiteral("--kill runs one station without --lots; drop --stations and --lots"));
    return o;
}

QString mb(long kib) {
    return QString::number(static_cast<double>(kib) / 1024.0, 'f', 1) + QStringLiteral(" MB");
}

// The box's outcome as the figures count it: the error code, "200" (the
// Torfresma reply) or "accepted" (an accepted event row).
QString replyCode(const BoxAnswer& answer) {
    const int at = answer.reply.indexOf("ERROR_");
    if (at >= 0) return QString::fromLatin1(answer.reply.mid(at, 10));
    if (answer.accepted && !answer.reply.startsWith("200")) return QStringLiteral("accepted");
    return QString::fromUtf8(answer.reply.left(3));
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("line-sim"));
    const Options o = parse(app);
    // A mistyped target is told once, here, before any run is set up.
    try {
        (void)db::ConnectionParams::fromTarget(o.database);
    } catch (const db::TargetError& e) {
        std::fprintf(stderr, "line-sim: --database: %s\n", e.what());
        return 3;
    }
    const QString binDir = QCoreApplication::applicationDirPath();
    if (o.configurations > 0 || !o.replay.isEmpty()) {
        ExplorerOptions e;
        e.database = o.database;
        e.binDir = binDir;
        e.workDir = o.workDir;
        e.configurations = o.configurations;
        e.seed = o.seed;
        e.replayFile = o.replay;
        if (o.boxesSet) e.boxes = o.boxes;
        e.replyTimeoutMs = o.replyTimeoutMs;
        e.station = o.station;
        return exploreConfigurations(e);
    }
    if (o.stations > 1 || o.lotKg > 0) {
        FleetOptions f;
        f.database = o.database;
        f.line = o.line;
        f.station = o.station;
        f.stations = o.stations;
        f.lotKg = o.lotKg;
        f.boxes = o.boxes;
        f.rate = o.rate;
        f.bad = o.bad;
        f.seed = o.seed;
        f.replyTimeoutMs = o.replyTimeoutMs;
        f.workDir = o.workDir;
        f.quiet = o.quiet;
        // The stations play copies of one Torfresma line; without --product
        // they pack the demo plant's case product, as line 3's first order item.
        f.product = o.product.isEmpty() ? QStringLiteral("000100101") : o.product;
        return runFleet(f, binDir);
    }

    QTemporaryDir temporary;
    const QString work = o.workDir.isEmpty() ? temporary.path() : o.workDir;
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
    const quint16 vendorPort = freePort();
    try {
        printer = std::make_unique<PrinterPeer>(binDir, work + QStringLiteral("/printer"));
        printed = std::make_unique<PrinterWatch>(work + QStringLiteral("/printer"));
        SimPlant plant(params);
        if (plant.ensurePlant())
            std::printf("line-sim: created the demo plant in %s\n", qPrintable(params.describe()));
        kind = channelOfSupplier(plant.lineSupplier(o.line));
        // The faults are played through the Torfresma reply: on its lines only.
        // Exit status 2 as for any wrong command line, once the printer is stopped.
        const char* torfresmaOnly = o.kills > 0                       ? "--kill"
                                    : o.outages.restarts > 0          ? "--restart-db"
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
        LineSetup setup;
        setup.line = o.line;
        setup.channel = kind;
        setup.station = o.station;
        setup.vendorPort = vendorPort;
        setup.printerPort = QStringLiteral("127.0.0.1:%1").arg(printer->port());
        setup.weighingWindowMs = o.weighingWindowMs >= 0       ? o.weighingWindowMs
                                 : kind == ChannelKind::Serial ? 200
                                                               : 0;
        setup.boxes = o.boxes;
        setup.preLabels = preLabelsNeeded(settings);
        setup.productCode = o.product;
        marks = plant.prepare(setup);
        settings.productCode = marks.productCode;
        settings.unknownBase = marks.unknownBase;
        // Good boxes well inside the product's limits; bad ones 5 kg over.
        const double span = marks.maxKg - marks.minKg;
        settings.goodMinGrams = static_cast<qint64>((marks.minKg + 0.3 * span) * 1000);
        settings.goodMaxGrams = static_cast<qint64>((marks.minKg + 0.7 * span) * 1000);
        settings.overGrams = static_cast<qint64>((marks.maxKg + 5) * 1000);
        plan = planBoxes(settings, marks.preLabels);

        events = std::make_unique<EventWatch>(params, marks.lastEvent);
        ChannelContext context;
        context.binDir = binDir;
        context.workDir = work;
        context.port = vendorPort;
        context.rate = o.rate;
        context.readerPort = marks.readerPort;
        context.scalePort = marks.scalePort;
        context.dsrTag = marks.dsrTag;
        context.dtrTag = marks.dtrTag;
        context.dataTag = marks.dataTag;
        context.events = events.get();
        context.printer = printed.get();
        line = makeChannel(kind, context);
        for (PlannedBox& b : plan) b.reading = line->reading(b, marks.productCode);
        line->open(plan);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "line-sim: %s\n", e.what());
        return 3;
    }

    DatabaseOutages outages(o.outages, plan);

    // Kill points: after the message of these boxes, at a random moment of
    // the box's work (before, during or after its transaction and label).
    std::mt19937 random(o.seed ^ 0x9e3779b9u);
    std::set<int> killAt;
    while (static_cast<int>(killAt.size()) < std::min(o.kills, o.boxes))
        killAt.insert(std::uniform_int_distribution<int>(0, o.boxes - 1)(random));
    std::uniform_int_distribution<int> killDelayUs(0, 30000);
    const FaultPlan faultPlan = planFaults(o.faults, plan, killAt, random);
    std::uniform_int_distribution<int> dropDelayUs(0, 20000);

    Station station(binDir, o.database, o.line, o.station, work + QStringLiteral("/station.log"));
    station.setEnvironment(line->stationEnvironment());
    const QString timeEnd = line->timeEnd();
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
    double cpuUsed = 0;  // the station's CPU time over the boxes, restarts included
    double cpuMark = station.cpuSeconds();
    long rssWarm = 0;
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
        if (o.boxes >= 10 && i > 0 && i % (o.boxes / 10) == 0)
            rssTrend << QString::number(static_cast<double>(station.rssKiB()) / 1024.0, 'f', 1);
        if (o.rate > 0)
            std::this_thread::sleep_until(begin + restarts +
                                          duration_cast<nanoseconds>(duration<double>(i / o.rate)));
        if (!outages.beforeBox(i, faults)) break;
        const PlannedBox& b = plan[static_cast<size_t>(i)];
        BoxAnswer answer;
        const bool kill = killAt.count(i) > 0;
        const QByteArray expected = line->expected(b);
        const bool drop = faultPlan.disconnectAt.count(i) > 0;
        const auto printerFault = faultPlan.printerFaultAt.find(i);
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
            if (torfresma.write(b.reading))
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
            cpuUsed += station.cpuSeconds() - cpuMark;
            if (torfresma.write(b.reading))
                std::this_thread::sleep_for(microseconds(killDelayUs(random)));
            station.kill();
            answer = torfresma.receive(b.reply, milliseconds(0), milliseconds(20));
        } else {
            answer = line->play(i, b, milliseconds(o.replyTimeoutMs));
        }
        ++sent;
        if (!kill && outages.judge(i, answer, faults)) {
            ++outcomes[replyCode(answer)];
            const double seconds = duration<double>(steady_clock::now() - begin - restarts).count();
            bar.update(i + 1, o.boxes, seconds > 0 ? (i + 1) / seconds : 0);
            continue;
        }
        const bool whole =
            answer.outcome == BoxAnswer::Reply &&
            (answer.reply == expected || (drop && rightReplyAfterResend(b, answer.reply)));
        if (whole) outages.answered();
        // The Torfresma reply is code page 1252, an event row's message UTF-8.
        auto text = [&](const QByteArray& bytes) {
            return kind == ChannelKind::Torfresma ? QString::fromLatin1(bytes)
                                                  : QString::fromUtf8(bytes);
        };
        if (answer.outcome == BoxAnswer::Reply && (whole || !kill)) {
            observed[static_cast<size_t>(i)].kind =
                answer.accepted ? Observed::Accepted : Observed::Rejected;
            observed[static_cast<size_t>(i)].code = replyCodeNumber(answer.reply);
            ++outcomes[replyCode(answer)];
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
        if (kill || !line->attached() || !station.alive()) {
            const auto restartBegin = steady_clock::now();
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
    bar.update(o.boxes, o.boxes, seconds > 0 ? o.boxes / seconds : 0, true);
    bar.finish();
    outages.finish(faults);
    const long rssEnd = station.rssKiB();
    cpuUsed += station.cpuSeconds() - cpuMark;

    // The printer keeps a job once its sender closed: let the last ones land.
    int expectedJobs = 0;
    for (const Observed& ob : observed) expectedJobs += ob.kind == Observed::Accepted;
    for (int tries = 0; tries < 50 && printer->jobCount() < expectedJobs; ++tries)
        std::this_thread::sleep_for(milliseconds(100));
    station.stop();
    line->detach();
    line.reset();  // the peers and threads of the channel end here
    events.reset();
    const std::vector<QByteArray> jobs = printer->jobs();

    int entries = 0;
    try {
        SimPlant plant(params);
        faults << plant.verify(marks, plan, observed, jobs, &entries);
        if (outages.enabled())
            faults << outages.verify(db::Session::open(params), marks.lastEvent, observed);
    } catch (const std::exception& e) {
        faults << QStringLiteral("the database could not be checked: %1").arg(e.what());
    }

    std::printf("boxes          %d in %.2f s: %.1f boxes/s%s\n", sent, seconds,
                seconds > 0 ? sent / seconds : 0.0,
                o.kills ? qPrintable(QStringLiteral(" (%1 restarts, %2 s, not counted)")
                                         .arg(killAt.size())
                                         .arg(duration<double>(restarts).count(), 0, 'f', 1))
                        : "");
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
    std::printf("database       %d production entries; labels printed: %zu\n", entries,
                jobs.size());
    if (faults.isEmpty()) {
        std::printf("result         OK: every reply, entry, event row and label as expected\n");
        return 0;
    }
    temporary.setAutoRemove(false);
    std::printf("result         %lld FAULTS (station log and printer jobs in %s)\n",
                static_cast<long long>(faults.size()), qPrintable(work));
    for (qsizetype k = 0; k < faults.size() && k < 30; ++k)
        std::printf("  %s\n", qPrintable(faults[k]));
    if (faults.size() > 30)
        std::printf("  ... and %lld more\n", static_cast<long long>(faults.size() - 30));
    return 1;
}

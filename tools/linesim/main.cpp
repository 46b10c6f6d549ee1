// line-sim: plays a Torfresma packing line against the station and measures
// it. It gets the plant ready (the demo plant when the database is empty, the
// run's pre-labels, the line's port and weighing window 0, the label printer
// played by printer-peer), starts the station as a kiosk does
// (station-host --start-line), sends the boxes one after the other through
// the line's socket, checks every reply, and at the end checks the database
// and the printed labels against what the line was told. Run with --help.
#include "BoxPlan.h"
#include "Figures.h"
#include "LineFaults.h"
#include "SimPlant.h"
#include "StationProcesses.h"
#include "TorfresmaLine.h"

#include "database/ConnectionParams.h"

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
    "Plays a Torfresma packing line against the station and measures it.\n"
    "\n"
    "Gets the plant database ready (the demo plant is created when it holds no plant;\n"
    "the run's pre-labels are created as the boxing step does; the line's port, weighing\n"
    "window 0 and the station's label printer are set), starts the station with the line\n"
    "started (station-host --start-line, offscreen) and printer-peer as its label printer,\n"
    "sends the boxes through the line's socket, one after the other, and checks every\n"
    "reply. At the end it checks the database (one production entry and one accepted\n"
    "event row per accepted box, none for rejected ones, the reject rows) and that\n"
    "every accepted box's label was printed once.\n"
    "\n"
    "Time per box: from the write of the box's message to the first byte of the reply\n"
    "(loopback), i.e. the station's whole work on the box, label printed included.\n"
    "\n"
    "Exit status: 0 every reply and the database as expected, 1 a mismatch, 2 a wrong\n"
    "command line, 3 the run could not be set up (database, station, printer).";

struct Options {
    QString database;
    double line = 3;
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
        {"line", "The Torfresma line to play. Default: 3.", "ID", "3"},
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
         " it again each time. Default: 0.",
         "N", "0"},
        {"disconnect",
         "Drop the line's connection this many times, after a random box's message (0 to"
         " 20 ms later), connect again and send the box again. Default: 0.",
         "N", "0"},
        {"printer-fault",
         "The printer refuses (accepts and resets the connection) or hangs (accepts and"
         " never reads) on the labels of N random boxes to be accepted: refuse:N or hang:N."
         " Those boxes must be told ERROR_9992.",
         "MODE:N"},
        {"reply-timeout", "Milliseconds to wait for a reply. Default: 10000.", "MS", "10000"},
        {"product", "Product code in the readings (9 digits). Default: 000100101.", "CODE",
         "000100101"},
        {"work",
         "Folder for the station's log and the printer's jobs. Default: a temporary"
         " folder, removed after a run without faults.",
         "DIR"},
        {"quiet", "No progress bar."},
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
        if (!parsePrinterFault(p.value("printer-fault"), o.faults, why)) usage(why);
    }
    o.replyTimeoutMs = static_cast<int>(number(p, "reply-timeout", 1, 3600000));
    o.product = p.value("product");
    if (o.product.size() != 9 ||
        !std::all_of(o.product.begin(), o.product.end(), [](QChar c) { return c.isDigit(); }))
        usage(QStringLiteral("--product %1: expected 9 digits").arg(o.product));
    o.workDir = p.value("work");
    o.quiet = p.isSet("quiet") || !::isatty(STDERR_FILENO);
    return o;
}

QString mb(long kib) {
    return QString::number(static_cast<double>(kib) / 1024.0, 'f', 1) + QStringLiteral(" MB");
}

QString replyCode(const QByteArray& reply) {
    const int at = reply.indexOf("ERROR_");
    return at >= 0 ? QString::fromLatin1(reply.mid(at, 10)) : QString::fromLatin1(reply.left(3));
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("line-sim"));
    const Options o = parse(app);
    const QString binDir = QCoreApplication::applicationDirPath();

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
    const quint16 vendorPort = freePort();
    try {
        printer = std::make_unique<PrinterPeer>(binDir, work + QStringLiteral("/printer"));
        SimPlant plant(params);
        if (plant.ensurePlant())
            std::printf("line-sim: created the demo plant in %s\n", qPrintable(params.describe()));
        LineSetup setup;
        setup.line = o.line;
        setup.station = o.station;
        setup.vendorPort = vendorPort;
        setup.printerPort = QStringLiteral("127.0.0.1:%1").arg(printer->port());
        setup.boxes = o.boxes;
        setup.preLabels = preLabelsNeeded(settings);
        setup.productCode = o.product;
        marks = plant.prepare(setup);
        settings.unknownBase = marks.unknownBase;
        // Good boxes well inside the product's limits; bad ones 5 kg over.
        const double span = marks.maxKg - marks.minKg;
        settings.goodMinGrams = static_cast<qint64>((marks.minKg + 0.3 * span) * 1000);
        settings.goodMaxGrams = static_cast<qint64>((marks.minKg + 0.7 * span) * 1000);
        settings.overGrams = static_cast<qint64>((marks.maxKg + 5) * 1000);
        plan = planBoxes(settings, marks.preLabels);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "line-sim: %s\n", e.what());
        return 3;
    }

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
    TorfresmaLine line;
    auto startStation = [&]() -> bool {
        station.start();
        if (line.connect(vendorPort, milliseconds(o.startTimeoutMs)) && station.alive())
            return true;
        std::fprintf(stderr,
                     "line-sim: the station did not open line %s's port %u (%s);"
                     " its output is in %s\n",
                     qPrintable(QString::number(o.line, 'f', 0)), vendorPort,
                     qPrintable(line.lastError()), qPrintable(station.logFile()));
        return false;
    };
    std::printf("line-sim: line %s on %s, %d boxes (%.0f%% bad), %s\n",
                qPrintable(QString::number(o.line, 'f', 0)), qPrintable(params.describe()), o.boxes,
                o.bad,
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
        const PlannedBox& b = plan[static_cast<size_t>(i)];
        BoxAnswer answer;
        const bool kill = killAt.count(i) > 0;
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
            // again and sends the box again on the new connection.
            if (line.write(b.reading))
                std::this_thread::sleep_for(microseconds(dropDelayUs(random)));
            line.close();
            if (!line.connect(vendorPort, milliseconds(o.startTimeoutMs))) {
                std::fprintf(stderr, "line-sim: cannot connect again to port %u (%s)\n", vendorPort,
                             qPrintable(line.lastError()));
                return 3;
            }
            observed[static_cast<size_t>(i)].resent = true;
            answer = line.send(b.reading, b.reply, milliseconds(o.replyTimeoutMs));
        } else if (kill) {
            cpuUsed += station.cpuSeconds() - cpuMark;
            if (line.write(b.reading))
                std::this_thread::sleep_for(microseconds(killDelayUs(random)));
            station.kill();
            answer = line.receive(b.reply, milliseconds(0), milliseconds(20));
        } else {
            answer = line.send(b.reading, b.reply, milliseconds(o.replyTimeoutMs));
        }
        ++sent;
        const bool whole =
            answer.outcome == BoxAnswer::Reply &&
            (answer.reply == b.reply || (drop && rightReplyAfterResend(b, answer.reply)));
        if (answer.outcome == BoxAnswer::Reply && (whole || !kill)) {
            observed[static_cast<size_t>(i)].kind =
                answer.reply.startsWith("200") ? Observed::Accepted : Observed::Rejected;
            observed[static_cast<size_t>(i)].code = replyCodeNumber(answer.reply);
            ++outcomes[replyCode(answer.reply)];
            if (printerFault != faultPlan.printerFaultAt.end()) {
                labelFailureNs.push_back(answer.nanoseconds);
            } else if (!kill && !drop) {
                allNs.push_back(answer.nanoseconds);
                (answer.reply.startsWith("200") ? acceptedNs : rejectedNs)
                    .push_back(answer.nanoseconds);
            }
            if (!whole)
                faults << QStringLiteral("box %1 (%2, pre-label %3): expected \"%4\", got \"%5\"")
                              .arg(i + 1)
                              .arg(kindName(b.kind))
                              .arg(b.preLabel)
                              .arg(QString::fromLatin1(b.reply), QString::fromLatin1(answer.reply));
        } else if (!kill) {
            faults << QStringLiteral("box %1 (%2, pre-label %3): %4")
                          .arg(i + 1)
                          .arg(kindName(b.kind))
                          .arg(b.preLabel)
                          .arg(answer.outcome == BoxAnswer::Closed
                                   ? QStringLiteral("the station closed the connection")
                                   : QStringLiteral("no reply"));
            ++outcomes[QStringLiteral("no reply")];
        }
        if (kill || !line.connected()) {
            const auto restartBegin = steady_clock::now();
            if (!kill) cpuUsed += station.cpuSeconds() - cpuMark;
            station.kill();
            line.close();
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
    const long rssEnd = station.rssKiB();
    cpuUsed += station.cpuSeconds() - cpuMark;

    // The printer keeps a job once its sender closed: let the last ones land.
    int expectedJobs = 0;
    for (const Observed& ob : observed) expectedJobs += ob.kind == Observed::Accepted;
    for (int tries = 0; tries < 50 && printer->jobCount() < expectedJobs; ++tries)
        std::this_thread::sleep_for(milliseconds(100));
    station.stop();
    line.close();
    const std::vector<QByteArray> jobs = printer->jobs();

    int entries = 0;
    try {
        SimPlant plant(params);
        faults << plant.verify(marks, plan, observed, jobs, &entries);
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
    std::printf("time per box   all       %s\n", qPrintable(timeFigures(allNs)));
    std::printf("               accepted  %s\n", qPrintable(timeFigures(acceptedNs)));
    std::printf("               rejected  %s\n", qPrintable(timeFigures(rejectedNs)));
    if (!faultPlan.printerFaultAt.empty())
        std::printf("               label not printed (printer %s)  %s\n",
                    qPrintable(o.faults.printerMode), qPrintable(timeFigures(labelFailureNs)));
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

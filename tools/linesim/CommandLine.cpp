/*
 * Reads line-sim's command line with QCommandLineParser into an Options value. Every numeric
 * option is read as a double, checked against a range and cast, and a few options are read as
 * text. The later checks reject combinations the run cannot play. Every error goes through
 * usage(), which prints one line and exits with status 2, so parseCommandLine() only returns a
 * fully checked Options.
 */
#include "tools/linesim/CommandLine.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace linesim {
namespace {

// The --help text. Besides the options, it documents the channels, what each line's time per box
// measures, how the database is handled and the meaning of each exit status.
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
    "The run works on a copy of a SQLite plant file (kept with the work folder after a\n"
    "failed run), so the file stays as it was. With --in-place, and always on PostgreSQL,\n"
    "it works on the database itself and sets the played line's and station's settings\n"
    "back at the end, also after a failed run; the run's production stays.\n"
    "\n"
    "Exit status: 0 every reply and the database as expected, 1 a mismatch, 2 a wrong\n"
    "command line, 3 the run could not be set up (database, station, printer).";

// This is the only error path for the command line. It prints to stderr, adds the hint about
// --help and ends the process with status 2; it never returns.
[[noreturn]] void usage(const QString& why) {
    std::fprintf(stderr, "line-sim: %s\n(line-sim --help describes the options)\n",
                 qPrintable(why));
    std::exit(2);
}

// Parses an option as a double and accepts it only inside [min, max], both ends included. Values
// that are not numbers, including an empty value, end the program through usage(). Example: "--bad
// 150" with max 100 prints "--bad 150: expected a number from 0 to 100". Callers that want
// integers cast the result, so "--boxes 2.7" gives 2.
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

}  // namespace

// Fills Options field by field. Options with a default in the option list always have a value, so
// number() can read them even when they are not given. Options without a default are read only
// when set, or are taken as empty text.
Options parseCommandLine(const QCoreApplication& app) {
    QCommandLineParser p;
    p.setApplicationDescription(QString::fromLatin1(kDescription));
    p.addHelpOption();
    p.addOptions({
        {"database",
         "The plant database: a SQLite file (created with the demo plant when missing) or"
         " postgresql://user@host:port/database (the password from PGPASSWORD or a"
         " password file; the demo plant is created in an empty database). Required.",
         "TARGET"},
        {"in-place",
         "Run on the database itself instead of a copy, and set the played line's and"
         " station's settings back at the end (the run's production stays). Required on"
         " PostgreSQL; with --configurations the database is overwritten with the demo"
         " plant instead."},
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
         " boxes must be told ERROR_9992, and their labels are printed later by the"
         " station itself, once each.",
         "MODE:N"},
        {"reply-timeout", "Milliseconds to wait for a reply. Default: 10000.", "MS", "10000"},
        {"pending-timeout",
         "Milliseconds to wait at the end for the station to print the labels left"
         " pending (printer faults, kills). Default: 120000.",
         "MS", "120000"},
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
        {"failover",
         "Fail the plant's primary database server over to its standby this many times at"
         " evenly spaced points of the run (--database names both servers, as"
         " postgresql://user@primary,standby/db?target_session_attrs=read-write; needs"
         " --db-failover-command, and --db-rejoin-command for more than one), and report"
         " the time from the primary's loss to the next \"200\". Checks that every box told"
         " \"200\" is registered once on the surviving server or reported lost by the"
         " station. Default: 0.",
         "N", "0"},
        {"db-failover-command",
         "Shell command that stops the primary at once and returns once the standby takes"
         " writes.",
         "CMD"},
        {"db-rejoin-command",
         "Shell command that brings the old primary back as the standby of the new one and"
         " returns once it follows it (run before each failover after the first).",
         "CMD"},
        {"no-loss",
         "With --failover: a box told \"200\" and lost with the old primary is a fault (a"
         " synchronous pair loses none)."},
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
    // process() handles --help itself: it prints the description and options and ends the program
    // before any check below.
    p.process(app);
    // Every input goes through named options, so any bare word on the command line is an error.
    if (!p.positionalArguments().isEmpty())
        usage(QStringLiteral("unexpected argument %1").arg(p.positionalArguments().first()));
    Options o;
    o.database = p.value("database");
    o.inPlace = p.isSet("in-place");
    // --database has no default, so an empty value means it was not given.
    if (o.database.isEmpty()) usage(QStringLiteral("--database TARGET is required"));
    // The line id stays a double up to 1e12, because ids are numeric database keys and not
    // counters.
    o.line = number(p, "line", 1, 1e12);
    o.station = p.value("station");
    o.boxes = static_cast<int>(number(p, "boxes", 1, 10000000));
    o.rate = number(p, "rate", 0, 100000);
    o.bad = number(p, "bad", 0, 100);
    // The range is the full 32-bit unsigned range, so the cast to std::uint32_t cannot overflow.
    o.seed = static_cast<std::uint32_t>(number(p, "seed", 0, 4294967295.0));
    o.kills = static_cast<int>(number(p, "kill", 0, 1000));
    o.faults.disconnects = static_cast<int>(number(p, "disconnect", 0, 1000000));
    // --printer-fault may be repeated, and each value may list several MODE:N pairs.
    // parsePrinterFault() adds each pair to o.faults, and the first value it rejects ends the
    // program with its reason.
    if (p.isSet("printer-fault")) {
        QString why;
        for (const QString& value : p.values("printer-fault"))
            if (!parsePrinterFault(value, o.faults, why)) usage(why);
    }
    o.replyTimeoutMs = static_cast<int>(number(p, "reply-timeout", 1, 3600000));
    o.pendingTimeoutMs = static_cast<int>(number(p, "pending-timeout", 0, 3600000));
    // If the option is not given, weighingWindowMs keeps -1, which later means 200 ms on a serial
    // line and 0 on the others.
    if (p.isSet("weighing-window"))
        o.weighingWindowMs = static_cast<int>(number(p, "weighing-window", 0, 600000));
    o.product = p.value("product");
    // The product code is checked only when given, and must be exactly nine decimal digits. An
    // empty value means the line's first open order item chooses the product.
    if (p.isSet("product") &&
        (o.product.size() != 9 ||
         !std::all_of(o.product.begin(), o.product.end(), [](QChar c) { return c.isDigit(); })))
        usage(QStringLiteral("--product %1: expected 9 digits").arg(o.product));
    o.outages.restarts = static_cast<int>(number(p, "restart-db", 0, 1000));
    // The lower bound of 1 means an outage always sends at least one box while the database is
    // down.
    o.outages.boxesDuring = static_cast<int>(number(p, "outage-boxes", 1, 1000));
    o.outages.stopCommand = p.value("db-stop-command");
    o.outages.startCommand = p.value("db-start-command");
    // Stopping and restarting the server needs both shell commands. The check applies only when
    // restarts are asked for, so the commands alone are allowed.
    if (o.outages.restarts > 0 &&
        (o.outages.stopCommand.isEmpty() || o.outages.startCommand.isEmpty()))
        usage(QStringLiteral("--restart-db needs --db-stop-command and --db-start-command"));
    o.failovers.failovers = static_cast<int>(number(p, "failover", 0, 1000));
    o.failovers.command = p.value("db-failover-command");
    o.failovers.rejoinCommand = p.value("db-rejoin-command");
    o.failovers.noLoss = p.isSet("no-loss");
    // One failover needs only the failover command. Every failover after the first also needs the
    // rejoin command, to make the old primary a standby again. The two ways of losing the database
    // cannot be mixed in one run.
    if (o.failovers.failovers > 0 && o.failovers.command.isEmpty())
        usage(QStringLiteral("--failover needs --db-failover-command"));
    if (o.failovers.failovers > 1 && o.failovers.rejoinCommand.isEmpty())
        usage(QStringLiteral("--failover %1 needs --db-rejoin-command").arg(o.failovers.failovers));
    if (o.failovers.failovers > 0 && o.outages.restarts > 0)
        usage(QStringLiteral("--failover or --restart-db, not both"));
    o.workDir = p.value("work");
    // The progress bar is also off when stderr is not a terminal, for example when it is
    // redirected to a file.
    o.quiet = p.isSet("quiet") || !::isatty(STDERR_FILENO);
    o.stations = static_cast<int>(number(p, "stations", 1, 64));
    o.lotKg = number(p, "lots", 0, 1000000);
    o.configurations = static_cast<int>(number(p, "configurations", 0, 100000));
    o.replay = p.value("replay");
    // Records whether --boxes was given, because the option always has a value through its default
    // and the exploring mode uses its own default.
    o.boxesSet = p.isSet("boxes");
    // The configuration modes accept only the options listed in the message. Every other option is
    // compared with its default. --line is the exception: it is checked with isSet(), because its
    // default of 3 would otherwise look like a choice.
    if ((o.configurations > 0 || !o.replay.isEmpty()) &&
        (o.stations > 1 || o.lotKg > 0 || o.kills > 0 || o.outages.restarts > 0 ||
         o.failovers.failovers > 0 || o.faults.disconnects > 0 || !o.faults.printerFaults.empty() ||
         p.isSet("line")))
        usage(QStringLiteral(
            "--configurations and --replay take --database, --in-place, --seed, --boxes,"
            " --station, --reply-timeout and --work only"));
    // Exploring draws configurations while replaying reads one from a file, so only one of the two
    // can be given.
    if (o.configurations > 0 && !o.replay.isEmpty())
        usage(QStringLiteral("--configurations or --replay, not both"));
    // Database outages and failovers, and station kills, are played with one station and the
    // plant's own lots only. More stations or --lots together with any of these are refused.
    if ((o.stations > 1 || o.lotKg > 0) && (o.failovers.failovers > 0 || o.outages.restarts > 0))
        usage(QStringLiteral(
            "--failover and --restart-db run one station without --lots; drop --stations and"
            " --lots"));
    if ((o.stations > 1 || o.lotKg > 0) && o.kills > 0)
        usage(QStringLiteral("--kill runs one station without --lots; drop --stations and --lots"));
    return o;
}

// Lets other parts of line-sim report a wrong command line the same way, with the same message and
// exit status 2.
[[noreturn]] void commandLineError(const QString& why) {
    usage(why);
}

}  // namespace linesim

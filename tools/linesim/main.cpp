// line-sim: plays a packing line against the station and measures it. It
// gets the plant ready (the demo plant when the database is empty, the run's
// pre-labels, the line's channel and weighing window, the label printer played
// by printer-peer), starts the station as a kiosk does
// (station-host --start-line), hands it the boxes one after the other through
// the line's own channel (LineChannel: Torfresma socket, Aplipack server,
// serial reader and scale, PLC), checks every box's answer, and at the end
// checks the database and the printed labels against what the line was told.
// It works on a copy of the plant, or in place with the line's and station's
// settings set back (RunDatabase). Run with --help.
#include "tools/linesim/CommandLine.h"
#include "tools/linesim/ConfigExplorer.h"
#include "tools/linesim/FleetRun.h"
#include "tools/linesim/LineRun.h"
#include "tools/linesim/RunDatabase.h"

#include "database/ConnectionParams.h"
#include "database/DatabaseError.h"

#include <QCoreApplication>

#include <cstdio>
#include <memory>
#include <stdexcept>

using namespace linesim;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("line-sim"));
    const Options o = parseCommandLine(app);
    // A mistyped target is told once, here, before any run is set up.
    bool postgres = false;
    try {
        postgres = db::ConnectionParams::fromTarget(o.database).isPostgres();
    } catch (const db::TargetError& e) {
        std::fprintf(stderr, "line-sim: --database: %s\n", e.what());
        return 3;
    }
    if (postgres && !o.inPlace)
        commandLineError(
            QStringLiteral("line-sim runs on a copy of a SQLite file only; on PostgreSQL give"
                           " --in-place to run on the database itself (the line's and station's"
                           " settings are set back at the end, the run's production stays)"));
    const bool explore = o.configurations > 0 || !o.replay.isEmpty();
    std::unique_ptr<RunDatabase> database;
    try {
        // The explorer rebuilds the whole plant: there is nothing of it to set back.
        database = std::make_unique<RunDatabase>(o.database, o.inPlace, o.workDir, !explore, o.line,
                                                 o.station);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "line-sim: %s\n", e.what());
        return 3;
    }
    // A failed run's copy of the plant stays to be looked at.
    const auto finish = [&](int status) {
        if (status != 0) database->keep();
        return status;
    };
    const QString binDir = QCoreApplication::applicationDirPath();
    if (explore) {
        ExplorerOptions e;
        e.database = database->target();
        e.binDir = binDir;
        e.workDir = o.workDir;
        e.configurations = o.configurations;
        e.seed = o.seed;
        e.replayFile = o.replay;
        if (o.boxesSet) e.boxes = o.boxes;
        e.replyTimeoutMs = o.replyTimeoutMs;
        e.station = o.station;
        return finish(exploreConfigurations(e));
    }
    if (o.stations > 1 || o.lotKg > 0) {
        FleetOptions f;
        f.database = database->target();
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
        return finish(runFleet(f, binDir));
    }

    Options run = o;
    run.database = database->target();
    return finish(runLine(run, binDir));
}

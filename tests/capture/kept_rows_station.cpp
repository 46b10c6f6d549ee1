// kept-rows-station: a station running the Torfresma line of a plant file,
// for kept_rows_test. It hands the line its readings one by one, waits until
// each box is answered, and prints how many event rows its spool keeps.
//
//   kept-rows-station PLANT_FILE hold READING...   then waits to be killed
//   kept-rows-station PLANT_FILE drain             waits until the spool is empty
//
// The plant's busy time limit is 300 ms, so a box under another program's
// write lock is an outage at once. The spool is in STATION_SPOOL_DIR.
#include "tests/capture/TestWindow.h"

#include "capture/KeptRowsSpool.h"
#include "database/ConnectionParams.h"
#include "database/Session.h"
#include "schema/PlantSchema.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString mode = argc >= 3 ? QString::fromLocal8Bit(argv[2]) : QString();
    if (argc < 3 || (mode != u"hold" && mode != u"drain")) {
        std::fprintf(stderr, "usage: kept-rows-station PLANT_FILE hold|drain [READING...]\n");
        return 2;
    }
    plant::registerPlantProgramUnits();
    db::ConnectionParams params = db::ConnectionParams::fromTarget(QString::fromLocal8Bit(argv[1]));
    params.set(QStringLiteral("BUSY TIMEOUT"), QStringLiteral("300"));
    db::Database database;
    database.adopt(db::Session::open(params));
    capturetests::TestWindow w(database);
    w.chooseLine(3);
    w.start();
    if (!capturetests::waitFor(
            [&] { return w.messages().contains(capture::monitor::inicioGetValue()); })) {
        std::fprintf(stderr, "kept-rows-station: the line did not start\n");
        return 1;
    }
    const auto spool =
        capture::KeptRowsSpool::forStation(QString::fromLatin1(plant::kDemoStation), params);
    for (int i = 3; i < argc; ++i) {
        const int before = w.refreshes;
        w.receiveBuffers().ssServerAutomatizacaoClientRead(QByteArray(argv[i]));
        if (!capturetests::waitFor([&] { return w.refreshes > before; }, 60000)) {
            std::fprintf(stderr, "kept-rows-station: reading %s was not handled\n", argv[i]);
            return 1;
        }
    }
    if (mode == u"hold") {
        std::printf("kept %zu\n", spool->size());
        std::fflush(stdout);
        capturetests::waitFor([] { return false; }, 600000);
        return 1;
    }
    if (!capturetests::waitFor([&] { return spool->size() == 0; }, 60000)) {
        std::fprintf(stderr, "kept-rows-station: %zu rows still kept\n", spool->size());
        for (const QString& m : w.messages()) std::fprintf(stderr, "%s\n", qPrintable(m));
        return 1;
    }
    std::printf("kept 0\n");
    w.stop();
    capturetests::waitFor([&] { return w.endHandlers == 1; });
    return 0;
}

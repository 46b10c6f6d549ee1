// box-kill-station: a station that handles one box on the Torfresma line of a
// plant file and is killed (SIGKILL, as kill -9) when its database work
// reaches a chosen statement. Used by box_kill_test; the station's code runs
// unchanged: the statements are counted by an SQLite trace hook this program
// installs on every connection it opens.
//
//   box-kill-station PLANT_FILE KILL_AT READING
//
// KILL_AT counts the statements (and trigger programs) SQLite starts after
// the reading is handed to the line; 0 = never. A box handled to its end
// prints "statements N" (how many were started for it) and exits 0.
#include "tests/capture/TestWindow.h"

#include "capture/PendingLabelRetry.h"

#include "database/ConnectionParams.h"
#include "schema/PlantSchema.h"
#include "database/Session.h"

#include <sqlite3.h>

#include <QCoreApplication>

#include <atomic>
#include <csignal>
#include <cstdio>

namespace {

std::atomic<bool> armed{false};
std::atomic<long> started{0};
long killAt = 0;

int onTrace(unsigned type, void*, void*, void*) {
    if (type == SQLITE_TRACE_STMT && armed.load()) {
        const long n = ++started;
        if (n == killAt) ::raise(SIGKILL);
    }
    return 0;
}

int traceConnection(sqlite3* connection, const char**, const sqlite3_api_routines*) {
    sqlite3_trace_v2(connection, SQLITE_TRACE_STMT, onTrace, nullptr);
    return SQLITE_OK;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: box-kill-station PLANT_FILE KILL_AT READING\n");
        return 2;
    }
    killAt = std::atol(argv[2]);
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(traceConnection));
    plant::registerPlantProgramUnits();
    db::Database database;
    database.adopt(
        db::Session::open(db::ConnectionParams::fromTarget(QString::fromLocal8Bit(argv[1]))));
    capturetests::TestWindow w(database);
    w.chooseLine(3);
    w.start();
    if (!capturetests::waitFor([&] {
            // The line waits for its box, and the station's look at its
            // pending labels is over: every statement counted is the box's.
            const QStringList m = w.messages();
            return m.contains(capture::monitor::inicioGetValue()) &&
                   m.contains(QString::fromUtf8(capture::PendingLabelRetry::kStartPassOver));
        })) {
        std::fprintf(stderr, "box-kill-station: the line did not start\n");
        return 1;
    }
    armed = true;
    w.receiveBuffers().ssServerAutomatizacaoClientRead(QByteArray(argv[3]));
    if (!capturetests::waitFor([&] { return w.refreshes >= 1; }, 60000)) {
        std::fprintf(stderr, "box-kill-station: the box was not handled\n");
        return 1;
    }
    armed = false;
    std::printf("statements %ld\n", started.load());
    // The label job's messages, for a reader of a failed run.
    for (const QString& m : w.shownMessages) std::printf("message: %s\n", qPrintable(m));
    w.stop();
    capturetests::waitFor([&] { return w.endHandlers == 1; });
    return 0;
}

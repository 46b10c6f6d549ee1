// Idle CPU of a started line: the demo plant in SQLite memory, its Torfresma
// line started (listening on a free port) and waiting for its first reading,
// with the window's event loop running. Measures the process's CPU time over
// a few seconds of wall time and prints it as a share of one core.
//
//   capture_bench [seconds]     (default 5; exit status 1 when 1% or more)
#include "database/Database.h"
#include "schema/DemoPlant.h"
#include "schema/PlantSchema.h"
#include "database/Query.h"
#include "capture/ReadingThreads.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <ctime>

using namespace capture;

namespace {

// Returns the CPU time used so far by all threads of the process, in seconds. The difference of
// two calls over a wall interval gives the share of one core: for example, 0.02 s of CPU in 5 s is
// 0.4%.
double processCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// The station window reduced to what its reading thread uses.
class BenchWindow : public QObject, public StationWindowLink, public equipment::EquipmentMessages {
public:
    // Loads the stored configuration of the given line and builds the line context from it.
    BenchWindow(db::Database& database, double line)
        : database_(database),
          line_(LineContext::forLine(equipment::loadStationLine(database, line))) {
        // Replaces the station name that came with the loaded line with the demo plant's station.
        line_.nomeEstacao = QString::fromLatin1(plant::kDemoStation);
    }
    // This is the only callback that keeps state. main polls progress_ to learn that the thread
    // has started, so a thread that never reports progress makes main give up with status 2.
    void setProgressText(const QString& t) override { progress_ = t; }
    void boxHandled(const BoxOutcome&) override {}
    void deviceChanged(const DeviceEvent&) override {}
    void printerChanged(const PrinterEvent&) override {}
    void ExecutarDepoisThread(TThreadLeitura&, const LineStop&) override {}
    // Every message kind ends in warningBox, which prints to stderr instead of opening a dialog,
    // so the run never waits for a user.
    void ExibirMensagemSincronizada(const QString& t, int) override { warningBox(t); }
    void boxesMissing(const QStringList& t) override { warningBox(t.join(QLatin1Char('\n'))); }
    void warningBox(const QString& t) override { std::fprintf(stderr, "%s\n", qPrintable(t)); }
    void warningDialog(const QString& t) override { warningBox(t); }
    void errorMessage(const QString& t) override { warningBox(t); }
    void monitor(const QString& t) override { log_.Monitoragem(t); }

    // Public so that main can poll it while it spins the event loop.
    QString progress_;

private:
    db::Database& database_;
    LineContext line_;
    StationFlags flags_;
    equipment::ReceiveBuffers buffers_;
    equipment::MonitoringLog log_;
    const equipment::SerialPortNames portNames_ = equipment::SerialPortNames::fromEnvironment();

public:
    // Declared after every member it references. Members are initialised in declaration order, so
    // moving it above them would give the services references to objects not yet constructed. The
    // window itself serves as messages, device owner and window, and links is null.
    ReadingThreads threads{StationServices{.database = database_,
                                           .flags = flags_,
                                           .buffers = buffers_,
                                           .log = log_,
                                           .messages = *this,
                                           .deviceOwner = this,
                                           .links = nullptr,
                                           .portNames = portNames_,
                                           .queue =
                                               [this](std::function<void()> work) {
                                                   // Posted work runs on the thread that owns this
                                                   // object, the main thread that created the window,
                                                   // and only when that thread processes events. This
                                                   // is why main has to spin processEvents or exec
                                                   // before progress_ can change.
                                                   QMetaObject::invokeMethod(this, std::move(work),
                                                                             Qt::QueuedConnection);
                                               },
                                           .chosenLine = [this] { return line_; },
                                           .window = *this}};
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const double seconds = argc > 1 ? QString::fromLocal8Bit(argv[1]).toDouble() : 5.0;

    db::ConnectionParams params;
    params.set(QStringLiteral("BACKEND"), QStringLiteral("sqlite"));
    // A fresh in-memory database, so each run starts from the demo plant alone.
    params.set(QStringLiteral("DATABASE"), QStringLiteral(":memory:"));
    params.set(QStringLiteral("USER NAME"), QStringLiteral("station"));
    auto session = db::Session::open(params);
    plant::createPlant(*session);
    // The demo data is built after the schema exists and is stamped with the current time.
    plant::buildDemoPlant(*session, QDateTime::currentDateTime());
    db::Database database;
    database.adopt(session);
    {
        db::Query update(database);
        // Port 0 on the Torfresma line makes it listen on a free port picked by the system, so the
        // run does not depend on a fixed port being available.
        update.setSql(
            QStringLiteral("UPDATE ZENIR_PCP.LINHA_PRODUCAO SET PORT_AUTOMATIZACAO = 0"
                           " WHERE ID_LINHA_PRODUCAO = 3"));
        update.ExecSQL();
    }

    BenchWindow window(database, 3);  // the Torfresma line
    // The thread is cleared of any previous reading before it starts.
    TThreadLeitura& thread = window.threads.create();
    thread.LimparLeitura();
    thread.Start();
    // Started: the thread has queued its ready status and waits for a reading.
    QDeadlineTimer ready(10000);
    // Waits up to 10 s, in 10 ms slices, for the queued ready status to reach setProgressText.
    while (window.progress_.isEmpty() && !ready.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (window.progress_.isEmpty()) {
        std::fprintf(stderr, "the line did not start\n");
        return 2;
    }

    // exec then runs the event loop just as the station window would, and quits after the
    // requested number of seconds.
    QTimer::singleShot(static_cast<int>(seconds * 1000), &app, &QCoreApplication::quit);
    QElapsedTimer wall;
    // The CPU and wall readings are taken back to back around exec, so the setup work above is not
    // counted.
    const double cpu0 = processCpuSeconds();
    wall.start();
    app.exec();
    const double cpu = processCpuSeconds() - cpu0;
    const double elapsed = static_cast<double>(wall.nsecsElapsed()) / 1e9;
    // For example, 0.03 s of CPU over 5.00 s of wall time gives a share of 0.6%, which passes.
    const double share = 100.0 * cpu / elapsed;
    std::printf(
        "idle line (Torfresma, waiting for its first reading): %.3f s CPU in %.2f s = "
        "%.3f%% of a core (target < 1%%)\n",
        cpu, elapsed, share);

    // Stops the thread and waits for it before the window goes out of scope, because the thread's
    // services refer to the window's members.
    thread.Terminate();
    thread.WaitFor();
    // A share of exactly 1.0% already fails.
    return share < 1.0 ? 0 : 1;
}

// label_bench: the time from a label record to its bytes at the printer, for
// the demo plant's GS1-128 case label (template layout, SQLite in memory):
//   direct  the printer's raw socket: printer-peer on a loopback port;
//   cups    "GENERIC" through a private cupsd (tools/cups-test-server) whose
//           raw queue prints to a printer peer.
// Each label is timed from the call of ImprimirLayout until the peer reports
// the whole job kept; p50 and p99 are printed. Also the host status question
// (~HS) a station asks a network printer before each box, as many times as
// direct labels: "status" is its whole round trip (connect, ask, three
// strings read, close).
//
//   label_bench [DIRECT_LABELS [CUPS_LABELS]]   (default 300 and 60)
#include "schema/DemoPlant.h"
#include "schema/PlantSchema.h"
#include "database/Query.h"
#include "labels/ImprimirLayout.h"
#include "labels/LabelRun.h"
#include "labels/PrinterStatus.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

void report(const char* channel, std::vector<double> ms, const char* what = "labels") {
    std::sort(ms.begin(), ms.end());
    const auto at = [&ms](double q) {
        return ms[std::min(ms.size() - 1, static_cast<size_t>(q * static_cast<double>(ms.size())))];
    };
    std::printf("%-7s %4zu %-9s p50 %8.3f ms  p99 %8.3f ms  max %8.3f ms\n", channel, ms.size(),
                what, at(0.50), at(0.99), ms.back());
}

int countLines(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? static_cast<int>(f.readAll().count('\n')) : 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int directLabels = argc > 1 ? std::atoi(argv[1]) : 300;
    const int cupsLabels = argc > 2 ? std::atoi(argv[2]) : 60;

    db::ConnectionParams params;
    params.set(QStringLiteral("BACKEND"), QStringLiteral("sqlite"));
    params.set(QStringLiteral("DATABASE"), QStringLiteral(":memory:"));
    params.set(QStringLiteral("USER NAME"), QStringLiteral("station"));
    plant::registerPlantProgramUnits();
    auto session = db::Session::open(params);
    plant::createPlant(*session);
    plant::buildDemoPlant(*session, QDateTime::currentDateTime());
    qputenv("ClientName", plant::kDemoStation);
    db::Query q(session);
    q.setSql(
        QStringLiteral("SELECT ID_LOTE_ENTRADA, NUMERO_CAIXA FROM ZENIR_PCP.LOTE_ENTRADA"
                       " WHERE ID_LINHA_PRODUCAO = 1 ORDER BY ID_LOTE_ENTRADA"));
    q.Open();

    labels::LabelRun run;
    run.session = session;
    run.cancelarLoteEntrada = [](const QString&) {};
    run.etiqueta.idLayoutImpressao = plant::kDemoCaseLabelLayout;
    run.etiqueta.idLoteEntrada = q.FieldByName(QStringLiteral("ID_LOTE_ENTRADA")).value();
    run.etiqueta.numeroCaixa = q.FieldByName(QStringLiteral("NUMERO_CAIXA")).AsString();

    QTemporaryDir work;
    // cupsd hands jobs to its backends as another user, who must reach the spool folder.
    QFile::setPermissions(work.path(), QFile::permissions(work.path()) | QFile::ReadOther |
                                           QFile::ExeOther | QFile::ReadGroup | QFile::ExeGroup);
    const QString bin = QCoreApplication::applicationDirPath();

    // Direct: the peer prints one line per kept job on its standard output.
    QProcess peer;
    peer.start(bin + QStringLiteral("/printer-peer"),
               {"--listen", "0", "--out", work.filePath("direct")});
    if (!peer.waitForStarted() || !peer.waitForReadyRead(5000)) {
        std::fprintf(stderr, "label_bench: cannot start %s/printer-peer\n", qPrintable(bin));
        return 1;
    }
    const QByteArray first = peer.readLine();
    run.etiqueta.portaImpressora =
        QStringLiteral("127.0.0.1:") + QString::fromLatin1(first.mid(13).trimmed());
    std::vector<double> direct;
    for (int i = 0; i < directLabels; ++i) {
        QElapsedTimer t;
        t.start();
        if (!labels::ImprimirLayout(run, false)) {
            std::fprintf(stderr, "label_bench: not printed: %s\n", qPrintable(run.messages.back()));
            return 1;
        }
        while (!peer.canReadLine())
            if (!peer.waitForReadyRead(10000)) {
                std::fprintf(stderr, "label_bench: the peer got no job\n");
                return 1;
            }
        peer.readLine();
        direct.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
    }
    std::vector<double> status;
    for (int i = 0; i < directLabels; ++i) {
        QElapsedTimer t;
        t.start();
        const auto answer =
            labels::askPrinterStatus(run.etiqueta.portaImpressora, std::chrono::seconds(10));
        if (!answer || !answer->ready()) {
            std::fprintf(stderr, "label_bench: the peer's status is not ready: %s\n",
                         answer ? qPrintable(answer->reason()) : "not asked");
            return 1;
        }
        status.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
    }
    peer.kill();
    peer.waitForFinished();
    report("direct", direct);
    report("status", status, "questions");

    // Through CUPS: the queue's peer logs one line per job in its log file.
    const QString script = QStringLiteral(STATION_SOURCE_DIR "/tools/cups-test-server");
    const QString cupsDir = work.filePath("cups");
    if (QProcess::execute(script, {"start", cupsDir, bin + "/printer-peer"}) != 0) {
        std::fprintf(stderr, "label_bench: the CUPS test server did not start\n");
        return 1;
    }
    QFile info(cupsDir + "/cups.info");
    info.open(QIODevice::ReadOnly);
    for (const QByteArray& line : info.readAll().split('\n'))
        if (line.startsWith("CUPS_SERVER=")) qputenv("CUPS_SERVER", line.mid(12));
    run.etiqueta.portaImpressora = QStringLiteral("GENERIC");
    const QString log = cupsDir + "/generic.log";
    std::vector<double> spooled;
    int seen = countLines(log);
    for (int i = 0; i < cupsLabels; ++i) {
        QElapsedTimer t;
        t.start();
        if (!labels::ImprimirLayout(run, false)) {
            std::fprintf(stderr, "label_bench: not printed: %s\n", qPrintable(run.messages.back()));
            break;
        }
        // The peer's log line is the job's arrival; looked at every 0.2 ms, finer than the measure.
        while (countLines(log) <= seen && t.elapsed() < 20000) QThread::usleep(200);
        if (countLines(log) <= seen) {
            std::fprintf(stderr, "label_bench: the CUPS queue's peer got no job\n");
            break;
        }
        ++seen;
        spooled.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
    }
    QProcess::execute(script, {"stop", cupsDir});
    if (spooled.empty()) return 1;
    report("cups", spooled);
    return spooled.size() == static_cast<size_t>(cupsLabels) ? 0 : 1;
}

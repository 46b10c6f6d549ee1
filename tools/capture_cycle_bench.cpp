// The capture cycle's database work per box (no weighing window: the reading
// string is given), on the demo plant in a SQLite file and, with
// STATION_BENCH_PG=postgresql://user:pw@host:port/db (an empty database), on
// PostgreSQL. Three kinds of box: one refused at the weight check (every read
// up to the order and tare), one accepted on a line without lots, and one
// accepted into a separation lot (the box's transaction with the lot lock,
// lot and pre-label writes). The registration step is a no-op here.
//
//   build/bin/capture_cycle_bench [boxes]
#include "capture/CaptureCycle.h"
#include "database/Database.h"
#include "database/Query.h"
#include "database/Session.h"
#include "schema/DemoPlant.h"
#include "schema/PlantSchema.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

using namespace capture;

class NoRegistration : public BoxRegistration {
public:
    void registrar(db::Database&, BoxState&) override {}
};

void exec(const std::shared_ptr<db::Session>& s, const QString& sql) {
    db::Query q(s);
    q.setSql(sql);
    q.ExecSQL();
}

QString reading(const char* product, qint64 preLabel, qint64 grams) {
    return QStringLiteral("%1%2R1004%%3g")
        .arg(QLatin1String(product))
        .arg(preLabel, 10, 10, QLatin1Char('0'))
        .arg(grams);
}

void measure(const char* backend, const db::ConnectionParams& params, int boxes) {
    auto session = db::Session::open(params);
    plant::createPlant(*session);
    plant::buildDemoPlant(*session, QDateTime::currentDateTime());
    // Lots without samples and large enough for every box of the run.
    exec(session, QStringLiteral("UPDATE zenir_pec.destino_abate SET utiliza_coleta_lote = 0,"
                                 " qtde_maxima_kg_lote = 1000000 WHERE id_destino_abate = 2"));
    {
        db::Transaction t(*session);
        for (int i = 0; i < boxes; ++i)
            exec(session, QStringLiteral("INSERT INTO zenir_pcp.pre_etiqueta (id_pre_etiqueta,"
                                         " id_linha_producao, sequencial_produto, amostra)"
                                         " VALUES (%1, 1, 6, 'N')")
                              .arg(100000 + i));
        t.commit();
    }
    db::Database database;
    database.adopt(session);
    NoRegistration registration;
    LineContext line;
    line.codigoEmpresa = 1;
    line.supplier = Supplier::Torfresma;
    line.windowLine = 3;

    struct Kind {
        const char* name;
        double lineId;
        std::function<QString(int)> text;
    } kinds[] = {
        {"refused, too heavy", 3, [](int) { return reading("000100101", 43, 40000); }},
        {"accepted, no lots", 3, [](int) { return reading("000100101", 43, 20000); }},
        {"accepted into a lot", 1, [](int i) { return reading("000100105", 100000 + i, 20930); }},
    };
    for (const Kind& k : kinds) {
        line.windowLine = k.lineId;
        CaptureCycle cycle(database, line, &registration);
        cycle.run(k.text(0));  // warm the statement cache
        QElapsedTimer timer;
        timer.start();
        for (int i = 1; i < boxes; ++i) cycle.run(k.text(i));
        const double ms = timer.nsecsElapsed() / 1e6 / (boxes - 1);
        std::printf("%-10s %-22s %8.2f ms per box\n", backend, k.name, ms);
    }
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int boxes = argc > 1 ? std::max(2, std::atoi(argv[1])) : 200;
    plant::registerPlantProgramUnits();
    try {
        QTemporaryDir dir;
        db::ConnectionParams sqlite =
            db::ConnectionParams::fromTarget(dir.filePath(QStringLiteral("bench.db")));
        sqlite.set(QStringLiteral("CREATE"), QStringLiteral("1"));
        sqlite.set(QStringLiteral("USER NAME"), QStringLiteral("STATION"));
        measure("sqlite", sqlite, boxes);
        const QString pg = qEnvironmentVariable("STATION_BENCH_PG");
        if (!pg.isEmpty()) measure("postgres", db::ConnectionParams::fromTarget(pg), boxes);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "capture_cycle_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}

// The line panel's figures for a production day of 50,000 boxes on one line:
// the first read of the day, and the window's refresh after one more box
// (80% accepted, refusals of five codes, two products, one of standard
// weight), beside 50,000 boxes of other lines the figures must leave out.
//
//   build/bin/line_figures_bench                 SQLite in memory
//   STATION_BENCH_PG="postgresql://user:pw@host:port/db" build/bin/line_figures_bench
//                                                adds PostgreSQL; the database must
//                                                be empty (the plant is created in it)
#include "database/ConnectionParams.h"
#include "database/Query.h"
#include "database/Session.h"
#include "schema/PlantSchema.h"
#include "window/LineFigures.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <map>
#include <memory>

namespace {

constexpr int kBoxes = 50'000;
constexpr int kLine = 3;
const QDate kDay(2031, 1, 15);
const QTime kDayStart(5, 0);

void fill(db::Session& session) {
    // Every row of the fill goes into this one transaction, which is committed once at the end.
    db::Transaction transaction(session);
    const auto run = [&](const QString& sql) {
        db::Query q(session.shared_from_this());
        q.setSql(sql);
        q.ExecSQL();
    };
    run(QStringLiteral(
        "INSERT INTO ZENIR_VEN.PRODUTO (SEQUENCIAL_PRODUTO, CODIGO_PRODUTO,"
        " DESCRICAO, PESO_MINIMO, PESO_MAXIMO) VALUES (1, 'P1', 'Picanha', 18, 22)"));
    // The second product is the one of standard weight: 10 kg nominal, with real weights from
    // 10.00 to 10.20 from the fill, inside the allowed 0.5 variation.
    run(
        QStringLiteral("INSERT INTO ZENIR_VEN.PRODUTO (SEQUENCIAL_PRODUTO, CODIGO_PRODUTO,"
                       " DESCRICAO, PERMITE_PESO_PADRAO, TIPO_PESO_PADRAO, PESO_LIQUIDO,"
                       " VARIACAO_PESO_PADRAO_MINIMO, VARIACAO_PESO_PADRAO_MAXIMO)"
                       " VALUES (2, 'P2', 'Fraldinha', 1, 'V', 10, 0.5, 0.5)"));
    // Each plan item takes the id of its product, so the box insert can bind the one parameter :p
    // to both columns.
    for (int item : {1, 2})
        run(QStringLiteral("INSERT INTO ZENIR_PCP.ITEM_TABELA_PCP (ID_ITEM_TABELA_PCP,"
                           " ID_TABELA_PCP, SEQUENCIAL_PRODUTO, QUANTIDADE_PRODUZIR)"
                           " VALUES (%1, 1, %1, 100000)")
                .arg(item));
    // Both inserts are prepared once and rebound for each row. id is shared, so an accepted box's
    // event points at the entry of the same id.
    db::Query entry(session.shared_from_this());
    entry.setSql(
        QStringLiteral("INSERT INTO ZENIR_PCP.LOTE_ENTRADA (ID_LOTE_ENTRADA, SEQUENCIAL_PRODUTO,"
                       " ID_ITEM_TABELA_PCP, PESO, PESO_PADRAO_REAL, ID_LINHA_PRODUCAO, CANCELADO)"
                       " VALUES (:id, :p, :p, :peso, :real, :linha, 0)"));
    db::Query event(session.shared_from_this());
    event.setSql(QStringLiteral(
        "INSERT INTO ZENIR_PCP.PRODUCAO_AUTOMATICA (ID_PRODUCAO_AUTOMATICA, ID_LINHA_PRODUCAO,"
        " ID_LOTE_ENTRADA, DATA_CRIACAO, USUARIO_CRIACAO, MENSAGEM_ERRO)"
        " VALUES (:id, :linha, :lote, :criacao, 'BENCH', :mensagem)"));
    const char* const errors[] = {"ERROR_0001: a", "ERROR_0004: b", "ERROR_0008: c",
                                  "ERROR_0009: d", "ERROR_0019: e"};
    const QDateTime start(kDay, kDayStart);
    qint64 id = 0;
    for (int k = 0; k < 2 * kBoxes; ++k) {
        const int line = k % 2 == 0 ? kLine : 4 + k % 7;
        // On the measured line k is even, so k % 10 is 0, 2, 4, 6 or 8, and four boxes in five are
        // accepted: 40,000 entries and 10,000 refusals.
        const bool accepted = k % 10 < 8;
        ++id;
        if (accepted) {
            const int product = k % 3 == 0 ? 2 : 1;
            entry.ParamByName("id").setInteger(id);
            entry.ParamByName("p").setInteger(product);
            // The first product's weight cycles with k % 9 from 18 to 22 kg, the product's own
            // minimum and maximum.
            entry.ParamByName("peso").setFloat(product == 2 ? 10 : 18 + (k % 9) * 0.5);
            product == 2 ? entry.ParamByName("real").setFloat(10 + (k % 5) * 0.05)
                         : entry.ParamByName("real").setNull();
            entry.ParamByName("linha").setInteger(line);
            entry.ExecSQL();
        }
        event.ParamByName("id").setInteger(id);
        event.ParamByName("linha").setInteger(line);
        accepted ? event.ParamByName("lote").setInteger(id) : event.ParamByName("lote").setNull();
        // Events are spread about 864 ms apart from 05:00, so the last one, k = 99,999, falls near
        // 04:59:58 the next morning. The product is computed in 64 bits because 99,999 ×
        // 86,399,000 exceeds the range of int.
        event.ParamByName("criacao").setDateTime(
            start.addMSecs(qint64(k) * 86'399'000 / (2 * kBoxes)));
        event.ParamByName("mensagem")
            .setText(accepted ? QStringLiteral("Gerado Lote Entrada")
                              : QString::fromUtf8(errors[k % 5]));
        event.ExecSQL();
    }
    transaction.commit();
}

// Builds each backend's plant once per process and keeps its session in the static map. Both
// benchmarks of a backend then share the filled plant.
std::shared_ptr<db::Session> plantFor(bool postgres) {
    static std::map<bool, std::shared_ptr<db::Session>> plants;
    auto& p = plants[postgres];
    if (p) return p;
    db::ConnectionParams params;
    if (postgres) {
        params = db::ConnectionParams::fromTarget(qEnvironmentVariable("STATION_BENCH_PG"));
    } else {
        params.set(QStringLiteral("BACKEND"), QStringLiteral("sqlite"));
        params.set(QStringLiteral("DATABASE"), QStringLiteral(":memory:"));
        params.set(QStringLiteral("USER NAME"), QStringLiteral("station"));
    }
    p = db::Session::open(params);
    plant::createPlant(*p);
    fill(*p);
    // Vacuumed and analysed after filling, as the server's autovacuum would.
    if (postgres) p->executeScript(QStringLiteral("VACUUM ANALYZE"));
    return p;
}

// The window's refresh: the same reader after one more box of the line.
void BM_LineFiguresRefresh(benchmark::State& state) {
    const bool postgres = state.range(0) != 0;
    const std::shared_ptr<db::Session> session = plantFor(postgres);
    const QDateTime now(kDay.addDays(1), QTime(4, 0));
    const LineFiguresRequest request{db::Value::integer(kLine), kDay, kDayStart, now};
    LineFiguresReader reader(session);
    // One read before the loop, so the timed reads are refreshes by a reader that has already read
    // this day.
    reader.read(request);
    db::Query event(session);
    event.setSql(QStringLiteral(
        "INSERT INTO ZENIR_PCP.PRODUCAO_AUTOMATICA (ID_PRODUCAO_AUTOMATICA, ID_LINHA_PRODUCAO,"
        " DATA_CRIACAO, USUARIO_CRIACAO, MENSAGEM_ERRO)"
        " VALUES (:id, :linha, :criacao, 'BENCH', 'ERROR_0001: a')"));
    // Starts above the fill's ids, which end at 100,000. Because it is static, it keeps counting
    // when the library calls this function again, so no inserted id repeats.
    static qint64 id = 10 * kBoxes;  // across the runs of this function
    LineFigures f;
    for (auto _ : state) {
        // The insert is kept out of the measure: each iteration adds one refusal on the line,
        // dated a minute before now, and only the read that follows is timed.
        state.PauseTiming();
        event.ParamByName("id").setInteger(++id);
        event.ParamByName("linha").setInteger(kLine);
        event.ParamByName("criacao").setDateTime(now.addSecs(-60));
        event.ExecSQL();
        state.ResumeTiming();
        f = reader.read(request);
        benchmark::DoNotOptimize(f.accepted);
    }
    state.SetLabel(postgres ? "postgres" : "sqlite");
}

void BM_LineFigures(benchmark::State& state) {
    const bool postgres = state.range(0) != 0;
    const std::shared_ptr<db::Session> session = plantFor(postgres);
    const LineFiguresRequest request{db::Value::integer(kLine), kDay, kDayStart,
                                     QDateTime(kDay.addDays(1), QTime(4, 0))};
    LineFigures f;
    for (auto _ : state) {
        f = readLineFigures(session, request);
        benchmark::DoNotOptimize(f.accepted);
    }
    // The check holds because this benchmark is registered before the refresh of the same backend,
    // and the refresh adds refusals to the shared plant.
    if (f.accepted + f.refused != kBoxes) state.SkipWithError("not every box of the line counted");
    state.SetLabel(postgres ? "postgres" : "sqlite");
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    plant::registerPlantProgramUnits();
    // SQLite always runs; PostgreSQL runs only when STATION_BENCH_PG is set. The value given to
    // Args becomes state.range(0).
    std::vector<int> backends{0};
    if (!qEnvironmentVariableIsEmpty("STATION_BENCH_PG")) backends.push_back(1);
    for (int b : backends) {
        benchmark::RegisterBenchmark("BM_LineFigures/first_read", BM_LineFigures)
            ->Args({b})
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_LineFigures/refresh", BM_LineFiguresRefresh)
            ->Args({b})
            ->Unit(benchmark::kMillisecond);
    }
    // Initialize reads the library's own flags, such as a filter, from argv.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

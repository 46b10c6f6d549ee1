// Refresh of the station window's event grid (MainTable) for a day holding
// 50,000 events of 20 lines: the first page for every line ("TODAS") and for
// one line, the next page as the operator scrolls, and loading the whole day;
// and the facts behind a selected row (the detail strip under the grid).
//
//   build/bin/window_bench                     SQLite in memory
//   STATION_BENCH_PG="postgresql://user:pw@host:port/db" build/bin/window_bench
//                                              adds PostgreSQL; the database must
//                                              be empty (the plant is created in it)
#include "database/ConnectionParams.h"
#include "database/Database.h"
#include "schema/DemoPlant.h"
#include "window/EventFacts.h"
#include "window/EventFactsReader.h"
#include "window/EventGridModel.h"
#include "schema/PlantSchema.h"
#include "database/Query.h"
#include "database/Session.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDate>

#include <map>
#include <memory>

namespace {

constexpr int kEvents = 50'000;
constexpr int kLines = 20;
const QDate kDay(2031, 1, 15);

struct Plant {
    std::shared_ptr<db::Session> session;
    db::Database database;
};

// A plant with the demo data, the benchmark day's events and a neighbouring
// day's, so the day filter has rows to leave out.
void fillEvents(db::Session& session) {
    db::Transaction transaction(session);
    db::Query pre(session.shared_from_this());
    pre.setSql(QStringLiteral(
        "INSERT INTO ZENIR_PCP.PRE_ETIQUETA (ID_PRE_ETIQUETA, ID_ALFA, ID_LINHA_PRODUCAO,"
        " SEQUENCIAL_PRODUTO, PESO_LIQUIDO, PECAS) VALUES (:id, :alfa, :linha, :produto, 18.5, "
        "4)"));
    db::Query entry(session.shared_from_this());
    entry.setSql(QStringLiteral(
        "INSERT INTO ZENIR_PCP.LOTE_ENTRADA (ID_LOTE_ENTRADA, NUMERO_CAIXA, SEQUENCIAL_PRODUTO, "
        "PESO,"
        " QUANTIDADE, TARA_TOTAL, ID_TABELA_PCP, ID_LINHA_PRODUCAO) VALUES (:id, :caixa, :produto,"
        " :peso, 4, 0.93, 1001, :linha)"));
    db::Query event(session.shared_from_this());
    event.setSql(QStringLiteral(
        "INSERT INTO ZENIR_PCP.PRODUCAO_AUTOMATICA (ID_PRODUCAO_AUTOMATICA, ID_LINHA_PRODUCAO,"
        " ID_PRE_ETIQUETA, ID_LOTE_ENTRADA, DATA_CRIACAO, USUARIO_CRIACAO, MENSAGEM_ERRO,"
        " ID_TABELA_PCP) VALUES (:id, :linha, :pre, :lote, :criacao, 'BENCH', :mensagem, :op)"));
    const char* const errors[] = {
        "ERROR_0001: Não leitura de pré-etiqueta na balança",
        "ERROR_0005: Código com etiqueta de caixa gerada (Caixa já utilizada)",
        "ERROR_0009: Peso acima do permitido"};
    qint64 id = 10'000'000;
    auto add = [&](const QDateTime& at, int k) {
        const int line = k % kLines + 1;
        const bool accepted = k % 5 < 3;  // 60% accepted boxes with pre-label and entry
        const bool withPreLabel = accepted || k % 5 == 3;
        ++id;
        if (withPreLabel) {
            pre.ParamByName("id").setInteger(id);
            pre.ParamByName("alfa").setText(QString::number(id));
            pre.ParamByName("linha").setInteger(line);
            pre.ParamByName("produto").setInteger(k % 3 + 1);
            pre.ExecSQL();
        }
        if (accepted) {
            entry.ParamByName("id").setInteger(id);
            entry.ParamByName("caixa").setText(
                QStringLiteral("%1007").arg(id, 8, 10, QLatin1Char('0')));
            entry.ParamByName("produto").setInteger(k % 3 + 1);
            entry.ParamByName("peso").setFloat(18 + (k % 7) * 0.731);
            entry.ParamByName("linha").setInteger(line);
            entry.ExecSQL();
        }
        event.ParamByName("id").setInteger(id);
        event.ParamByName("linha").setInteger(line);
        withPreLabel ? event.ParamByName("pre").setInteger(id) : event.ParamByName("pre").setNull();
        accepted ? event.ParamByName("lote").setInteger(id) : event.ParamByName("lote").setNull();
        event.ParamByName("criacao").setDateTime(at);
        event.ParamByName("mensagem")
            .setText(accepted ? QStringLiteral("Gerado Lote Entrada")
                              : QString::fromUtf8(errors[k % 3]));
        event.ParamByName("op").setInteger(1001);
        event.ExecSQL();
    };
    const QDateTime start(kDay, QTime(0, 0));
    for (int k = 0; k < kEvents; ++k) add(start.addMSecs(qint64(k) * 86'399'000 / kEvents), k);
    for (int k = 0; k < kEvents / 5; ++k) add(start.addSecs(-1 - k), k);
    transaction.commit();
}

Plant& plantFor(bool postgres) {
    static std::map<bool, std::unique_ptr<Plant>> plants;
    auto& p = plants[postgres];
    if (p) return *p;
    db::ConnectionParams params;
    if (postgres) {
        params = db::ConnectionParams::fromTarget(qEnvironmentVariable("STATION_BENCH_PG"));
    } else {
        params.set(QStringLiteral("BACKEND"), QStringLiteral("sqlite"));
        params.set(QStringLiteral("DATABASE"), QStringLiteral(":memory:"));
        params.set(QStringLiteral("USER NAME"), QStringLiteral("station"));
    }
    p = std::make_unique<Plant>();
    p->session = db::Session::open(params);
    plant::createPlant(*p->session);
    plant::buildDemoPlant(*p->session, QDateTime::currentDateTime());
    fillEvents(*p->session);
    // A plant's server keeps its statistics current (autovacuum); the
    // freshly filled tables get theirs now, as they would within a minute.
    if (postgres) p->session->executeScript(QStringLiteral("ANALYZE"));
    p->database.adopt(p->session);
    return *p;
}

void label(benchmark::State& state, bool postgres) {
    state.SetLabel(postgres ? "postgres" : "sqlite");
}

// The button's refresh: the first page of the day for every line or one line.
void BM_Refresh(benchmark::State& state) {
    const bool postgres = state.range(0) != 0;
    const int line = static_cast<int>(state.range(1));
    Plant& plant = plantFor(postgres);
    EventGridModel model(plant.database, {});
    for (auto _ : state) {
        model.refresh(QDateTime(kDay, QTime(0, 0)), line);
        benchmark::DoNotOptimize(model.rowCount());
    }
    if (model.rowCount() != EventGridModel::kPageSize) state.SkipWithError("first page not full");
    label(state, postgres);
}

// The next page, fetched when the operator scrolls to the end of the loaded rows.
void BM_NextPage(benchmark::State& state) {
    const bool postgres = state.range(0) != 0;
    Plant& plant = plantFor(postgres);
    EventGridModel model(plant.database, {});
    model.refresh(QDateTime(kDay, QTime(0, 0)), 0);
    for (auto _ : state) {
        if (!model.canFetchMore({})) {
            state.PauseTiming();
            model.refresh(QDateTime(kDay, QTime(0, 0)), 0);
            state.ResumeTiming();
        }
        model.fetchMore({});
    }
    label(state, postgres);
}

// Loading all 50,000 rows page by page (what scrolling to the bottom costs in total).
void BM_WholeDay(benchmark::State& state) {
    const bool postgres = state.range(0) != 0;
    Plant& plant = plantFor(postgres);
    EventGridModel model(plant.database, {});
    for (auto _ : state) {
        model.refresh(QDateTime(kDay, QTime(0, 0)), 0);
        while (model.canFetchMore({})) model.fetchMore({});
    }
    if (model.rowCount() != kEvents) state.SkipWithError("not every event loaded");
    label(state, postgres);
}

// The facts of one selected row: a box of product 100101 on order 1003
// refused for its weight (its limits and tare are read), or an accepted box.
void BM_EventFacts(benchmark::State& state) {
    const bool postgres = state.range(0) != 0;
    const bool refused = state.range(1) != 0;
    Plant& plant = plantFor(postgres);
    const qint64 id = refused ? 90'000'001 : 90'000'002;
    db::Query event(plant.session);
    event.setSql(QStringLiteral(
        "INSERT INTO ZENIR_PCP.PRODUCAO_AUTOMATICA (ID_PRODUCAO_AUTOMATICA, ID_LINHA_PRODUCAO,"
        " ID_PRE_ETIQUETA, ID_LOTE_ENTRADA, DATA_CRIACAO, USUARIO_CRIACAO, STRING_PLC,"
        " MENSAGEM_ERRO, ID_TABELA_PCP) SELECT :id, 3, 43, :lote, :criacao, 'BENCH',"
        " '0001001010000000043R1004%40000g', :mensagem, 1003 FROM DUAL WHERE NOT EXISTS"
        " (SELECT 1 FROM ZENIR_PCP.PRODUCAO_AUTOMATICA WHERE ID_PRODUCAO_AUTOMATICA = :id)"));
    event.ParamByName("id").setInteger(id);
    refused ? event.ParamByName("lote").setNull()
            : event.ParamByName("lote").setInteger(10'000'001);
    event.ParamByName("criacao").setDateTime(QDateTime(kDay, QTime(12, 0)));
    event.ParamByName("mensagem")
        .setText(refused ? QStringLiteral("ERROR_0009: Peso acima do permitido")
                         : QStringLiteral("Gerado Lote Entrada"));
    event.ExecSQL();
    EventFactsReader reader(plant.database);
    size_t facts = 0;
    for (auto _ : state) facts = EventFacts::of(reader.read(id)).size();
    if (facts < 8) state.SkipWithError("facts missing");
    label(state, postgres);
}

void registerAll() {
    std::vector<int> backends{0};
    if (!qEnvironmentVariableIsEmpty("STATION_BENCH_PG")) backends.push_back(1);
    for (int b : backends) {
        benchmark::RegisterBenchmark("BM_Refresh/todas", BM_Refresh)
            ->Args({b, 0})
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_Refresh/one_line", BM_Refresh)
            ->Args({b, 7})
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_NextPage", BM_NextPage)
            ->Args({b})
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_WholeDay", BM_WholeDay)
            ->Args({b})
            ->Unit(benchmark::kMillisecond)
            ->Iterations(2);
        benchmark::RegisterBenchmark("BM_EventFacts/refused", BM_EventFacts)
            ->Args({b, 1})
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_EventFacts/accepted", BM_EventFacts)
            ->Args({b, 0})
            ->Unit(benchmark::kMillisecond);
    }
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    plant::registerPlantProgramUnits();
    registerAll();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// Round trips of the data-access layer and the cost of adapting statements.
//
//   build/bin/database_bench                       SQLite in memory
//   STATION_BENCH_PG="postgresql://user:pw@host:port/db" build/bin/database_bench
//                                                  adds the PostgreSQL figures
#include "ConnectionParams.h"
#include "OracleDialect.h"
#include "Query.h"
#include "Session.h"
#include "StatementCache.h"

#include <benchmark/benchmark.h>

#include <QString>

namespace {

// A statement of about 1 KB in the plant's style.
QString kilobyteStatement(int variant) {
    QString sql = QStringLiteral(
        "SELECT /*BENCH*/ LE.ID_LOTE_ENTRADA, LE.NUMERO_CAIXA, NVL(LE.PESO_LIQUIDO, 0) PESO,\n"
        "       TO_CHAR(LE.DATA_PRODUCAO, 'DD/MM/YYYY') DATA_PRODUCAO, TRUNC(LE.DATA_VALIDADE) "
        "VALIDADE,\n"
        "       RPAD(TRIM(TO_CHAR(LE.PESO_BRUTO, '9990D000', 'NLS_NUMERIC_CHARACTERS='',.''')), "
        "10) BRUTO,\n"
        "       SUBSTR(P.DESCRICAO, 1, 40) DESCRICAO, ZENIR.PKG_ZENIR.GET_EMPRESA EMPRESA, USER "
        "USUARIO\n"
        "  FROM ZENIR_PCP.LOTE_ENTRADA LE\n"
        "  JOIN ZENIR_VEN.PRODUTO P ON P.CODIGO_PRODUTO = LE.CODIGO_PRODUTO\n"
        "  JOIN ZENIR_PCP.ORDEM_PRODUCAO_ITEM OPI ON OPI.ID_ORDEM_PRODUCAO_ITEM = "
        "LE.ID_ORDEM_PRODUCAO_ITEM\n"
        " WHERE LE.CODIGO_EMPRESA = :CODIGO_EMPRESA\n"
        "   AND LE.ID_LINHA_PRODUCAO = :ID_LINHA_PRODUCAO\n"
        "   AND LE.DATA_CRIACAO BETWEEN TRUNC(SYSDATE) AND TRUNC(SYSDATE) + 0.99999\n"
        "   AND NVL(LE.CANCELADO, 0) = 0 AND LE.PESO_LIQUIDO / NVL(OPI.QUANTIDADE, 1) > :LIMITE\n"
        "   AND (P.CODIGO_PRODUTO = :CODIGO_PRODUTO OR :CODIGO_PRODUTO IS NULL)\n"
        "   AND LE.STRING_PLC <> 'a literal with :colons, -- dashes and /* stars */'\n"
        " ORDER BY LE.ID_LOTE_ENTRADA DESC -- newest first\n");
    sql += QStringLiteral("/* variant %1 */").arg(variant);
    return sql;
}

void BM_AdaptCached(benchmark::State& state) {
    const auto dialect = static_cast<db::Dialect>(state.range(0));
    const QString sql = kilobyteStatement(0);
    db::StatementCache::instance().adapted(sql, dialect);
    for (auto _ : state)
        benchmark::DoNotOptimize(db::StatementCache::instance().adapted(sql, dialect));
    state.SetLabel(dialect == db::Dialect::Sqlite ? "sqlite" : "postgres");
}
BENCHMARK(BM_AdaptCached)->Arg(0)->Arg(1);

void BM_AdaptUncached(benchmark::State& state) {
    const auto dialect = static_cast<db::Dialect>(state.range(0));
    const QString sql = kilobyteStatement(0);
    for (auto _ : state) benchmark::DoNotOptimize(db::adaptStatement(sql, dialect));
    state.SetLabel(dialect == db::Dialect::Sqlite ? "sqlite" : "postgres");
}
BENCHMARK(BM_AdaptUncached)->Arg(0)->Arg(1);

std::shared_ptr<db::Session> benchSession(bool postgres) {
    db::ConnectionParams p;
    if (postgres) {
        p = db::ConnectionParams::fromTarget(qEnvironmentVariable("STATION_BENCH_PG"));
    } else {
        p.set(QStringLiteral("DATABASE"), QStringLiteral(":memory:"));
    }
    auto s = db::Session::open(p);
    if (postgres) {
        s->executeScript(QStringLiteral(
            "CREATE SCHEMA IF NOT EXISTS zenir_pcp; DROP TABLE IF EXISTS zenir_pcp.bench;"
            "CREATE TABLE zenir_pcp.bench (id numeric PRIMARY KEY, nome text, peso numeric)"));
    } else {
        s->executeScript(QStringLiteral(
            "CREATE TABLE ZENIR_PCP__BENCH (ID NUMERIC PRIMARY KEY, NOME TEXT, PESO NUMERIC)"));
    }
    db::Query q(s);
    q.setSql(
        QStringLiteral("INSERT INTO ZENIR_PCP.BENCH (ID, NOME, PESO) VALUES (:id, :nome, :peso)"));
    for (int i = 0; i < 1000; ++i) {
        q.ParamByName(QStringLiteral("id")).setInteger(i);
        q.ParamByName(QStringLiteral("nome")).setText(QStringLiteral("caixa %1").arg(i));
        q.ParamByName(QStringLiteral("peso")).setFloat(10.5 + i);
        q.ExecSQL();
    }
    return s;
}

bool skipPostgres(benchmark::State& state) {
    if (state.range(0) == 1 && qEnvironmentVariableIsEmpty("STATION_BENCH_PG")) {
        state.SkipWithError("set STATION_BENCH_PG to measure PostgreSQL");
        return true;
    }
    return false;
}

void BM_SelectRoundTrip(benchmark::State& state) {
    if (skipPostgres(state)) return;
    auto s = benchSession(state.range(0) == 1);
    db::Query q(s);
    int i = 0;
    for (auto _ : state) {
        q.setSql(QStringLiteral("SELECT NOME, PESO FROM ZENIR_PCP.BENCH WHERE ID = :id"));
        q.ParamByName(QStringLiteral("id")).setInteger(i++ % 1000);
        q.Open();
        benchmark::DoNotOptimize(q.FieldByName(QStringLiteral("PESO")).AsFloat());
    }
    state.SetLabel(state.range(0) == 1 ? "postgres" : "sqlite in memory");
}
BENCHMARK(BM_SelectRoundTrip)->Arg(0)->Arg(1);

void BM_InsertRoundTrip(benchmark::State& state) {
    if (skipPostgres(state)) return;
    auto s = benchSession(state.range(0) == 1);
    db::Query q(s);
    std::int64_t id = 100000;
    for (auto _ : state) {
        q.setSql(QStringLiteral(
            "INSERT INTO ZENIR_PCP.BENCH (ID, NOME, PESO) VALUES (:id, :nome, :peso)"));
        q.ParamByName(QStringLiteral("id")).setInteger(id++);
        q.ParamByName(QStringLiteral("nome")).setText(QStringLiteral("caixa"));
        q.ParamByName(QStringLiteral("peso")).setFloat(12.5);
        q.ExecSQL();
    }
    state.SetLabel(state.range(0) == 1 ? "postgres" : "sqlite in memory");
}
BENCHMARK(BM_InsertRoundTrip)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();

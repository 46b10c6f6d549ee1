// Round trips of the data-access layer and the cost of adapting statements.
//
//   build/bin/database_bench                       SQLite in memory and in a file
//   STATION_BENCH_PG="postgresql://user:pw@host:port/db" build/bin/database_bench
//                                                  adds the PostgreSQL figures
//
// Backends (the benchmark's argument): 0 SQLite in memory, 1 PostgreSQL,
// 2 a SQLite file as a plant is deployed (WAL journal, synchronous FULL: every
// commit reaches the disk), in the folder of TMPDIR.
#include "database/ConnectionParams.h"
#include "database/OracleDialect.h"
#include "database/Query.h"
#include "database/Session.h"
#include "database/StatementCache.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QString>
#include <QTemporaryDir>

namespace {

// A statement of about 1 KB in the plant's style.
QString kilobyteStatement(int variant) {
    // Mixes Oracle functions, named binds (one of them used twice), line and block comments, and a
    // string literal containing colons, dashes and comment markers. Adapting it therefore has to
    // tell literal text and comments apart from code.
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
    // The trailing comment makes the text of each variant differ.
    sql += QStringLiteral("/* variant %1 */").arg(variant);
    return sql;
}

// The adapted form is requested once before the loop, so the timed iterations measure only lookups
// of an entry already in the cache.
void BM_AdaptCached(benchmark::State& state) {
    // Argument 0 is labelled sqlite; any other dialect is labelled postgres.
    const auto dialect = static_cast<db::Dialect>(state.range(0));
    const QString sql = kilobyteStatement(0);
    db::StatementCache::instance().adapted(sql, dialect);
    for (auto _ : state)
        benchmark::DoNotOptimize(db::StatementCache::instance().adapted(sql, dialect));
    state.SetLabel(dialect == db::Dialect::Sqlite ? "sqlite" : "postgres");
}
BENCHMARK(BM_AdaptCached)->Arg(0)->Arg(1);

// Adapts the full statement on every iteration. The gap between this figure and BM_AdaptCached is
// what the cache saves.
void BM_AdaptUncached(benchmark::State& state) {
    const auto dialect = static_cast<db::Dialect>(state.range(0));
    const QString sql = kilobyteStatement(0);
    for (auto _ : state) benchmark::DoNotOptimize(db::adaptStatement(sql, dialect));
    state.SetLabel(dialect == db::Dialect::Sqlite ? "sqlite" : "postgres");
}
BENCHMARK(BM_AdaptUncached)->Arg(0)->Arg(1);

// The values are the benchmark arguments passed through Arg.
enum Backend { kSqliteMemory = 0, kPostgres = 1, kSqliteFile = 2 };

// The default branch covers kSqliteMemory and any value not listed.
const char* label(const benchmark::State& state) {
    switch (state.range(0)) {
        case kPostgres:
            return "postgres";
        case kSqliteFile:
            return "sqlite file (WAL, synchronous FULL)";
        default:
            return "sqlite in memory";
    }
}

std::shared_ptr<db::Session> benchSession(int backend) {
    // A single temporary folder for the whole process. Every file-backend benchmark reuses the
    // same path inside it.
    static QTemporaryDir dir;  // the plant file of this run
    db::ConnectionParams p;
    if (backend == kPostgres) {
        p = db::ConnectionParams::fromTarget(qEnvironmentVariable("STATION_BENCH_PG"));
    } else if (backend == kSqliteFile) {
        const QString path = dir.filePath(QStringLiteral("bench.db"));
        // Deletes the previous benchmark's file and its WAL and shared-memory companions, so each
        // benchmark opens an empty database; CREATE lets the open make the file.
        QFile::remove(path);
        QFile::remove(path + QStringLiteral("-wal"));
        QFile::remove(path + QStringLiteral("-shm"));
        p.set(QStringLiteral("DATABASE"), path);
        p.set(QStringLiteral("CREATE"), QStringLiteral("1"));
    } else {
        p.set(QStringLiteral("DATABASE"), QStringLiteral(":memory:"));
    }
    auto s = db::Session::open(p);
    if (backend == kPostgres) {
        // Drops and recreates the table and the sequence, so repeated runs against the same
        // PostgreSQL database start from the same state.
        s->executeScript(QStringLiteral(
            "CREATE SCHEMA IF NOT EXISTS zenir_pcp; DROP TABLE IF EXISTS zenir_pcp.bench;"
            "CREATE TABLE zenir_pcp.bench (id numeric PRIMARY KEY, nome text, peso numeric);"
            "DROP SEQUENCE IF EXISTS zenir_pcp.sq_bench; CREATE SEQUENCE zenir_pcp.sq_bench"));
    } else {
        // Uses the SQLite-side names directly: the table ZENIR_PCP__BENCH that the later
        // ZENIR_PCP.BENCH statements reach, and a row of ORA_SEQUENCES holding the sequence's last
        // value, starting at 0.
        s->executeScript(QStringLiteral(
            "CREATE TABLE ZENIR_PCP__BENCH (ID NUMERIC PRIMARY KEY, NOME TEXT, PESO NUMERIC);"
            "INSERT INTO ORA_SEQUENCES (NAME, LAST_VALUE) VALUES ('ZENIR_PCP.SQ_BENCH', 0)"));
    }
    // The 1000 seed rows go in one transaction, so the file backend pays one commit instead of
    // 1000.
    db::Transaction t(s);
    db::Query q(s);
    q.setSql(
        QStringLiteral("INSERT INTO ZENIR_PCP.BENCH (ID, NOME, PESO) VALUES (:id, :nome, :peso)"));
    // Seeds ids 0 to 999, the range that the select and update benchmarks draw from.
    for (int i = 0; i < 1000; ++i) {
        q.ParamByName(QStringLiteral("id")).setInteger(i);
        q.ParamByName(QStringLiteral("nome")).setText(QStringLiteral("caixa %1").arg(i));
        q.ParamByName(QStringLiteral("peso")).setFloat(10.5 + i);
        q.ExecSQL();
    }
    t.commit();
    return s;
}

bool skipPostgres(benchmark::State& state) {
    // When the PostgreSQL argument has no connection target, the benchmark is reported as skipped
    // and returns before any session is opened.
    if (state.range(0) == kPostgres && qEnvironmentVariableIsEmpty("STATION_BENCH_PG")) {
        state.SkipWithError("set STATION_BENCH_PG to measure PostgreSQL");
        return true;
    }
    return false;
}

void BM_SelectRoundTrip(benchmark::State& state) {
    if (skipPostgres(state)) return;
    auto s = benchSession(static_cast<int>(state.range(0)));
    db::Query q(s);
    int i = 0;
    for (auto _ : state) {
        // setSql is called on every iteration, so the measured time includes preparing the
        // statement as well as the round trip.
        q.setSql(QStringLiteral("SELECT NOME, PESO FROM ZENIR_PCP.BENCH WHERE ID = :id"));
        // The id cycles through 0 to 999, so every lookup finds a seeded row.
        q.ParamByName(QStringLiteral("id")).setInteger(i++ % 1000);
        q.Open();
        benchmark::DoNotOptimize(q.FieldByName(QStringLiteral("PESO")).AsFloat());
    }
    state.SetLabel(label(state));
}
BENCHMARK(BM_SelectRoundTrip)->Arg(kSqliteMemory)->Arg(kPostgres);

void BM_InsertRoundTrip(benchmark::State& state) {
    if (skipPostgres(state)) return;
    auto s = benchSession(static_cast<int>(state.range(0)));
    db::Query q(s);
    // Starts above the seeded ids 0 to 999, so no insert collides with a primary key.
    std::int64_t id = 100000;
    for (auto _ : state) {
        q.setSql(QStringLiteral(
            "INSERT INTO ZENIR_PCP.BENCH (ID, NOME, PESO) VALUES (:id, :nome, :peso)"));
        q.ParamByName(QStringLiteral("id")).setInteger(id++);
        q.ParamByName(QStringLiteral("nome")).setText(QStringLiteral("caixa"));
        q.ParamByName(QStringLiteral("peso")).setFloat(12.5);
        q.ExecSQL();
    }
    state.SetLabel(label(state));
}
// An autocommitted insert: on the file, one commit to disk each.
BENCHMARK(BM_InsertRoundTrip)->Arg(kSqliteMemory)->Arg(kPostgres)->Arg(kSqliteFile);

// One box's database work in one transaction: 30 statements (lookups, two
// sequence values, the entry and event inserts, updates), then COMMIT.
void BM_BoxTransaction(benchmark::State& state) {
    if (skipPostgres(state)) return;
    auto s = benchSession(static_cast<int>(state.range(0)));
    // The four statements are set once, outside the loop; each iteration changes only their
    // parameters.
    db::Query select(s), next(s), insert(s), update(s);
    select.setSql(QStringLiteral("SELECT NOME, PESO FROM ZENIR_PCP.BENCH WHERE ID = :id"));
    next.setSql(QStringLiteral("SELECT ZENIR_PCP.SQ_BENCH.NEXTVAL ID FROM DUAL"));
    insert.setSql(
        QStringLiteral("INSERT INTO ZENIR_PCP.BENCH (ID, NOME, PESO) VALUES (:id, :nome, :peso)"));
    update.setSql(QStringLiteral("UPDATE ZENIR_PCP.BENCH SET PESO = PESO + 1 WHERE ID = :id"));
    int i = 0;
    for (auto _ : state) {
        db::Transaction t(s);
        for (int k = 0; k < 20; ++k) {  // lookups
            // Multiplying by 7 spreads each box's 20 lookups across the seeded ids instead of
            // reusing the same rows.
            select.ParamByName(QStringLiteral("id")).setInteger((i * 7 + k) % 1000);
            select.Open();
        }
        for (int k = 0; k < 2; ++k) {  // entry id and event id
            // The sequence yields 1, 2, 3 and so on; adding 1000000 keeps the new ids clear of the
            // seeded rows.
            next.Open();
            insert.ParamByName(QStringLiteral("id"))
                .setInteger(1000000 + next.Fields(0).AsInteger());
            insert.ParamByName(QStringLiteral("nome")).setText(QStringLiteral("caixa"));
            insert.ParamByName(QStringLiteral("peso")).setFloat(12.5);
            insert.ExecSQL();
        }
        // Six updates on ids i through i+5, modulo 1000, stand for the pre-label, order item and
        // lot writes. Together with the 20 lookups and 2×2 sequence reads and inserts, this makes
        // 30 statements.
        for (int k = 0; k < 6; ++k) {  // pre-label, order item, lot
            update.ParamByName(QStringLiteral("id")).setInteger((i + k) % 1000);
            update.ExecSQL();
        }
        // One commit per box, which on the file backend means one synchronous write to disk per
        // iteration.
        t.commit();
        ++i;
    }
    state.SetLabel(label(state));
}
BENCHMARK(BM_BoxTransaction)->Arg(kSqliteMemory)->Arg(kPostgres)->Arg(kSqliteFile);

}  // namespace

// Supplies main, which runs every registered benchmark with each of its arguments.
BENCHMARK_MAIN();

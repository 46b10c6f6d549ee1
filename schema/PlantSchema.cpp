/*
 * Creates and upgrades the plant database from a fixed, ordered list of migrations. Each migration
 * is written once for SQLite and once for PostgreSQL, and the session's dialect picks which one
 * runs. A version table holds one row per applied migration, and schemaVersion reads its highest
 * VERSAO. createPlant and upgradePlant compare that number with migrations() to decide which
 * scripts run. The version table must exist before the first apply, because each apply inserts its
 * row there in the same transaction as its script.
 */
#include "schema/PlantSchema.h"

#include "database/DatabaseError.h"
#include "database/Query.h"

#include <stdexcept>

namespace plant {
namespace sql {
// These script texts are defined elsewhere; migrations() converts each one from UTF-8 and pairs
// the SQLite and PostgreSQL forms of the same version.
extern const char* const kSqlitePlant001;
extern const char* const kSqliteProgramUnits002;
extern const char* const kPostgresPlant001;
extern const char* const kPostgresProgramUnits002;
extern const char* const kSqliteCaseSensitiveLike003;
extern const char* const kPostgresCaseSensitiveLike003;
extern const char* const kSqliteLineDayIndex004;
extern const char* const kPostgresLineDayIndex004;
extern const char* const kSqliteLabelLifecycle005;
extern const char* const kPostgresLabelLifecycle005;
extern const char* const kSqliteLineFiguresEntries006;
extern const char* const kPostgresLineFiguresEntries006;
extern const char* const kSqliteLineHourFigures007;
extern const char* const kPostgresLineHourFigures007;
}  // namespace sql

namespace {

bool onPostgres(db::Session& s) {
    return s.dialect() == db::Dialect::Postgres;
}

// Native statement that answers whether the version table exists.
QString versionTableExists(db::Session& s) {
    // This asks the catalog instead of selecting from the version table, because selecting from a
    // missing table would fail; a count of 0 makes schemaVersion return 0.
    return onPostgres(s) ? QStringLiteral(
                               "SELECT COUNT(*) FROM information_schema.tables"
                               " WHERE table_schema = 'zenir' AND table_name = 'versao_esquema'")
                         : QStringLiteral(
                               "SELECT COUNT(*) FROM sqlite_master"
                               " WHERE type = 'table' AND name = 'ZENIR__VERSAO_ESQUEMA'");
}

// Runs a native one-value query through the session's connection.
std::int64_t nativeCount(db::Session& s, const QString& sql) {
    // The adapter leaves information_schema / sqlite_master names alone (they
    // are not plant schemas), so an ordinary query does the job.
    db::Query q(s.shared_from_this());
    q.setSql(sql);
    q.Open();
    return q.Fields(0).AsInteger();
}

void createVersionTable(db::Session& s) {
    s.executeScript(onPostgres(s)
                        ? QStringLiteral("CREATE SCHEMA IF NOT EXISTS zenir;"
                                         "CREATE TABLE IF NOT EXISTS zenir.versao_esquema ("
                                         " versao numeric PRIMARY KEY, descricao text NOT NULL,"
                                         " data_aplicacao timestamp(0) NOT NULL)")
                        : QStringLiteral("CREATE TABLE IF NOT EXISTS ZENIR__VERSAO_ESQUEMA ("
                                         " VERSAO NUMERIC PRIMARY KEY, DESCRICAO TEXT NOT NULL,"
                                         " DATA_APLICACAO DATE NOT NULL)"));
}

// The script and its version row commit together. If either throws, the Transaction is destroyed
// uncommitted, neither one remains, and schemaVersion still reports the previous version.
void apply(db::Session& s, const Migration& m) {
    db::Transaction t(s);
    s.executeScript(onPostgres(s) ? m.postgres : m.sqlite);
    s.execute(QStringLiteral("INSERT INTO ZENIR.VERSAO_ESQUEMA (VERSAO, DESCRICAO, DATA_APLICACAO)"
                             " VALUES (:versao, :descricao, SYSDATE)"),
              {db::Value::integer(m.version), db::Value::text(m.name)});
    t.commit();
}

}  // namespace

// The list is built on the first call. latestVersion takes the last entry and upgradePlant applies
// entries in list order, so a new migration goes at the end with the next number.
const std::vector<Migration>& migrations() {
    static const std::vector<Migration> list = {
        {1, QStringLiteral("tabelas, índices e sequências da planta"),
         QString::fromUtf8(sql::kSqlitePlant001), QString::fromUtf8(sql::kPostgresPlant001)},
        {2, QStringLiteral("unidades de programa, visões e gatilhos"),
         QString::fromUtf8(sql::kSqliteProgramUnits002),
         QString::fromUtf8(sql::kPostgresProgramUnits002)},
        {3, QStringLiteral("LIKE distingue maiúsculas de minúsculas"),
         QString::fromUtf8(sql::kSqliteCaseSensitiveLike003),
         QString::fromUtf8(sql::kPostgresCaseSensitiveLike003)},
        {4, QStringLiteral("índice dos registros de um dia de uma linha"),
         QString::fromUtf8(sql::kSqliteLineDayIndex004),
         QString::fromUtf8(sql::kPostgresLineDayIndex004)},
        {5, QStringLiteral("etiquetas pendentes e motivos de segunda via"),
         QString::fromUtf8(sql::kSqliteLabelLifecycle005),
         QString::fromUtf8(sql::kPostgresLabelLifecycle005)},
        {6, QStringLiteral("índices das entradas lidos pelos números de um dia de uma linha"),
         QString::fromUtf8(sql::kSqliteLineFiguresEntries006),
         QString::fromUtf8(sql::kPostgresLineFiguresEntries006)},
        {7, QStringLiteral("números de cada hora de uma linha, mantidos pelo banco de dados"),
         QString::fromUtf8(sql::kSqliteLineHourFigures007),
         QString::fromUtf8(sql::kPostgresLineHourFigures007)},
    };
    return list;
}

int latestVersion() {
    // This relies on the list being non-empty and sorted by version; with versions 1 to 7 it
    // returns 7.
    return migrations().back().version;
}

int schemaVersion(db::Session& session) {
    if (nativeCount(session, versionTableExists(session)) == 0) return 0;
    db::Query q(session.shared_from_this());
    // NVL turns the MAX of an empty table into 0, so a version table with no rows reads as no
    // plant.
    q.setSql(QStringLiteral("SELECT NVL(MAX(VERSAO), 0) VERSAO FROM ZENIR.VERSAO_ESQUEMA"));
    q.Open();
    return static_cast<int>(q.FieldByName(QStringLiteral("VERSAO")).AsInteger());
}

bool holdsPlantObjects(db::Session& session) {
    // Any table in the plant's schemas counts, not only the version table, so createPlant also
    // refuses a database holding a partial set of those tables.
    const QString sql =
        onPostgres(session)
            ? QStringLiteral(
                  "SELECT COUNT(*) FROM information_schema.tables WHERE table_schema IN"
                  " ('zenir', 'zenir_pcp', 'zenir_fis', 'zenir_ven', 'zenir_mat', 'zenir_pec')")
            : QStringLiteral(
                  "SELECT COUNT(*) FROM sqlite_master WHERE type IN ('table', 'view')"
                  " AND name LIKE 'ZENIR%'");
    return nativeCount(session, sql) > 0;
}

void createPlant(db::Session& session) {
    // A positive version means a complete plant that can be upgraded. A version of 0 means
    // plant-named tables with no version row, and the message asks for an empty database instead.
    if (holdsPlantObjects(session)) {
        const int version = schemaVersion(session);
        throw std::runtime_error(
            version > 0
                ? QStringLiteral("%1 já contém uma planta (esquema versão %2); nada foi alterado. "
                                 "Use 'plantdb upgrade' para atualizá-la.")
                      .arg(session.params().describe())
                      .arg(version)
                      .toStdString()
                : QStringLiteral("%1 já contém tabelas dos esquemas da planta; nada foi "
                                 "alterado. Crie a planta num banco de dados vazio.")
                      .arg(session.params().describe())
                      .toStdString());
    }
    createVersionTable(session);
    // Each migration commits on its own. If migration 3 fails, migrations 1 and 2 stay applied and
    // recorded, and upgradePlant can continue from version 2.
    for (const Migration& m : migrations()) apply(session, m);
}

int upgradePlant(db::Session& session) {
    const int version = schemaVersion(session);
    if (version == 0)
        throw std::runtime_error(
            QStringLiteral("%1 holds no plant database; create one with 'plantdb create'.")
                .arg(session.params().describe())
                .toStdString());
    // A database newer than this program is refused before anything runs.
    if (version > latestVersion())
        throw std::runtime_error(
            QStringLiteral("%1 holds a plant of schema version %2, newer than this program "
                           "knows (%3); nothing was changed.")
                .arg(session.params().describe())
                .arg(version)
                .arg(latestVersion())
                .toStdString());
    int applied = 0;
    // Versions already recorded are skipped. A plant at version 4, with 7 as the latest, gets
    // migrations 5, 6 and 7 in that order, and the function returns 3; a failure stops the loop
    // with the earlier migrations committed.
    for (const Migration& m : migrations()) {
        if (m.version <= version) continue;
        apply(session, m);
        ++applied;
    }
    return applied;
}

}  // namespace plant

/*
 * Gives database tests a backend picked from the environment: SQLite in memory, or the PostgreSQL
 * test server whose connection text comes from the file named by STATION_TEST_PG_INFO. On
 * PostgreSQL, a private database is created once per process through an administrator connection,
 * and each test's SetUp drops and recreates the listed schemas. createTableSql and createSequence
 * turn a portable table or sequence description into native DDL, or into a row of ORA_SEQUENCES on
 * SQLite.
 */
#include "tests/database/BackendFixture.h"

#include "database/OracleDialect.h"

#include <QFile>
#include <QProcessEnvironment>

#include <mutex>
#include <unistd.h>

namespace testsupport {
namespace {

// The file is read again on every call, and a missing variable or unreadable file throws
// std::runtime_error. So any PostgreSQL path fails at once when the tests are not started by the
// test command.
db::ConnectionParams readInfo() {
    const QString path = qEnvironmentVariable("STATION_TEST_PG_INFO");
    QFile f(path);
    if (path.isEmpty() || !f.open(QIODevice::ReadOnly))
        throw std::runtime_error(
            "PostgreSQL tests need the test server: run them through ./station test "
            "(STATION_TEST_PG_INFO names no readable file)");
    return db::ConnectionParams::fromText(QString::fromUtf8(f.readAll()));
}

// SetUp drops each of these schemas with CASCADE and creates it again, so tables, functions and
// sequences in them never outlive a test. Objects kept in other schemas are not cleared.
const char* const kSchemas[] = {"zenir",     "zenir_pcp", "zenir_fis",
                                "zenir_ven", "zenir_mat", "zenir_pec"};

}  // namespace

bool onPostgres() {
    return qEnvironmentVariable("STATION_TEST_BACKEND") == u"postgresql";
}

// Connects to the "postgres" database rather than the test database, because the test database may
// not exist yet and is dropped and created from here.
db::ConnectionParams adminParams() {
    db::ConnectionParams info = readInfo();
    db::ConnectionParams p;
    p.set(QStringLiteral("BACKEND"), QStringLiteral("postgresql"));
    p.set(QStringLiteral("SERVER NAME"), info.value(QStringLiteral("SERVER NAME")));
    p.set(QStringLiteral("PORT"), info.value(QStringLiteral("PORT")));
    p.set(QStringLiteral("DATABASE"), QStringLiteral("postgres"));
    p.set(QStringLiteral("USER NAME"), info.value(QStringLiteral("ADMIN USER")));
    p.set(QStringLiteral("PASSWORD"), info.value(QStringLiteral("ADMIN PASSWORD")));
    return p;
}

db::ConnectionParams backendParams() {
    db::ConnectionParams p;
    // Each ":memory:" open is its own empty database, so a test that needs two connections to one
    // database must switch to a file.
    if (!onPostgres()) {
        p.set(QStringLiteral("BACKEND"), QStringLiteral("sqlite"));
        p.set(QStringLiteral("DATABASE"), QStringLiteral(":memory:"));
        p.set(QStringLiteral("USER NAME"), QStringLiteral("station"));
        return p;
    }
    // One database per test program, so programs can run side by side.
    static std::once_flag once;
    static QString database;
    // call_once makes the create run once per process even across threads. DROP IF EXISTS first
    // removes a leftover from an earlier process with the same id; process 4242 gets "test_4242".
    std::call_once(once, [] {
        database = QStringLiteral("test_%1").arg(getpid());
        auto admin = db::Session::open(adminParams());
        const db::ConnectionParams info = readInfo();
        admin->executeScript(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(database));
        admin->executeScript(QStringLiteral("CREATE DATABASE %1 OWNER %2")
                                 .arg(database, info.value(QStringLiteral("USER NAME"))));
    });
    const db::ConnectionParams info = readInfo();
    // Every key of the info file is kept (server, port, user, password); only DATABASE is replaced
    // by the per-process database.
    p = info;
    p.set(QStringLiteral("DATABASE"), database);
    return p;
}

QString serverScript() {
    return qEnvironmentVariable("STATION_TEST_PG_SERVER");
}
QString serverDir() {
    return qEnvironmentVariable("STATION_TEST_PG_DIR");
}

// Each column is split into name, type and any remaining words. For example "ID NUMBER, DATA DATE"
// on PostgreSQL gives "CREATE TABLE ZENIR_PCP.T (ID numeric , DATA timestamp(0) )". Any type not
// listed becomes text.
QString createTableSql(const QString& table, const QString& columns) {
    QStringList defs;
    for (const QString& c : columns.split(u',')) {
        const QStringList parts = c.trimmed().split(u' ', Qt::SkipEmptyParts);
        const QString type = parts.value(1).toUpper();
        QString native;
        if (type == u"NUMBER")
            native = onPostgres() ? QStringLiteral("numeric") : QStringLiteral("NUMERIC");
        else if (type == u"DATE")
            native = onPostgres() ? QStringLiteral("timestamp(0)") : QStringLiteral("DATE");
        else if (type == u"BYTES")
            native = onPostgres() ? QStringLiteral("bytea") : QStringLiteral("BLOB");
        else
            native = onPostgres() ? QStringLiteral("text") : QStringLiteral("TEXT");
        // Words after the type, such as NOT NULL, are passed through unchanged. When there are
        // none, a harmless trailing space remains.
        defs << parts.value(0) + u' ' + native + u' ' + parts.mid(2).join(u' ');
    }
    const QString name = onPostgres() ? table : db::sqliteObjectName(table.split(u'.'));
    return QStringLiteral("CREATE TABLE %1 (%2)").arg(name, defs.join(QStringLiteral(", ")));
}

// The session opens with the virtual sessionParams(), so a subclass can point it elsewhere.
// public.sq_plain is dropped separately because public is not among the recreated schemas.
void BackendTest::SetUp() {
    session = db::Session::open(sessionParams());
    if (onPostgres()) {
        QString script;
        for (const char* s : kSchemas)
            script += QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE; CREATE SCHEMA %1;")
                          .arg(QLatin1String(s));
        script += QStringLiteral("DROP SEQUENCE IF EXISTS public.sq_plain;");
        native(script);
    }
}

// On SQLite the name is upper-cased and stored with LAST_VALUE 0 and increment 1, so the first
// NEXTVAL yields 1, as a new PostgreSQL sequence does.
void BackendTest::createSequence(const QString& name) {
    if (onPostgres())
        native(QStringLiteral("CREATE SEQUENCE %1").arg(name));
    else
        native(QStringLiteral(
                   "INSERT INTO ORA_SEQUENCES (NAME, LAST_VALUE, INCREMENT_BY) VALUES ('%1', 0, 1)")
                   .arg(name.toUpper()));
}

}  // namespace testsupport

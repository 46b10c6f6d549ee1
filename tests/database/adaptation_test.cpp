// Each idiom of the Oracle dialect, run through a query on the backend under
// test: the same statement text must give Oracle's result on SQLite and on
// PostgreSQL.
#include "tests/database/BackendFixture.h"
#include "database/DatabaseError.h"
#include "database/Query.h"
#include "database/SqliteConnection.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <ctime>
#include <vector>

using db::Query;
using db::Value;
using testsupport::BackendTest;
using testsupport::onPostgres;

namespace {

// Builds a local QDateTime with no zone of its own; the expected values below are compared in the
// same form.
QDateTime at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s));
}

// Program units the tests call: DOBRO(x) = 2x, RESPOSTA = 42, GUARDA(v)
// inserts v into ZENIR_PCP.T.
class ProgramUnits : public ::testing::Environment {
public:
    // Installs the SQLite implementations before any test runs. On PostgreSQL the same calls reach
    // the functions created in Adaptation::SetUp, which carry the package name joined to the unit
    // name by two underscores.
    void SetUp() override {
        // The second argument is the number of arguments the unit takes: one for DOBRO and GUARDA,
        // zero for RESPOSTA.
        db::registerSqliteProgramUnit(QStringLiteral("ZENIR.PKG_TESTE.DOBRO"), 1,
                                      [](db::SqliteConnection&, const std::vector<Value>& a) {
                                          return Value::integer(a[0].toInteger() * 2);
                                      });
        db::registerSqliteProgramUnit(
            QStringLiteral("ZENIR.PKG_TESTE.RESPOSTA"), 0,
            [](db::SqliteConnection&, const std::vector<Value>&) { return Value::integer(42); });
        db::registerSqliteProgramUnit(
            QStringLiteral("ZENIR.PKG_TESTE.GUARDA"), 1,
            [](db::SqliteConnection& c, const std::vector<Value>& a) {
                // The insert runs on the connection that called the unit, with a[0] bound to :id
                // by position, so it belongs to the caller's statement and block.
                c.executeNested(
                    QStringLiteral("INSERT INTO ZENIR_PCP.T (ID, NOME) VALUES (:id, 'bloco')"),
                    {a[0]});
                return Value();
            });
    }
};
// Registration happens during static initialization, so googletest runs the environment's SetUp
// before the first test. googletest takes ownership of the object.
const auto* const kUnits = ::testing::AddGlobalTestEnvironment(new ProgramUnits);

class Adaptation : public BackendTest {
protected:
    // Every test starts from table T with two rows: ID 1 named 'um' dated 04/03/2026 15:16:17, and
    // ID 2 with NOME and DATA null. Many expected values below are computed from these rows.
    void SetUp() override {
        BackendTest::SetUp();
        createTable(QStringLiteral("ZENIR_PCP.T"),
                    QStringLiteral("ID NUMBER, NOME TEXT, DATA DATE"));
        // The functions must be created again in each test, because BackendTest::SetUp drops
        // schema zenir with CASCADE.
        if (onPostgres()) {
            native(QStringLiteral(
                "CREATE FUNCTION zenir.pkg_teste__dobro(x numeric) RETURNS numeric LANGUAGE sql AS "
                "'SELECT 2 * x';"
                "CREATE FUNCTION zenir.pkg_teste__resposta() RETURNS numeric LANGUAGE sql AS "
                "'SELECT 42';"
                "CREATE FUNCTION zenir.pkg_teste__guarda(v numeric) RETURNS void LANGUAGE sql AS "
                "$$INSERT INTO zenir_pcp.t (id, nome) VALUES (v, 'bloco')$$;"));
        }
        exec(QStringLiteral("INSERT INTO ZENIR_PCP.T (ID, NOME, DATA) VALUES (:id, :nome, :data)"),
             {{"id", Value::integer(1)},
              {"nome", Value::text("um")},
              {"data", Value::dateTime(at(2026, 3, 4, 15, 16, 17))}});
        exec(QStringLiteral("INSERT INTO ZENIR_PCP.T (ID, NOME, DATA) VALUES (:id, :nome, :data)"),
             {{"id", Value::integer(2)}, {"nome", Value()}, {"data", Value()}});
    }

    using Binds = std::vector<std::pair<const char*, Value>>;

    // Sets each named parameter in turn. A name given twice keeps the last value.
    void bind(Query& q, const Binds& binds) {
        for (const auto& [name, v] : binds) q.ParamByName(QString::fromLatin1(name)).setValue(v);
    }
    // Returns ExecSQL's count of affected rows, which the DELETE test checks.
    std::int64_t exec(const QString& sql, const Binds& binds = {}) {
        Query q(session);
        q.setSql(sql);
        bind(q, binds);
        return q.ExecSQL();
    }
    // Returns only the first column of the first row.
    Value first(const QString& sql, const Binds& binds = {}) {
        Query q(session);
        q.setSql(sql);
        bind(q, binds);
        q.Open();
        // A missing row becomes a text sentinel instead of throwing, so the comparison fails and
        // shows "<no row>".
        if (q.Eof()) return Value::text(QStringLiteral("<no row>"));
        return q.Fields(0).value();
    }
};

TEST_F(Adaptation, EachIdiomGivesOracleResult) {
    struct Case {
        const char* sql;
        Binds binds;
        Value expected;
    };
    // The same moment as row 1's DATA. :d - 0.5 therefore gives 03:16:17 on the same day, and
    // TRUNC(:d) + 0.99999 gives 23:59:59, because 0.99999 of a day is 86399.136 seconds, kept to
    // whole seconds.
    const QDateTime d = at(2026, 3, 4, 15, 16, 17);
    // Worked values from the two rows: (ID + 1) * 3 - 10 / 4 with ID 1 is 6 - 2.5 = 3.5. -ID - -1
    // with ID 2 is -1. NOME || '-' || ID on row 2 gives "-2" because NULL joins as empty text.
    // ROW_NUMBER by ID DESC gives ID 1 number 2, minus 1 is 1, and it comes first under ORDER BY
    // ID.
    const std::vector<Case> cases = {
        // bind variables: by name, one value for a repeated name, :1 is a name
        {"SELECT :a + :a X FROM DUAL", {{"a", Value::integer(2)}}, Value::integer(4)},
        {"SELECT NOME FROM ZENIR_PCP.T WHERE ID = :1",
         {{"1", Value::integer(1)}},
         Value::text("um")},
        {"SELECT NOME FROM ZENIR_PCP.T WHERE ID = :1",
         {{"1", Value::text("1")}},
         Value::text("um")},
        // DUAL, schema-qualified table, alias-qualified column
        {"SELECT 1 X FROM DUAL", {}, Value::integer(1)},
        {"SELECT t.NOME FROM ZENIR_PCP.T t WHERE t.ID = 1", {}, Value::text("um")},
        // a subquery named like a table the statement reads keeps its own name
        {"SELECT t.NOME FROM (SELECT NOME FROM ZENIR_PCP.T WHERE ID = 1) t", {}, Value::text("um")},
        {"SELECT t.N + x.ID FROM (SELECT COUNT(*) N FROM ZENIR_PCP.T) t, ZENIR_PCP.T x"
         " WHERE x.ID = 2",
         {},
         Value::integer(4)},
        // USER as a value, and as the alias the user lookup uses
        {"SELECT USER FROM DUAL", {}, Value::text("STATION")},
        {"select user USER from dual", {}, Value::text("STATION")},
        // program units, with and without parentheses
        {"SELECT ZENIR.PKG_TESTE.DOBRO(:x) X FROM DUAL",
         {{"x", Value::integer(21)}},
         Value::integer(42)},
        {"SELECT ZENIR.PKG_TESTE.RESPOSTA R FROM DUAL", {}, Value::integer(42)},
        {"select zenir.pkg_teste.resposta() r from dual", {}, Value::integer(42)},
        // NVL
        {"SELECT NVL(NOME, 'vazio') FROM ZENIR_PCP.T WHERE ID = 2", {}, Value::text("vazio")},
        {"SELECT NVL(MAX(ID), 0) + 1 FROM ZENIR_PCP.T WHERE ID > 5", {}, Value::integer(1)},
        // TRUNC of dates and numbers, ROUND
        {"SELECT TRUNC(:d) FROM DUAL",
         {{"d", Value::dateTime(d)}},
         Value::dateTime(at(2026, 3, 4))},
        {"SELECT TRUNC(DATA, 'MM') FROM ZENIR_PCP.T WHERE ID = 1",
         {},
         Value::dateTime(at(2026, 3, 1))},
        {"SELECT COUNT(*) FROM ZENIR_PCP.T WHERE TRUNC(DATA) = :dia",
         {{"dia", Value::dateTime(at(2026, 3, 4))}},
         Value::integer(1)},
        {"SELECT TRUNC(12.345, 2) FROM DUAL", {}, Value::real(12.34)},
        {"SELECT TRUNC(-1.5) FROM DUAL", {}, Value::integer(-1)},
        {"SELECT ROUND(2.5) FROM DUAL", {}, Value::integer(3)},
        {"SELECT ROUND(-2.5) FROM DUAL", {}, Value::integer(-3)},
        {"SELECT ROUND(1.005, 2) FROM DUAL", {}, Value::real(1.01)},
        {"SELECT ROUND(:w, 3) FROM DUAL", {{"w", Value::real(12.3456)}}, Value::real(12.346)},
        // TO_CHAR of numbers (with the NLS argument) and dates, TO_DATE
        {"SELECT TO_CHAR(1234.5, 'FM999G990D00', 'NLS_NUMERIC_CHARACTERS='',.''') FROM DUAL",
         {},
         Value::text("1.234,50")},
        {"SELECT TRIM(TO_CHAR(:n, '000000')) FROM DUAL",
         {{"n", Value::integer(1234)}},
         Value::text("001234")},
        {"SELECT TO_CHAR(:n, '9990D00') FROM DUAL",
         {{"n", Value::real(3.14159)}},
         Value::text("    3.14")},
        {"SELECT TO_CHAR(DATA, 'DD/MM/YYYY HH24:MI:SS') FROM ZENIR_PCP.T WHERE ID = 1",
         {},
         Value::text("04/03/2026 15:16:17")},
        {"SELECT TO_CHAR(:d, 'HH24:MI') FROM DUAL",
         {{"d", Value::dateTime(d)}},
         Value::text("15:16")},
        {"SELECT TO_DATE('16/12/2026 10:20', 'DD/MM/YYYY HH24:MI') FROM DUAL",
         {},
         Value::dateTime(at(2026, 12, 16, 10, 20))},
        // RPAD, LPAD, TRIM, SUBSTR, UPPER
        {"SELECT RPAD('ab', 5, '*') FROM DUAL", {}, Value::text("ab***")},
        {"SELECT RPAD('abcdef', 3) FROM DUAL", {}, Value::text("abc")},
        {"SELECT LPAD(:v, 3, '0') FROM DUAL", {{"v", Value::integer(7)}}, Value::text("007")},
        {"SELECT TRIM('  x  ') FROM DUAL", {}, Value::text("x")},
        {"SELECT TRIM('   ') FROM DUAL", {}, Value()},
        {"SELECT SUBSTR('abcdef', 0, 2) FROM DUAL", {}, Value::text("ab")},
        {"SELECT SUBSTR('abcdef', -3) FROM DUAL", {}, Value::text("def")},
        {"SELECT UPPER('ímpar') FROM DUAL", {}, Value::text("ÍMPAR")},
        // date arithmetic in days, division with a fraction
        {"SELECT :d + 1 FROM DUAL",
         {{"d", Value::dateTime(d)}},
         Value::dateTime(at(2026, 3, 5, 15, 16, 17))},
        {"SELECT :d - 0.5 FROM DUAL",
         {{"d", Value::dateTime(d)}},
         Value::dateTime(at(2026, 3, 4, 3, 16, 17))},
        {"SELECT TRUNC(:d) + 0.99999 FROM DUAL",
         {{"d", Value::dateTime(d)}},
         Value::dateTime(at(2026, 3, 4, 23, 59, 59))},
        {"SELECT :a - :b FROM DUAL",
         {{"a", Value::dateTime(at(2026, 3, 5, 12))}, {"b", Value::dateTime(at(2026, 3, 4))}},
         Value::real(1.5)},
        {"SELECT COUNT(*) FROM ZENIR_PCP.T WHERE DATA BETWEEN TRUNC(:d) AND TRUNC(:d) + 0.99999",
         {{"d", Value::dateTime(d)}},
         Value::integer(1)},
        {"SELECT 7 / 2 FROM DUAL", {}, Value::real(3.5)},
        {"SELECT 6 / 2 FROM DUAL", {}, Value::integer(3)},
        {"SELECT (ID + 1) * 3 - 10 / 4 FROM ZENIR_PCP.T WHERE ID = 1", {}, Value::real(3.5)},
        {"SELECT -ID - -1 FROM ZENIR_PCP.T WHERE ID = 2", {}, Value::integer(-1)},
        {"SELECT 0.1 + 0.2 FROM DUAL", {}, Value::real(0.3)},
        {"SELECT ROW_NUMBER() OVER (ORDER BY ID DESC) - 1 N FROM ZENIR_PCP.T ORDER BY ID",
         {},
         Value::integer(1)},
        // || takes NULL as the empty text; a chain of NULLs is NULL; || has
        // the precedence of + and -
        {"SELECT 'a' || NULL || 'b' FROM DUAL", {}, Value::text("ab")},
        {"SELECT NULL || NULL FROM DUAL", {}, Value()},
        {"SELECT NOME || '-' || ID FROM ZENIR_PCP.T WHERE ID = 2", {}, Value::text("-2")},
        {"SELECT 'n' || :x FROM DUAL", {{"x", Value()}}, Value::text("n")},
        {"SELECT 1 + 2 || 'x' FROM DUAL", {}, Value::text("3x")},
        {"SELECT 'p' || 1.50 || :d FROM DUAL",
         {{"d", Value::dateTime(at(2026, 3, 4))}},
         Value::text("p1.504/03/2026 00:00:00")},
        {"SELECT COUNT(*) FROM ZENIR_PCP.T WHERE 'u' || NOME = 'uum'", {}, Value::integer(1)},
        // NULL parameters: typed by the kind they were set with, or untyped
        {"SELECT TRUNC(:d) FROM DUAL", {{"d", Value::null(db::ValueType::DateTime)}}, Value()},
        {"SELECT TRUNC(:d) FROM DUAL", {{"d", Value()}}, Value()},
        {"SELECT TO_CHAR(:d, 'DD/MM/YYYY') FROM DUAL",
         {{"d", Value::null(db::ValueType::DateTime)}},
         Value()},
        {"SELECT TO_CHAR(:d, 'DD/MM/YYYY') FROM DUAL", {{"d", Value()}}, Value()},
        {"SELECT CASE WHEN :x IS NULL THEN 1 ELSE 0 END FROM DUAL",
         {{"x", Value()}},
         Value::integer(1)},
        {"SELECT CASE WHEN :x IS NULL THEN 1 ELSE 0 END FROM DUAL",
         {{"x", Value::text("")}},
         Value::integer(1)},
        {"SELECT COUNT(*) FROM ZENIR_PCP.T WHERE :n IS NULL OR ID = :n",
         {{"n", Value::null(db::ValueType::Integer)}},
         Value::integer(2)},
        // LIKE tells upper from lower case
        {"SELECT COUNT(*) FROM ZENIR_PCP.T WHERE NOME LIKE 'U%'", {}, Value::integer(0)},
        {"SELECT COUNT(*) FROM ZENIR_PCP.T WHERE NOME LIKE 'u_'", {}, Value::integer(1)},
        // ... also for a plain text with trailing '%' (compared byte by byte)
        {"SELECT COUNT(*) FROM DUAL WHERE 'ação x' LIKE 'açã%'", {}, Value::integer(1)},
        {"SELECT COUNT(*) FROM DUAL WHERE 'Ação' LIKE 'açã%'", {}, Value::integer(0)},
        {"SELECT COUNT(*) FROM DUAL WHERE 'um' LIKE 'um%%'", {}, Value::integer(1)},
        {"SELECT COUNT(*) FROM DUAL WHERE 'um ' LIKE 'um'", {}, Value::integer(0)},
        {"SELECT COUNT(*) FROM DUAL WHERE 'u' LIKE 'um%'", {}, Value::integer(0)},
        // qualified names: schema.table.column, table.column, quoted names
        {"SELECT ZENIR_PCP.T.NOME FROM ZENIR_PCP.T WHERE ZENIR_PCP.T.ID = 1",
         {},
         Value::text("um")},
        {"SELECT T.NOME FROM ZENIR_PCP.T WHERE T.ID = 1", {}, Value::text("um")},
        {"SELECT NOME FROM \"ZENIR_PCP\".\"T\" WHERE ID = 1", {}, Value::text("um")},
        // RPAD/LPAD pad with a number
        {"SELECT RPAD(5, 4, 0) FROM DUAL", {}, Value::text("5000")},
        {"SELECT LPAD(7, 3, 0) FROM DUAL", {}, Value::text("007")},
        // literals and comments are never changed
        {"SELECT 'SYSDATE :x USER dual -- /* a - b' FROM DUAL -- :y nvl(",
         {},
         Value::text("SYSDATE :x USER dual -- /* a - b")},
        {"SELECT /* TRUNC(SYSDATE) + 1 */ 'ok' FROM DUAL", {}, Value::text("ok")},
    };
    // Each case has its own trace and try block, so one failing or throwing statement is reported
    // and the remaining cases still run.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        try {
            // On a mismatch the statement runs a second time only to print what it returned, which
            // is harmless because every case here is a SELECT.
            EXPECT_EQ(first(QString::fromUtf8(c.sql), c.binds), c.expected)
                << "got " << first(QString::fromUtf8(c.sql), c.binds).toText().toStdString();
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
    }
}

TEST_F(Adaptation, ColumnsWithoutAliasKeepTheirOracleNames) {
    Query q(session);
    q.setSql(
        QStringLiteral("SELECT SYSDATE, USER, 1 + 1, NVL(NOME, 'x'), ID, t.NOME, t.ID N,"
                       " SYSDATE AGORA FROM ZENIR_PCP.T t WHERE ID = 1"));
    q.Open();
    // An unaliased column is named the way Oracle names it: the expression in upper case with
    // spaces removed ("1 + 1" becomes "1+1"), and a qualified column without its qualifier (t.NOME
    // becomes NOME).
    EXPECT_EQ(q.FieldNames(),
              (QStringList{"SYSDATE", "USER", "1+1", "NVL(NOME,'X')", "ID", "NOME", "N", "AGORA"}));
    createSequence(QStringLiteral("ZENIR_PCP.SQ_T"));
    q.setSql(QStringLiteral("SELECT ZENIR_PCP.SQ_T.NEXTVAL, ZENIR_PCP.SQ_T.CURRVAL FROM DUAL"));
    q.Open();
    // NEXTVAL and CURRVAL of a qualified sequence keep only the pseudo-column name.
    EXPECT_EQ(q.FieldNames(), (QStringList{"NEXTVAL", "CURRVAL"}));
}

// Oracle's DATE has no time zone: a day is 24 hours also across a change to
// summer time of the local zone.
TEST_F(Adaptation, DateArithmeticIgnoresTheLocalTimeZone) {
    const QByteArray savedTz = qgetenv("TZ");
    // tzset() makes the C library read the new TZ. The checks use EXPECT rather than ASSERT, so a
    // failure still reaches the restore below.
    qputenv("TZ", "Europe/Berlin");  // summer time from 29/03/2026 02:00
    tzset();
    const QDateTime before = at(2026, 3, 28, 12);
    const QDateTime after = at(2026, 3, 29, 12);
    // Between these two noons only 23 real hours pass, yet adding 1 day lands on 12:00 again.
    EXPECT_EQ(first(QStringLiteral("SELECT :d + 1 FROM DUAL"), {{"d", Value::dateTime(before)}}),
              Value::dateTime(after));
    // The difference is exactly 1 and typed as an integer, not 23/24.
    EXPECT_EQ(first(QStringLiteral("SELECT :a - :b FROM DUAL"),
                    {{"a", Value::dateTime(after)}, {"b", Value::dateTime(before)}}),
              Value::integer(1));
    // 29/03 12:00 less half a day is 00:00 the same day, with no hour lost to the clock change.
    EXPECT_EQ(first(QStringLiteral("SELECT TO_CHAR(:d - 0.5, 'DD/MM/YYYY HH24:MI') FROM DUAL"),
                    {{"d", Value::dateTime(after)}}),
              Value::text("29/03/2026 00:00"));
    // Restores TZ exactly, removing it again when it was absent, so later tests see the original
    // zone.
    if (savedTz.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", savedTz);
    tzset();
}

// Oracle reads a text compared with a number as a number. Done on
// PostgreSQL; SQLite compares them as texts (its column affinity decides).
TEST_F(Adaptation, ATextComparedWithANumberIsReadAsANumber) {
    // Skipped rather than checked on SQLite, since its column affinity makes such comparisons text
    // comparisons.
    if (!onPostgres()) GTEST_SKIP() << "SQLite compares a text column with a number as texts";
    // Removes both setup rows, so only the rows inserted below count.
    exec(QStringLiteral("DELETE ZENIR_PCP.T"));
    exec(QStringLiteral("INSERT INTO ZENIR_PCP.T (ID, NOME) VALUES (3, '00042')"));
    exec(QStringLiteral("INSERT INTO ZENIR_PCP.T (ID, NOME) VALUES (4, ' 7 ')"));
    EXPECT_EQ(first(QStringLiteral("SELECT ID FROM ZENIR_PCP.T WHERE NOME = 42")),
              Value::integer(3));
    EXPECT_EQ(first(QStringLiteral("SELECT ID FROM ZENIR_PCP.T WHERE :n = NOME"),
                    {{"n", Value::integer(42)}}),
              Value::integer(3));
    // '00042' reads as 42 and ' 7 ' as 7, and only 7 is below 10, so the count is 1.
    EXPECT_EQ(first(QStringLiteral("SELECT COUNT(*) FROM ZENIR_PCP.T WHERE NOME < 10")),
              Value::integer(1));
    exec(QStringLiteral("INSERT INTO ZENIR_PCP.T (ID, NOME) VALUES (5, 'um')"));
    // The added 'um' row cannot be read as a number, so the whole query fails instead of skipping
    // the row.
    EXPECT_THROW(first(QStringLiteral("SELECT ID FROM ZENIR_PCP.T WHERE NOME > 1")),
                 db::DatabaseError);  // 'um' is not a number, as in Oracle
}

TEST_F(Adaptation, SysdateIsTheServerTimeInWholeSeconds) {
    const QDateTime before = QDateTime::currentDateTime().addSecs(-2);
    Query q(session);
    q.setSql(QStringLiteral("SELECT SYSDATE Data FROM DUAL"));
    q.Open();
    // The unquoted alias Data is looked up as DATA, the upper-case name Oracle gives it.
    const QDateTime now = q.FieldByName(QStringLiteral("DATA")).AsDateTime();
    EXPECT_EQ(q.Fields(0).kind(), db::FieldKind::Date);
    // Whole seconds: the value carries no milliseconds. The two-second margin on each side allows
    // for the test's own delay and clock rounding.
    EXPECT_EQ(now.time().msec(), 0);
    EXPECT_GE(now, before);
    EXPECT_LE(now, QDateTime::currentDateTime().addSecs(2));
}

TEST_F(Adaptation, SequencesGiveTheNextValueWithAndWithoutSchema) {
    createSequence(QStringLiteral("ZENIR_PCP.SQ_T"));
    // On PostgreSQL a sequence without a schema lives in public, which BackendTest::SetUp drops by
    // name before each test.
    createSequence(onPostgres() ? QStringLiteral("public.sq_plain") : QStringLiteral("SQ_PLAIN"));
    EXPECT_EQ(first(QStringLiteral("SELECT ZENIR_PCP.SQ_T.NEXTVAL N FROM DUAL")),
              Value::integer(1));
    // The same sequence in lower case continues from 1 to 2.
    EXPECT_EQ(first(QStringLiteral("select zenir_pcp.sq_t.nextval from dual")), Value::integer(2));
    // SQ_PLAIN counts separately from ZENIR_PCP.SQ_T and starts at its own 1.
    EXPECT_EQ(first(QStringLiteral("SELECT SQ_PLAIN.NEXTVAL SEQUENCIAL FROM DUAL")),
              Value::integer(1));
    exec(QStringLiteral("INSERT INTO ZENIR_PCP.T (ID) VALUES (ZENIR_PCP.SQ_T.NEXTVAL)"));
    // The insert draws 3, after the 1 and 2 above, and beats the setup rows' IDs 1 and 2.
    EXPECT_EQ(first(QStringLiteral("SELECT MAX(ID) FROM ZENIR_PCP.T")), Value::integer(3));
    // An unknown sequence raises DatabaseError rather than returning a null or zero value.
    EXPECT_THROW(first(QStringLiteral("SELECT SQ_NONE.NEXTVAL FROM DUAL")), db::DatabaseError);
}

// A value once drawn is never drawn again: not after a rollback (of the
// transaction or to a savepoint), not by another session on the same plant.
TEST_F(Adaptation, SequenceValuesAreNeverDrawnTwice) {
    QTemporaryDir dir;
    db::ConnectionParams params = testsupport::backendParams();
    std::shared_ptr<db::Session> a = session;
    // The fixture's in-memory database cannot be reached from a second connection, so both
    // sessions open one file, and the sequence row is written directly on it.
    if (!onPostgres()) {  // two connections on one plant file
        params.set(QStringLiteral("DATABASE"), dir.filePath(QStringLiteral("plant.db")));
        params.set(QStringLiteral("CREATE"), QStringLiteral("1"));
        a = db::Session::open(params);
        a->executeScript(QStringLiteral(
            "INSERT INTO ORA_SEQUENCES (NAME, LAST_VALUE, INCREMENT_BY) VALUES ('ZENIR_PCP.SQ_T', "
            "0, 1)"));
    } else {
        createSequence(QStringLiteral("ZENIR_PCP.SQ_T"));
    }
    // A second session on the same database, used to show that draws are shared between sessions.
    const auto b = db::Session::open(params);
    const auto draw = [](const std::shared_ptr<db::Session>& s) {
        return s->execute(QStringLiteral("SELECT ZENIR_PCP.SQ_T.NEXTVAL FROM DUAL"), {})
            .rows.at(0)
            .at(0)
            .toInteger();
    };
    // Seven draws in a fixed order; the loop at the end requires each to be greater than the one
    // before.
    std::vector<std::int64_t> drawn;
    {
        // The transaction ends without commit and is rolled back, but the value drawn in it must
        // not come back.
        db::Transaction t(a);
        drawn.push_back(draw(a));
    }  // rolled back
    drawn.push_back(draw(a));
    drawn.push_back(draw(b));
    {
        db::Transaction outer(a);
        {
            // The inner transaction on the same session acts as a savepoint; leaving it without
            // commit rolls back only to that point.
            db::Transaction inner(a);
            drawn.push_back(draw(a));
        }  // back to the savepoint
        drawn.push_back(draw(a));
        outer.commit();
    }
    {
        // A rolled-back transaction on the other session must not release its value either.
        db::Transaction t(b);
        drawn.push_back(draw(b));
    }
    drawn.push_back(draw(a));
    for (size_t i = 1; i < drawn.size(); ++i) EXPECT_GT(drawn[i], drawn[i - 1]) << "draw " << i;
}

TEST_F(Adaptation, BlocksRunTheirCallsInOrderAsOneUnit) {
    // Both calls run in order with their own binds, each inserting a row named 'bloco', so the
    // count is 2.
    exec(QStringLiteral("BEGIN ZENIR.PKG_TESTE.GUARDA(:a); ZENIR.PKG_TESTE.GUARDA(:b); END;"),
         {{"a", Value::integer(10)}, {"b", Value::integer(11)}});
    EXPECT_EQ(first(QStringLiteral("SELECT COUNT(*) FROM ZENIR_PCP.T WHERE NOME = 'bloco'")),
              Value::integer(2));

    // A failing statement undoes the block's earlier statements.
    EXPECT_THROW(exec(QStringLiteral(" begin\n   zenir.pkg_teste.guarda(:a);\n   "
                                     "UPDATE ZENIR_PCP.NAO_EXISTE SET X = 1;\n end; "),
                      {{"a", Value::integer(12)}}),
                 db::DatabaseError);
    // GUARDA's insert of 12 ran before the failing UPDATE, and the failure undid it.
    EXPECT_EQ(first(QStringLiteral("SELECT COUNT(*) FROM ZENIR_PCP.T WHERE ID = 12")),
              Value::integer(0));

    // A block of plain statements, including Oracle's DELETE without FROM: row 11 is renamed and
    // row 10 removed.
    exec(QStringLiteral("BEGIN UPDATE ZENIR_PCP.T SET NOME = 'x' WHERE ID = :id; DELETE "
                        "ZENIR_PCP.T WHERE ID = 10; END;"),
         {{"id", Value::integer(11)}});
    EXPECT_EQ(first(QStringLiteral("SELECT NOME FROM ZENIR_PCP.T WHERE ID = 11")),
              Value::text("x"));
    EXPECT_EQ(first(QStringLiteral("SELECT COUNT(*) FROM ZENIR_PCP.T WHERE ID = 10")),
              Value::integer(0));
}

// Oracle's DELETE without FROM must report the rows removed, as any DELETE does.
TEST_F(Adaptation, DeleteWithoutFromCountsTheRowsItRemoves) {
    EXPECT_EQ(
        exec(QStringLiteral("DELETE ZENIR_PCP.T WHERE ID = :id"), {{"id", Value::integer(1)}}), 1);
    // The lower-case form is also accepted, and finds nothing because row 1 is already gone.
    EXPECT_EQ(
        exec(QStringLiteral("delete zenir_pcp.t where id = :id"), {{"id", Value::integer(1)}}), 0);
    // Two setup rows less the one removed leaves 1.
    EXPECT_EQ(first(QStringLiteral("SELECT COUNT(*) FROM ZENIR_PCP.T")), Value::integer(1));
}

TEST_F(Adaptation, EmptyTextIsStoredAsNull) {
    exec(QStringLiteral("UPDATE ZENIR_PCP.T SET NOME = :nome WHERE ID = 1"),
         {{"nome", Value::text("")}});
    // Row 2's NOME was already null, and row 1's empty text is stored as null too, making 2.
    EXPECT_EQ(first(QStringLiteral("SELECT COUNT(*) FROM ZENIR_PCP.T WHERE NOME IS NULL")),
              Value::integer(2));
}

// An Oracle construct the dialect cannot translate must fail with kind Unsupported rather than run
// with another meaning.
TEST_F(Adaptation, UnknownOracleConstructFailsNamingIt) {
    try {
        first(QStringLiteral("SELECT NOME FROM ZENIR_PCP.T WHERE ROWNUM = 1"));
        FAIL() << "ROWNUM accepted";
    } catch (const db::DatabaseError& e) {
        EXPECT_EQ(e.kind(), db::DatabaseError::Kind::Unsupported);
        EXPECT_TRUE(e.message().contains(QLatin1String("ROWNUM"))) << e.what();
        // The error also carries the first line of the statement, so the failing text can be
        // found.
        EXPECT_EQ(e.statementFirstLine(),
                  QStringLiteral("SELECT NOME FROM ZENIR_PCP.T WHERE ROWNUM = 1"));
    }
}

// Both rows divide by zero, and the query must raise DatabaseError instead of giving null.
TEST_F(Adaptation, DivisionByZeroIsAnErrorAsInOracle) {
    EXPECT_THROW(first(QStringLiteral("SELECT ID / 0 FROM ZENIR_PCP.T")), db::DatabaseError);
}

}  // namespace

// The plant database out of reach while a line runs: which failures count as
// an outage, the back-off between attempts, the kept event rows written in
// order and once each, the box whose commit outcome is unknown resolved by
// its production entry, and (PostgreSQL) a box lost to a broken connection on
// the demo plant, its row written once the session is back.
#include "tests/schema/PlantFixture.h"

#include "capture/CaptureStatements.h"
#include "capture/CaptureCycle.h"
#include "capture/DatabaseOutage.h"
#include "capture/RegistroCaixa.h"
#include "database/Database.h"
#include "database/DatabaseError.h"
#include "database/Session.h"
#include "equipment/ReceiveBuffers.h"
#include "tests/capture/DemoReadings.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <functional>
#include <set>
#include <stdexcept>

using namespace capture;
using capturetests::lineContext;
using capturetests::reading;
using Clock = DatabaseOutage::Clock;
using std::chrono::milliseconds;

namespace {

db::DatabaseError lost() {
    return db::DatabaseError(db::DatabaseError::Kind::ConnectionLost,
                             QStringLiteral("server closed the connection unexpectedly"));
}

const QString kAway = QStringLiteral("Banco de dados inacessível");

EventRow row(const char* message) {
    EventRow r;
    r.id_linha_producao = 3;
    r.mensagem_erro = QLatin1String(message);
    return r;
}

// Keeps what it writes; fails (with `failure`) on the write numbered `failAt`.
struct Store {
    QStringList written;
    int calls = 0;
    int failAt = -1;
    std::function<void()> failure = [] { throw lost(); };
    std::set<double> entries;
    DatabaseOutage::Store store() {
        return {.write =
                    [this](const EventRow& r) {
                        if (calls++ == failAt) failure();
                        written << r.mensagem_erro;
                    },
                .entryExists = [this](double id) { return entries.count(id) > 0; }};
    }
};

}  // namespace

// Every failure of the database itself is an outage with its own sentence; a
// statement the database refuses is not one.
TEST(DatabaseOutage, DatabaseFaultsAreOutagesWithAOneLineReasonAndRefusalsAreNot) {
    using K = db::DatabaseError::Kind;
    const struct {
        K kind;
        bool outage;
        const char* reason;
    } cases[] = {
        {K::ConnectionLost, true, "Banco de dados inacessível"},
        {K::Connect, true, "Banco de dados inacessível"},
        {K::LockTimeout, true, "Banco de dados bloqueado por outro programa"},
        {K::Timeout, true, "Banco de dados não respondeu a tempo"},
        {K::ReadOnly, true, "Banco de dados não aceita gravações"},
        {K::Full, true, "Disco do banco de dados cheio"},
        {K::Io, true, "Falha de leitura ou gravação no banco de dados"},
        {K::Statement, false, nullptr},
        {K::Constraint, false, nullptr},
        {K::Misuse, false, nullptr},
        {K::Unsupported, false, nullptr},
    };
    for (const auto& c : cases) {
        const db::DatabaseError e(c.kind, QStringLiteral("database is locked\nsecond line"),
                                  QStringLiteral("INSERT INTO zenir_pcp.lote_entrada"));
        EXPECT_EQ(DatabaseOutage::isOutage(e), c.outage) << static_cast<int>(c.kind);
        if (!c.reason) continue;
        EXPECT_EQ(DatabaseOutage::reasonOf(e), QString::fromUtf8(c.reason));
        // The detail for the log: the server's text, on one line, without the statement.
        EXPECT_EQ(DatabaseOutage::causeOf(e), QStringLiteral("database is locked second line"));
    }
    EXPECT_FALSE(DatabaseOutage::isOutage(std::runtime_error("connection lost")));
    // One line for the line's reply, whatever it is given.
    EXPECT_EQ(DatabaseOutage::boxError(QStringLiteral("Banco de dados\n\tinacessível")),
              QStringLiteral("ERROR_9999: Erro geral-Banco de dados inacessível"));
}

// Each backend tells what failed by its own result codes: another
// connection's lock held past the time limit, a database taking no writes, a
// full database, a constraint.
TEST(DatabaseOutage, EachBackendClassifiesItsFaults) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    db::ConnectionParams p = testsupport::backendParams();
    if (testsupport::onPostgres()) {
        p.set(QStringLiteral("LOCK TIMEOUT"), QStringLiteral("200"));
        p.set(QStringLiteral("STATEMENT TIMEOUT"), QStringLiteral("300"));
    } else {
        p.set(QStringLiteral("DATABASE"), dir.filePath(QStringLiteral("faults.db")));
        p.set(QStringLiteral("CREATE"), QStringLiteral("1"));
        p.set(QStringLiteral("BUSY TIMEOUT"), QStringLiteral("200"));
    }
    const auto station = db::Session::open(p);
    const auto other = db::Session::open(p);
    const bool pg = testsupport::onPostgres();
    station->executeScript(
        pg ? QStringLiteral("DROP TABLE IF EXISTS public.fault_t;"
                            "CREATE TABLE public.fault_t (n integer PRIMARY KEY,"
                            " b bytea)")
           : QStringLiteral("CREATE TABLE FAULT_T (N INTEGER PRIMARY KEY, B BLOB)"));
    const QString table = pg ? QStringLiteral("public.fault_t") : QStringLiteral("FAULT_T");
    station->execute(QStringLiteral("INSERT INTO %1 (n) VALUES (1)").arg(table), {});
    auto kindOf = [&](const QString& sql, const std::vector<db::Value>& args = {}) {
        try {
            station->execute(sql, args);
        } catch (const db::DatabaseError& e) {
            return e.kind();
        }
        ADD_FAILURE() << "no failure: " << sql.toStdString();
        return db::DatabaseError::Kind::Misuse;
    };
    using K = db::DatabaseError::Kind;
    const QString insert = QStringLiteral("INSERT INTO %1 (n) VALUES (2)").arg(table);

    EXPECT_EQ(kindOf(QStringLiteral("INSERT INTO %1 (n) VALUES (1)").arg(table)), K::Constraint);

    other->executeScript(pg ? QStringLiteral("BEGIN; LOCK TABLE public.fault_t")
                            : QStringLiteral("BEGIN IMMEDIATE"));
    EXPECT_EQ(kindOf(insert), K::LockTimeout);
    if (!pg) {
        // A transaction's start waits for the lock as well.
        try {
            db::Transaction t(*station);
            ADD_FAILURE() << "the transaction began under another connection's write lock";
        } catch (const db::DatabaseError& e) {
            EXPECT_EQ(e.kind(), K::LockTimeout) << e.what();
        }
    }
    other->executeScript(pg ? QStringLiteral("ROLLBACK") : QStringLiteral("COMMIT"));

    station->executeScript(pg ? QStringLiteral("SET default_transaction_read_only = on")
                              : QStringLiteral("PRAGMA query_only = 1"));
    EXPECT_EQ(kindOf(insert), K::ReadOnly);
    station->executeScript(pg ? QStringLiteral("SET default_transaction_read_only = off")
                              : QStringLiteral("PRAGMA query_only = 0"));

    if (pg) {
        EXPECT_EQ(kindOf(QStringLiteral("SELECT pg_sleep(5) FROM DUAL")), K::Timeout);
    } else {
        // The database may grow no further (the limit cannot go below its
        // size): a page more is a full disk to it.
        station->executeScript(QStringLiteral("PRAGMA max_page_count = 1"));
        EXPECT_EQ(kindOf(QStringLiteral("INSERT INTO FAULT_T (n, b) VALUES (3, :b)"),
                         {db::Value::bytes(QByteArray(100000, 'x'))}),
                  K::Full);
    }
    // Nothing of it stays: the session goes on.
    station->execute(insert, {});
}

TEST(DatabaseOutage, AttemptsBackOffFrom250MsTo2SAndRecoveryEndsTheOutage) {
    DatabaseOutage o;
    const Clock::time_point t0{};
    EXPECT_TRUE(o.mayTry(t0));
    EXPECT_TRUE(o.failed(t0, QStringLiteral("refused"), kAway));
    EXPECT_FALSE(o.failed(t0, QStringLiteral("refused"), kAway));
    EXPECT_EQ(o.nextWait(), milliseconds(500));
    for (int i = 0; i < 5; ++i) o.failed(t0, QStringLiteral("refused"), kAway);
    EXPECT_EQ(o.nextWait(), DatabaseOutage::kLongestWait);
    EXPECT_FALSE(o.mayTry(t0 + milliseconds(1999)));
    EXPECT_EQ(o.untilNextTry(t0 + milliseconds(1500)), milliseconds(500));
    EXPECT_TRUE(o.mayTry(t0 + milliseconds(2000)));

    Store s;
    o.keep(row("ERROR_9999: Erro geral-refused"));
    const auto r = o.flush(s.store(), t0 + milliseconds(3500));
    ASSERT_TRUE(r.recovered.has_value());
    EXPECT_EQ(*r.recovered, milliseconds(3500));
    EXPECT_FALSE(o.active());
    EXPECT_EQ(o.failures(), 0);
    EXPECT_TRUE(o.mayTry(t0 + milliseconds(3500)));
}

// Rows of boxes rejected while the database stays away (the next box comes
// before it is back) are written behind the earlier ones; a flush that breaks
// half way writes nothing twice.
TEST(DatabaseOutage, KeptRowsAreWrittenInOrderOnceEachAcrossFailedFlushes) {
    DatabaseOutage o;
    Clock::time_point t{};
    o.failed(t, QStringLiteral("refused"), kAway);
    o.keep(row("box 1"));
    o.keep(row("box 2"));

    Store s;
    s.failAt = 0;  // still away
    t += milliseconds(300);
    auto r = o.flush(s.store(), t);
    EXPECT_FALSE(r.recovered);
    EXPECT_EQ(r.written, 0);
    EXPECT_EQ(o.failures(), 2);
    o.keep(row("box 3"));

    s.failAt = 2;  // back for one row, then lost again
    t += milliseconds(600);
    r = o.flush(s.store(), t);
    EXPECT_FALSE(r.recovered);
    EXPECT_EQ(r.written, 1);
    EXPECT_EQ(o.kept(), 2u);
    o.keep(row("box 4"));

    s.failAt = -1;
    t += milliseconds(2000);
    r = o.flush(s.store(), t);
    ASSERT_TRUE(r.recovered);
    EXPECT_EQ(r.written, 3);
    EXPECT_EQ(s.written, (QStringList{"box 1", "box 2", "box 3", "box 4"}));
    EXPECT_EQ(o.kept(), 0u);
}

TEST(DatabaseOutage, AFailureThatIsNotAnOutageIsThrownAndItsRowStaysKept) {
    DatabaseOutage o;
    o.failed({}, QStringLiteral("refused"), kAway);
    o.keep(row("box 1"));
    Store s;
    s.failAt = 0;
    s.failure = [] {
        throw db::DatabaseError(db::DatabaseError::Kind::Statement, QStringLiteral("refused row"));
    };
    EXPECT_THROW(o.flush(s.store(), Clock::time_point{} + milliseconds(300)), db::DatabaseError);
    EXPECT_EQ(o.kept(), 1u);
    EXPECT_TRUE(o.active());
}

// A box whose connection broke after its entry was inserted: once the
// database is back, its own entry tells whether the commit went through.
TEST(DatabaseOutage, AnUnresolvedBoxGetsTheRowOfWhatTheDatabaseHolds) {
    DatabaseOutage o;
    o.failed({}, QStringLiteral("lost during COMMIT"), kAway);
    o.keepUnresolved(71, row("label failure 71"), row("rejected 71"));
    o.keepUnresolved(72, row("label failure 72"), row("rejected 72"));
    Store s;
    s.entries = {71};
    const auto r = o.flush(s.store(), Clock::time_point{} + milliseconds(300));
    ASSERT_TRUE(r.recovered);
    EXPECT_EQ(r.registered, 1);
    EXPECT_EQ(s.written, (QStringList{"label failure 71", "rejected 72"}));
}

// ---------------------------------------------------------------- on the demo plant

class DatabaseOutagePlant : public testsupport::DemoPlantTest {
protected:
    void SetUp() override {
        DemoPlantTest::SetUp();
        database.adopt(session);
        events = std::make_unique<EventLogWriter>(
            database, capture::statements::Q_InsereProducao_Automatica());
    }
    qint64 count(const QString& sql, const testsupport::Bindings& b = {}) {
        return one(sql, b).toInteger();
    }
    // Event rows telling a general error (the demo plant has some of its own).
    qint64 generalErrors() {
        return count(
            QStringLiteral("SELECT COUNT(*) FROM zenir_pcp.producao_automatica"
                           " WHERE mensagem_erro LIKE 'ERROR_9999: Erro geral-%'"));
    }
    DatabaseOutage::Store realStore() {
        return {.write = [this](const EventRow& r) { events->write(r); },
                .entryExists = [this](double id) { return entryRegistered(database, id); }};
    }
    db::Database database;
    equipment::MonitoringLog log;
    std::unique_ptr<EventLogWriter> events;
};

TEST_F(DatabaseOutagePlant, KeptRowsReachTheEventLogAndTheEntryLookupTellsRegisteredBoxes) {
    RegistroCaixa registration(lineContext(3), *events, &log);
    CaptureCycle cycle(database, lineContext(3), &registration);
    const BoxState accepted = cycle.run(reading("000100101", 43, "04", 20000));
    ASSERT_TRUE(accepted.ok()) << accepted.vERRO.toStdString();
    EXPECT_TRUE(entryRegistered(database, accepted.vIdLoteEntrada));
    EXPECT_FALSE(entryRegistered(database, accepted.vIdLoteEntrada + 1000));

    DatabaseOutage o;
    o.failed({}, QStringLiteral("lost"), kAway);
    o.keep(row("ERROR_9999: Erro geral-kept first"));
    o.keepUnresolved(accepted.vIdLoteEntrada, labelFailureRow(accepted), row("not this one"));
    o.keepUnresolved(accepted.vIdLoteEntrada + 1000, row("nor this one"),
                     row("ERROR_9999: Erro geral-kept last"));
    const auto r = o.flush(realStore(), Clock::time_point{} + milliseconds(300));
    ASSERT_TRUE(r.recovered);
    const auto rows =
        run(QStringLiteral("SELECT mensagem_erro, id_lote_entrada"
                           " FROM zenir_pcp.producao_automatica"
                           " WHERE mensagem_erro LIKE '%-kept %'"
                           " OR (mensagem_erro LIKE 'ERROR_9992%' AND id_lote_entrada = :entry)"
                           " ORDER BY id_producao_automatica"),
            {{"entry", db::Value::real(accepted.vIdLoteEntrada)}});
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0][0].toText(), u"ERROR_9999: Erro geral-kept first");
    EXPECT_TRUE(rows[1][0].toText().startsWith(u"ERROR_9992"));
    EXPECT_EQ(rows[1][1].toFloat(), accepted.vIdLoteEntrada);
    EXPECT_EQ(rows[2][0].toText(), u"ERROR_9999: Erro geral-kept last");
}

// The server ends the station's connection between two boxes: the next box
// fails as an outage with nothing of it written, the session comes back by
// itself, and the box's kept row is written then.
TEST_F(DatabaseOutagePlant, ABoxOnABrokenConnectionIsAnOutageAndLeavesNothing) {
    if (!testsupport::onPostgres()) GTEST_SKIP() << "an embedded database has no server to lose";
    RegistroCaixa registration(lineContext(3), *events, &log);
    CaptureCycle cycle(database, lineContext(3), &registration);
    const qint64 before = generalErrors();
    const qint64 pid = one(QStringLiteral("SELECT pg_backend_pid() p FROM DUAL")).toInteger();
    auto admin = db::Session::open(testsupport::adminParams());
    admin->executeScript(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid));

    BoxState box;
    box.FRetorno = reading("000100101", 43, "04", 20000);
    DatabaseOutage o;
    try {
        cycle.process(box);
        FAIL() << "the box ran on a terminated connection";
    } catch (const std::exception& e) {
        ASSERT_TRUE(DatabaseOutage::isOutage(e)) << e.what();
        o.failed(Clock::time_point{}, DatabaseOutage::causeOf(e), DatabaseOutage::reasonOf(e));
        box.vERRO = DatabaseOutage::boxError(o.reason());
        o.keep(rejectedBoxRow(box, 3));
    }
    const auto r = o.flush(realStore(), Clock::time_point{} + milliseconds(300));
    ASSERT_TRUE(r.recovered);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM zenir_pcp.lote_entrada")),
              count(QStringLiteral("SELECT COUNT(*) FROM zenir_pcp.producao_automatica"
                                   " WHERE mensagem_erro = 'Gerado Lote Entrada'")));
    EXPECT_EQ(generalErrors(), before + 1);
    // The same box goes through once the session is back.
    const BoxState again = cycle.run(reading("000100101", 43, "04", 20000));
    EXPECT_TRUE(again.ok()) << again.vERRO.toStdString();
}

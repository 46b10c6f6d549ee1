// One session shared by several threads: statements are serialised, a
// transaction holds the session to its end, nothing is lost; a server that
// goes away gives a clear error and the session recovers.
#include "tests/database/BackendFixture.h"
#include "database/Database.h"
#include "database/DatabaseError.h"
#include "database/Query.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <atomic>
#include <chrono>
#include <thread>

using db::DatabaseError;
using db::Query;
using db::Value;
using testsupport::BackendTest;
using testsupport::onPostgres;

namespace {

// Counts rows of ZENIR_PCP.E that satisfy a caller-supplied WHERE text appended verbatim.
std::int64_t count(const std::shared_ptr<db::Session>& s, const QString& where) {
    Query q(s);
    q.setSql(QStringLiteral("SELECT COUNT(*) FROM ZENIR_PCP.E WHERE ") + where);
    q.Open();
    return q.Fields(0).AsInteger();
}

// Each test gets a fresh ZENIR_PCP.E on the shared session from BackendTest.
class Sharing : public BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        createTable(QStringLiteral("ZENIR_PCP.E"), QStringLiteral("ORIGEM TEXT, N NUMBER"));
    }
};

// Two threads share one session. If the transaction holds the session until commit, no 'single'
// insert can land between its two counts.
TEST_F(Sharing, ATransactionSeesNoStatementOfAnotherThreadAndNothingIsLost) {
    // Totals checked at the end are 300 singles and 20 * 5 units.
    constexpr int kSingles = 300, kRounds = 20, kPerRound = 5;
    std::atomic<bool> stop{false};
    std::atomic<int> interleaved{0};
    // Reuses one Query, rebinding :n each time, against the same shared session.
    std::thread singles([&] {
        Query q(session);
        q.setSql(QStringLiteral("INSERT INTO ZENIR_PCP.E (ORIGEM, N) VALUES ('single', :n)"));
        for (int i = 0; i < kSingles; ++i) {
            q.ParamByName(QStringLiteral("n")).setInteger(i);
            q.ExecSQL();
        }
        stop = true;
    });
    // Each round counts 'single' rows, inserts its own rows, then counts again. A difference means
    // another thread's statement ran inside the transaction.
    std::thread units([&] {
        for (int r = 0; r < kRounds; ++r) {
            db::Transaction t(session);
            const std::int64_t before = count(session, QStringLiteral("ORIGEM = 'single'"));
            Query q(session);
            q.setSql(QStringLiteral("INSERT INTO ZENIR_PCP.E (ORIGEM, N) VALUES ('unit', :n)"));
            for (int i = 0; i < kPerRound; ++i) {
                q.ParamByName(QStringLiteral("n")).setInteger(r);
                q.ExecSQL();
                // Yields between inserts so the other thread gets chances to interleave if the
                // session allowed it.
                std::this_thread::yield();
            }
            if (count(session, QStringLiteral("ORIGEM = 'single'")) != before) ++interleaved;
            t.commit();
        }
    });
    singles.join();
    units.join();
    // Besides no interleaving, every insert from both threads must be present.
    EXPECT_EQ(interleaved, 0);
    EXPECT_EQ(count(session, QStringLiteral("ORIGEM = 'single'")), kSingles);
    EXPECT_EQ(count(session, QStringLiteral("ORIGEM = 'unit'")), kRounds * kPerRound);
}

// A Transaction destroyed without commit rolls back. One opened inside another acts as a
// savepoint.
TEST_F(Sharing, ATransactionRollsBackUnlessCommittedAndNestedOnesAreSavepoints) {
    Query q(session);
    q.setSql(QStringLiteral("INSERT INTO ZENIR_PCP.E (ORIGEM, N) VALUES (:o, 1)"));
    {
        db::Transaction t(session);
        q.ParamByName(QStringLiteral("o")).setText(QStringLiteral("lost"));
        q.ExecSQL();
    }
    {
        db::Transaction outer(session);
        q.ParamByName(QStringLiteral("o")).setText(QStringLiteral("kept"));
        q.ExecSQL();
        // The failing insert throws before inner.commit(), so inner rolls back to its savepoint,
        // discarding 'inner'. outer keeps 'kept' and commits it.
        try {
            db::Transaction inner(session);
            q.ParamByName(QStringLiteral("o")).setText(QStringLiteral("inner"));
            q.ExecSQL();
            Query bad(session);
            bad.setSql(QStringLiteral("INSERT INTO ZENIR_PCP.NAO_EXISTE (X) VALUES (1)"));
            bad.ExecSQL();
            inner.commit();
        } catch (const DatabaseError&) {
        }
        outer.commit();
    }
    EXPECT_EQ(count(session, QStringLiteral("ORIGEM = 'lost'")), 0);
    EXPECT_EQ(count(session, QStringLiteral("ORIGEM = 'inner'")), 0);
    EXPECT_EQ(count(session, QStringLiteral("ORIGEM = 'kept'")), 1);
}

// The Database connects on the first Open and runs its after-connect callback once.
TEST_F(Sharing, TheDatabaseComponentConnectsByItselfAndRunsItsAfterConnectSteps) {
    int connects = 0;
    db::Database database;
    database.setParams(testsupport::backendParams());
    database.setAfterConnect([&](db::Session&) { ++connects; });
    EXPECT_FALSE(database.Connected());
    Query q(database);
    q.setSql(QStringLiteral("SELECT 1 X FROM DUAL"));
    q.Open();
    EXPECT_EQ(connects, 1);
    // Adopting someone else's session runs nothing and leaves it open on release.
    database.adopt(session);
    q.Open();
    database.release();
    EXPECT_EQ(connects, 1);
    // No rows were ever inserted, so 0 here only shows that the session still works.
    EXPECT_EQ(count(session, QStringLiteral("1 = 1")), 0);
}

// The password must appear neither in describe() nor in any connection error text.
TEST(Connecting, ErrorsNeverShowThePassword) {
    const QString secret = QStringLiteral("Sup3r-S3cret-XYZ");
    std::vector<db::ConnectionParams> cases;
    // The backend under test with a wrong password (PostgreSQL) or a missing file.
    db::ConnectionParams own = onPostgres() ? testsupport::backendParams() : db::ConnectionParams();
    if (!onPostgres()) own.set(QStringLiteral("DATABASE"), QStringLiteral("/nonexistent/plant.db"));
    own.set(QStringLiteral("PASSWORD"), secret);
    cases.push_back(own);
    // A server named by a URI holding the password, where nobody listens.
    db::ConnectionParams uri;
    uri.set(QStringLiteral("BACKEND"), QStringLiteral("postgresql"));
    uri.set(QStringLiteral("SERVER NAME"),
            QStringLiteral("postgresql://station:%1@127.0.0.1:1/plant").arg(secret));
    uri.set(QStringLiteral("CONNECT TIMEOUT"), QStringLiteral("5"));
    cases.push_back(uri);
    // Same unreachable server, with the password in its own field instead of the URI.
    uri.set(QStringLiteral("PASSWORD"), secret);
    uri.set(QStringLiteral("SERVER NAME"), QStringLiteral("127.0.0.1"));
    uri.set(QStringLiteral("PORT"), QStringLiteral("1"));
    cases.push_back(uri);
    for (const db::ConnectionParams& p : cases) {
        SCOPED_TRACE(p.toText().toStdString());
        EXPECT_FALSE(p.describe().contains(QLatin1String("S3cret"))) << p.describe().toStdString();
        try {
            db::Session::open(p);
            ADD_FAILURE() << "connected with a wrong password or missing file";
        } catch (const DatabaseError& e) {
            EXPECT_EQ(e.kind(), DatabaseError::Kind::Connect);
            EXPECT_FALSE(QString::fromUtf8(e.what()).contains(QLatin1String("S3cret"))) << e.what();
            // The error must still say which database failed, by backend name or file name.
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(onPostgres() || p.isPostgres()
                                                                 ? QStringLiteral("PostgreSQL")
                                                                 : QStringLiteral("plant.db")))
                << "the error names the database: " << e.what();
        }
    }
}

class ServerLoss : public Sharing {
protected:
    // Skipped on the embedded backend before Sharing::SetUp, so no table is created.
    void SetUp() override {
        if (!onPostgres()) GTEST_SKIP() << "the embedded database has no server to lose";
        Sharing::SetUp();
    }
    // A session whose connect steps set a session setting, to see them rerun.
    std::shared_ptr<db::Session> sessionWithSteps(int& connects) {
        // Counts connections and sets a session-level setting (is_local false). That setting
        // disappears with the connection unless the steps rerun on reconnect.
        return db::Session::open(testsupport::backendParams(), [&connects](db::Session& s) {
            ++connects;
            s.executeScript(QStringLiteral("SELECT set_config('zenir.marca', 'restored', false)"));
        });
    }
    static QString marker(const std::shared_ptr<db::Session>& s) {
        Query q(s);
        // With missing_ok true, current_setting returns NULL rather than failing when the setting
        // is absent.
        q.setSql(QStringLiteral("SELECT current_setting('zenir.marca', true) M FROM DUAL"));
        q.Open();
        return q.Fields(0).AsString();
    }
};

// The backend is killed from a second session. The next statement fails as ConnectionLost, and
// only the one after that reconnects and reruns the steps.
TEST_F(ServerLoss, AKilledSessionFailsClearlyThenReconnectsWithItsSteps) {
    int connects = 0;
    auto s = sessionWithSteps(connects);
    Query pid(s);
    pid.setSql(QStringLiteral("SELECT pg_backend_pid() P FROM DUAL"));
    pid.Open();
    auto admin = db::Session::open(testsupport::adminParams());
    // The pid read through s identifies exactly the backend to terminate.
    admin->executeScript(
        QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid.Fields(0).AsInteger()));

    Query q(s);
    q.setSql(QStringLiteral("SELECT 1 X FROM DUAL"));
    try {
        q.Open();
        FAIL() << "statement ran on a terminated session";
    } catch (const DatabaseError& e) {
        EXPECT_EQ(e.kind(), DatabaseError::Kind::ConnectionLost) << e.what();
        EXPECT_TRUE(e.message().contains(QLatin1String("lost"))) << e.what();
    }
    // The failed statement must not have reconnected on its own.
    EXPECT_EQ(s->connectionsOpened(), 1u);
    q.Open();
    EXPECT_EQ(q.Fields(0).AsInteger(), 1);
    EXPECT_EQ(connects, 2);
    // Whoever looks can tell that the session connected again.
    EXPECT_EQ(s->connectionsOpened(), 2u);
    EXPECT_EQ(marker(s), QStringLiteral("restored"));
}

// After a server restart, the first statement fails within 15 s instead of hanging. The next one
// reconnects and restores the setting.
TEST_F(ServerLoss, AServerRestartMidRunFailsWithoutHangingAndTheSessionRecovers) {
    int connects = 0;
    auto s = sessionWithSteps(connects);
    EXPECT_EQ(marker(s), QStringLiteral("restored"));
    // rc 0 means the script reported the restart done, so the old connection is gone.
    const int rc = QProcess::execute(testsupport::serverScript(),
                                     {QStringLiteral("restart"), testsupport::serverDir()});
    ASSERT_EQ(rc, 0);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_THROW(marker(s), DatabaseError);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(15));
    EXPECT_EQ(marker(s), QStringLiteral("restored"));
    EXPECT_EQ(connects, 2);
}

// A connection lost inside a transaction must not be silently replaced. Both the next statement
// and commit throw, and the row inserted before the loss is absent.
TEST_F(ServerLoss, ALostConnectionFailsTheOpenTransaction) {
    auto s = db::Session::open(testsupport::backendParams());
    Query pid(s);
    pid.setSql(QStringLiteral("SELECT pg_backend_pid() P FROM DUAL"));
    pid.Open();
    auto admin = db::Session::open(testsupport::adminParams());
    Query q(s);
    q.setSql(QStringLiteral("INSERT INTO ZENIR_PCP.E (ORIGEM, N) VALUES ('tx', 1)"));
    {
        db::Transaction t(s);
        q.ExecSQL();
        admin->executeScript(
            QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid.Fields(0).AsInteger()));
        EXPECT_THROW(q.ExecSQL(), DatabaseError);
        EXPECT_THROW(t.commit(), DatabaseError);
    }
    // Counted on s after the Transaction has gone out of scope, so s is working again.
    EXPECT_EQ(count(s, QStringLiteral("ORIGEM = 'tx'")), 0);
}

// A row another session holds locked stops a statement after LOCK TIMEOUT,
// instead of holding the shared session (and every thread) without limit.
class LockWaits : public Sharing {
protected:
    void SetUp() override {
        if (!onPostgres()) GTEST_SKIP() << "the embedded database locks the file, not rows";
        Sharing::SetUp();
    }
};

// A row lock held by the shared session makes a second session's UPDATE wait. LOCK TIMEOUT must
// end the wait with LockTimeout and the statement's first line.
TEST_F(LockWaits, ALockWaitEndsAtTheLockTimeLimitNamingTheStatement) {
    session->execute(QStringLiteral("INSERT INTO ZENIR_PCP.E (ORIGEM, N) VALUES ('lock', 1)"), {});
    db::ConnectionParams p = testsupport::backendParams();
    // Only the waiting session gets the limit. The holder keeps the default.
    p.set(QStringLiteral("LOCK TIMEOUT"), QStringLiteral("300"));
    const auto waiter = db::Session::open(p);
    // holder stays open to the end of the test, keeping the row locked through the waiter's
    // UPDATE.
    db::Transaction holder(session);
    session->execute(QStringLiteral("UPDATE ZENIR_PCP.E SET N = 2 WHERE ORIGEM = 'lock'"), {});
    const auto started = std::chrono::steady_clock::now();
    try {
        waiter->execute(QStringLiteral("UPDATE ZENIR_PCP.E SET N = 3 WHERE ORIGEM = 'lock'"), {});
        FAIL() << "the update did not wait for the lock";
    } catch (const DatabaseError& e) {
        EXPECT_EQ(e.kind(), DatabaseError::Kind::LockTimeout) << e.what();
        EXPECT_EQ(e.statementFirstLine(),
                  QStringLiteral("UPDATE ZENIR_PCP.E SET N = 3 WHERE ORIGEM = 'lock'"));
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

// STATEMENT TIMEOUT must cut a 5-second sleep short (under 4 s). The session must stay usable for
// the next statement.
TEST_F(ServerLoss, StatementsStopAtTheConfiguredTimeLimit) {
    db::ConnectionParams p = testsupport::backendParams();
    p.set(QStringLiteral("STATEMENT TIMEOUT"), QStringLiteral("300"));
    auto s = db::Session::open(p);
    Query q(s);
    q.setSql(QStringLiteral("SELECT pg_sleep(5) FROM DUAL"));
    const auto started = std::chrono::steady_clock::now();
    EXPECT_THROW(q.Open(), DatabaseError);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4));
    q.setSql(QStringLiteral("SELECT 1 X FROM DUAL"));
    q.Open();
    EXPECT_EQ(q.Fields(0).AsInteger(), 1);
}

}  // namespace

// The plant database out of reach while a line runs: which failures count as
// an outage, the back-off between attempts, the kept event rows written in
// order and once each (also when a write went through unseen, and from the
// spool file a stopped station left), the box whose commit outcome is unknown
// resolved by its production entry, the idle writer, and (PostgreSQL) a box
// lost to a broken connection on the demo plant, its row written once the
// session is back.
#include "tests/schema/PlantFixture.h"

#include "capture/CaptureStatements.h"
#include "capture/CaptureCycle.h"
#include "capture/DatabaseOutage.h"
#include "capture/KeptRowsSpool.h"
#include "capture/RegistroCaixa.h"
#include "database/Database.h"
#include "database/DatabaseError.h"
#include "database/Session.h"
#include "equipment/ReceiveBuffers.h"
#include "tests/capture/DemoReadings.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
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

// Keeps what it writes; fails (with `failure`) on the write numbered `failAt`,
// before the row is in (or, `failAfterWrite`, after: the insert went through
// and the connection broke before its answer).
struct Store {
    QStringList written;
    std::map<double, QString> rows;  // the plant's event rows by id
    int calls = 0;
    int failAt = -1;
    bool failAfterWrite = false;
    double lastId = 100;
    std::function<void()> failure = [] { throw lost(); };
    std::set<double> entries;
    DatabaseOutage::Store store() {
        return {.nextId = [this] { return ++lastId; },
                .write =
                    [this](const EventRow& r, double id) {
                        const bool fails = calls++ == failAt;
                        if (fails && !failAfterWrite) failure();
                        written << r.mensagem_erro;
                        rows[id] = r.mensagem_erro;
                        if (fails) failure();
                    },
                .written = [this](double id) { return rows.count(id) > 0; },
                .entryExists = [this](double id) { return entries.count(id) > 0; },
                .labelTaken = {}};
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
        {K::ConnectionLost, true,
         "Banco de dados inacessível: conexão com o servidor interrompida"},
        {K::Connect, true, "Banco de dados inacessível: sem conexão com o servidor"},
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
    // A connection that cannot be opened says why in Portuguese, from the
    // client library's text, which stays out of the reason.
    const struct {
        const char* clientText;
        const char* reason;
    } connects[] = {
        {"cannot connect to PostgreSQL database 'plant' on 127.0.0.1:5432 as 'station': "
         "connection to server at \"127.0.0.1\", port 5432 failed: Connection refused\n"
         "\tIs the server running on that host and accepting TCP/IP connections?",
         "Banco de dados inacessível: servidor fora do ar"},
        {"connection to server at \"10.0.0.9\", port 5432 failed: timeout expired",
         "Banco de dados inacessível: servidor não respondeu"},
        {"could not translate host name \"db01\" to address: Name or service not known",
         "Banco de dados inacessível: servidor não encontrado na rede"},
        {"FATAL:  password authentication failed for user \"station\"",
         "Banco de dados inacessível: usuário ou senha recusados"},
        {"FATAL:  the database system is starting up",
         "Banco de dados inacessível: servidor iniciando"},
    };
    for (const auto& c : connects) {
        const db::DatabaseError e(K::Connect, QString::fromUtf8(c.clientText));
        EXPECT_EQ(DatabaseOutage::reasonOf(e).toStdString(), c.reason) << c.clientText;
    }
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
    EXPECT_EQ(o.nextWait(), milliseconds(0));  // no outage
    EXPECT_TRUE(o.failed(t0, QStringLiteral("refused"), kAway));
    // The first attempt after the failure comes 250 ms after it.
    EXPECT_EQ(o.nextWait(), milliseconds(250));
    EXPECT_FALSE(o.mayTry(t0 + milliseconds(249)));
    EXPECT_EQ(o.untilNextTry(t0 + milliseconds(100)), milliseconds(150));
    EXPECT_TRUE(o.mayTry(t0 + milliseconds(250)));
    // Each further failure doubles the wait, up to 2 s.
    const milliseconds schedule[] = {milliseconds(500), milliseconds(1000), milliseconds(2000),
                                     milliseconds(2000), milliseconds(2000)};
    for (const milliseconds expected : schedule) {
        EXPECT_FALSE(o.failed(t0, QStringLiteral("refused"), kAway));
        EXPECT_EQ(o.nextWait(), expected);
    }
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

// The connection broke after the server took a row's insert: the row is in
// the plant, and the next attempt does not write it again.
TEST(DatabaseOutage, ARowWhoseInsertWentThroughUnseenIsNotWrittenTwice) {
    DatabaseOutage o;
    o.failed({}, QStringLiteral("refused"), kAway);
    o.keep(row("box 1"));
    o.keep(row("box 2"));
    Store s;
    s.failAt = 0;
    s.failAfterWrite = true;
    auto r = o.flush(s.store(), Clock::time_point{} + milliseconds(300));
    EXPECT_FALSE(r.recovered);
    EXPECT_EQ(o.kept(), 2u);
    s.failAt = -1;
    r = o.flush(s.store(), Clock::time_point{} + milliseconds(1000));
    ASSERT_TRUE(r.recovered);
    EXPECT_EQ(s.written, (QStringList{"box 1", "box 2"}));
    EXPECT_EQ(s.rows.size(), 2u);
}

// The spool file: what a station keeps is on disk, in order, and a station
// started again on it (the one before stopped or killed during the outage)
// finds the outage open and writes those rows first, each once, also the one
// whose insert went through just before the stop.
TEST(DatabaseOutage, RowsKeptInTheSpoolFileOutliveTheStationAndAreWrittenOnce) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("kept.sqlite"));
    Store s;
    {
        DatabaseOutage o;
        o.useSpool(KeptRowsSpool::open(path));
        EXPECT_FALSE(QFile::exists(path));  // made with the first row
        o.failed({}, QStringLiteral("refused"), kAway);
        o.keep(row("box 1"));
        o.keepUnresolved(71, row("label failure 71"), row("rejected 71"));
        o.keep(row("box 3"));
        EXPECT_TRUE(QFile::exists(path));
        // Back for the first row, whose answer is lost; then the station stops.
        s.failAt = 0;
        s.failAfterWrite = true;
        o.flush(s.store(), Clock::time_point{} + milliseconds(300));
        EXPECT_EQ(o.kept(), 3u);
    }
    s.failAt = -1;
    s.entries = {71};
    DatabaseOutage again;
    // Rows kept in memory before the spool is taken go behind the spool's.
    again.failed({}, QStringLiteral("refused"), kAway);
    again.keep(row("box 4"));
    again.useSpool(KeptRowsSpool::open(path));
    EXPECT_EQ(again.kept(), 4u);
    EXPECT_TRUE(again.active());
    const auto r = again.flush(s.store(), Clock::time_point{} + milliseconds(300));
    ASSERT_TRUE(r.recovered);
    EXPECT_EQ(r.registered, 1);
    EXPECT_EQ(s.written, (QStringList{"box 1", "label failure 71", "box 3", "box 4"}));
    EXPECT_EQ(again.kept(), 0u);
    EXPECT_FALSE(QFile::exists(path));  // nothing waits: the file is gone
}

// A spool file that cannot be made (here its folder is a file) does not stop
// the line: the rows are kept in memory and written all the same.
TEST(DatabaseOutage, ASpoolFileThatCannotBeMadeLeavesTheRowsInMemory) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile notAFolder(dir.filePath(QStringLiteral("spool")));
    ASSERT_TRUE(notAFolder.open(QIODevice::WriteOnly));
    notAFolder.close();
    DatabaseOutage o;
    o.useSpool(KeptRowsSpool::open(dir.filePath(QStringLiteral("spool/kept.sqlite"))));
    o.failed({}, QStringLiteral("refused"), kAway);
    o.keep(row("box 1"));
    o.keep(row("box 2"));
    EXPECT_EQ(o.kept(), 2u);
    EXPECT_TRUE(o.spool()->path().isEmpty());
    Store s;
    ASSERT_TRUE(o.flush(s.store(), Clock::time_point{} + milliseconds(300)).recovered);
    EXPECT_EQ(s.written, (QStringList{"box 1", "box 2"}));
}

TEST(DatabaseOutage, EachRowKeepsItsValuesInTheSpoolAndTheWindowCountsThem) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("kept.sqlite"));
    EventRow full;
    full.id_linha_producao = 3;
    full.id_pre_etiqueta = 43;
    full.id_lote_entrada = 7;
    full.data_producao = QDateTime(QDate(2026, 12, 16), QTime(10, 20, 30, 456));
    full.string_plc = QStringLiteral("0001001010000000043R1004%20000g");
    full.mensagem_erro = QStringLiteral("ERROR_9999: Erro geral-Banco de dados inacessível");
    full.id_tabela_pcp = 12;
    full.pre_etiqueta_lida = 48;
    full.data_criacao = QDateTime(QDate(2026, 12, 16), QTime(10, 21, 5));
    std::vector<std::size_t> counts;
    {
        const auto spool = KeptRowsSpool::open(path);
        spool->onCountChanged([&](std::size_t n) { counts.push_back(n); });
        KeptRowsSpool::Entry e;
        e.row = full;
        spool->append(e);
        KeptRowsSpool::Entry plain;
        plain.row = row("plain");
        spool->append(plain);
        spool->setEventId(e.seq, 4711);
    }
    const auto spool = KeptRowsSpool::open(path);
    EXPECT_EQ(spool->size(), 2u);
    const auto first = spool->front();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->eventId, 4711);
    EXPECT_EQ(first->row.id_pre_etiqueta, full.id_pre_etiqueta);
    EXPECT_EQ(first->row.id_lote_entrada, full.id_lote_entrada);
    EXPECT_EQ(first->row.data_producao, full.data_producao);
    EXPECT_EQ(first->row.string_plc, full.string_plc);
    EXPECT_EQ(first->row.mensagem_erro, full.mensagem_erro);
    EXPECT_EQ(first->row.id_tabela_pcp, full.id_tabela_pcp);
    EXPECT_EQ(first->row.pre_etiqueta_lida, full.pre_etiqueta_lida);
    EXPECT_EQ(first->row.data_criacao, full.data_criacao);
    spool->remove(first->seq);
    const auto second = spool->front();
    ASSERT_TRUE(second);
    EXPECT_FALSE(second->row.id_pre_etiqueta);
    EXPECT_FALSE(second->row.string_plc);
    EXPECT_FALSE(second->row.data_producao.isValid());
    EXPECT_FALSE(second->row.data_criacao.isValid());
    EXPECT_FALSE(second->row.pre_etiqueta_lida);
    EXPECT_EQ(counts, (std::vector<std::size_t>{1, 2}));
    EXPECT_EQ(KeptRowsSpool::waitingText(spool->size()),
              QStringLiteral("1 registros aguardando o banco de dados"));
    EXPECT_EQ(KeptRowsSpool::waitingText(0), QString());
}

// One spool file per station and plant: another plant, another station or a
// plant in memory never shares it.
TEST(DatabaseOutage, EachStationAndPlantHasItsOwnSpool) {
    const auto target = [](const char* t) {
        return db::ConnectionParams::fromTarget(QString::fromUtf8(t));
    };
    const QString a = KeptRowsSpool::pathFor(QStringLiteral("LINHA01"),
                                             target("postgresql://s@db01:5432,db02:5432/plant"));
    EXPECT_TRUE(a.startsWith(KeptRowsSpool::folder())) << a.toStdString();
    // The same plant whichever servers serve it.
    EXPECT_EQ(a, KeptRowsSpool::pathFor(QStringLiteral("LINHA01"),
                                        target("postgresql://s@db02:5432/plant")));
    EXPECT_NE(a, KeptRowsSpool::pathFor(QStringLiteral("LINHA02"),
                                        target("postgresql://s@db01:5432/plant")));
    EXPECT_NE(a, KeptRowsSpool::pathFor(QStringLiteral("LINHA01"),
                                        target("postgresql://s@db01:5432/other")));
    EXPECT_NE(a, KeptRowsSpool::pathFor(QStringLiteral("LINHA01"), target("/plants/plant")));
    EXPECT_EQ(KeptRowsSpool::pathFor(QStringLiteral("LINHA01"), target(":memory:")), QString());
    // A station name never leaves the folder.
    EXPECT_FALSE(KeptRowsSpool::pathFor(QStringLiteral("../../x"), target("/plants/plant"))
                     .contains(QLatin1String("..")));
}

// While the line waits for a box, the idle writer makes the attempts at the
// back-off and writes the rows once the database takes them.
TEST(DatabaseOutage, TheIdleWriterWritesKeptRowsOnceTheDatabaseIsBack) {
    DatabaseOutage o;
    std::mutex m;
    std::condition_variable done;
    std::vector<DatabaseOutage::FlushResult> results;
    Store s;
    bool back = false;
    DatabaseOutage::Store store = s.store();
    const auto write = store.write;
    store.write = [&](const EventRow& r, double id) {
        {
            std::lock_guard lock(m);
            if (!back) throw lost();
        }
        write(r, id);
    };
    o.failed(Clock::now(), QStringLiteral("refused"), kAway);
    o.keep(row("box 1"));
    o.keep(row("box 2"));
    o.writeWhileIdle([&] { return store; },
                     [&](const DatabaseOutage::FlushResult& r) {
                         std::lock_guard lock(m);
                         results.push_back(r);
                         done.notify_all();
                     });
    std::unique_lock lock(m);
    // Attempts while the database is away: failed ones, at the back-off.
    ASSERT_TRUE(done.wait_for(lock, std::chrono::seconds(60), [&] { return results.size() >= 2; }));
    EXPECT_FALSE(results.back().recovered);
    back = true;
    ASSERT_TRUE(done.wait_for(lock, std::chrono::seconds(60),
                              [&] { return results.back().recovered.has_value(); }));
    EXPECT_EQ(results.back().written, 2);
    lock.unlock();
    o.stopWritingWhileIdle();
    EXPECT_EQ(s.written, (QStringList{"box 1", "box 2"}));
    EXPECT_FALSE(o.active());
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
    DatabaseOutage::Store realStore() { return DatabaseOutage::plantStore(database, *events); }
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

// A kept row is written with the time its box was handled, not the time of
// its write, and names the pre-label its reading named once the plant is
// known to have it (then the grid shows its product); a row of the moment
// keeps the statement's sysdate.
TEST_F(DatabaseOutagePlant, KeptRowsCarryTheirBoxsTimeAndTheReadPreLabelThePlantHas) {
    const QDateTime boxTime(QDate::currentDate().addDays(-1), QTime(10, 21, 5));
    const struct {
        const char* message;
        std::optional<double> read;
        QDateTime created;
        std::optional<double> expectedPreLabel;
    } cases[] = {
        {"kept, pre-label 43 read", 43, boxTime, 43},
        {"kept, a pre-label the plant lacks", 987654321, boxTime, std::nullopt},
        {"kept, nothing read", std::nullopt, boxTime, std::nullopt},
        {"of the moment", std::nullopt, QDateTime(), std::nullopt},
    };
    for (const auto& c : cases) {
        EventRow r = row(c.message);
        r.pre_etiqueta_lida = c.read;
        r.data_criacao = c.created;
        events->write(r);
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const auto rows = run(QStringLiteral("SELECT pa.id_pre_etiqueta, pa.data_criacao,"
                                             " pr.codigo_produto"
                                             " FROM zenir_pcp.producao_automatica pa"
                                             " LEFT JOIN zenir_pcp.pre_etiqueta pe"
                                             "   ON pe.id_pre_etiqueta = pa.id_pre_etiqueta"
                                             " LEFT JOIN zenir_ven.produto pr"
                                             "   ON pr.sequencial_produto = pe.sequencial_produto"
                                             " WHERE pa.mensagem_erro = :m"),
                              {{"m", db::Value::text(QString::fromUtf8(c.message))}});
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0][0].isNull(), !c.expectedPreLabel);
        if (c.expectedPreLabel) {
            EXPECT_EQ(rows[0][0].toFloat(), *c.expectedPreLabel);
            EXPECT_FALSE(rows[0][2].isNull());  // the grid's product
        }
        if (c.created.isValid())
            EXPECT_EQ(rows[0][1].toDateTime(), c.created);
        else
            EXPECT_GE(rows[0][1].toDateTime(), QDateTime::currentDateTime().addSecs(-3600));
    }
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

// The plant database taking no writes while the Torfresma line runs, one
// fault per case, on the demo plant (both backends): on SQLite another
// program holding the file's write lock longer than the busy time limit and
// the database turned read-only; on PostgreSQL another session holding the
// production-entry table locked past the lock time limit, the server taking
// no writes, and the connection lost while a box's order is resolved. Boxes
// during the fault are answered "400: ERROR_9999: Erro geral-" and the reason
// on one line, the line answers again once the fault is gone, and every box's
// row is written once, in order; with no box after the fault, the rows kept
// during it are written while the line waits.
#include "tests/schema/PlantFixture.h"
#include "tests/capture/TestWindow.h"
#include "tests/testsupport/EventRows.h"

#include "capture/DatabaseOutage.h"
#include "capture/ErrorCatalogue.h"
#include "database/Session.h"
#include "equipment/Cp1252.h"
#include "equipment/VendorLinks.h"
#include "tests/capture/DemoReadings.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

using namespace capture;
using capturetests::reading;
using capturetests::TestWindow;
using capturetests::waitFor;

namespace {

// A fault: what the operator and the line are told while it lasts, and how
// the test brings it on and takes it away.
struct Fault {
    const char* name;
    const char* reason;
    std::function<void(class DatabaseFaultLine&)> begin, end;
};

class DatabaseFaultLine : public testsupport::DemoPlantTest,
                          public ::testing::WithParamInterface<int> {
public:
    // The station's session waits 300 ms for a lock (not the 5 s of a plant),
    // and on SQLite works on a file another connection can lock.
    db::ConnectionParams sessionParams() override {
        db::ConnectionParams p = testsupport::backendParams();
        if (testsupport::onPostgres()) {
            p.set(QStringLiteral("LOCK TIMEOUT"), QStringLiteral("300"));
        } else {
            p.set(QStringLiteral("DATABASE"), dir.filePath(QStringLiteral("plant.db")));
            p.set(QStringLiteral("CREATE"), QStringLiteral("1"));
            p.set(QStringLiteral("BUSY TIMEOUT"), QStringLiteral("300"));
        }
        return p;
    }
    // Another program on the same database.
    std::shared_ptr<db::Session> other() {
        db::ConnectionParams p = sessionParams();
        p.set(QStringLiteral("CREATE"), QString());
        return db::Session::open(p);
    }

    // The station's own session.
    db::Session& station() { return *session; }

    void playThrough(const Fault& fault);

    QTemporaryDir dir;
    std::shared_ptr<db::Session> holder;

protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        DemoPlantTest::SetUp();
        database.adopt(session);
        lastEvent = testsupport::lastEventId(session);
    }
    // Starts the Torfresma line on a port the system chooses, with `vendor` connected to it.
    void startLine(TestWindow& w, QTcpSocket& vendor) {
        run(
            QStringLiteral("UPDATE ZENIR_PCP.LINHA_PRODUCAO SET PORT_AUTOMATIZACAO = 0,"
                           " HOST_AUTOMATIZACAO = '127.0.0.1' WHERE ID_LINHA_PRODUCAO = 3"));
        w.chooseLine(3);
        w.start();
        ASSERT_TRUE(waitFor([&] { return w.messages().contains(monitor::inicioGetValue()); }));
        const quint16 port = w.vendorPort();
        ASSERT_NE(port, 0);
        vendor.connectToHost(QStringLiteral("127.0.0.1"), port);
        ASSERT_TRUE(waitFor([&] { return vendor.state() == QAbstractSocket::ConnectedState; }));
    }
    // One box, and its whole reply.
    static QString replyOf(QTcpSocket& vendor, const QString& box, const QString& expected) {
        QByteArray replies;
        vendor.write(box.toLatin1());
        waitFor(
            [&] {
                replies += vendor.readAll();
                return equipment::fromCp1252(replies).size() >= expected.size();
            },
            60000);
        return equipment::fromCp1252(replies);
    }
    QStringList newMessages() {
        QStringList m;
        for (const auto& r : run(QStringLiteral("SELECT mensagem_erro FROM"
                                                " zenir_pcp.producao_automatica"
                                                " WHERE id_producao_automatica > :ultimo"
                                                " ORDER BY id_producao_automatica"),
                                 {{"ultimo", db::Value::real(lastEvent)}}))
            m << r[0].toText();
        return m;
    }
    // The rows of boxes turned away for the fault: pre-label, time, message.
    struct KeptRow {
        std::optional<double> preLabel;
        QDateTime created;
        QString message;
    };
    std::vector<KeptRow> keptRows() {
        std::vector<KeptRow> rows;
        for (const auto& r :
             run(QStringLiteral("SELECT id_pre_etiqueta, data_criacao, mensagem_erro"
                                " FROM zenir_pcp.producao_automatica"
                                " WHERE id_producao_automatica > :ultimo"
                                "   AND mensagem_erro LIKE 'ERROR_9999%'"
                                " ORDER BY id_producao_automatica"),
                 {{"ultimo", db::Value::real(lastEvent)}}))
            rows.push_back({r[0].isNull() ? std::nullopt : std::optional<double>(r[0].toFloat()),
                            r[1].toDateTime(), r[2].toText()});
        return rows;
    }
    // The station's clock to the second, as the rows keep it.
    static QDateTime nowToTheSecond() {
        const QDateTime now = QDateTime::currentDateTime();
        return now.addMSecs(-now.time().msec());
    }
    // The last thing the thread told the window of the database.
    static bool windowTold(const TestWindow& w, bool out, int refused, std::size_t waiting) {
        if (w.databaseStates.empty()) return false;
        const DatabaseState& s = w.databaseStates.back();
        return s.outSince.isValid() == out && s.refusedBoxes == refused && s.rowsWaiting == waiting;
    }
    int entriesOf(int preLabel) {
        return static_cast<int>(
            one(QStringLiteral("SELECT COUNT(*) FROM zenir_pcp.producao_automatica pa"
                               " INNER JOIN zenir_pcp.lote_entrada le"
                               "    ON le.id_lote_entrada = pa.id_lote_entrada"
                               " WHERE pa.id_pre_etiqueta = :pre"
                               "   AND pa.mensagem_erro = 'Gerado Lote Entrada'"),
                {{"pre", db::Value::integer(preLabel)}})
                .toInteger());
    }

    db::Database database;
    double lastEvent = 0;
};

// Tests may run as root, where file permissions stop no write: the read-only
// case turns the station's own connection read-only, which fails its writes
// with the same result code as a read-only file.
const Fault kSqliteFaults[] = {
    {"WriteLockHeldByAnotherProgram", "Banco de dados bloqueado por outro programa",
     [](DatabaseFaultLine& t) {
         t.holder = t.other();
         t.holder->executeScript(QStringLiteral("BEGIN IMMEDIATE"));
     },
     [](DatabaseFaultLine& t) {
         t.holder->executeScript(QStringLiteral("COMMIT"));
         t.holder.reset();
     }},
    {"ReadOnlyDatabase", "Banco de dados não aceita gravações",
     [](DatabaseFaultLine& t) {
         t.station().executeScript(QStringLiteral("PRAGMA query_only = 1"));
     },
     [](DatabaseFaultLine& t) {
         t.station().executeScript(QStringLiteral("PRAGMA query_only = 0"));
     }},
};
const Fault kPostgresFaults[] = {
    {"TableLockedPastTheLockTimeout", "Banco de dados bloqueado por outro programa",
     [](DatabaseFaultLine& t) {
         t.holder = t.other();
         t.holder->executeScript(
             QStringLiteral("BEGIN; LOCK TABLE zenir_pcp.lote_entrada IN ACCESS EXCLUSIVE MODE"));
     },
     [](DatabaseFaultLine& t) {
         t.holder->executeScript(QStringLiteral("ROLLBACK"));
         t.holder.reset();
     }},
    {"ServerTakesNoWrites", "Banco de dados não aceita gravações",
     [](DatabaseFaultLine& t) {
         t.station().executeScript(QStringLiteral("SET default_transaction_read_only = on"));
     },
     [](DatabaseFaultLine& t) {
         t.station().executeScript(QStringLiteral("SET default_transaction_read_only = off"));
     }},
};

const Fault& faultOf(int i) {
    return testsupport::onPostgres() ? kPostgresFaults[i] : kSqliteFaults[i];
}

// A good box, two boxes during the fault (each told the fault's reason), the
// same two after it (through), every row once and in order, the line never
// stopped.
void DatabaseFaultLine::playThrough(const Fault& fault) {
    SCOPED_TRACE(fault.name);
    const qint64 entriesBefore =
        one(QStringLiteral("SELECT COUNT(*) FROM zenir_pcp.lote_entrada")).toInteger();
    TestWindow w(database);
    QTcpSocket vendor;
    ASSERT_NO_FATAL_FAILURE(startLine(w, vendor));
    auto replyOf = [&](const QString& box, const QString& expected) {
        return DatabaseFaultLine::replyOf(vendor, box, expected);
    };

    const QString ok = equipment::respostaTorfresmaOk();
    const QString failed =
        QStringLiteral("ERROR_9999: Erro geral-") + QString::fromUtf8(fault.reason);
    const QString rejected = equipment::respostaTorfresmaRejeitada(failed);
    EXPECT_EQ(replyOf(reading("000100101", 43, "04", 20000), ok), ok);
    const QDateTime boxesFrom = nowToTheSecond();
    fault.begin(*this);
    EXPECT_EQ(replyOf(reading("000100101", 48, "04", 20500), rejected), rejected);
    EXPECT_EQ(replyOf(reading("000100101", 53, "04", 21000), rejected), rejected);
    const QDateTime boxesTo = QDateTime::currentDateTime();
    // The window shows the outage and a box it refused (the rows may be
    // written while a fault lasts that spares the event table, which ends it).
    EXPECT_TRUE(std::any_of(
        w.databaseStates.begin(), w.databaseStates.end(),
        [](const DatabaseState& s) { return s.outSince.isValid() && s.refusedBoxes >= 1; }));
    fault.end(*this);
    // The same boxes again (weighed again): through, and answered.
    EXPECT_EQ(replyOf(reading("000100101", 48, "04", 20600), ok), ok);
    EXPECT_EQ(replyOf(reading("000100101", 53, "04", 21100), ok), ok);

    const QString gerado = QStringLiteral("Gerado Lote Entrada");
    EXPECT_EQ(newMessages(), (QStringList{gerado, failed, failed, gerado, gerado}));
    // The refused boxes' rows name their pre-labels and keep their own time.
    const auto kept = keptRows();
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].preLabel, 48);
    EXPECT_EQ(kept[1].preLabel, 53);
    for (const KeptRow& k : kept) {
        EXPECT_GE(k.created, boxesFrom);
        EXPECT_LE(k.created, boxesTo);
    }
    EXPECT_TRUE(waitFor([&] { return windowTold(w, false, 0, 0); }));
    for (int pre : {43, 48, 53}) EXPECT_EQ(entriesOf(pre), 1) << pre;
    EXPECT_EQ(one(QStringLiteral("SELECT COUNT(*) FROM zenir_pcp.lote_entrada")).toInteger(),
              entriesBefore + 3);
    // The technical detail is for the monitoring log only.
    EXPECT_FALSE(
        w.messages()
            .filter(QStringLiteral("%1 (tentativa 1,").arg(QString::fromUtf8(fault.reason)))
            .isEmpty())
        << w.messages().join(u'\n').toStdString();
    EXPECT_TRUE(w.running());
    EXPECT_EQ(w.endHandlers, 0);  // the line never stopped
    w.stop();
    ASSERT_TRUE(waitFor([&] { return w.endHandlers == 1; }));
}

TEST_P(DatabaseFaultLine, RowsKeptDuringTheFaultAreWrittenWhileTheLineWaitsForABox) {
    const Fault& fault = faultOf(GetParam());
    SCOPED_TRACE(fault.name);
    TestWindow w(database);
    QTcpSocket vendor;
    ASSERT_NO_FATAL_FAILURE(startLine(w, vendor));
    const QString failed =
        QStringLiteral("ERROR_9999: Erro geral-") + QString::fromUtf8(fault.reason);
    const QString rejected = equipment::respostaTorfresmaRejeitada(failed);
    fault.begin(*this);
    EXPECT_EQ(replyOf(vendor, reading("000100101", 48, "04", 20500), rejected), rejected);
    EXPECT_EQ(replyOf(vendor, reading("000100101", 53, "04", 21000), rejected), rejected);
    fault.end(*this);
    // No box comes after the fault: the kept rows go in all the same.
    ASSERT_TRUE(waitFor([&] { return newMessages().size() >= 2; }, 60000))
        << w.messages().join(u'\n').toStdString();
    EXPECT_TRUE(waitFor([&] {
        return !w.messages().filter(QStringLiteral("Banco de dados acessível de novo")).isEmpty();
    }));
    EXPECT_EQ(newMessages(), (QStringList{failed, failed}));
    EXPECT_EQ(w.endHandlers, 0);
    w.stop();
    ASSERT_TRUE(waitFor([&] { return w.endHandlers == 1; }));
    EXPECT_EQ(newMessages(), (QStringList{failed, failed}));
}

TEST_P(DatabaseFaultLine, BoxesDuringTheFaultAreAnsweredOnOneLineAndTheLineGoesOnAfterIt) {
    playThrough(faultOf(GetParam()));
}

// The server's connection breaks while a box's order is resolved, in the
// advisory lookup of the order's destination: the box is turned away as any
// box during an outage (not accepted on the next connection as if the lookup
// had found nothing), and its row is written once the session is back.
TEST_F(DatabaseFaultLine, AConnectionLostWhileTheOrderIsResolvedIsAnOutage) {
    if (!testsupport::onPostgres()) GTEST_SKIP() << "an embedded database has no server to lose";
    // The destinations become a view whose reading ends the reading session.
    const Fault lostInLookup{
        "ConnectionLostInTheDestinationLookup",
        "Banco de dados inacessível: conexão com o servidor interrompida",
        [](DatabaseFaultLine& t) {
            t.other()->executeScript(QStringLiteral(
                "ALTER TABLE zenir_pec.destino_abate RENAME TO destino_abate_kept;"
                "CREATE VIEW zenir_pec.destino_abate AS SELECT * FROM zenir_pec.destino_abate_kept"
                " WHERE pg_terminate_backend(pg_backend_pid())"));
        },
        [](DatabaseFaultLine& t) {
            t.other()->executeScript(
                QStringLiteral("DROP VIEW zenir_pec.destino_abate;"
                               "ALTER TABLE zenir_pec.destino_abate_kept RENAME TO destino_abate"));
        }};
    playThrough(lostInLookup);
}

// The server stopped while the line runs and started again: the boxes during
// it are answered in Portuguese (why, in a few words; the server's own text
// only in the monitoring log), the window shows the outage from its first
// failure with the boxes refused and the rows waiting, and clears it by
// itself once the rows are written, with no box after the server is back;
// each row keeps its box's time and pre-label.
TEST_F(DatabaseFaultLine, AServerStoppedMidRunIsShownAndItsRowsKeepTheirBoxes) {
    if (!testsupport::onPostgres()) GTEST_SKIP() << "an embedded database has no server to stop";
    const auto server = [](const char* command) {
        return QProcess::execute(testsupport::serverScript(),
                                 {QString::fromLatin1(command), testsupport::serverDir()});
    };
    TestWindow w(database);
    QTcpSocket vendor;
    ASSERT_NO_FATAL_FAILURE(startLine(w, vendor));
    const QString ok = equipment::respostaTorfresmaOk();
    ASSERT_EQ(replyOf(vendor, reading("000100101", 43, "04", 20000), ok), ok);

    // However far the stop has gone when a box comes: cut, shutting down, refused.
    QStringList answers;
    for (const char* cause : {"conexão com o servidor interrompida", "servidor desligando",
                              "servidor fora do ar", "sem conexão com o servidor"})
        answers << equipment::respostaTorfresmaRejeitada(
            QStringLiteral("ERROR_9999: Erro geral-Banco de dados inacessível: ") +
            QString::fromUtf8(cause));
    auto refusedBox = [&](int preLabel, int grams) {
        QByteArray replies;
        vendor.write(reading("000100101", preLabel, "04", grams).toLatin1());
        waitFor(
            [&] {
                replies += vendor.readAll();
                return answers.contains(equipment::fromCp1252(replies));
            },
            60000);
        return equipment::fromCp1252(replies);
    };
    const QDateTime boxesFrom = nowToTheSecond();
    ASSERT_EQ(server("halt"), 0);
    struct Resume {
        std::function<int(const char*)> server;
        ~Resume() { server("resume"); }  // the server is back for the tests after this one
    } resume{server};
    const QString first = refusedBox(48, 20500);
    EXPECT_TRUE(answers.contains(first)) << first.toStdString();
    const QString second = refusedBox(53, 21000);
    EXPECT_TRUE(answers.contains(second)) << second.toStdString();
    const QDateTime boxesTo = QDateTime::currentDateTime();
    ASSERT_TRUE(waitFor([&] { return windowTold(w, true, 2, 2); }));
    const QDateTime since = w.databaseStates.back().outSince;
    EXPECT_GE(since, boxesFrom);
    EXPECT_LE(since, boxesTo);
    // The server's text is in the monitoring log.
    EXPECT_FALSE(w.messages().filter(QStringLiteral("(tentativa 1,")).isEmpty());

    ASSERT_EQ(server("resume"), 0);
    // No box comes: the rows go in while the line waits, and the window is told.
    ASSERT_TRUE(waitFor([&] { return windowTold(w, false, 0, 0); }, 60000))
        << w.messages().join(u'\n').toStdString();
    const auto kept = keptRows();
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].preLabel, 48);
    EXPECT_EQ(kept[1].preLabel, 53);
    for (const KeptRow& k : kept) {
        EXPECT_GE(k.created, boxesFrom);
        EXPECT_LE(k.created, boxesTo);
        EXPECT_TRUE(k.message.startsWith(
            QStringLiteral("ERROR_9999: Erro geral-Banco de dados inacessível: ")))
            << k.message.toStdString();
    }
    // The same boxes again, through.
    EXPECT_EQ(replyOf(vendor, reading("000100101", 48, "04", 20600), ok), ok);
    EXPECT_EQ(replyOf(vendor, reading("000100101", 53, "04", 21100), ok), ok);
    EXPECT_EQ(w.endHandlers, 0);  // the line never stopped
    w.stop();
    ASSERT_TRUE(waitFor([&] { return w.endHandlers == 1; }));
}

INSTANTIATE_TEST_SUITE_P(Faults, DatabaseFaultLine, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(faultOf(info.param).name);
                         });

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

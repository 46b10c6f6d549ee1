// "Asuan" lines against the PLC peer (a node-opcua server) on the demo plant
// (SQLite): boxes taken once with the handshake's writes in order, a repeated
// string ignored, missing pieces; the set-up's failures with one row each; a
// tag that cannot be read and a write the PLC refuses, one row per outage; a
// killed and restarted peer survived without a box read twice; the periodic
// restart. Without node-opcua installed the program reports itself skipped
// (exit status 77).
#include "tests/capture/DemoReadings.h"
#include "tests/schema/PlantFixture.h"
#include "tools/peers/PlcPeer.h"
#include "tests/capture/TestWindow.h"
#include "tests/testsupport/EventRows.h"

#include "database/Database.h"
#include "capture/AsuanSource.h"
#include "capture/ErrorCatalogue.h"
#include "capture/EventLog.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QCoreApplication>

#include <cstdio>

using namespace capturetests;
using peers::PlcPeer;
using namespace std::chrono_literals;

namespace {

// Boxes of the demo's Asuan line 4 (product 100102, 15 kg standard weight).
const QString kBoxA = reading("000100102", 44, "04", 16130);
const QString kBoxB = reading("000100102", 49, "05", 16200);
const QString kNoPieces = reading("000100102", 54, "00", 16130);

std::string s(const QString& text) {
    return text.toStdString();
}

// Whether `text` holds the pieces in this order.
bool inOrder(const std::string& text, std::initializer_list<std::string> pieces) {
    std::size_t at = 0;
    for (const std::string& p : pieces) {
        at = text.find(p, at);
        if (at == std::string::npos) return false;
        at += p.size();
    }
    return true;
}

class AsuanTest : public testsupport::DemoPlantTest {
protected:
    void SetUp() override {
        DemoPlantTest::SetUp();
        database.adopt(session);
        lastEvent = testsupport::lastEventId(session);
    }
    void pointStationAt(const PlcPeer& peer) {
        run(QStringLiteral("UPDATE ZENIR_PCP.PARAMETRO_BALANCA SET PLC_TAG_SERVER = :s"
                           " WHERE ESTACAO = 'LINHA01'"),
            {{"s", db::Value::text(QString::fromStdString(peer.endpoint()))}});
    }
    // The rows written since `lastEvent`, oldest first: message, pre-label, string_plc.
    struct Row {
        QString message;
        double preLabel;
        QString reading;
    };
    std::vector<Row> newRows() {
        std::vector<Row> rows;
        for (const auto& r :
             run(QStringLiteral("SELECT mensagem_erro, NVL(id_pre_etiqueta, 0), string_plc"
                                " FROM zenir_pcp.producao_automatica"
                                " WHERE id_producao_automatica > :ultimo"
                                " ORDER BY id_producao_automatica"),
                 {{"ultimo", db::Value::real(lastEvent)}}))
            rows.push_back({r[0].toText(), r[1].toFloat(), r[2].toText()});
        return rows;
    }
    QString messagesOf(const std::vector<Row>& rows) {
        QStringList m;
        for (const Row& r : rows) m << r.message;
        return m.join(u" | ");
    }
    // Starts line 4 and waits until the station has announced itself ready.
    void startLine(TestWindow& w, PlcPeer& peer) {
        w.chooseLine(4);
        TThreadLeitura& t = w.start();
        ASSERT_FALSE(t.configurationFailed()) << s(w.messages().join(u'\n'));
        ASSERT_NE(t.myconnectionhandle(), -1);
        ASSERT_TRUE(peer.waitFor("write DSR 1", 30s)) << peer.output();
    }
    static QString ok() { return geradoLoteEntrada(); }
    static QString code(int c) { return ErrorCatalogue::text(c); }

    db::Database database;
    double lastEvent = 0;
};

TEST_F(AsuanTest, EachBoxIsTakenOnceWithTheHandshakesWritesInOrder) {
    // A, the same A again (ignored; the peer withdraws it), a box without
    // pieces, then B.
    PlcPeer peer({"--take-timeout", "2000", s(kBoxA), s(kBoxA), s(kNoPieces), s(kBoxB)});
    pointStationAt(peer);
    TestWindow w(database);
    startLine(w, peer);
    ASSERT_TRUE(peer.waitFor("box 4 taken", 60s)) << peer.output();
    ASSERT_TRUE(waitFor([&] { return newRows().size() >= 3 && w.refreshes >= 3; }, 30000))
        << s(messagesOf(newRows()));
    // The station's ready signal after the last box comes after the peer saw it taken.
    ASSERT_TRUE(waitFor(
        [&] {
            return inOrder(peer.output(), {"box 4 taken", "write DSR 1"});
        },
        30000))
        << peer.output();

    const auto rows = newRows();
    ASSERT_EQ(rows.size(), 3u) << s(messagesOf(rows));
    EXPECT_EQ(rows[0].message, ok());
    EXPECT_EQ(rows[0].preLabel, 44);
    EXPECT_EQ(rows[0].reading, kBoxA);
    EXPECT_EQ(rows[1].message, code(ErrorCatalogue::ERROR_0010));
    EXPECT_EQ(rows[1].reading, kNoPieces);
    EXPECT_EQ(rows[2].message, ok());
    EXPECT_EQ(rows[2].preLabel, 49);

    const std::string out = peer.output();
    EXPECT_NE(out.find("box 2 not taken"), std::string::npos) << out;
    // Ready; the box; DSR then DTR reset; ready again, and only then the next box.
    EXPECT_TRUE(inOrder(out, {"write DSR 1", "box 1 presented", "write DSR 0", "write DTR 0",
                              "box 1 taken", "write DSR 1", "box 2 presented"}))
        << out;
    EXPECT_TRUE(inOrder(
        out, {"box 3 presented", "write DSR 0", "write DTR 0", "box 3 taken", "write DSR 1",
              "box 4 presented", "write DSR 0", "write DTR 0", "box 4 taken", "write DSR 1"}))
        << out;
    const QStringList m = w.messages();
    EXPECT_TRUE(m.contains(monitor::valorRetornoValido(kBoxA)));
    EXPECT_EQ(m.count(monitor::valorRetornoValido(kBoxA)), 1);
    EXPECT_TRUE(m.contains(monitor::dsr(QStringLiteral("Linha04.Balanca.DSR"), "1")));
    EXPECT_TRUE(m.contains(monitor::dtr(QStringLiteral("Linha04.Balanca.Dados"), "0")));
    EXPECT_TRUE(w.running());

    w.stop();
    ASSERT_TRUE(waitFor([&] { return w.endHandlers == 1; }));
    EXPECT_EQ(newRows().size(), 3u);  // a stop writes no row
    EXPECT_TRUE(peer.waitFor("write DSR 0", 5s));
}

TEST_F(AsuanTest, ASetUpThatFailsWritesOneRowAndLeavesTheLineStopped) {
    PlcPeer peer(std::vector<std::string>{});
    const struct {
        const char* what;
        const char* column;
        const char* value;  // null: NULL
        int code;
        bool warningBox;
    } cases[] = {
        {"the server refuses", "PLC_TAG_SERVER", "opc.tcp://127.0.0.1:1",
         ErrorCatalogue::ERROR_9995, true},
        {"a tag name missing", "PLC_TAG_READ_ITEM1", nullptr, ErrorCatalogue::ERROR_9994, false},
        {"tags the server does not have", "PLC_TAG_READ_ITEM1", "Linha04.Balanca.Outros",
         ErrorCatalogue::ERROR_9993, false},
        {"a station ready tag the server does not have", "PLC_TAG_WRITE_ITEM1",
         "Linha04.Balanca.Nada", ErrorCatalogue::ERROR_9993, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        run(QStringLiteral("UPDATE ZENIR_PCP.PARAMETRO_BALANCA SET PLC_TAG_SERVER = :s,"
                           " PLC_TAG_IDENTIFICADOR = 'Linha04.Balanca.DTR',"
                           " PLC_TAG_READ_ITEM1 = 'Linha04.Balanca.Dados',"
                           " PLC_TAG_WRITE_ITEM1 = 'Linha04.Balanca.DSR'"
                           " WHERE ESTACAO = 'LINHA01'"),
            {{"s", db::Value::text(QString::fromStdString(peer.endpoint()))}});
        run(QStringLiteral(
                "UPDATE ZENIR_PCP.PARAMETRO_BALANCA SET %1 = :v WHERE ESTACAO = 'LINHA01'")
                .arg(QLatin1String(c.column)),
            {{"v", c.value ? db::Value::text(QString::fromLatin1(c.value)) : db::Value()}});
        lastEvent = testsupport::lastEventId(session);
        TestWindow w(database);
        w.chooseLine(4);
        TThreadLeitura& t = w.start();
        EXPECT_TRUE(t.configurationFailed());
        ASSERT_TRUE(waitFor([&] { return w.endHandlers == 1; }));
        EXPECT_FALSE(w.running());
        EXPECT_TRUE(w.flags().vErroThread());
        EXPECT_FALSE(w.flags().vReiniciaThread());
        const auto rows = newRows();
        ASSERT_EQ(rows.size(), 1u) << s(messagesOf(rows));
        EXPECT_EQ(rows[0].message, code(c.code));
        EXPECT_EQ(!w.boxes.isEmpty(), c.warningBox);
        // The window hears of the PLC missing with its box, and why the line stopped.
        EXPECT_EQ(!w.devices.empty(), c.warningBox);
        ASSERT_EQ(w.stops.size(), 1u);
        EXPECT_EQ(w.stops[0].configurationError, code(c.code));
        // The cause is in the monitoring log.
        EXPECT_FALSE(w.messages().filter(code(c.code) + QStringLiteral(" - ")).isEmpty())
            << s(w.messages().join(u'\n'));
    }
}

TEST_F(AsuanTest, ATagThatHoldsNoCharacterCodeIsOneRowUntilThePlcPresentsABoxAgain) {
    // Tag 1 of the first box holds "x"; the peer withdraws it after 3 s.
    PlcPeer peer({"--data-type", "string", "--take-timeout", "3000", "raw:48,x", s(kBoxB)});
    pointStationAt(peer);
    TestWindow w(database);
    startLine(w, peer);
    ASSERT_TRUE(peer.waitFor("box 2 taken", 60s)) << peer.output();
    ASSERT_TRUE(waitFor([&] { return newRows().size() >= 2 && w.refreshes >= 2; }, 30000))
        << s(messagesOf(newRows()));
    const auto rows = newRows();
    ASSERT_EQ(rows.size(), 2u) << s(messagesOf(rows));
    EXPECT_EQ(rows[0].message, code(ErrorCatalogue::ERROR_9997));
    EXPECT_EQ(rows[1].message, ok());
    EXPECT_EQ(rows[1].preLabel, 49);
    const QStringList m = w.messages();
    EXPECT_FALSE(m.filter(QStringLiteral("PLC sem resposta na tentativa 2")).isEmpty());
    EXPECT_FALSE(m.filter(QStringLiteral("Comunicação com o PLC restabelecida")).isEmpty());
    EXPECT_NE(peer.output().find("box 1 not taken"), std::string::npos);
}

TEST_F(AsuanTest, ARefusedResetIsOneRowAndTheBoxIsNotTakenTwice) {
    // The PLC misses the station's first DTR reset and keeps presenting A.
    PlcPeer peer({"--refuse-dtr-writes", "1", s(kBoxA)});
    pointStationAt(peer);
    TestWindow w(database);
    startLine(w, peer);
    ASSERT_TRUE(peer.waitFor("box 1 taken", 30s)) << peer.output();
    ASSERT_TRUE(waitFor([&] { return newRows().size() >= 2 && w.refreshes >= 2; }, 30000))
        << s(messagesOf(newRows()));
    const auto rows = newRows();
    ASSERT_EQ(rows.size(), 2u) << s(messagesOf(rows));
    EXPECT_EQ(rows[0].message, ok());
    EXPECT_EQ(rows[0].preLabel, 44);
    EXPECT_EQ(rows[1].message, code(ErrorCatalogue::ERROR_9998));
    const QStringList m = w.messages();
    EXPECT_EQ(m.count(monitor::valorRetornoValido(kBoxA)), 1);
    EXPECT_TRUE(
        waitFor([&] { return w.messages().contains(monitor::confirmacaoReenviada(kBoxA)); }));
    EXPECT_TRUE(waitFor([&] {
        return inOrder(peer.output(),
                       {"refused write DTR 0", "write DTR 0", "box 1 taken", "write DSR 1"});
    })) << peer.output();
}

TEST_F(AsuanTest, AKilledAndRestartedPeerIsSurvivedWithoutABoxReadTwice) {
    PlcPeer peer({s(kBoxA)});
    pointStationAt(peer);
    TestWindow w(database);
    startLine(w, peer);
    ASSERT_TRUE(peer.waitFor("box 1 taken", 30s)) << peer.output();
    ASSERT_TRUE(waitFor([&] { return newRows().size() == 1 && w.refreshes >= 1; }, 30000));
    // Ready for the next box, then the PLC goes away.
    ASSERT_TRUE(waitFor([&] { return inOrder(peer.output(), {"box 1 taken", "write DSR 1"}); }));
    peer.kill();
    ASSERT_TRUE(waitFor(
        [&] {
            return !w.messages()
                        .filter(QStringLiteral("PLC sem resposta na tentativa 3"))
                        .isEmpty();
        },
        20000))
        << s(w.messages().join(u'\n'));

    // Back as a fresh PLC that presents A again, then B: A is the string
    // taken last, so it is not taken again.
    peer.restart({"--take-timeout", "3000", s(kBoxA), s(kBoxB)});
    ASSERT_TRUE(peer.waitFor("box 2 taken", 60s)) << peer.outputOfThisRun();
    ASSERT_TRUE(waitFor([&] { return newRows().size() >= 3; }, 30000));
    const auto rows = newRows();
    ASSERT_EQ(rows.size(), 3u) << s(messagesOf(rows));
    EXPECT_EQ(rows[0].message, ok());
    EXPECT_EQ(rows[0].preLabel, 44);
    EXPECT_EQ(rows[1].message, code(ErrorCatalogue::ERROR_9996));
    EXPECT_EQ(rows[2].message, ok());
    EXPECT_EQ(rows[2].preLabel, 49);
    EXPECT_NE(peer.outputOfThisRun().find("box 1 not taken"), std::string::npos);
    EXPECT_FALSE(
        w.messages().filter(QStringLiteral("Comunicação com o PLC restabelecida")).isEmpty());
    EXPECT_TRUE(w.running());
    EXPECT_EQ(w.endHandlers, 0);
}

TEST_F(AsuanTest, ThePeriodicRestartStartsTheNewThreadOnceTheOldOneHasEnded) {
    PlcPeer peer({"--interval", "4000", s(kBoxA), s(kBoxB)});
    pointStationAt(peer);
    TestWindow w(database);
    startLine(w, peer);
    ASSERT_TRUE(peer.waitFor("box 1 taken", 30s)) << peer.output();
    ASSERT_TRUE(waitFor([&] { return newRows().size() == 1 && w.refreshes >= 1; }, 30000));

    TThreadLeitura* old = w.threads.current();
    const std::size_t before = peer.output().size();
    w.control.TimerThreadTimer();
    // Nothing new yet: the stopped thread has to end first.
    EXPECT_EQ(w.threads.current(), old);
    EXPECT_EQ(w.threads.alive(), 1);
    EXPECT_TRUE(w.control.startPending());
    ASSERT_TRUE(waitFor([&] {
        return w.endHandlers == 1 && w.threads.current() != nullptr && w.threads.current() != old &&
               w.threads.current()->Started();
    }));
    EXPECT_EQ(w.threads.alive(), 1);
    EXPECT_TRUE(w.running());

    ASSERT_TRUE(peer.waitFor("box 2 taken", 30s)) << peer.output();
    ASSERT_TRUE(waitFor([&] { return newRows().size() >= 2; }, 30000));
    const auto rows = newRows();
    ASSERT_EQ(rows.size(), 2u) << s(messagesOf(rows));
    EXPECT_EQ(rows[1].message, ok());
    EXPECT_EQ(rows[1].preLabel, 49);
    // The stop's DSR = 0, then the new thread's DSR = 1, then the box.
    EXPECT_TRUE(inOrder(peer.output().substr(before),
                        {"write DSR 0", "write DSR 1", "box 2 presented", "box 2 taken"}))
        << peer.output().substr(before);
}

// The PLC out of reach exactly when the periodic restart builds the next
// thread: the station tries again with its back-off, as during a run (one
// row, no warning box), and the line runs again once the PLC answers.
TEST_F(AsuanTest, APlcOutOfReachAtThePeriodicRestartIsTriedAgainUntilItAnswers) {
    PlcPeer peer({s(kBoxA)});
    pointStationAt(peer);
    TestWindow w(database);
    startLine(w, peer);
    ASSERT_TRUE(peer.waitFor("box 1 taken", 30s)) << peer.output();
    ASSERT_TRUE(waitFor([&] { return newRows().size() == 1 && w.refreshes >= 1; }, 30000));

    peer.kill();
    w.control.TimerThreadTimer();
    ASSERT_TRUE(waitFor([&] { return w.control.restartAttempts() >= 2; }, 30000))
        << s(w.messages().join(u'\n'));
    EXPECT_TRUE(w.boxes.isEmpty());
    EXPECT_FALSE(w.running());  // no thread runs meanwhile

    peer.restart({"--take-timeout", "3000", s(kBoxB)});
    ASSERT_TRUE(waitFor(
        [&] {
            const auto rows = newRows();
            return !rows.empty() && rows.back().preLabel == 49 && rows.back().message == ok();
        },
        60000))
        << s(messagesOf(newRows())) << peer.outputOfThisRun();
    const auto rows = newRows();
    EXPECT_EQ(
        std::count_if(rows.begin(), rows.end(),
                      [](const Row& r) { return r.message == code(ErrorCatalogue::ERROR_9995); }),
        1)
        << s(messagesOf(rows));
    EXPECT_TRUE(w.running());
    EXPECT_TRUE(w.boxes.isEmpty());
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    if (!PlcPeer::installed()) {
        std::printf("SKIPPED: node-opcua is not installed in " STATION_PLC_PEER_DIR
                    " (see the plc_peer_install test's output)\n");
        return 77;
    }
    return RUN_ALL_TESTS();
}

// Readings that arrive back to back, through the line's real channels, while
// the station is still busy with the box before them: every box is handled
// once and in the order of arrival, on the demo plant (both backends). The
// Torfresma vendor writes its messages in one burst on a socket, the Aplipack
// server sends its messages without pause (aplipack-peer), and the serial
// reader's codes come in one write on a pseudo-terminal while the scale
// (scale-peer) weighs each box in turn. A Torfresma box whose connection
// drops before its reply, sent again on a new connection, is answered there
// and registered once. Torfresma connections reset with replies pending and
// a flood of random bytes (the links on their own thread, as in the station)
// leave the line answering.
#include "tests/equipment/PeerProcess.h"
#include "tests/schema/PlantFixture.h"
#include "tests/capture/TestWindow.h"
#include "tests/testsupport/EventRows.h"

#include "capture/ErrorCatalogue.h"
#include "equipment/Cp1252.h"
#include "equipment/LinkThread.h"
#include "equipment/VendorLinks.h"
#include "equipment/SerialPortNames.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <random>
#include <thread>
#include <vector>

using namespace capture;
using capturetests::TestWindow;
using capturetests::waitFor;
using testsupport::PeerProcess;

namespace {

const QString kGerado = QStringLiteral("Gerado Lote Entrada");

// One event row as the operator sees it: the pre-label (0 when none) and the message.
struct Event {
    double preLabel;
    QString message;
    bool operator==(const Event&) const = default;
};
void PrintTo(const Event& e, std::ostream* os) {
    *os << "{" << e.preLabel << ", " << e.message.toStdString() << "}";
}

class ReadingQueueTest : public testsupport::DemoPlantTest {
protected:
    void SetUp() override {
        DemoPlantTest::SetUp();
        database.adopt(session);
        // The demo station prints its labels to a file port, whose folder
        // another test may not have made yet.
        QDir().mkpath(QFileInfo(plant::demoLabelPort()).absolutePath());
        lastEvent = testsupport::lastEventId(session);
    }
    // The rows written since the test began, oldest first, of the given line.
    std::vector<Event> events(double line) {
        std::vector<Event> out;
        for (const auto& r :
             run(QStringLiteral("SELECT id_pre_etiqueta, mensagem_erro"
                                " FROM zenir_pcp.producao_automatica"
                                " WHERE id_producao_automatica > :ultimo"
                                "   AND id_linha_producao = :linha"
                                " ORDER BY id_producao_automatica"),
                 {{"ultimo", db::Value::real(lastEvent)}, {"linha", db::Value::real(line)}}))
            out.push_back({r[0].isNull() ? 0 : r[0].toFloat(), r[1].toText()});
        return out;
    }
    // Entries registered since the test began, per pre-label.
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

TEST_F(ReadingQueueTest, TorfresmaMessagesInOneBurstAreEachHandledAndAnsweredInOrder) {
    // The line listens on a port the system chooses.
    run(
        QStringLiteral("UPDATE ZENIR_PCP.LINHA_PRODUCAO SET PORT_AUTOMATIZACAO = 0,"
                       " HOST_AUTOMATIZACAO = '127.0.0.1' WHERE ID_LINHA_PRODUCAO = 3"));
    TestWindow w(database);
    w.chooseLine(3);
    w.start();
    ASSERT_TRUE(waitFor([&] { return w.messages().contains(monitor::inicioGetValue()); }));
    const quint16 port = w.vendorPort();
    ASSERT_NE(port, 0);

    // Three boxes and a line failure in one write: each message ends at its
    // "g" or its ERRO code.
    QTcpSocket vendor;
    vendor.connectToHost(QStringLiteral("127.0.0.1"), port);
    ASSERT_TRUE(waitFor([&] { return vendor.state() == QAbstractSocket::ConnectedState; }));
    vendor.write(
        "0001001010000000043R1004%20000g"
        "0001001010000000048R1004%20500g"
        "ERRO3"
        "0001001010000000053R1004%21000g");
    const QString ok = equipment::respostaTorfresmaOk();
    const QString expected =
        ok + ok +
        equipment::respostaTorfresmaRejeitada(ErrorCatalogue::text(ErrorCatalogue::ERROR_0026)) +
        ok;
    QByteArray replies;
    ASSERT_TRUE(waitFor(
        [&] {
            replies += vendor.readAll();
            return equipment::fromCp1252(replies).size() >= expected.size();
        },
        60000))
        << replies.toStdString();
    EXPECT_EQ(equipment::fromCp1252(replies), expected);

    EXPECT_EQ(events(3), (std::vector<Event>{{43, kGerado},
                                             {48, kGerado},
                                             {0, ErrorCatalogue::text(ErrorCatalogue::ERROR_0026)},
                                             {53, kGerado}}));
    for (int pre : {43, 48, 53}) EXPECT_EQ(entriesOf(pre), 1) << pre;
    w.stop();
    ASSERT_TRUE(waitFor([&] { return w.endHandlers == 1; }));
}

// The vendor's connection drops while its box is handled, so the reply has
// nowhere to go; the vendor connects again and sends the box again. The box
// stays registered once, and the message sent again on the new connection is
// answered there ("already used"); the same message repeated on that
// connection is still a repeat and yields no box.
TEST_F(ReadingQueueTest, TorfresmaBoxSentAgainAfterItsConnectionDroppedIsAnsweredOnce) {
    // The line listens on a port the system chooses.
    run(
        QStringLiteral("UPDATE ZENIR_PCP.LINHA_PRODUCAO SET PORT_AUTOMATIZACAO = 0,"
                       " HOST_AUTOMATIZACAO = '127.0.0.1' WHERE ID_LINHA_PRODUCAO = 3"));
    TestWindow w(database);
    w.chooseLine(3);
    w.start();
    ASSERT_TRUE(waitFor([&] { return w.messages().contains(monitor::inicioGetValue()); }));
    const quint16 port = w.vendorPort();
    ASSERT_NE(port, 0);

    const QByteArray box = "0001001010000000043R1004%20000g";
    {
        QTcpSocket dropped;
        dropped.connectToHost(QStringLiteral("127.0.0.1"), port);
        ASSERT_TRUE(waitFor([&] { return dropped.state() == QAbstractSocket::ConnectedState; }));
        dropped.write(box);
        ASSERT_TRUE(waitFor([&] {
            return w.messages().contains(monitor::stringLidaAtual(QString::fromLatin1(box)));
        }));
        dropped.abort();
    }
    ASSERT_TRUE(waitFor([&] { return entriesOf(43) == 1; }, 60000));

    QTcpSocket vendor;
    vendor.connectToHost(QStringLiteral("127.0.0.1"), port);
    ASSERT_TRUE(waitFor([&] { return vendor.state() == QAbstractSocket::ConnectedState; }));
    QByteArray replies;
    auto replyOf = [&](const QByteArray& message, const QString& expected) {
        replies.clear();
        vendor.write(message);
        waitFor(
            [&] {
                replies += vendor.readAll();
                return equipment::fromCp1252(replies).size() >= expected.size();
            },
            60000);
        return equipment::fromCp1252(replies);
    };
    const QString used =
        equipment::respostaTorfresmaRejeitada(ErrorCatalogue::text(ErrorCatalogue::ERROR_0005));
    EXPECT_EQ(replyOf(box, used), used);
    // Repeated on the same connection: no box, no reply; the next box goes on.
    vendor.write(box);
    EXPECT_EQ(replyOf("0001001010000000048R1004%20500g", equipment::respostaTorfresmaOk()),
              equipment::respostaTorfresmaOk());

    EXPECT_EQ(events(3), (std::vector<Event>{{43, kGerado},
                                             {43, ErrorCatalogue::text(ErrorCatalogue::ERROR_0005)},
                                             {48, kGerado}}));
    EXPECT_EQ(entriesOf(43), 1);
    EXPECT_EQ(entriesOf(48), 1);
    w.stop();
    ASSERT_TRUE(waitFor([&] { return w.endHandlers == 1; }));
}

// The vendor's software restarting with replies pending, over and over:
// twenty readings, then a reset (SO_LINGER 0) once the station has begun to
// answer them, so that replies meet the reset on the station's link thread.
// The station keeps running, and the next good box is answered and
// registered once.
TEST_F(ReadingQueueTest, TorfresmaConnectionsResetWithRepliesPendingLeaveTheStationRunning) {
    // The line listens on a port the system chooses.
    run(
        QStringLiteral("UPDATE ZENIR_PCP.LINHA_PRODUCAO SET PORT_AUTOMATIZACAO = 0,"
                       " HOST_AUTOMATIZACAO = '127.0.0.1' WHERE ID_LINHA_PRODUCAO = 3"));
    equipment::LinkThread links;
    TestWindow w(database, &links);
    w.chooseLine(3);
    w.start();
    ASSERT_TRUE(waitFor([&] { return w.messages().contains(monitor::inicioGetValue()); }));
    const quint16 port = w.vendorPort();
    ASSERT_NE(port, 0);

    for (int round = 0; round < 100; ++round) {
        SCOPED_TRACE(round);
        QTcpSocket vendor;
        vendor.connectToHost(QStringLiteral("127.0.0.1"), port);
        ASSERT_TRUE(waitFor([&] { return vendor.state() == QAbstractSocket::ConnectedState; }));
        QByteArray burst;  // pre-labels that do not exist: each box is answered "400"
        for (int i = 0; i < 20; ++i)
            burst += "000100101" +
                     QByteArray::number(900000 + round * 20 + i).rightJustified(10, '0') +
                     "R1004%20000g";
        vendor.write(burst);
        ASSERT_TRUE(waitFor([&] { return vendor.bytesAvailable() > 0; }, 60000));
        const linger reset{1, 0};
        ASSERT_EQ(::setsockopt(static_cast<int>(vendor.socketDescriptor()), SOL_SOCKET, SO_LINGER,
                               &reset, sizeof reset),
                  0);
        vendor.abort();
    }
    ASSERT_TRUE(w.running());

    QTcpSocket vendor;
    vendor.connectToHost(QStringLiteral("127.0.0.1"), port);
    ASSERT_TRUE(waitFor([&] { return vendor.state() == QAbstractSocket::ConnectedState; }));
    vendor.write("0001001010000000043R1004%20000g");
    const QString ok = equipment::respostaTorfresmaOk();
    QByteArray replies;
    ASSERT_TRUE(waitFor(
        [&] {
            replies += vendor.readAll();
            return equipment::fromCp1252(replies).size() >= ok.size();
        },
        120000))
        << replies.toStdString();
    EXPECT_EQ(equipment::fromCp1252(replies), ok);
    EXPECT_EQ(entriesOf(43), 1);
    w.stop();
    ASSERT_TRUE(waitFor([&] { return w.endHandlers == 1; }));
}

// Random bytes at full speed on a Torfresma connection: beyond 20 readings
// a second the readings are refused with one summary row a second, so the
// flood writes a bounded number of event rows, and a good box afterwards is
// answered "200". STATION_TEST_FLOOD_S sets the flood's length (default 3 s).
TEST_F(ReadingQueueTest, TorfresmaFloodOfRandomBytesWritesBoundedEventRows) {
    // The line listens on a port the system chooses.
    run(
        QStringLiteral("UPDATE ZENIR_PCP.LINHA_PRODUCAO SET PORT_AUTOMATIZACAO = 0,"
                       " HOST_AUTOMATIZACAO = '127.0.0.1' WHERE ID_LINHA_PRODUCAO = 3"));
    equipment::LinkThread links;
    TestWindow w(database, &links);
    w.chooseLine(3);
    w.start();
    ASSERT_TRUE(waitFor([&] { return w.messages().contains(monitor::inicioGetValue()); }));
    const quint16 port = w.vendorPort();
    ASSERT_NE(port, 0);

    bool ok = false;
    const int floodSeconds = qEnvironmentVariableIntValue("STATION_TEST_FLOOD_S", &ok);
    const std::chrono::seconds length(ok && floodSeconds > 0 ? floodSeconds : 3);
    std::atomic<bool> done{false};
    std::atomic<long long> sent{0};
    std::chrono::duration<double> elapsed{};
    std::thread flood([&] {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0) {
            std::mt19937 random(25);
            std::vector<char> bytes(64 * 1024);
            const auto start = std::chrono::steady_clock::now();
            while (std::chrono::steady_clock::now() - start < length) {
                for (char& b : bytes) b = static_cast<char>(random());
                const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
                if (n <= 0) break;
                sent += n;
            }
            elapsed = std::chrono::steady_clock::now() - start;
        }
        if (fd >= 0) ::close(fd);
        done = true;
    });
    const bool ended =
        waitFor([&] { return done.load(); }, static_cast<int>(length.count()) * 1000 + 60000);
    flood.join();
    ASSERT_TRUE(ended);
    ASSERT_GT(sent.load(), 0);

    QTcpSocket vendor;
    vendor.connectToHost(QStringLiteral("127.0.0.1"), port);
    ASSERT_TRUE(waitFor([&] { return vendor.state() == QAbstractSocket::ConnectedState; }));
    vendor.write("0001001010000000043R1004%20000g");
    const QString okReply = equipment::respostaTorfresmaOk();
    QByteArray replies;
    ASSERT_TRUE(waitFor(
        [&] {
            replies += vendor.readAll();
            return equipment::fromCp1252(replies).size() >= okReply.size();
        },
        120000))
        << replies.toStdString();
    EXPECT_EQ(equipment::fromCp1252(replies), okReply);
    EXPECT_EQ(entriesOf(43), 1);

    const std::vector<Event> rows = events(3);
    const auto floodRows = static_cast<double>(rows.size() - 1);  // all but the good box's
    const int summaries =
        static_cast<int>(std::count_if(rows.begin(), rows.end(), [](const Event& e) {
            return e.message.contains(QStringLiteral("leituras descartadas"));
        }));
    std::printf("flood: %.1f s, %.1f MB, %d event rows (%.1f a second), %d summaries\n",
                elapsed.count(), static_cast<double>(sent.load()) / 1e6,
                static_cast<int>(floodRows), floodRows / elapsed.count(), summaries);
    EXPECT_GE(summaries, 1);
    EXPECT_LE(floodRows, 25.0 * (elapsed.count() + 1));
    w.stop();
    ASSERT_TRUE(waitFor([&] { return w.endHandlers == 1; }));
}

TEST_F(ReadingQueueTest, AplipackMessagesSentWithoutPauseAreEachHandledInOrder) {
    // Positions 3-9 the pre-label's alphanumeric id, 11-16 the product, 21-25 kilograms.
    const auto message = [](int preLabel, const char* kg) {
        return QStringLiteral("ABA%1X100101004 %2\\r\\n")
            .arg(preLabel, 6, 10, QLatin1Char('0'))
            .arg(QLatin1String(kg));
    };
    PeerProcess vendor(
        QStringLiteral("aplipack-peer"),
        {QStringLiteral("--listen"), QStringLiteral("0"), QStringLiteral("--delay"),
         QStringLiteral("300"), QStringLiteral("--interval"), QStringLiteral("0"),
         message(42, "20.00"), message(47, "20.50"), QStringLiteral("NO LEIDO\\r\\n"),
         QStringLiteral("NO LEIDO\\r\\n"), message(52, "21.00"), message(57, "21.50")});
    run(QStringLiteral("UPDATE ZENIR_PCP.LINHA_PRODUCAO SET PORT_AUTOMATIZACAO = :p"
                       " WHERE ID_LINHA_PRODUCAO = 2"),
        {{"p", db::Value::integer(vendor.listeningPort())}});
    TestWindow w(database);
    w.chooseLine(2);
    w.start();
    // The vendor repeating "NO LEIDO" is one failure: five rows in all, the
    // last box's coming after anything the others could add.
    ASSERT_TRUE(waitFor([&] { return entriesOf(57) == 1 && w.refreshes >= 5; }))
        << events(2).size();
    EXPECT_EQ(events(2), (std::vector<Event>{{42, kGerado},
                                             {47, kGerado},
                                             {0, ErrorCatalogue::text(ErrorCatalogue::ERROR_0023)},
                                             {52, kGerado},
                                             {57, kGerado}}));
    for (int pre : {42, 47, 52, 57}) EXPECT_EQ(entriesOf(pre), 1) << pre;
    w.stop();
    ASSERT_TRUE(waitFor([&] { return w.endHandlers == 1; }));
}

TEST_F(ReadingQueueTest, ReaderCodesSentWithoutPauseAreEachWeighedInTurn) {
    QTemporaryDir dir;
    const QString com1 = dir.filePath(QStringLiteral("COM1")),
                  com3 = dir.filePath(QStringLiteral("COM3"));
    // A short weighing window: the codes arrive while the first box is weighed.
    run(
        QStringLiteral("UPDATE ZENIR_PCP.LINHA_PRODUCAO SET TIMEOUT_PESAGEM = 400"
                       " WHERE ID_LINHA_PRODUCAO = 1"));
    PeerProcess scale(QStringLiteral("scale-peer"),
                      {QStringLiteral("--pty"), com3, QStringLiteral("--layout"),
                       QStringLiteral("raw"), QStringLiteral("--interval"), QStringLiteral("20"),
                       QStringLiteral("\\x020 0020000000000\\r")});
    // The reader: a terminal this test writes the codes to, all in one go.
    testsupport::Pty reader;
    ASSERT_EQ(::symlink(reader.path().toLocal8Bit().constData(), com1.toLocal8Bit().constData()),
              0);
    ASSERT_TRUE(waitFor([&] { return QFile::exists(com3); }));
    TestWindow w(database);
    w.portNames = equipment::SerialPortNames(dir.filePath(QStringLiteral("COM{n}")));
    w.chooseLine(1);
    w.start();
    ASSERT_TRUE(w.boxes.isEmpty()) << w.boxes.join(u'\n').toStdString();
    ASSERT_TRUE(waitFor([&] { return w.messages().contains(monitor::inicioGetValue()); }));
    reader.write(
        "0001001010000000041R1004%\r0001001010000000046R1004%\r"
        "0001001010000000051R1004%\r");
    ASSERT_TRUE(waitFor([&] { return events(1).size() >= 3 && w.refreshes >= 3; }, 60000))
        << events(1).size() << "\n"
        << w.messages().join(u'\n').toStdString();
    EXPECT_EQ(events(1), (std::vector<Event>{{41, kGerado}, {46, kGerado}, {51, kGerado}}));
    for (int pre : {41, 46, 51}) EXPECT_EQ(entriesOf(pre), 1) << pre;
    w.stop();
    ASSERT_TRUE(waitFor([&] { return w.endHandlers == 1; }));
}

// A scale streaming a frame every 20 ms and a weighing window of 0 ms, or
// none set (read as 0): the one look at the scale takes its latest frame
// since the box started, and every box is weighed.
TEST_F(ReadingQueueTest, StreamingScaleWeighsEachBoxInAWindowOfNone) {
    QTemporaryDir dir;
    const QString com1 = dir.filePath(QStringLiteral("COM1")),
                  com3 = dir.filePath(QStringLiteral("COM3"));
    PeerProcess scale(QStringLiteral("scale-peer"),
                      {QStringLiteral("--pty"), com3, QStringLiteral("--layout"),
                       QStringLiteral("raw"), QStringLiteral("--interval"), QStringLiteral("20"),
                       QStringLiteral("\\x020 0020000000000\\r")});
    testsupport::Pty reader;
    ASSERT_EQ(::symlink(reader.path().toLocal8Bit().constData(), com1.toLocal8Bit().constData()),
              0);
    ASSERT_TRUE(waitFor([&] { return QFile::exists(com3); }));
    TestWindow w(database);
    w.portNames = equipment::SerialPortNames(dir.filePath(QStringLiteral("COM{n}")));
    w.chooseLine(1);
    w.start();
    ASSERT_TRUE(w.boxes.isEmpty()) << w.boxes.join(u'\n').toStdString();
    const int preLabels[] = {41, 46, 51, 56};
    std::vector<Event> expected;
    for (int n = 0; n < 4; ++n) {
        run(QStringLiteral("UPDATE ZENIR_PCP.LINHA_PRODUCAO SET TIMEOUT_PESAGEM = %1"
                           " WHERE ID_LINHA_PRODUCAO = 1")
                .arg(n % 2 ? QStringLiteral("NULL") : QStringLiteral("0")));
        // The box has started (its scale buffer emptied) and the scale has
        // sent a frame since: the box is on the scale when its code is read.
        ASSERT_TRUE(waitFor([&] { return w.messages().count(monitor::inicioGetValue()) > n; }));
        ASSERT_TRUE(
            waitFor([&] { return !w.receiveBuffers().vRetornoComPortBalanca().isEmpty(); }));
        reader.write(QStringLiteral("00010010100000000%1R1004%\r")
                         .arg(preLabels[n], 2, 10, QLatin1Char('0'))
                         .toLatin1());
        expected.push_back({static_cast<double>(preLabels[n]), kGerado});
        ASSERT_TRUE(waitFor([&] { return events(1).size() > static_cast<size_t>(n); }, 60000));
    }
    EXPECT_EQ(events(1), expected);
    w.stop();
    ASSERT_TRUE(waitFor([&] { return w.endHandlers == 1; }));
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

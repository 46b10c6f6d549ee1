// Sockets on loopback against the line peers: the IP scale, the Aplipack
// server and the Torfresma client (messages, replies, and the refusal of a
// peer other than the line's vendor host).
#include "tests/equipment/PeerProcess.h"
#include "tests/testsupport/FreePort.h"

#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTimer>

#include "equipment/Balanca.h"
#include "equipment/SocketRoutines.h"
#include "equipment/Sockets.h"
#include "equipment/VendorLinks.h"

using namespace equipment;
using testsupport::PeerProcess;
using testsupport::RecordedMessages;
using testsupport::waitFor;

namespace {

// The peer listens on a port the system picks and sends the weights 1250, 2500 and 750 every 30
// ms. balancaComunicacao "I" makes AbrePortaBalanca use the socket.
TEST(Sockets, IpScaleStreamIsCutIntoWeights) {
    PeerProcess scale(QStringLiteral("scale-peer"),
                      {QStringLiteral("--listen"), QStringLiteral("0"),
                       QStringLiteral("--interval"), QStringLiteral("30"), QStringLiteral("1250"),
                       QStringLiteral("2500"), QStringLiteral("750")});
    TParametrizacaoPeriferico r;
    r.Parametrizado = true;
    r.balancaComunicacao = QStringLiteral("I");
    r.balancaIP = QStringLiteral("127.0.0.1");
    // The record field is a signed 16-bit value; the next tests but one covers ports above 32767.
    r.balancaIpPorta = static_cast<std::int16_t>(scale.listeningPort());
    ClientSocket socket;
    ReceiveBuffers buffers;
    socket.setReadHandler([&](const QByteArray& d) { buffers.ssClientBalancaRead(d); });
    RecordedMessages m;
    // For a socket the open returns false, and SocketConectado is what confirms the connection.
    EXPECT_FALSE(AbrePortaBalanca(socket, r, m));  // a socket reports through SocketConectado
    ASSERT_TRUE(SocketConectado(socket, m));
    EXPECT_TRUE(m.boxes.isEmpty());

    // The capture cycle's poll: each read is taken once, so a frame split over two reads joins
    // whole.
    TBalanca scaleParser(u',');
    scaleParser.CaracterInicioString = 2;
    scaleParser.TamanhoBuffer = 8;  // status + 6 digits + CR
    scaleParser.PosicaoInicioPeso = 2;
    scaleParser.TamanhoPeso = 6;
    // With 3 decimal places and the weight at position 2 with 6 digits, the peer's 1250 reads as
    // 1.25.
    scaleParser.CasasDecimaisPeso = 3;
    QList<double> weights;
    // Each poll takes what arrived since the last poll, and geraStringLeitura joins it to any
    // partial frame from before. Equal consecutive readings are recorded once, so each weight
    // appears once however many polls see it.
    ASSERT_TRUE(waitFor([&] {
        QString frame;
        const QString last = buffers.take(ReceiveBuffers::ssClientBalanca);
        scaleParser.geraStringLeitura(last, frame);
        if (!frame.isEmpty()) {
            scaleParser.processarString(frame);
            if (weights.isEmpty() || weights.last() != scaleParser.Peso())
                weights << scaleParser.Peso();
        }
        return weights.size() >= 3;
    }));
    // Only the first three are compared, since more readings may arrive before the wait ends.
    EXPECT_EQ(weights.mid(0, 3), (QList<double>{1.25, 2.5, 0.75}));
    FecharPeriferico(&socket);
    // After closing, the socket must no longer be active.
    EXPECT_FALSE(socket.active());
}

TEST(Sockets, SocketNotConnectedIsReportedWithHostAndPort) {
    QTcpServer probe;  // a port that was free a moment ago
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    // The probe is closed, so connecting to its port is expected to fail.
    probe.close();
    ClientSocket socket;
    socket.Host = QStringLiteral("127.0.0.1");
    socket.Port = port;
    socket.open();
    RecordedMessages m;
    EXPECT_FALSE(SocketConectado(socket, m));
    EXPECT_EQ(m.boxes,
              QStringList{QStringLiteral(
                              "Porta de Comunicação parametrizada \"127.0.0.1:%1\" não existe ou "
                              "está indisponível.")
                              .arg(port)});
}

// 40001 does not fit in int16; stored, it becomes 40001 - 65536 = -25535. AbrePortaBalanca must
// read the field back as 16 unsigned bits to get 40001 again.
TEST(Sockets, IpPortAbove32767KeepsItsSixteenBits) {
    TParametrizacaoPeriferico r;
    r.balancaIP = QStringLiteral("127.0.0.1");
    r.balancaIpPorta = static_cast<std::int16_t>(40001);  // as the 16-bit field holds it
    ClientSocket socket;
    RecordedMessages m;
    AbrePortaBalanca(socket, r, m);
    EXPECT_EQ(socket.Port, 40001);
}

// The peer sends the message with two leading spaces and a line end, then "NO LEIDO" 300 ms later.
// The buffer must hold the message trimmed, and takeVendorMessage must return it only once.
TEST(Sockets, AplipackMessagesReachTheBufferTrimmed) {
    const QString message = QStringLiteral("AB0012345X001234005 0.850");
    PeerProcess vendor(
        QStringLiteral("aplipack-peer"),
        {QStringLiteral("--listen"), QStringLiteral("0"), QStringLiteral("--interval"),
         QStringLiteral("300"), QStringLiteral("  ") + message + QStringLiteral("\\r\\n"),
         QStringLiteral("NO LEIDO")});
    ClientSocket socket;
    ReceiveBuffers buffers;
    socket.setReadHandler([&](const QByteArray& d) { buffers.ssClientAutomatizacaoRead(d); });
    RecordedMessages m;
    abreSocketAplipack(socket, QStringLiteral("127.0.0.1"), vendor.listeningPort(), m);
    EXPECT_TRUE(socket.active());
    ASSERT_TRUE(waitFor([&] { return !buffers.vRetornossClientAutomatizacao().isEmpty(); }));
    EXPECT_EQ(buffers.takeVendorMessage(ReceiveBuffers::ssClientAutomatizacao), message);
    EXPECT_EQ(buffers.takeVendorMessage(ReceiveBuffers::ssClientAutomatizacao),
              QString());  // taken once
    ASSERT_TRUE(waitFor([&] { return buffers.vRetornossClientAutomatizacao() == u"NO LEIDO"; }));
    EXPECT_EQ(buffers.takeVendorMessage(ReceiveBuffers::ssClientAutomatizacao),
              QStringLiteral("NO LEIDO"));
    // The later message is also kept by vControleValor.
    EXPECT_EQ(buffers.vControleValor(), QStringLiteral("NO LEIDO"));
    FecharPeriferico(&socket);
}

// A free port with no listener yet: the first connect fails. It leaves one box, the endpoint in
// m.missing and a "não estabelecida" log line. Retries are spaced from 50 ms up to 200 ms.
TEST(Sockets, AplipackLinkComesBackAfterTheVendorRestarts) {
    // The station connects before the vendor listens: no port 0 here.
    const quint16 port = testsupport::freePort();
    ClientSocket socket;
    // Short retries: the test waits for them.
    constexpr std::chrono::milliseconds kLastRetry{200};
    socket.setRetryDelays(std::chrono::milliseconds(50), kLastRetry);
    ReceiveBuffers buffers;
    socket.setReadHandler([&](const QByteArray& d) { buffers.ssClientAutomatizacaoRead(d); });
    RecordedMessages m;
    // The station starts before the vendor's server.
    abreSocketAplipack(socket, QStringLiteral("127.0.0.1"), port, m);
    EXPECT_FALSE(socket.active());
    EXPECT_EQ(m.boxes.size(), 1);  // the set-up's warning, as before
    const QString endpoint = QStringLiteral("127.0.0.1:%1").arg(port);
    EXPECT_EQ(m.missing, QStringList{endpoint});  // and the device it is about
    ASSERT_TRUE(waitFor([&] { return m.log.size() == 1; }));
    EXPECT_TRUE(m.log[0].contains(QStringLiteral("não estabelecida"))) << m.log[0].toStdString();

    // Each round starts a new peer on the same port. The link must be restored, logged and
    // reported for the endpoint, deliver the message, then be logged as lost once the peer exits.
    // Two rounds show that recovery works more than once.
    for (const QString& message : {QStringLiteral("first-message"), QStringLiteral("second")}) {
        SCOPED_TRACE(message.toStdString());
        const qsizetype lines = m.log.size();
        PeerProcess vendor(QStringLiteral("aplipack-peer"),
                           {QStringLiteral("--listen"), QString::number(port),
                            QStringLiteral("--delay"), QStringLiteral("100"), message});
        ASSERT_TRUE(waitFor([&] { return buffers.vRetornossClientAutomatizacao() == message; }));
        buffers.take(ReceiveBuffers::ssClientAutomatizacao);  // the capture takes it
        // m.log[lines] is the first line this round added.
        EXPECT_TRUE(m.log[lines].contains(QStringLiteral("restabelecida")))
            << m.log.join(u'\n').toStdString();
        ASSERT_FALSE(m.restored.isEmpty());
        EXPECT_EQ(m.restored.last(), endpoint);
        vendor.finish();  // sends its messages, closes and exits
        ASSERT_TRUE(waitFor([&] { return !socket.active(); }));
        // Two lines per round: restored and lost.
        ASSERT_TRUE(waitFor([&] { return m.log.size() == lines + 2; }));
        EXPECT_TRUE(m.log.last().contains(QStringLiteral("perdida"))) << m.log.last().toStdString();
    }
    FecharPeriferico(&socket);
    const qsizetype lines = m.log.size();
    // Closed by the station: no more attempts. A timer due after the longest
    // retry fires after any attempt still pending would have.
    bool due = false;
    // 3 * 200 = 600 ms, well after any retry still pending would have run.
    QTimer::singleShot(3 * kLastRetry, [&] { due = true; });
    ASSERT_TRUE(waitFor([&] { return due; }));
    EXPECT_EQ(m.log.size(), lines);
}

// The station's Torfresma server on a free port, accepting only `host`.
struct TorfresmaStation {
    ServerSocket server;
    ReceiveBuffers buffers;
    RecordedMessages messages;
    explicit TorfresmaStation(const QString& host) {
        // The handler gets the data together with a 64-bit number for the connection it came from.
        // Port 0 lets the system choose the port, which is read back through listeningPort.
        server.setReadHandler([this](const QByteArray& d, std::uint64_t from) {
            buffers.ssServerAutomatizacaoClientRead(d, from);
        });
        abreSocketTorfresma(server, 0, host, messages);
    }
};

// The peer connects to the station and sends a reading, then "ERRO3". Each message is taken before
// its reply is sent, and the peer prints each reply it gets. An OK reply starts "200: " and a
// rejection starts "400: ". A failure starts "500: " and joins its two texts with '-'.
TEST(Sockets, TorfresmaMessagesAndReplies) {
    TorfresmaStation station(QStringLiteral("127.0.0.1"));
    ASSERT_TRUE(station.server.active());
    const QString reading = QStringLiteral("0000012340000004711R1005%850g");
    PeerProcess vendor(QStringLiteral("torfresma-peer"),
                       {QStringLiteral("--port"), QString::number(station.server.listeningPort()),
                        reading, QStringLiteral("ERRO3")});
    const QStringList replies = {respostaTorfresmaOk(),
                                 respostaTorfresmaRejeitada(QStringLiteral(
                                     "ERROR_0026: Falha comunicaçõa balança (ERRO3) Torfresma"))};
    for (const QString& reply : replies) {
        ASSERT_TRUE(
            waitFor([&] { return !station.buffers.vRetornossServerAutomatizacao().isEmpty(); }));
        station.buffers.take(ReceiveBuffers::ssServerAutomatizacao);
        ASSERT_TRUE(enviaRespostaTorfresma(station.server, reply));
    }
    const QString out = vendor.finish();
    // Exit code 0, and the captured output shows both replies in order.
    EXPECT_EQ(vendor.exitCode(), 0) << out.toStdString();
    EXPECT_EQ(out, QStringLiteral(
                       "resposta: 200: Transação OK\n"
                       "resposta: 400: ERROR_0026: Falha comunicaçõa balança (ERRO3) Torfresma\n"));
    EXPECT_EQ(respostaTorfresmaFalha(QStringLiteral("ERROR_9999: Erro geral"), QStringLiteral("x")),
              QStringLiteral("500: ERROR_9999: Erro geral-x"));
}

TEST(Sockets, TorfresmaRefusesAPeerOtherThanTheLinesVendorHost) {
    TorfresmaStation station(QStringLiteral("127.0.0.2"));
    PeerProcess stranger(QStringLiteral("torfresma-peer"),
                         {QStringLiteral("--port"), QString::number(station.server.listeningPort()),
                          QStringLiteral("--bind"), QStringLiteral("127.0.0.1"),
                          QStringLiteral("0000012340000004711R1005%850g")});
    const QString out = stranger.finish();
    EXPECT_EQ(stranger.exitCode(), 3) << out.toStdString();
    EXPECT_TRUE(station.buffers.vRetornossServerAutomatizacao().isEmpty());
    ASSERT_EQ(station.messages.log.size(), 1);
    EXPECT_TRUE(station.messages.log[0].contains(QStringLiteral("recusada de 127.0.0.1")))
        << station.messages.log[0].toStdString();

    // The vendor's own address is accepted.
    PeerProcess vendor(QStringLiteral("torfresma-peer"),
                       {QStringLiteral("--port"), QString::number(station.server.listeningPort()),
                        QStringLiteral("--bind"), QStringLiteral("127.0.0.2"),
                        QStringLiteral("--wait"), QStringLiteral("300"), QStringLiteral("ERRO2")});
    ASSERT_TRUE(
        waitFor([&] { return station.buffers.vRetornossServerAutomatizacao() == u"ERRO2"; }));
    vendor.finish();
    // The accepted peer adds no log line.
    EXPECT_TRUE(station.messages.log.size() == 1);  // only the stranger was refused
}

// An empty host accepts a peer from any address, and nothing is logged.
TEST(Sockets, TorfresmaWithoutVendorHostAcceptsAnyPeer) {
    TorfresmaStation station{QString()};
    PeerProcess vendor(QStringLiteral("torfresma-peer"),
                       {QStringLiteral("--port"), QString::number(station.server.listeningPort()),
                        QStringLiteral("--bind"), QStringLiteral("127.0.0.3"),
                        QStringLiteral("--wait"), QStringLiteral("300"), QStringLiteral("ERRO4")});
    ASSERT_TRUE(
        waitFor([&] { return station.buffers.vRetornossServerAutomatizacao() == u"ERRO4"; }));
    vendor.finish();
    EXPECT_TRUE(station.messages.log.isEmpty());
}

}  // namespace

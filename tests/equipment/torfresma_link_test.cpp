// The Torfresma server socket with clients of the test's own: messages split
// over reads or run together, messages too long to be readings, readings cut
// short, which connection gets a reply, a vendor that reconnects, connections
// reset with replies pending, silent connections, a flood of connections or
// of readings, and the line's host setting.
#include "tests/equipment/EquipmentTestSupport.h"

#include <gtest/gtest.h>

#include <QTcpSocket>

#include <sys/socket.h>

#include <memory>
#include <vector>

#include "equipment/Cp1252.h"
#include "equipment/Sockets.h"
#include "equipment/VendorLinks.h"

using namespace equipment;
using testsupport::RecordedMessages;
using testsupport::waitFor;

namespace {

const QByteArray kReading = "0000012340000004711R1005%850g";

struct Message {
    QString text;
    std::uint64_t connection;
};

// The station's server on a free port, keeping every message it hands on.
struct Station {
    ServerSocket server;
    RecordedMessages messages;
    std::vector<Message> received;
    explicit Station(const QString& host = QString()) {
        server.setReadHandler([this](const QByteArray& m, std::uint64_t from) {
            received.push_back({fromCp1252(m), from});
        });
        abreSocketTorfresma(server, 0, host, messages);
    }
};

// A vendor client, connecting from `from`.
std::unique_ptr<QTcpSocket> connectClient(const Station& s, const QString& from = {},
                                          bool waitConnected = true) {
    auto c = std::make_unique<QTcpSocket>();
    if (!from.isEmpty()) {
        EXPECT_TRUE(c->bind(QHostAddress(from)));
    }
    c->connectToHost(QHostAddress::LocalHost, s.server.listeningPort());
    if (waitConnected)
        EXPECT_TRUE(waitFor([&] { return c->state() == QAbstractSocket::ConnectedState; }));
    return c;
}

void send(QTcpSocket& c, const QByteArray& data) {
    c.write(data);
    c.flush();
}

TEST(TorfresmaLink, MessagesAreCutWhereTheyEndWhateverTheReads) {
    Station s;
    auto vendor = connectClient(s);
    send(*vendor, kReading.left(12));
    waitFor([] { return false; }, 50);  // a pause inside the message
    send(*vendor, kReading.mid(12) + "ERRO1" + kReading);
    ASSERT_TRUE(waitFor([&] { return s.received.size() == 3; }));
    EXPECT_EQ(s.received[0].text, QString::fromLatin1(kReading));
    EXPECT_EQ(s.received[1].text, QStringLiteral("ERRO1"));
    EXPECT_EQ(s.received[2].text, QString::fromLatin1(kReading));

    // Too long for any reading: refused and logged once; the link goes on.
    send(*vendor, QByteArray(50 * 1024, '7') + "\r\n" + kReading);
    ASSERT_TRUE(waitFor([&] { return s.received.size() == 4; }));
    EXPECT_EQ(s.received[3].text, QString::fromLatin1(kReading));
    ASSERT_EQ(s.messages.log.size(), 1);
    EXPECT_TRUE(s.messages.log[0].contains(QStringLiteral("recusada: mais de 128 bytes")))
        << s.messages.log[0].toStdString();
}

// A Torfresma reading ends only at its "g" or ERRO code: its rest coming
// after a pause joins it; cut short by a close or by silence it is dropped
// with one line, never handed on.
TEST(TorfresmaLink, AReadingEndsOnlyAtItsOwnEnd) {
    Station s;
    auto vendor = connectClient(s);
    const QByteArray box = "0001001010000000043R1004%22000g";
    send(*vendor, box.left(box.size() - 2));
    waitFor([] { return false; }, 150);  // the network holds the rest back
    send(*vendor, box.right(2) + "ERRO1");
    ASSERT_TRUE(waitFor([&] { return s.received.size() >= 2; }));
    EXPECT_EQ(s.received[0].text, QString::fromLatin1(box));
    EXPECT_EQ(s.received[1].text, QStringLiteral("ERRO1"));

    const auto incompleteLines = [&] {
        return s.messages.log.filter(QStringLiteral("incompleta, sem o fim de uma leitura")).size();
    };
    // Without its "g", then the vendor half-closes.
    send(*vendor, box.left(box.size() - 1));
    ASSERT_EQ(::shutdown(static_cast<int>(vendor->socketDescriptor()), SHUT_WR), 0);
    ASSERT_TRUE(waitFor([&] { return incompleteLines() == 1; }))
        << s.messages.log.join(u'\n').toStdString();
    // Without its "g", then silence; the next reading is whole.
    auto again = connectClient(s);
    send(*again, box.left(12));
    ASSERT_TRUE(waitFor([&] { return incompleteLines() == 2; }));
    send(*again, box);
    // A line failure after it is the next message handed on: nothing came between.
    send(*again, "ERRO1");
    ASSERT_TRUE(waitFor([&] { return s.received.size() >= 4; }));
    EXPECT_EQ(s.received[2].text, QString::fromLatin1(box));
    EXPECT_EQ(s.received[3].text, QStringLiteral("ERRO1"));
    EXPECT_EQ(s.received.size(), 4u);
}

TEST(TorfresmaLink, RepliesGoToTheConnectionTheMessageCameFrom) {
    Station s;
    auto idle = connectClient(s, QStringLiteral("127.0.0.2"));  // connected first, says nothing
    auto vendor = connectClient(s, QStringLiteral("127.0.0.3"));
    send(*vendor, kReading);
    ASSERT_TRUE(waitFor([&] { return s.received.size() == 1; }));
    ASSERT_TRUE(enviaRespostaTorfresma(s.server, respostaTorfresmaOk()));
    ASSERT_TRUE(waitFor([&] { return vendor->bytesAvailable() > 0; }));
    EXPECT_EQ(fromCp1252(vendor->readAll()), respostaTorfresmaOk());

    // The explicit form answers the message's own connection, whoever spoke last.
    const std::uint64_t vendorConnection = s.received[0].connection;
    send(*idle, "ERRO2");
    ASSERT_TRUE(waitFor([&] { return s.received.size() == 2; }));
    EXPECT_NE(s.received[1].connection, vendorConnection);
    ASSERT_TRUE(enviaRespostaTorfresma(s.server, QStringLiteral("400: x"), vendorConnection));
    ASSERT_TRUE(enviaRespostaTorfresma(s.server, QStringLiteral("400: y")));
    ASSERT_TRUE(
        waitFor([&] { return vendor->bytesAvailable() > 0 && idle->bytesAvailable() > 0; }));
    EXPECT_EQ(vendor->readAll(), QByteArray("400: x"));
    EXPECT_EQ(idle->readAll(), QByteArray("400: y"));

    // The message's connection is gone: nothing sent, and the log says so.
    vendor->disconnectFromHost();
    ASSERT_TRUE(waitFor([&] { return s.server.connectionCount() == 1; }));
    EXPECT_FALSE(enviaRespostaTorfresma(s.server, respostaTorfresmaOk(), vendorConnection));
    ASSERT_FALSE(s.messages.log.isEmpty());
    EXPECT_TRUE(s.messages.log.last().contains(QStringLiteral("Resposta Torfresma não enviada")))
        << s.messages.log.last().toStdString();
    EXPECT_EQ(idle->bytesAvailable(), 0);
}

TEST(TorfresmaLink, AReconnectingVendorReplacesItsOldConnectionAndAFloodIsBounded) {
    Station s;
    auto halfOpen = connectClient(s);
    std::vector<std::unique_ptr<QTcpSocket>> flood;
    for (int i = 0; i < 60; ++i) {
        auto c = std::make_unique<QTcpSocket>();
        c->bind(QHostAddress(QStringLiteral("127.0.0.%1").arg(2 + i % 3)));
        c->connectToHost(QHostAddress::LocalHost, s.server.listeningPort());
        flood.push_back(std::move(c));
    }
    // Beyond the limit the connection silent longest makes room, each time.
    const auto madeRoom = [&] {
        return s.messages.log
            .filter(QStringLiteral(
                "já há 2 conexões abertas e era a que estava há mais tempo sem enviar nada"))
            .size();
    };
    ASSERT_TRUE(waitFor([&] { return madeRoom() >= 1; }))
        << s.messages.log.join(u'\n').toStdString();
    EXPECT_LE(s.server.connectionCount(), ServerSocket::kMaxConnections);
    flood.clear();
    halfOpen.reset();
    waitFor([&] { return s.server.connectionCount() == 0; });

    // The vendor restarts: its new connection replaces the one left half-open.
    auto before = connectClient(s);
    auto after = connectClient(s);
    ASSERT_TRUE(waitFor([&] { return before->state() == QAbstractSocket::UnconnectedState; }));
    send(*after, kReading);
    ASSERT_TRUE(waitFor([&] { return !s.received.empty(); }));
    ASSERT_TRUE(enviaRespostaTorfresma(s.server, respostaTorfresmaOk()));
    ASSERT_TRUE(waitFor([&] { return after->bytesAvailable() > 0; }));
    EXPECT_EQ(s.server.connectionCount(), 1);
}

// The vendor resets its connection (SO_LINGER 0) with its readings'
// replies still to be sent: the first reply meets the reset inside its own
// write, which ends the connection there. The server goes on, and a vendor
// connecting afterwards is answered.
TEST(TorfresmaLink, ConnectionsResetWithRepliesPendingLeaveTheServerRunning) {
    Station s;
    for (int round = 0; round < 100; ++round) {
        SCOPED_TRACE(round);
        auto vendor = connectClient(s);
        QByteArray burst;
        for (int i = 0; i < 20; ++i)
            burst += QByteArray("000100101") +
                     QByteArray::number(round * 20 + i).rightJustified(10, '0') + "R1004%20000g";
        const std::size_t before = s.received.size();
        send(*vendor, burst);
        ASSERT_TRUE(waitFor([&] { return s.received.size() == before + 20; }));
        const std::uint64_t connection = s.received.back().connection;
        const linger reset{1, 0};
        ASSERT_EQ(::setsockopt(static_cast<int>(vendor->socketDescriptor()), SOL_SOCKET, SO_LINGER,
                               &reset, sizeof reset),
                  0);
        vendor->abort();
        // The replies go out before the server's event loop sees the reset.
        for (int i = 0; i < 20; ++i)
            enviaRespostaTorfresma(s.server, respostaTorfresmaOk(), connection);
    }
    // Replies that met the reset in their write, and those after it.
    EXPECT_FALSE(
        s.messages.log.filter(QStringLiteral("Resposta Torfresma para 127.0.0.1 não enviada"))
            .isEmpty())
        << s.messages.log.mid(0, 5).join(u'\n').toStdString();
    EXPECT_FALSE(s.messages.log.filter(QStringLiteral("da mensagem foi fechada")).isEmpty());
    auto vendor = connectClient(s);
    send(*vendor, kReading);
    ASSERT_TRUE(waitFor([&] { return s.received.back().text == QString::fromLatin1(kReading); }));
    ASSERT_TRUE(enviaRespostaTorfresma(s.server, respostaTorfresmaOk()));
    ASSERT_TRUE(waitFor([&] { return vendor->bytesAvailable() > 0; }));
    EXPECT_EQ(fromCp1252(vendor->readAll()), respostaTorfresmaOk());
}

// Silent connections from strangers (the line accepts any host): a newcomer
// beyond the limit closes the one silent longest, and a connection that
// sends nothing for the idle timeout is closed.
TEST(TorfresmaLink, SilentConnectionsDoNotKeepTheVendorOut) {
    {
        Station s;
        auto first = connectClient(s, QStringLiteral("127.0.0.2"));
        auto second = connectClient(s, QStringLiteral("127.0.0.3"));
        ASSERT_TRUE(waitFor([&] { return s.server.connectionCount() == 2; }));
        auto vendor = connectClient(s, QStringLiteral("127.0.0.4"));
        send(*vendor, kReading);
        ASSERT_TRUE(waitFor([&] { return s.received.size() == 1; }))
            << s.messages.log.join(u'\n').toStdString();
        ASSERT_TRUE(enviaRespostaTorfresma(s.server, respostaTorfresmaOk()));
        ASSERT_TRUE(waitFor([&] { return vendor->bytesAvailable() > 0; }));
        EXPECT_TRUE(waitFor([&] { return first->state() == QAbstractSocket::UnconnectedState; }));
        EXPECT_EQ(second->state(), QAbstractSocket::ConnectedState);
    }
    Station s;
    s.server.idleTimeout = std::chrono::milliseconds(300);
    auto first = connectClient(s, QStringLiteral("127.0.0.2"));
    auto second = connectClient(s, QStringLiteral("127.0.0.3"));
    ASSERT_TRUE(waitFor([&] {
        return first->state() == QAbstractSocket::UnconnectedState &&
               second->state() == QAbstractSocket::UnconnectedState;
    }));
    EXPECT_EQ(s.messages.log.filter(QStringLiteral("fechada: nada recebido em 0.3 s")).size(), 2)
        << s.messages.log.join(u'\n').toStdString();
    // A connection that keeps talking stays.
    auto vendor = connectClient(s, QStringLiteral("127.0.0.4"));
    for (std::size_t n = 1; n <= 4; ++n) {
        send(*vendor, kReading.left(10));
        waitFor([] { return false; }, 100);
        send(*vendor, kReading.mid(10));
        ASSERT_TRUE(waitFor([&] { return s.received.size() == n; }));
    }
    EXPECT_EQ(vendor->state(), QAbstractSocket::ConnectedState);
}

// One connection sending readings faster than its rate: those beyond it
// are refused (no read handler, so no reply), counted in one summary.
TEST(TorfresmaLink, ReadingsBeyondTheRateAreRefusedAndCounted) {
    Station s;
    ASSERT_EQ(s.server.readingsPerSecond, 20);
    int refused = 0;
    QString source;
    s.server.setRefusedHandler([&](int count, const QString& from, std::uint64_t) {
        refused += count;
        source = from;
    });
    auto vendor = connectClient(s);
    QByteArray burst;
    for (int i = 0; i < 100; ++i) burst += kReading;
    send(*vendor, burst);
    ASSERT_TRUE(waitFor([&] { return s.received.size() + refused == 100; }));
    EXPECT_EQ(s.received.size(), 20u);
    EXPECT_EQ(source,
              QStringLiteral("conexão Torfresma de 127.0.0.1: mais de 20 leituras por segundo"));
    EXPECT_EQ(s.messages.log.filter(QStringLiteral("80 leituras descartadas")).size(), 1)
        << s.messages.log.join(u'\n').toStdString();

    // Lines about one connection are bounded the same way.
    QByteArray pieces;
    for (int i = 0; i < 30; ++i) pieces += "cut short\r\n";
    send(*vendor, pieces);
    ASSERT_TRUE(waitFor([&] {
        return !s.messages.log.filter(QStringLiteral("linhas de monitoramento omitidas")).isEmpty();
    }));
    const int shown = static_cast<int>(s.messages.log.filter(QStringLiteral("incompleta")).size());
    EXPECT_EQ(shown, ServerSocket::kMaxLinesPerSecond);
    EXPECT_EQ(
        s.messages.log
            .filter(
                QStringLiteral("de 127.0.0.1: %1 linhas de monitoramento omitidas").arg(30 - shown))
            .size(),
        1)
        << s.messages.log.join(u'\n').toStdString();
}

TEST(TorfresmaLink, HostSetting) {
    struct Case {
        const char* host;
        const char* from;
        bool accepted;
    };
    const Case cases[] = {
        {"0.0.0.0", "127.0.0.3", true},  // the demo line's setting: any peer
        {"::", "127.0.0.3", true},         {"", "127.0.0.3", true},
        {"localhost", "127.0.0.1", true},  // a name, looked up without blocking
        {"127.0.0.2", "127.0.0.3", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        Station s(QString::fromLatin1(c.host));
        EXPECT_TRUE(s.messages.boxes.isEmpty()) << s.messages.boxes.join(u'\n').toStdString();
        auto vendor = connectClient(s, QString::fromLatin1(c.from), c.accepted);
        send(*vendor, kReading);
        if (c.accepted) {
            EXPECT_TRUE(waitFor([&] { return s.received.size() == 1; }));
        } else {
            EXPECT_TRUE(waitFor([&] { return !s.messages.log.isEmpty(); }));
            EXPECT_TRUE(s.messages.log[0].contains(QStringLiteral("recusada de 127.0.0.3")));
            EXPECT_TRUE(s.received.empty());
        }
    }
    // A host no peer can ever match is told at set-up (a literal at once; a
    // name whose lookup outlasts the set-up's wait in the log when it fails).
    {
        Station s(QStringLiteral("224.0.0.1"));
        ASSERT_EQ(s.messages.boxes.size(), 1);
        EXPECT_TRUE(s.messages.boxes[0].startsWith(
            QStringLiteral("Nenhuma conexão Torfresma poderá ser aceita")))
            << s.messages.boxes[0].toStdString();
        EXPECT_TRUE(s.server.active());
    }
    Station s(QStringLiteral("no-such-host.invalid"));
    EXPECT_TRUE(s.server.active());
    ASSERT_TRUE(waitFor(
        [&] {
            return (s.messages.boxes + s.messages.log)
                .join(u'\n')
                .contains(QStringLiteral("Nenhuma conexão Torfresma poderá ser aceita: o nome"));
        },
        15000));
}

}  // namespace

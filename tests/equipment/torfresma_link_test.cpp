// The Torfresma server socket with clients of the test's own: messages split
// over reads or run together, messages too long to be readings, which
// connection gets a reply, a vendor that reconnects, a flood of connections,
// and the line's host setting.
#include "EquipmentTestSupport.h"

#include <gtest/gtest.h>

#include <QTcpSocket>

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
    waitFor([&] { return false; }, 500);
    EXPECT_LE(s.server.connectionCount(), ServerSocket::kMaxConnections);
    // Strangers beyond the limit are refused; the first vendor connection stays.
    EXPECT_EQ(halfOpen->state(), QAbstractSocket::ConnectedState);
    EXPECT_TRUE(s.messages.log.join(u'\n').contains(QStringLiteral("já há 2 conexões abertas")));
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

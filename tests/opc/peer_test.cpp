// The library against the PLC peer (a node-opcua server): the station's
// calling order through the run-time binding, including one box's DSR/DTR
// handshake with the writes in order; failures with their texts; reads and
// writes from two threads at once; a paused peer costing no more than the
// timeouts; and a killed and restarted peer survived.
//
// Each test has a fresh peer of its own, so a paused or killed peer, or data
// a test wrote, never reaches another test, whatever their order. Without
// node-opcua installed the program reports itself skipped (exit status 77).
#include "tools/peers/PlcPeer.h"

#include "capture/OpcClientLibrary.h"
#include "opc/OpcClient.h"
#include "opc/UaSession.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <atomic>
#include <cstdio>
#include <memory>
#include <optional>

using namespace std::chrono_literals;
using peers::PlcPeer;

namespace {

constexpr char kBox1[] = "0000012340000004711R1005%850g";
constexpr char kBox2[] = "0000012340000004712R1003%1250g";

PlcPeer* peer = nullptr;  // the running test's peer

capture::OpcClientLibrary& library() {
    return capture::loadOpcClientLibrary(QStringLiteral(STATION_BIN_DIR "/libstation-opc.so"));
}

QByteArray endpoint() {
    return QByteArray::fromStdString(peer->endpoint());
}

// A client of its own with short timeouts, for the failure tests: short
// enough for a test, long enough for a live peer on a busy machine.
opc::OpcClient shortTimeoutClient(std::chrono::milliseconds reconnect) {
    return opc::OpcClient([reconnect] {
        opc::OpcSettings s;
        s.timeouts.connect = 5000ms;
        s.timeouts.request = 2000ms;
        s.reconnectInterval = reconnect;
        return s;
    });
}

// How long a wait for the peer may take: only a hang reaches it.
opc::Clock::time_point hangDeadline() {
    return opc::Clock::now() + 60s;
}

// Starts the test's own peer, serving the two boxes.
class PlcPeerTest : public ::testing::Test {
protected:
    void SetUp() override {
        own_ = std::make_unique<PlcPeer>(std::vector<std::string>{kBox1, kBox2});
        peer = own_.get();
    }
    void TearDown() override {
        peer = nullptr;
        own_.reset();
    }

private:
    std::unique_ptr<PlcPeer> own_;
};

}  // namespace

TEST_F(PlcPeerTest, TheStationsCallingOrderReadsABoxAndRunsTheHandshakeInOrder) {
    capture::OpcClientLibrary& opc = library();
    const std::int32_t connection = opc.ConnectOPC(QByteArray(), endpoint(), -1);
    ASSERT_NE(connection, -1);
    const std::int32_t group = opc.AddOPCGroup(connection, QByteArray(), 0, 0.0f);
    const int count = opc.NumberOfOPCItems(connection);
    EXPECT_EQ(count, 34);
    QList<QByteArray> names;
    for (int i = 0; i < std::min(count, 100); ++i) names << opc.GetOPCItemName(connection, i);
    EXPECT_TRUE(names.contains("ns=2;s=Linha04.Balanca.DTR"));
    EXPECT_TRUE(names.contains("ns=2;s=Linha04.Balanca.Dados[31]"));

    // Bare names, as the station's parameters hold them.
    const std::int32_t dsr = opc.AddOPCItem(connection, group, "Linha04.Balanca.DSR");
    const std::int32_t dtr = opc.AddOPCItem(connection, group, "Linha04.Balanca.DTR");
    std::vector<std::int32_t> data;
    for (int i = 0; i < 32; ++i)
        data.push_back(opc.AddOPCItem(
            connection, group, QStringLiteral("Linha04.Balanca.Dados[%1]").arg(i).toLatin1()));

    QDateTime stamp;
    std::int32_t quality = 0;
    int number = 0;
    for (const char* box : {kBox1, kBox2}) {
        ++number;
        opc.WriteOPCItem(connection, group, dsr, QStringLiteral("1"));  // station ready
        // The peer says when it has raised DTR with the box in the data tags.
        ASSERT_TRUE(peer->waitFor("box " + std::to_string(number) + " presented", 60s))
            << peer->output();
        const QString ready = opc.ReadOPCItem(connection, group, dtr, stamp, quality).toString();
        ASSERT_EQ(ready, u"1") << peer->output();
        EXPECT_EQ(quality, 192);
        EXPECT_LT(std::abs(stamp.secsTo(QDateTime::currentDateTimeUtc())), 60);

        QString text;
        for (std::int32_t item : data) {
            const QString code =
                opc.ReadOPCItem(connection, group, item, stamp, quality).toString();
            if (!code.isEmpty()) text += QChar(code.toInt());
        }
        EXPECT_EQ(text, QLatin1String(box));
        const std::size_t before = peer->output().size();
        opc.WriteOPCItem(connection, group, dsr, QStringLiteral("0"));
        opc.WriteOPCItem(connection, group, dtr, QStringLiteral("0"));
        ASSERT_TRUE(peer->waitFor("box " + std::to_string(number) + " taken", 60s));
        const std::string after = peer->output().substr(before);
        const auto dsr0 = after.find("write DSR 0"), dtr0 = after.find("write DTR 0");
        EXPECT_NE(dsr0, std::string::npos) << after;
        EXPECT_LT(dsr0, dtr0) << after;
    }
    for (std::int32_t item : data) opc.RemoveOPCItem(connection, group, item);
    opc.RemoveOPCItem(connection, group, dsr);
    opc.RemoveOPCItem(connection, group, dtr);
    opc.RemoveOPCGroup(connection, group);
    opc.DisconnectOPC(connection);
    EXPECT_THROW(opc.ReadOPCItem(connection, group, dtr, stamp, quality), capture::OpcLibraryError);
}

TEST_F(PlcPeerTest, FailuresSayWhatFailedOnWhichItem) {
    capture::OpcClientLibrary& opc = library();
    // A refused server: -1, and the calls the station makes next pass the -1 on.
    EXPECT_EQ(opc.ConnectOPC(QByteArray(), "opc.tcp://127.0.0.1:1", -1), -1);
    EXPECT_EQ(opc.ConnectOPC(QByteArray(), "Kepware.KEPServerEX.V6", -1), -1);  // a name not mapped
    EXPECT_EQ(opc.AddOPCGroup(-1, QByteArray(), 0, 0.0f), -1);
    EXPECT_EQ(opc.NumberOfOPCItems(-1), 0);
    EXPECT_THROW(opc.AddOPCItem(-1, -1, "Linha04.Balanca.DTR"), capture::OpcLibraryError);

    const std::int32_t connection = opc.ConnectOPC(QByteArray(), endpoint(), -1);
    ASSERT_NE(connection, -1);
    const std::int32_t group = opc.AddOPCGroup(connection, QByteArray(), 0, 0.0f);
    const auto failure = [](auto&& call) -> std::string {
        try {
            call();
        } catch (const capture::OpcLibraryError& e) {
            return e.what();
        }
        return "no failure";
    };
    EXPECT_NE(failure([&] {
                  opc.AddOPCItem(connection, group, "Linha04.Balanca.Nada");
              }).find("\"Linha04.Balanca.Nada\" (ns=2;s=Linha04.Balanca.Nada): BadNodeIdUnknown"),
              std::string::npos);
    EXPECT_NE(
        failure([&] { opc.AddOPCItem(connection, group, "ns=x;s=y"); }).find("namespace index"),
        std::string::npos);
    const std::int32_t dsr = opc.AddOPCItem(connection, group, "ns=2;s=Linha04.Balanca.DSR");
    EXPECT_NE(failure([&] {
                  opc.WriteOPCItem(connection, group, dsr, QStringLiteral("abc"));
              }).find("\"abc\": not an integer"),
              std::string::npos);
    QDateTime stamp;
    std::int32_t quality = 0;
    opc.RemoveOPCItem(connection, group, dsr);
    EXPECT_NE(
        failure([&] { opc.ReadOPCItem(connection, group, dsr, stamp, quality); }).find("no item"),
        std::string::npos);
    opc.DisconnectOPC(connection);
}

TEST_F(PlcPeerTest, ReadsAndWritesFromTwoThreadsAtOnce) {
    capture::OpcClientLibrary& opc = library();
    const std::int32_t connection = opc.ConnectOPC(QByteArray(), endpoint(), -1);
    ASSERT_NE(connection, -1);
    const std::int32_t group = opc.AddOPCGroup(connection, QByteArray(), 0, 0.0f);
    const std::int32_t dtr = opc.AddOPCItem(connection, group, "Linha04.Balanca.DTR");
    const std::int32_t last = opc.AddOPCItem(connection, group, "Linha04.Balanca.Dados[31]");
    std::atomic<int> failures{0};
    std::thread reader([&] {
        QDateTime stamp;
        std::int32_t quality = 0;
        for (int i = 0; i < 200; ++i) {
            try {
                opc.ReadOPCItem(connection, group, dtr, stamp, quality);
            } catch (const std::exception& e) {
                ADD_FAILURE() << e.what();
                ++failures;
            }
        }
    });
    for (int i = 0; i < 200; ++i) opc.WriteOPCItem(connection, group, last, QString::number(i));
    reader.join();
    EXPECT_EQ(failures, 0);
    QDateTime stamp;
    std::int32_t quality = 0;
    EXPECT_EQ(opc.ReadOPCItem(connection, group, last, stamp, quality).toString(), u"199");
    opc.DisconnectOPC(connection);
}

TEST_F(PlcPeerTest, APausedPeerCostsNoMoreThanTheTimeoutsAndIsUsedAgainWhenBack) {
    opc::OpcClient client = shortTimeoutClient(0ms);
    const std::int32_t connection = client.ConnectOPC("", peer->endpoint(), -1);
    const std::int32_t group = client.AddOPCGroup(connection, "", 0, 0);
    const std::int32_t dtr = client.AddOPCItem(connection, group, "Linha04.Balanca.DTR");
    peer->pause();
    // The request times out, then the reconnect: a client that waited for the
    // peer instead would hang here (the peer is resumed only afterwards).
    EXPECT_THROW(client.ReadOPCItem(connection, group, dtr), opc::OpcError);
    peer->resume();
    std::string value;
    for (const auto until = hangDeadline(); value.empty() && opc::Clock::now() < until;) {
        try {
            value = client.ReadOPCItem(connection, group, dtr).text;
        } catch (const opc::OpcError&) {
            // The client's reconnection announces nothing: ask again, spaced.
            std::this_thread::sleep_for(100ms);
        }
    }
    EXPECT_FALSE(value.empty());
    client.DisconnectOPC(connection);
}

TEST_F(PlcPeerTest, TheChannelRenewsItsTokenBeforeItExpires) {
    opc::UaSession session;
    opc::SessionTimeouts timeouts;
    timeouts.channelLifetime = 1000ms;
    session.connect(opc::Endpoint::parse(peer->endpoint()), timeouts);
    const opc::NodeId dtr = opc::NodeId::stringId(2, "Linha04.Balanca.DTR");
    // Reads until the channel has renewed its token (about 750 ms after the
    // last renewal); only a channel that never renews reaches the deadline. A
    // slow connect may have renewed it already: the renewal waited for is the
    // next one.
    const opc::Clock::time_point deadline = opc::Clock::now() + 60s;
    const int renewedBefore = session.channel().renewals();
    const std::uint32_t firstToken = session.channel().tokenId();
    while (session.channel().renewals() == renewedBefore && opc::Clock::now() < deadline) {
        EXPECT_FALSE(opc::isBad(session.read({{dtr, 13}}).front().status));
        // The renewal falls due with time and happens on a call: reads at a station's pace.
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_GT(session.channel().renewals(), renewedBefore);
    EXPECT_NE(session.channel().tokenId(), firstToken);
    session.close();
}

TEST_F(PlcPeerTest, AKilledAndRestartedPeerIsSurvivedWithTheSameHandles) {
    // Attempts 5 s apart: the second read below comes well within that.
    opc::OpcClient client = shortTimeoutClient(5000ms);
    const std::int32_t connection = client.ConnectOPC("", peer->endpoint(), -1);
    const std::int32_t group = client.AddOPCGroup(connection, "", 0, 0);
    const std::int32_t data = client.AddOPCItem(connection, group, "Linha04.Balanca.Dados[3]");
    client.WriteOPCItem(connection, group, data, "51");
    peer->kill();
    // Down: calls fail, and between attempts without trying (the message
    // names the next attempt).
    EXPECT_THROW(client.ReadOPCItem(connection, group, data), opc::OpcError);
    try {
        client.ReadOPCItem(connection, group, data);
        ADD_FAILURE() << "read while the peer is down";
    } catch (const opc::OpcError& e) {
        EXPECT_NE(std::string(e.what()).find("next attempt in"), std::string::npos) << e.what();
    }

    peer->restart();
    std::optional<std::string> value;
    for (const auto until = hangDeadline(); !value && opc::Clock::now() < until;) {
        try {
            value = client.ReadOPCItem(connection, group, data).text;
        } catch (const opc::OpcError&) {
            // Refused until the next attempt is due, which nothing announces: ask again.
            std::this_thread::sleep_for(100ms);
        }
    }
    EXPECT_EQ(value, "");  // a fresh peer: the data tag is empty again, and readable
    client.WriteOPCItem(connection, group, data, "52");
    EXPECT_EQ(client.ReadOPCItem(connection, group, data).text, "52");
    client.DisconnectOPC(connection);
}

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

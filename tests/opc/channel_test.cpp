// The connection protocol against a scripted server on loopback: what the
// client refuses (oversized chunks, unusable buffer sizes, an Error message,
// a connection cut mid-message) and that a silent server costs no more than
// the deadline. Also endpoint names and the settings that map them.
#include "opc/OpcSettings.h"
#include "opc/SecureChannel.h"
#include "opc/UaBinary.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <future>
#include <thread>

using namespace opc;
using namespace std::chrono_literals;

namespace {

// Accepts one connection on a loopback port and hands it to `script`.
class ScriptedServer {
public:
    explicit ScriptedServer(std::function<void(int)> script) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(listener_, 1);
        socklen_t length = sizeof a;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &length);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this, script = std::move(script)] {
            const int fd = ::accept(listener_, nullptr, nullptr);
            if (fd < 0) return;
            script(fd);
            ::close(fd);
        });
    }
    ~ScriptedServer() {
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        thread_.join();
    }
    Endpoint endpoint() const {
        return Endpoint::parse("opc.tcp://127.0.0.1:" + std::to_string(port_));
    }

private:
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::thread thread_;
};

// Reads one whole message (8-byte header and body).
std::string readMessage(int fd) {
    std::string header(8, '\0');
    if (::recv(fd, header.data(), 8, MSG_WAITALL) != 8) return {};
    Reader r(std::string_view(header).substr(4));
    std::string body(r.uint32() - 8, '\0');
    ::recv(fd, body.data(), body.size(), MSG_WAITALL);
    return header + body;
}

void sendBytes(int fd, const std::string& bytes) {
    ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

std::string acknowledge(std::uint32_t receive = 65536, std::uint32_t send = 65536) {
    Writer w;
    w.raw("ACKF");
    w.uint32(28);
    w.uint32(0);
    w.uint32(receive);
    w.uint32(send);
    w.uint32(0);
    w.uint32(0);
    return w.take();
}

// Opens a channel to the scripted server and returns the failure text.
std::string openFailure(ScriptedServer& server, std::chrono::milliseconds timeout = 2000ms) {
    SecureChannel channel;
    try {
        channel.open(server.endpoint(), 60000ms, Clock::now() + timeout);
    } catch (const ChannelError& e) {
        EXPECT_FALSE(channel.isOpen());
        return e.what();
    }
    return "opened";
}

}  // namespace

TEST(Channel, RefusesWhatTheServerMustNotSend) {
    {
        // An Error message instead of Acknowledge.
        ScriptedServer server([](int fd) {
            readMessage(fd);
            Writer w;
            w.raw("ERRF");
            w.uint32(0);
            w.uint32(0x80860000);  // BadTcpEndpointUrlInvalid
            w.string("no such endpoint");
            w.patchUint32(4, static_cast<std::uint32_t>(w.size()));
            sendBytes(fd, w.bytes());
        });
        const std::string why = openFailure(server);
        EXPECT_NE(why.find("BadTcpEndpointUrlInvalid"), std::string::npos) << why;
        EXPECT_NE(why.find("no such endpoint"), std::string::npos) << why;
    }
    {
        // A server that would send chunks larger than we announced.
        ScriptedServer server([](int fd) {
            readMessage(fd);
            sendBytes(fd, acknowledge(65536, 1 << 24));
        });
        EXPECT_NE(openFailure(server).find("unusable buffer sizes"), std::string::npos);
    }
    {
        // A response chunk larger than our receive buffer.
        ScriptedServer server([](int fd) {
            readMessage(fd);
            sendBytes(fd, acknowledge());
            readMessage(fd);
            Writer w;
            w.raw("OPNF");
            w.uint32(10 * 1024 * 1024);
            sendBytes(fd, w.bytes());
        });
        const std::string why = openFailure(server);
        EXPECT_NE(why.find("chunk of 10485760 bytes"), std::string::npos) << why;
    }
    {
        // A response cut short by the server closing the connection.
        ScriptedServer server([](int fd) {
            readMessage(fd);
            sendBytes(fd, acknowledge());
            readMessage(fd);
            Writer w;
            w.raw("OPNF");
            w.uint32(100);
            w.raw(std::string(20, '\0'));
            sendBytes(fd, w.bytes());
        });
        EXPECT_NE(openFailure(server).find("closed the connection"), std::string::npos);
    }
    {
        // An unknown message type.
        ScriptedServer server([](int fd) {
            readMessage(fd);
            sendBytes(fd, acknowledge());
            readMessage(fd);
            sendBytes(fd, std::string("XYZF\x10\0\0\0", 8) + std::string(8, '\0'));
        });
        EXPECT_NE(openFailure(server).find("unknown type"), std::string::npos);
    }
}

TEST(Channel, ASilentServerCostsTheDeadlineAndNoMore) {
    // The server stays silent until the client has given up: a client that
    // ignored its deadline would hang here, not pass late.
    std::promise<void> gaveUp;
    std::shared_future<void> clientDone = gaveUp.get_future().share();
    ScriptedServer server([clientDone](int fd) {
        readMessage(fd);
        clientDone.wait();
    });
    const Clock::time_point start = Clock::now();
    const std::string why = openFailure(server, 300ms);
    const auto took = Clock::now() - start;
    gaveUp.set_value();
    EXPECT_NE(why.find("timed out"), std::string::npos) << why;
    EXPECT_GE(took, 290ms);
}

TEST(Channel, ARefusedConnectionFailsAtOnce) {
    // A port nobody listens on: bind one, then close it. A refusal ends the
    // attempt: it is not tried again until the (hang-long) deadline.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t length = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
    ::close(fd);
    SecureChannel channel;
    const auto deadline = 60000ms;
    const Clock::time_point start = Clock::now();
    try {
        channel.open(Endpoint::parse("opc.tcp://127.0.0.1:" + std::to_string(ntohs(a.sin_port))),
                     60000ms, Clock::now() + deadline);
        FAIL() << "opened";
    } catch (const ChannelError& e) {
        EXPECT_NE(std::string(e.what()).find("Connection refused"), std::string::npos) << e.what();
    }
    EXPECT_LT(Clock::now() - start, deadline);
}

TEST(Endpoints, UrlsSplitIntoHostAndPort) {
    const struct {
        const char* url;
        const char* host;
        std::uint16_t port;
    } table[] = {
        {"opc.tcp://localhost:4840", "localhost", 4840},
        {"opc.tcp://plc-04:49320/OPCUA/Server", "plc-04", 49320},
        {"opc.tcp://10.0.0.7", "10.0.0.7", 4840},
        {"opc.tcp://[::1]:4841/x", "::1", 4841},
    };
    for (const auto& c : table) {
        const Endpoint e = Endpoint::parse(c.url);
        EXPECT_EQ(e.host, c.host) << c.url;
        EXPECT_EQ(e.port, c.port) << c.url;
        EXPECT_EQ(e.url, c.url);
    }
    for (const char* bad :
         {"", "opc.tcp://", "http://x:1", "opc.tcp://:4840", "opc.tcp://h:0", "opc.tcp://h:70000",
          "opc.tcp://h:12a", "opc.tcp://h:", "opc.tcp://[::1"})
        EXPECT_THROW(Endpoint::parse(bad), std::invalid_argument) << bad;
}

TEST(Settings, ServerNamesMapToEndpointsAndTheMachineNameReplacesTheHost) {
    ::setenv("STATION_OPC_SERVERS",
             " Kepware.KEPServerEX.V6 = opc.tcp://localhost:49320 ;;Plc=opc.tcp://plc:4840/a", 1);
    ::setenv("STATION_OPC_NAMESPACE", "3", 1);
    ::setenv("STATION_OPC_REQUEST_TIMEOUT_MS", "0", 1);
    ::setenv("STATION_OPC_RECONNECT_MS", "0", 1);
    const OpcSettings s = OpcSettings::fromEnvironment();
    EXPECT_EQ(s.defaultNamespace, 3);
    EXPECT_EQ(s.timeouts.request, 3000ms);  // 0: the default
    EXPECT_EQ(s.reconnectInterval, 0ms);
    EXPECT_EQ(s.endpointFor("", "kepware.kepserverex.v6").url, "opc.tcp://localhost:49320");
    EXPECT_EQ(s.endpointFor("linha04", "PLC").url, "opc.tcp://linha04:4840/a");
    EXPECT_EQ(s.endpointFor("other", "opc.tcp://x:1").url, "opc.tcp://x:1");
    EXPECT_THROW(s.endpointFor("", "Unknown.Server"), std::invalid_argument);

    ::setenv("STATION_OPC_SERVERS", "NoUrl", 1);
    EXPECT_THROW(OpcSettings::fromEnvironment(), std::invalid_argument);
    ::setenv("STATION_OPC_SERVERS", "A=http://x", 1);
    EXPECT_THROW(OpcSettings::fromEnvironment(), std::invalid_argument);
    ::unsetenv("STATION_OPC_SERVERS");
    ::setenv("STATION_OPC_NAMESPACE", "65536", 1);
    EXPECT_THROW(OpcSettings::fromEnvironment(), std::invalid_argument);
    for (const char* v :
         {"STATION_OPC_NAMESPACE", "STATION_OPC_REQUEST_TIMEOUT_MS", "STATION_OPC_RECONNECT_MS"})
        ::unsetenv(v);
}

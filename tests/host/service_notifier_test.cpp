// The service notifications on a datagram socket that plays systemd's: READY
// with the status, watchdog pings while the event loop runs, none while it is
// frozen, and nothing at all without a watchdog period.
#include "host/ServiceNotifier.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QThread>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// systemd's end of NOTIFY_SOCKET: a datagram socket in a folder of the test.
class NotifySocket {
public:
    NotifySocket() {
        path_ = dir_.filePath(QStringLiteral("notify")).toStdString();
        fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path_.copy(address.sun_path, sizeof address.sun_path - 1);
        bound_ =
            fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~NotifySocket() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool bound() const { return bound_; }
    const std::string& path() const { return path_; }

    // The messages that came, without waiting.
    std::vector<std::string> take() {
        std::vector<std::string> messages;
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n < 0) return messages;
            messages.emplace_back(buffer, static_cast<size_t>(n));
        }
    }

private:
    QTemporaryDir dir_;
    std::string path_;
    int fd_ = -1;
    bool bound_ = false;
};

long count(const std::vector<std::string>& messages, const std::string& text) {
    return std::count(messages.begin(), messages.end(), text);
}

// Runs the event loop until `messages` holds `text` or the deadline (a hang) passes.
bool runUntil(NotifySocket& socket, std::vector<std::string>& messages, const std::string& text) {
    const QDeadlineTimer deadline(20000);
    while (count(messages, text) == 0 && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        for (auto& m : socket.take()) messages.push_back(std::move(m));
    }
    return count(messages, text) > 0;
}

TEST(ServiceNotifier, PingsTheWatchdogOnlyWhileTheLoopRuns) {
    NotifySocket socket;
    ASSERT_TRUE(socket.bound());
    qputenv("NOTIFY_SOCKET", QByteArray::fromStdString(socket.path()));
    qputenv("WATCHDOG_USEC", "200000");
    qunsetenv("WATCHDOG_PID");
    host::ServiceNotifier notifier(nullptr);
    EXPECT_EQ(notifier.watchdogPeriod(), std::chrono::milliseconds(200));

    notifier.ready(QStringLiteral("estação LINHA01 aberta"));
    std::vector<std::string> messages = socket.take();
    EXPECT_EQ(count(messages, "READY=1\nSTATUS=estação LINHA01 aberta"), 1);
    ASSERT_TRUE(runUntil(socket, messages, "WATCHDOG=1"));

    // A frozen loop: the pings stop for as long as it does not run.
    socket.take();
    // Frozen until a ping is due: its time has come, and none was sent.
    for (const QDeadlineTimer deadline(20000); !notifier.pingDue() && !deadline.hasExpired();)
        QThread::yieldCurrentThread();
    ASSERT_TRUE(notifier.pingDue());
    EXPECT_EQ(count(socket.take(), "WATCHDOG=1"), 0);
    // Back to the loop: they come again.
    messages.clear();
    EXPECT_TRUE(runUntil(socket, messages, "WATCHDOG=1"));

    notifier.stopping();
    EXPECT_EQ(count(socket.take(), "STOPPING=1"), 1);
    qunsetenv("NOTIFY_SOCKET");
    qunsetenv("WATCHDOG_USEC");
}

TEST(ServiceNotifier, WithoutAWatchdogNoPings) {
    NotifySocket socket;
    ASSERT_TRUE(socket.bound());
    qputenv("NOTIFY_SOCKET", QByteArray::fromStdString(socket.path()));
    qunsetenv("WATCHDOG_USEC");
    host::ServiceNotifier notifier(nullptr);
    EXPECT_EQ(notifier.watchdogPeriod().count(), 0);
    notifier.ready(QStringLiteral("x"));
    std::vector<std::string> messages;
    // The READY message shows the socket works; no ping comes with it.
    ASSERT_TRUE(runUntil(socket, messages, "READY=1\nSTATUS=x"));
    QCoreApplication::processEvents(QEventLoop::AllEvents, 300);
    for (auto& m : socket.take()) messages.push_back(std::move(m));
    EXPECT_EQ(count(messages, "WATCHDOG=1"), 0);
    qunsetenv("NOTIFY_SOCKET");
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

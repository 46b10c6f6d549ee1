// The receive buffers' reading queues: readings of the reader and vendor
// channels are taken once, oldest first; a full queue counts what it could not
// keep and reports it once the readings before it are taken; the vendor's
// repeated message is taken once; readings a vendor link refused are counted
// per source; the scale channels keep only their latest text. The wait a
// reading thread sleeps in: a write is never missed, and a stop wakes it.
#include "equipment/ReceiveBuffers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <future>
#include <thread>

#include <sys/syscall.h>
#include <unistd.h>

using namespace equipment;

namespace {

TEST(ReceiveBuffers, QueuedChannelsGiveEachReadingOnceInArrivalOrder) {
    ReceiveBuffers b;
    b.DataPacketLeitorPacket(" A\r");
    b.DataPacketLeitorPacket("");  // start and stop texts only: no reading
    b.DataPacketLeitorPacket("B");
    b.ssServerAutomatizacaoClientRead("m1", 7);
    b.ssServerAutomatizacaoClientRead("m2", 8);
    EXPECT_EQ(b.pending(ReceiveBuffers::ComPortLeitor), 2);
    EXPECT_EQ(b.vRetornoComPortLeitor(), u"A");  // what the capture takes next
    EXPECT_EQ(b.take(ReceiveBuffers::ComPortLeitor), u"A");
    EXPECT_EQ(b.take(ReceiveBuffers::ComPortLeitor), u"B");
    EXPECT_EQ(b.take(ReceiveBuffers::ComPortLeitor), QString());
    std::uint64_t from = 0;
    EXPECT_EQ(b.takeVendorMessage(ReceiveBuffers::ssServerAutomatizacao, &from), u"m1");
    EXPECT_EQ(from, 7u);
    EXPECT_EQ(b.takeVendorMessage(ReceiveBuffers::ssServerAutomatizacao, &from), u"m2");
    EXPECT_EQ(from, 8u);
    EXPECT_EQ(b.vControleValor(), u"m2");
}

TEST(ReceiveBuffers, VendorRepeatingItsLastMessageIsTakenOnce) {
    ReceiveBuffers b;
    for (const char* m : {"NO LEIDO", " NO LEIDO\r\n", "X1", "X1", "NO LEIDO"})
        b.ssClientAutomatizacaoRead(m);
    QStringList taken;
    for (QString m; !(m = b.takeVendorMessage(ReceiveBuffers::ssClientAutomatizacao)).isEmpty();)
        taken << m;
    EXPECT_EQ(taken, (QStringList{"NO LEIDO", "X1", "NO LEIDO"}));
    EXPECT_EQ(b.pending(ReceiveBuffers::ssClientAutomatizacao), 0);
}

TEST(ReceiveBuffers, FullQueueCountsWhatItCouldNotKeepAndReportsItInItsPlace) {
    ReceiveBuffers b;
    const int n = ReceiveBuffers::kReadingQueueCapacity;
    for (int i = 0; i < n + 3; ++i)
        b.ssServerAutomatizacaoClientRead(QByteArray::number(i), 100 + i);
    EXPECT_EQ(b.pending(ReceiveBuffers::ssServerAutomatizacao), n);
    // Not before the readings queued ahead of the loss are taken.
    EXPECT_EQ(b.takeLost(ReceiveBuffers::ssServerAutomatizacao).count, 0);
    for (int i = 0; i < n; ++i)
        ASSERT_EQ(b.takeVendorMessage(ReceiveBuffers::ssServerAutomatizacao), QString::number(i));
    const ReceiveBuffers::Lost lost = b.takeLost(ReceiveBuffers::ssServerAutomatizacao);
    EXPECT_EQ(lost.count, 3);
    EXPECT_EQ(lost.first, QString::number(n));
    EXPECT_EQ(lost.connection, static_cast<std::uint64_t>(100 + n));
    EXPECT_EQ(b.takeLost(ReceiveBuffers::ssServerAutomatizacao).count, 0);  // reported once
    // The queue takes readings again.
    b.ssServerAutomatizacaoClientRead("again");
    EXPECT_EQ(b.takeVendorMessage(ReceiveBuffers::ssServerAutomatizacao), u"again");
}

// Summaries of readings a vendor link refused add up per source until the
// capture takes them, and a few sources at most wait: one event row each.
TEST(ReceiveBuffers, RefusedReadingsAddUpPerSource) {
    ReceiveBuffers b;
    const auto channel = ReceiveBuffers::ssServerAutomatizacao;
    b.vendorReadingsRefused(channel, 30, QStringLiteral("a"));
    b.vendorReadingsRefused(channel, 5, QStringLiteral("b"));
    b.vendorReadingsRefused(channel, 12, QStringLiteral("a"));
    for (int i = 0; i < 10; ++i) b.vendorReadingsRefused(channel, 1, QString::number(i));
    struct Taken {
        int count;
        const char* source;
    };
    const Taken expected[] = {{42, "a"}, {5, "b"}, {1, "0"}, {1, "1"}, {1, "2"},
                              {1, "3"},  {1, "4"}, {5, "5"}, {0, ""}};
    for (const Taken& t : expected) {
        const ReceiveBuffers::Refused r = b.takeRefused(channel);
        EXPECT_EQ(r.count, t.count) << t.source;
        EXPECT_EQ(r.source, QString::fromLatin1(t.source));
    }
    // Nothing is queued as a reading.
    EXPECT_EQ(b.pending(channel), 0);
}

TEST(ReceiveBuffers, ScaleChannelsKeepTheirLatestText) {
    ReceiveBuffers b;
    b.DataPacketBalancaPacket("1");
    b.DataPacketBalancaPacket("2");
    b.ssClientBalancaRead("a");
    b.ssClientBalancaRead("b");
    EXPECT_EQ(b.take(ReceiveBuffers::ComPortBalanca), u"2");
    EXPECT_EQ(b.take(ReceiveBuffers::ComPortBalanca), QString());
    EXPECT_EQ(b.take(ReceiveBuffers::ssClientBalanca), u"b");
}

// How long a test waits for the other thread: only a hang reaches it. The
// waits under test sleep longer still, so a missed wake-up fails the test
// instead of passing late.
constexpr std::chrono::seconds kHang{60};
constexpr std::chrono::milliseconds kLonger{120000};

// Whether a thread of this process is asleep (state S in its /proc stat).
bool asleep(pid_t tid) {
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const auto close = line.rfind(')');
    return close != std::string::npos && line.size() > close + 2 && line[close + 2] == 'S';
}

TEST(ReceiveBuffersWait, AWriteIsNeverMissed) {
    ReceiveBuffers b;
    std::atomic<bool> stop{false};
    // A write between reading the generation and waiting: no sleep at all.
    std::uint64_t seen = b.generation();
    b.DataPacketBalancaPacket("1");
    EXPECT_TRUE(b.waitForChange(seen, stop, kLonger));

    // Ping-pong with a writer thread: each round's write lands just before,
    // or while, the reader waits. A lost wake-up leaves a round asleep.
    constexpr int kRounds = 2000;
    std::atomic<int> taken{0};
    std::thread writer([&] {
        for (int i = 0; i < kRounds; ++i) {
            b.DataPacketLeitorPacket(QByteArray::number(i));
            while (taken.load() <= i && !stop.load()) std::this_thread::yield();
        }
    });
    auto reader = std::async(std::launch::async, [&] {
        for (int i = 0; i < kRounds; ++i) {
            QString reading;
            for (;;) {
                const std::uint64_t before = b.generation();
                reading = b.take(ReceiveBuffers::ComPortLeitor);
                if (!reading.isNull()) break;
                if (!b.waitForChange(before, stop, kLonger)) return i;
            }
            if (reading != QString::number(i)) return i;
            taken.store(i + 1);
        }
        return kRounds;
    });
    const bool finished = reader.wait_for(kHang) == std::future_status::ready;
    EXPECT_TRUE(finished) << "a write was missed";
    if (!finished) {
        stop = true;
        b.wakeAll();
    }
    writer.join();
    EXPECT_EQ(reader.get(), kRounds);
}

TEST(ReceiveBuffersWait, AStopWakesTheWaitAtOnce) {
    ReceiveBuffers b;
    std::atomic<bool> stop{true};
    // Already stopped: no wait.
    EXPECT_FALSE(b.waitForChange(b.generation(), stop, kLonger));

    stop = false;
    std::promise<pid_t> waiting;
    auto waiter = std::async(std::launch::async, [&] {
        const std::uint64_t seen = b.generation();
        waiting.set_value(static_cast<pid_t>(::syscall(SYS_gettid)));
        return b.waitForChange(seen, stop, kLonger);
    });
    // The stop comes once the waiter sleeps, so only a wake-up can end its wait.
    const pid_t tid = waiting.get_future().get();
    for (const auto until = std::chrono::steady_clock::now() + kHang;
         !asleep(tid) && std::chrono::steady_clock::now() < until;)
        std::this_thread::yield();
    ASSERT_TRUE(asleep(tid));
    stop = true;
    b.wakeAll();
    ASSERT_EQ(waiter.wait_for(kHang), std::future_status::ready) << "the stop did not wake it";
    EXPECT_FALSE(waiter.get());  // a stop, not a write
}

}  // namespace

// The printer readiness gate against a printer peer: a box's check follows
// the printer's state and reports every change once, a silent printer is not
// ready within the limit, a fresh "ready" answer is reused only when asked
// for and a "not ready" one never, the idle watch asks by itself (not
// while a box is in hand) and clears what it showed when it stops, and ports that are no network
// printer are never asked.
#include "tests/labels/PrinterPeer.h"

#include "capture/PrinterReadiness.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

using namespace std::chrono_literals;
using capture::PrinterReadiness;
using testsupport::PrinterPeer;

namespace {

// The changes a gate reported, from whichever thread asked.
class Changes {
public:
    PrinterReadiness::Changed sink() {
        return [this](const QString& reason) {
            {
                std::lock_guard lock(mutex_);
                list_ << reason;
            }
            changed_.notify_all();
        };
    }
    QStringList list() const {
        std::lock_guard lock(mutex_);
        return list_;
    }
    // Waits until the changes are `expected` (a deadline only a hang reaches).
    bool waitFor(const QStringList& expected) const {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(60), [&] { return list_ == expected; });
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;  // each change, for waitFor
    QStringList list_;
};

void setStatus(PrinterPeer& printer, const char* state) {
    const QByteArray line = QByteArray("status ") + state;
    printer.control(line, line + '\n');
}

// The printer answers well within this on a busy machine; only the silent
// case waits it out, with a short limit of its own.
PrinterReadiness::Settings answering(std::chrono::milliseconds reuseReady = 0ms) {
    return {.answerLimit = 60s, .reuseReady = reuseReady, .idleEvery = 1h};
}

TEST(PrinterReadiness, EachBoxAsksThePrinterAndEveryChangeIsReportedOnce) {
    PrinterPeer printer(QStringLiteral("keep"), {QStringLiteral("--control")});
    Changes changes;
    PrinterReadiness gate(printer.address(), answering(), changes.sink());
    ASSERT_TRUE(gate.asksPrinter());
    const struct {
        const char* state;
        const char* reason;
    } steps[] = {
        {"ok", ""},
        {"paper-out", "sem etiqueta"},
        {"paper-out", "sem etiqueta"},  // unchanged: not reported again
        {"head-open", "cabeça aberta"},
        {"ribbon-out", "sem ribbon"},
        {"ok", ""},
        {"ok", ""},
    };
    for (const auto& s : steps) {
        setStatus(printer, s.state);
        EXPECT_EQ(gate.checkBeforeBox(), QString::fromUtf8(s.reason)) << s.state;
    }
    EXPECT_EQ(changes.list(),
              (QStringList{"sem etiqueta", "cabeça aberta", "sem ribbon", QString()}));
    // Asking is no job.
    EXPECT_TRUE(printer.jobs().isEmpty());
}

TEST(PrinterReadiness, APrinterThatDoesNotAnswerIsNotReadyWithinTheLimit) {
    PrinterPeer printer(QStringLiteral("keep"), {QStringLiteral("--status"), "silent"});
    Changes changes;
    PrinterReadiness gate(printer.address(),
                          {.answerLimit = 300ms, .reuseReady = 0ms, .idleEvery = 1h},
                          changes.sink());
    EXPECT_EQ(gate.checkBeforeBox(), u"sem resposta");
    EXPECT_EQ(changes.list(), QStringList{"sem resposta"});
    EXPECT_EQ(PrinterReadiness::boxError(QStringLiteral("sem resposta")),
              u"ERROR_9992: Erro na impressão da etiqueta testeira-Impressora: sem resposta");
}

TEST(PrinterReadiness, OnlyAFreshReadyAnswerIsReused) {
    PrinterPeer printer(QStringLiteral("keep"), {QStringLiteral("--control")});
    PrinterReadiness gate(printer.address(), answering(1h), {});
    setStatus(printer, "paper-out");
    EXPECT_EQ(gate.checkBeforeBox(), u"sem etiqueta");
    // Mended: the next box asks again, a not-ready answer is never reused.
    setStatus(printer, "ok");
    EXPECT_EQ(gate.checkBeforeBox(), u"");
    // Out again at once: the ready answer is still fresh and stands.
    setStatus(printer, "paper-out");
    EXPECT_EQ(gate.checkBeforeBox(), u"");
    // Without reuse the same printer is asked for every box.
    PrinterReadiness everyBox(printer.address(), answering(0ms), {});
    EXPECT_EQ(everyBox.checkBeforeBox(), u"sem etiqueta");
}

TEST(PrinterReadiness, TheIdleWatchAsksByItselfAndClearsWhatItShowedWhenItStops) {
    PrinterPeer printer(QStringLiteral("keep"),
                        {QStringLiteral("--control"), QStringLiteral("--status"), "paper-out"});
    Changes changes;
    PrinterReadiness gate(printer.address(),
                          {.answerLimit = 60s, .reuseReady = 0ms, .idleEvery = 20ms},
                          changes.sink());
    gate.watchWhileIdle();
    // Asked at once, before any box.
    ASSERT_TRUE(changes.waitFor({"sem etiqueta"})) << changes.list().join('|').toStdString();
    setStatus(printer, "ok");
    ASSERT_TRUE(changes.waitFor({"sem etiqueta", QString()}));
    setStatus(printer, "pause");
    ASSERT_TRUE(changes.waitFor({"sem etiqueta", QString(), "pausada"}));
    // A box in hand holds the watch (its label may hold the printer's one
    // connection); once it is done the watch asks again.
    EXPECT_EQ(gate.checkBeforeBox(), u"pausada");
    setStatus(printer, "ok");
    gate.boxDone();
    ASSERT_TRUE(changes.waitFor({"sem etiqueta", QString(), "pausada", QString()}));
    setStatus(printer, "head-open");
    ASSERT_TRUE(
        changes.waitFor({"sem etiqueta", QString(), "pausada", QString(), "cabeça aberta"}));
    // Stopped: nobody asks any longer, so nothing is claimed.
    gate.stopWatching();
    EXPECT_EQ(changes.list(), (QStringList{"sem etiqueta", QString(), "pausada", QString(),
                                           "cabeça aberta", QString()}));
}

TEST(PrinterReadiness, PortsThatAreNoNetworkPrinterAreNeverAsked) {
    for (const char* port : {"/dev/null", "GENERIC", "COM1", "LPT1", "", "etiqueta.zpl"}) {
        Changes changes;
        PrinterReadiness gate(QString::fromLatin1(port), answering(), changes.sink());
        EXPECT_FALSE(gate.asksPrinter()) << port;
        EXPECT_EQ(gate.checkBeforeBox(), u"") << port;
        gate.watchWhileIdle();
        gate.stopWatching();
        EXPECT_TRUE(changes.list().isEmpty()) << port;
    }
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

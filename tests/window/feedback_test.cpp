// What the station window tells the operator, through its plain classes (no
// widgets, no database): the notice under the progress text (stop reason,
// missing devices), one grid refresh at a time, the line list's captions and
// the question before a start on a future production date.
#include "window/GridOutage.h"
#include "window/LineChoice.h"
#include "window/LineNotice.h"
#include "window/RefreshGate.h"
#include "window/StationStatus.h"
#include "window/UpdatePacer.h"
#include "capture/ErrorCatalogue.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using capture::DeviceEvent;
using capture::LineStop;

const QString kPortaCom3 =
    QStringLiteral("Porta de Comunicação parametrizada \"COM3\" não existe ou está indisponível.");
const QString kBalancaNaoLocalizada = QStringLiteral(
    "Atenção! Balança não localizada! Verifique se a Balança está ligada e conectada na Estação "
    "de Trabalho!!");

DeviceEvent missing(const QString& device, const QString& warning) {
    return {.kind = DeviceEvent::Kind::Missing, .device = device, .warning = warning};
}
DeviceEvent restored(const QString& device) {
    return {.kind = DeviceEvent::Kind::Restored, .device = device, .warning = {}};
}

TEST(LineNotice, AThreadFailureShowsErrorGeralWithTheExceptionUntilTheNextStart) {
    LineNotice n;
    n.startPressed();
    EXPECT_EQ(n.level(), LineNotice::Level::None);  // the thread has not ended yet
    n.threadEnded(true, {.configurationError = {},
                         .exception = QStringLiteral("connection lost\r\nStatement: SELECT 1\n")});
    n.lineStopped();  // the end handler stops the window
    EXPECT_EQ(n.level(), LineNotice::Level::Stopped);
    EXPECT_EQ(n.text(), QStringLiteral("Linha parada: ERROR_9999: Erro geral"));
    // The exception's lines, whatever ended them, are lines for the operator.
    EXPECT_EQ(n.detail(), QStringLiteral("connection lost\nStatement: SELECT 1"));
    // Kept through a device coming back, gone at the next start.
    n.deviceChanged(restored(QStringLiteral("COM1")));
    EXPECT_EQ(n.level(), LineNotice::Level::Stopped);
    n.startPressed();
    EXPECT_EQ(n.level(), LineNotice::Level::None);
    EXPECT_TRUE(n.text().isEmpty());
}

TEST(LineNotice, ConfigurationErrorIsTheReasonAndANormalEndSaysNothing) {
    LineNotice n;
    n.startPressed();
    n.threadEnded(true, {.configurationError = ErrorCatalogue::text(ErrorCatalogue::ERROR_9994),
                         .exception = {}});
    EXPECT_EQ(n.text(),
              QStringLiteral("Linha parada: ") + ErrorCatalogue::text(ErrorCatalogue::ERROR_9994));
    EXPECT_TRUE(n.detail().isEmpty());

    LineNotice stopped;
    stopped.startPressed();
    stopped.threadEnded(false, {.configurationError = {}, .exception = QStringLiteral("old")});
    EXPECT_EQ(stopped.level(), LineNotice::Level::None);  // the operator's stop
}

TEST(LineNotice, AMissingDeviceShowsUntilItComesBackOrTheLineStops) {
    LineNotice n;
    n.startPressed();
    n.deviceChanged(missing(QStringLiteral("COM3"), kPortaCom3));
    n.deviceChanged(missing(QStringLiteral("COM3"), kPortaCom3));  // shown twice, marked once
    n.deviceChanged(missing(QStringLiteral("10.0.0.5:4001"),
                            QStringLiteral("Não foi possível abrir a porta de comunicação "
                                           "\"10.0.0.5:4001\rConnection refused")));
    EXPECT_EQ(n.level(), LineNotice::Level::Device);
    EXPECT_EQ(n.text(), QStringLiteral("Dispositivo ausente: ") + kPortaCom3 +
                            QStringLiteral(" | Não foi possível abrir a porta de comunicação "
                                           "\"10.0.0.5:4001 Connection refused"));
    // Another port coming back leaves both; this one's return clears it.
    n.deviceChanged(restored(QStringLiteral("COM5")));
    EXPECT_TRUE(n.text().contains(QLatin1String("COM3")));
    n.deviceChanged(restored(QStringLiteral("COM3")));
    EXPECT_FALSE(n.text().contains(QLatin1String("COM3")));
    n.deviceChanged(restored(QStringLiteral("10.0.0.5:4001")));
    EXPECT_EQ(n.level(), LineNotice::Level::None);

    // A warning that names no device goes with any device coming back, or with the stop.
    n.deviceChanged(missing({}, kBalancaNaoLocalizada));
    n.deviceChanged(restored(QStringLiteral("COM1")));
    EXPECT_EQ(n.level(), LineNotice::Level::None);
    n.deviceChanged(missing({}, kBalancaNaoLocalizada));
    n.lineStopped();
    EXPECT_EQ(n.level(), LineNotice::Level::None);
}

TEST(LineNotice, AStopReasonOutranksTheDeviceMarks) {
    LineNotice n;
    n.startPressed();
    n.deviceChanged(missing({}, kBalancaNaoLocalizada));
    n.threadEnded(true, {.configurationError = {}, .exception = QStringLiteral("boom")});
    EXPECT_EQ(n.level(), LineNotice::Level::Stopped);
    EXPECT_EQ(n.detail(), QStringLiteral("boom"));
}

TEST(RefreshGate, OneRefreshAtATimeAndOneMoreAfterASuccessfulRun) {
    RefreshGate g;
    ASSERT_TRUE(g.request());
    EXPECT_FALSE(g.request());  // covered by the scheduled one
    ASSERT_TRUE(g.begin());
    EXPECT_FALSE(g.begin());  // no re-entry while it runs
    EXPECT_FALSE(g.request());
    EXPECT_FALSE(g.request());
    EXPECT_TRUE(g.end(true));  // the requests during the run: one more run
    ASSERT_TRUE(g.begin());
    EXPECT_FALSE(g.end(true));
    EXPECT_FALSE(g.busy());
}

TEST(RefreshGate, AFailedRunDropsTheRequestsThatCameWhileItsErrorShowed) {
    RefreshGate g;
    ASSERT_TRUE(g.request());
    ASSERT_TRUE(g.begin());
    for (int box = 0; box < 6; ++box) EXPECT_FALSE(g.request());
    EXPECT_FALSE(g.end(false));
    EXPECT_FALSE(g.busy());
    EXPECT_TRUE(g.request());  // the next box asks again
}

TEST(UpdatePacer, ASlowLineRunsAtOnceAFastOneOncePerSpacing) {
    using namespace std::chrono_literals;
    UpdatePacer p(500ms);
    const auto t0 = UpdatePacer::Clock::now();
    struct Step {
        std::chrono::milliseconds at;
        std::optional<std::chrono::milliseconds> expected;  // 0 = at once
        bool runs;  // the caller runs the update at `at` (at once or as the set run)
    };
    const Step steps[] = {
        {0ms, 0ms, true},              // first request: at once
        {100ms, 400ms, false},         // within the spacing: one run set for 500 ms
        {200ms, std::nullopt, false},  // covered by the run that is set
        {499ms, std::nullopt, false},
        {500ms, std::nullopt, true},  // the set run fires
        {1200ms, 0ms, true},          // 700 ms after: at once again
        {1700ms, 0ms, true},          // exactly the spacing later: at once
        {1701ms, 499ms, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.at.count());
        if (s.expected || !s.runs) EXPECT_EQ(p.request(t0 + s.at), s.expected);
        if (s.runs) p.ran(t0 + s.at);
    }
}

TEST(LineChoice, ADescriptionSharedByTwoCompaniesNamesTheCompany) {
    const std::vector<LineListEntry> entries{
        {QStringLiteral("LINHA 01"), 1, QStringLiteral("Frigorífico Demo")},
        {QStringLiteral("linha 01 "), 2, QStringLiteral("Filial Sul")},
        {QStringLiteral("LINHA 02"), 1, QStringLiteral("Frigorífico Demo")},
        {QStringLiteral("LINHA 03"), 1, {}},
        {QStringLiteral("LINHA 03"), 1, {}},  // same company: nothing to tell apart
        {QStringLiteral("TODAS"), 1, {}},
    };
    EXPECT_EQ(lineListCaptions(entries),
              (QStringList{QStringLiteral("LINHA 01 - Empresa 1 Frigorífico Demo"),
                           QStringLiteral("linha 01  - Empresa 2 Filial Sul"),
                           QStringLiteral("LINHA 02"), QStringLiteral("LINHA 03"),
                           QStringLiteral("LINHA 03"), QStringLiteral("TODAS")}));
    EXPECT_EQ(lineListCaptions({{QStringLiteral("A"), 1, {}}, {QStringLiteral("A"), 7, {}}}),
              (QStringList{QStringLiteral("A - Empresa 1"), QStringLiteral("A - Empresa 7")}));
}

TEST(LineChoice, OnlyADateAfterTheServersDayAsksBeforeStarting) {
    const QDate today(2026, 12, 14);
    EXPECT_TRUE(futureProductionDateQuestion(today, today).isEmpty());
    EXPECT_TRUE(futureProductionDateQuestion(today.addDays(-3), today).isEmpty());
    EXPECT_TRUE(futureProductionDateQuestion(QDate(), today).isEmpty());
    const QString q = futureProductionDateQuestion(today.addDays(1), today);
    EXPECT_TRUE(q.contains(QLatin1String("15/12/2026")));
    EXPECT_TRUE(q.contains(QLatin1String("14/12/2026")));
    EXPECT_TRUE(q.endsWith(QLatin1String("Iniciar mesmo assim?")));
}

}  // namespace

// The status line shows every condition that holds, in a fixed order, and
// only the database and the printer use the stop colour.
TEST(StationStatus, ShowsTheConditionsThatHoldInOrder) {
    StationStatus status;
    int changes = 0;
    status.onChanged = [&] { ++changes; };
    EXPECT_TRUE(status.empty());
    EXPECT_EQ(status.text(), QString());

    status.rowsWaiting(1234);
    EXPECT_EQ(status.text(), QStringLiteral("1.234 registros aguardando o banco de dados"));
    EXPECT_FALSE(status.stopColour());

    const QDateTime since(QDate(2026, 12, 17), QTime(3, 4, 5));
    status.databaseOut(since, 1);
    status.databaseOut(since.addSecs(60), 2);  // the outage keeps its first time
    status.printerNotReady(QStringLiteral("sem etiqueta"));
    EXPECT_EQ(status.text(),
              QStringLiteral("Banco de dados fora do ar desde 03:04:05 — 2 caixas recusadas  |  "
                             "Impressora: sem etiqueta  |  "
                             "1.234 registros aguardando o banco de dados"));
    EXPECT_TRUE(status.stopColour());

    status.databaseBack();
    status.printerNotReady(QString());  // an empty reason is a ready printer
    status.rowsWaiting(0);
    EXPECT_TRUE(status.empty());
    EXPECT_FALSE(status.stopColour());
    const int before = changes;
    status.printerReady();  // nothing changed: no call
    EXPECT_EQ(changes, before);
    EXPECT_EQ(changes, 7);
}

// The database out of reach as the window learns it, step by step, from the
// reading thread and from the grid's refreshes: the status line holds while
// either says so (with the earlier time), the grid's page is marked stale
// with the time of its last good read, the message box shows once per outage
// and is closed by the first good refresh, and the retry backs off.
TEST(GridOutage, TheStatusLineAndTheStaleGridFollowBothSources) {
    using std::chrono::milliseconds;
    StationStatus status;
    GridOutage outage(status);
    const QDateTime t0(QDate(2026, 12, 17), QTime(10, 0, 0));
    auto at = [&](int s) { return t0.addSecs(s); };
    auto thread = [](const QDateTime& since, int refused, std::size_t rows) {
        return capture::DatabaseState{
            .outSince = since, .refusedBoxes = refused, .rowsWaiting = rows};
    };
    struct Step {
        const char* what;
        std::function<GridOutage::AfterRefresh()> act;
        const char* status;
        const char* stale;  // staleText()
        bool showBox, closeBox;
        int retryMs;  // retryWait() after the step
    };
    const Step steps[] = {
        {"a good refresh", [&] { return outage.refreshSucceeded(at(0)); }, "", "", false, false,
         2000},
        // The line is stopped: only the grid finds the database out.
        {"the grid's refresh fails", [&] { return outage.refreshFailed(at(5)); },
         "Banco de dados fora do ar desde 10:00:05 — 0 caixas recusadas", "dados de 10:00:00", true,
         false, 2000},
        {"its retry fails: no second box", [&] { return outage.refreshFailed(at(7)); },
         "Banco de dados fora do ar desde 10:00:05 — 0 caixas recusadas", "dados de 10:00:00",
         false, false, 4000},
        // The line is started meanwhile; its thread found the outage earlier.
        {"the thread reports it, with two refused boxes and rows waiting",
         [&] {
             outage.threadReported(thread(at(3), 2, 2));
             return GridOutage::AfterRefresh{};
         },
         "Banco de dados fora do ar desde 10:00:03 — 2 caixas recusadas  |  "
         "2 registros aguardando o banco de dados",
         "dados de 10:00:00", false, false, 4000},
        {"the thread's rows are written: the grid has not read yet",
         [&] {
             outage.threadReported(thread(QDateTime(), 0, 0));
             return GridOutage::AfterRefresh{};
         },
         "Banco de dados fora do ar desde 10:00:03 — 0 caixas recusadas", "dados de 10:00:00",
         false, false, 4000},
        {"the grid reads again: the box closes", [&] { return outage.refreshSucceeded(at(20)); },
         "", "", false, true, 2000},
        // A database that takes no writes but answers reads: the thread's word holds.
        {"the thread alone finds it out",
         [&] {
             outage.threadReported(thread(at(30), 1, 1));
             return outage.refreshSucceeded(at(31));
         },
         "Banco de dados fora do ar desde 10:00:30 — 1 caixa recusada  |  "
         "1 registro aguardando o banco de dados",
         "", false, false, 2000},
        {"back",
         [&] {
             outage.threadReported(thread(QDateTime(), 0, 0));
             return GridOutage::AfterRefresh{};
         },
         "", "", false, false, 2000},
        // A new outage: a new time, a new box; the operator closes it.
        {"a second outage", [&] { return outage.refreshFailed(at(60)); },
         "Banco de dados fora do ar desde 10:01:00 — 0 caixas recusadas", "dados de 10:00:31", true,
         false, 2000},
        {"closed by the operator: not shown again",
         [&] {
             outage.boxClosed();
             for (int i = 0; i < 4; ++i) outage.refreshFailed(at(61 + i));
             return outage.refreshFailed(at(70));
         },
         "Banco de dados fora do ar desde 10:01:00 — 0 caixas recusadas", "dados de 10:00:31",
         false, false, 16000},
        {"back: nothing open to close", [&] { return outage.refreshSucceeded(at(80)); }, "", "",
         false, false, 2000},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const GridOutage::AfterRefresh after = step.act();
        EXPECT_EQ(status.text().toStdString(), step.status);
        EXPECT_EQ(outage.staleText().toStdString(), step.stale);
        EXPECT_EQ(outage.stale(), *step.stale != 0);
        EXPECT_EQ(after.showBox, step.showBox);
        EXPECT_EQ(after.closeBox, step.closeBox);
        EXPECT_EQ(outage.retryWait(), milliseconds(step.retryMs));
    }
}

// The line stops during an outage the grid never saw (its reads went
// through): without the thread's word the status line would stay for good;
// it lapses (the window asks the grid), and the rows the thread left waiting
// are still counted.
TEST(GridOutage, TheThreadsWordLapsesWhenItEnds) {
    StationStatus status;
    GridOutage outage(status);
    const QDateTime t0(QDate(2026, 12, 17), QTime(10, 0, 0));
    outage.refreshSucceeded(t0);
    outage.threadReported({.outSince = t0, .refusedBoxes = 3, .rowsWaiting = 3});
    EXPECT_TRUE(outage.threadEnded());
    EXPECT_EQ(status.text(), QStringLiteral("3 registros aguardando o banco de dados"));
    // Found out by the grid as well: still out once the thread has ended.
    outage.threadReported({.outSince = t0, .refusedBoxes = 1, .rowsWaiting = 4});
    outage.refreshFailed(t0.addSecs(1));
    EXPECT_TRUE(outage.threadEnded());
    EXPECT_TRUE(status.stopColour());
    outage.refreshSucceeded(t0.addSecs(2));
    EXPECT_FALSE(outage.threadEnded());  // nothing out: nothing to ask
    EXPECT_EQ(status.text(), QStringLiteral("4 registros aguardando o banco de dados"));
}

// Opened while the database is out: the grid has no page to show.
TEST(GridOutage, AGridThatNeverReadSaysSo) {
    StationStatus status;
    GridOutage outage(status);
    const auto after = outage.refreshFailed(QDateTime(QDate(2026, 12, 17), QTime(6, 0, 0)));
    EXPECT_TRUE(after.showBox);
    EXPECT_TRUE(after.retry);
    EXPECT_EQ(outage.staleText(), QStringLiteral("sem dados do banco de dados"));
}

// Boxes the line was told were registered just before the connection to the
// plant database was lost, checked once it is back (a standby promoted in the
// primary's place may lack the last commits): which boxes are remembered, and
// on the demo plant a box gone from the server gets one event row naming it
// (also across a station restart and a connection broken after the row's
// insert) while the boxes still there leave no trace and their labels count
// as taken.
#include "tests/schema/PlantFixture.h"

#include "capture/AnsweredBoxes.h"
#include "capture/CaptureCycle.h"
#include "capture/CaptureStatements.h"
#include "capture/DatabaseOutage.h"
#include "capture/KeptRowsSpool.h"
#include "capture/RegistroCaixa.h"
#include "database/Database.h"
#include "database/DatabaseError.h"
#include "equipment/ReceiveBuffers.h"
#include "tests/capture/DemoReadings.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <map>
#include <set>

using namespace capture;
using capturetests::lineContext;
using capturetests::reading;
using Clock = AnsweredBoxes::Clock;
using std::chrono::seconds;

namespace {

db::DatabaseError lost() {
    return db::DatabaseError(db::DatabaseError::Kind::ConnectionLost,
                             QStringLiteral("server closed the connection unexpectedly"));
}

BoxState registeredBox(double entry, double preLabel) {
    BoxState box;
    box.vIdLoteEntrada = entry;
    box.numeroCaixa = QString::number(entry * 10, 'f', 0);
    box.vLinhaProducao = 3;
    box.preEtiquetaExiste = true;
    box.idPreEtiqueta = preLabel;
    box.FNumeroCaixa = QStringLiteral("%1").arg(preLabel, 10, 'f', 0, QLatin1Char('0'));
    box.FRetorno = QStringLiteral("reading of %1").arg(preLabel);
    return box;
}

std::vector<double> entriesOf(const std::vector<KeptRowsSpool::AnsweredBox>& boxes) {
    std::vector<double> entries;
    for (const auto& b : boxes) entries.push_back(b.idLoteEntrada);
    return entries;
}

}  // namespace

// At a loss, the boxes answered within the window before the last answer are
// handed over once; older ones, boxes without an entry, and any box with the
// check turned off are not.
TEST(AnsweredBoxes, ALossTakesTheBoxesAnsweredWithinTheWindowBeforeTheLastAnswer) {
    const Clock::time_point t0{};
    const struct {
        const char* what;
        seconds window;
        std::vector<std::pair<int, double>> answers;  // second, entry (0: none)
        std::vector<double> taken;
    } cases[] = {
        {"window back from the last answer",
         seconds(30),
         {{0, 1}, {10, 2}, {35, 3}, {50, 4}},
         {3, 4}},
        {"idle since: the last ones all the same", seconds(30), {{0, 1}, {1, 2}}, {1, 2}},
        {"a box without an entry", seconds(30), {{0, 1}, {1, 0}, {2, 3}}, {1, 3}},
        {"check turned off", seconds(0), {{0, 1}, {1, 2}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AnsweredBoxes boxes(c.window);
        for (const auto& [at, entry] : c.answers)
            boxes.answered(registeredBox(entry, 40 + entry), t0 + seconds(at));
        EXPECT_EQ(entriesOf(boxes.takeAtLoss()), c.taken);
        EXPECT_TRUE(boxes.takeAtLoss().empty()) << "handed over twice";
    }

    // A box answered on another connection of the session than the one at
    // hand: the session connected again meanwhile (the loss met elsewhere).
    {
        AnsweredBoxes boxes(seconds(30));
        EXPECT_FALSE(boxes.answeredOnAnotherConnection(1)) << "none answered";
        boxes.answered(registeredBox(1, 41), t0, 1);
        EXPECT_FALSE(boxes.answeredOnAnotherConnection(1));
        EXPECT_TRUE(boxes.answeredOnAnotherConnection(2));
    }

    // The row to write if the box is gone: what the entry held, the entry not named.
    AnsweredBoxes boxes(seconds(30));
    boxes.answered(registeredBox(7, 43), t0);
    const auto taken = boxes.takeAtLoss();
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].numeroCaixa, u"70");
    EXPECT_FALSE(taken[0].missingRow.id_lote_entrada.has_value());
    EXPECT_EQ(taken[0].missingRow.id_pre_etiqueta.value_or(0), 43);
    EXPECT_EQ(taken[0].missingRow.string_plc.value_or(QString()), u"reading of 43");
    EXPECT_EQ(taken[0].missingRow.mensagem_erro,
              QStringLiteral("Caixa 70 (pré-etiqueta 43) registrada no servidor anterior e"
                             " ausente após a troca do banco de dados"));
}

// The check's row is written once: its id is recorded before the insert, and
// an insert that went through before the connection broke is not repeated.
// The outage lasts until every box is checked.
TEST(AnsweredBoxes, AMissingBoxsRowIsWrittenOnceAcrossABrokenConnection) {
    std::map<double, QString> rows;
    std::set<double> entries = {1, 3};
    double lastId = 100;
    int writes = 0;
    bool breakAfterFirstWrite = true;
    const DatabaseOutage::Store store{
        .nextId = [&] { return ++lastId; },
        .write =
            [&](const EventRow& r, double id) {
                ++writes;
                rows[id] = r.mensagem_erro;
                if (std::exchange(breakAfterFirstWrite, false)) throw lost();
            },
        .written = [&](double id) { return rows.count(id) > 0; },
        .entryExists = [&](double id) { return entries.count(id) > 0; },
        .labelTaken = {}};

    AnsweredBoxes answered(seconds(30));
    for (double entry : {1, 2, 3})
        answered.answered(registeredBox(entry, 40 + entry), Clock::now());
    DatabaseOutage outage;
    outage.checkAfterReconnect(answered.takeAtLoss());
    outage.failed(Clock::time_point{}, QStringLiteral("lost"), QStringLiteral("away"));

    auto r = outage.flush(store, Clock::time_point{} + seconds(1));
    EXPECT_FALSE(r.recovered);
    EXPECT_TRUE(outage.active());
    EXPECT_EQ(r.checked, 1);  // box 1 is there; box 2's row broke the connection
    r = outage.flush(store, Clock::time_point{} + seconds(10));
    ASSERT_TRUE(r.recovered);
    EXPECT_FALSE(outage.active());
    EXPECT_EQ(r.checked, 2);
    ASSERT_EQ(r.missing.size(), 1u);
    EXPECT_EQ(r.missing[0].idLoteEntrada, 2);
    EXPECT_EQ(writes, 1);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(rows.begin()->second.startsWith(u"Caixa 20 (pré-etiqueta 42)"));
}

// ---------------------------------------------------------------- on the demo plant

class FailoverCheckPlant : public testsupport::DemoPlantTest {
protected:
    void SetUp() override {
        DemoPlantTest::SetUp();
        database.adopt(session);
        events = std::make_unique<EventLogWriter>(
            database, capture::statements::Q_InsereProducao_Automatica());
    }
    qint64 count(const QString& sql, const testsupport::Bindings& b = {}) {
        return one(sql, b).toInteger();
    }
    db::Database database;
    equipment::MonitoringLog log;
    std::unique_ptr<EventLogWriter> events;
};

// Three boxes answered; the connection is lost and the station stopped with
// the check pending in its spool file; the server it comes back to lacks the
// second box (its whole transaction). The next run finds the check in the
// file: the missing box gets one event row with its pre-label and reading,
// the others none, and the file goes once nothing waits in it.
TEST_F(FailoverCheckPlant, ABoxGoneFromTheServerGetsOneRowAndTheRestNone) {
    RegistroCaixa registration(lineContext(3), *events, &log);
    CaptureCycle cycle(database, lineContext(3), &registration);
    AnsweredBoxes answered(seconds(30));
    std::vector<BoxState> boxes;
    for (int preLabel : {43, 48, 53}) {
        boxes.push_back(cycle.run(reading("000100101", preLabel, "04", 20000)));
        ASSERT_TRUE(boxes.back().ok()) << boxes.back().vERRO.toStdString();
        answered.answered(boxes.back(), Clock::now());
    }

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("kept-rows.sqlite"));
    {
        DatabaseOutage outage;
        outage.useSpool(KeptRowsSpool::open(path));
        outage.failed(Clock::time_point{}, QStringLiteral("lost"), QStringLiteral("away"));
        outage.keep(rejectedBoxRow(BoxState(), 3));
        outage.checkAfterReconnect(answered.takeAtLoss());
        // The database is still away when the kept row is written: the
        // checks stay in the file.
        DatabaseOutage::Store away = DatabaseOutage::plantStore(database, *events);
        away.entryExists = [](double) -> bool { throw lost(); };
        const auto r = outage.flush(away, Clock::time_point{} + seconds(1));
        EXPECT_EQ(r.written, 1);
        EXPECT_EQ(r.checked, 0);
        EXPECT_TRUE(QFile::exists(path));
    }

    const BoxState& gone = boxes[1];
    const testsupport::Bindings entry = {{"e", db::Value::real(gone.vIdLoteEntrada)}};
    run(QStringLiteral("DELETE FROM zenir_pcp.producao_automatica WHERE id_lote_entrada = :e"),
        entry);
    run(QStringLiteral("DELETE FROM zenir_pcp.etiqueta_pendente WHERE id_lote_entrada = :e"),
        entry);
    run(QStringLiteral("DELETE FROM zenir_pcp.lote_entrada WHERE id_lote_entrada = :e"), entry);

    const QString text = AnsweredBoxes::missingText(gone.numeroCaixa, 48);
    const auto rowsOfText = [&] {
        return run(QStringLiteral("SELECT id_pre_etiqueta, id_lote_entrada, string_plc"
                                  " FROM zenir_pcp.producao_automatica WHERE mensagem_erro = :t"),
                   {{"t", db::Value::text(text)}});
    };
    ASSERT_TRUE(rowsOfText().empty());
    // The boxes still there were answered once their labels were out; the
    // server came back with their pending-label rows (the deletes that
    // followed the prints did not reach it).
    const QString pendingOfTheOthers = QStringLiteral(
        "SELECT COUNT(*) FROM zenir_pcp.etiqueta_pendente WHERE id_lote_entrada IN (:a, :b)");
    const testsupport::Bindings others = {{"a", db::Value::real(boxes[0].vIdLoteEntrada)},
                                          {"b", db::Value::real(boxes[2].vIdLoteEntrada)}};
    ASSERT_EQ(count(pendingOfTheOthers, others), 2);
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "the station started again" : "and once more");
        DatabaseOutage outage;
        outage.useSpool(KeptRowsSpool::open(path));
        EXPECT_EQ(outage.active(), run == 0);
        const auto r = outage.flush(DatabaseOutage::plantStore(database, *events),
                                    Clock::time_point{} + seconds(5));
        EXPECT_EQ(r.checked, run == 0 ? 3 : 0);
        ASSERT_EQ(r.missing.size(), run == 0 ? 1u : 0u);
        if (run == 0) {
            EXPECT_EQ(r.missing[0].idLoteEntrada, gone.vIdLoteEntrada);
        }
        EXPECT_FALSE(outage.active());
        EXPECT_FALSE(QFile::exists(path));
    }
    // Their labels count as taken: none is printed again.
    EXPECT_EQ(count(pendingOfTheOthers, others), 0);
    const auto rows = rowsOfText();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0].toInteger(), 48);
    EXPECT_TRUE(rows[0][1].isNull());
    EXPECT_EQ(rows[0][2].toText(), gone.FRetorno);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM zenir_pcp.producao_automatica"
                                   " WHERE mensagem_erro LIKE 'Caixa % registrada no servidor%'")),
              1);
}

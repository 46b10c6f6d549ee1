// A line's figures for a production day on both backends: what counts as
// accepted and refused (cancelled entries, other lines and the day's edges
// left out), the hours, the refusals by code, the boxes per minute, the order
// item in progress and the weights against the product's limits.
#include "tests/schema/PlantFixture.h"

#include "schema/PlantSchema.h"
#include "window/LineFigures.h"

#include <gtest/gtest.h>

namespace {

using testsupport::PlantTest;

const QDate kDay(2026, 12, 16);

QDateTime at(int day, int hour, int minute) {
    return QDateTime(kDay.addDays(day), QTime(hour, minute));
}

class LineFiguresTest : public PlantTest {
protected:
    void SetUp() override {
        PlantTest::SetUp();
        // P200 weighed between its limits; P201 of standard weight 10 kg.
        run(
            QStringLiteral("INSERT INTO ZENIR_VEN.PRODUTO (SEQUENCIAL_PRODUTO, CODIGO_PRODUTO,"
                           " DESCRICAO, PESO_MINIMO, PESO_MAXIMO) VALUES (200, 'P200', 'Picanha',"
                           " 18, 22)"));
        run(
            QStringLiteral("INSERT INTO ZENIR_VEN.PRODUTO (SEQUENCIAL_PRODUTO, CODIGO_PRODUTO,"
                           " DESCRICAO, PERMITE_PESO_PADRAO, TIPO_PESO_PADRAO, PESO_LIQUIDO,"
                           " VARIACAO_PESO_PADRAO_MINIMO, VARIACAO_PESO_PADRAO_MAXIMO)"
                           " VALUES (201, 'P201', 'Fraldinha', 1, 'V', 10, 0.5, 0.5)"));
        // Item 300: 100 boxes of P200; item 301: 50 kg of P201.
        run(
            QStringLiteral("INSERT INTO ZENIR_PCP.ITEM_TABELA_PCP (ID_ITEM_TABELA_PCP,"
                           " ID_TABELA_PCP, SEQUENCIAL_PRODUTO, QUANTIDADE_PRODUZIR,"
                           " TIPO_UNIDADE_MEDIDA) VALUES (300, 1, 200, 100, 'U')"));
        run(
            QStringLiteral("INSERT INTO ZENIR_PCP.ITEM_TABELA_PCP (ID_ITEM_TABELA_PCP,"
                           " ID_TABELA_PCP, SEQUENCIAL_PRODUTO, QUANTIDADE_PRODUZIR,"
                           " TIPO_UNIDADE_MEDIDA) VALUES (301, 1, 201, 50, 'P')"));
    }

    // An accepted box: its entry and its event row.
    void accepted(const QDateTime& when, int product, int item, double weight,
                  std::optional<double> realWeight = {}, bool cancelled = false, int line = 9) {
        ++rows_;
        run(QStringLiteral(
                "INSERT INTO ZENIR_PCP.LOTE_ENTRADA (ID_LOTE_ENTRADA, SEQUENCIAL_PRODUTO,"
                " ID_ITEM_TABELA_PCP, PESO, PESO_PADRAO_REAL, CANCELADO,"
                " ID_LINHA_PRODUCAO, DATA_PRODUCAO) VALUES (:id, :p, :i, :w, :r, :c, :l, :d)"),
            {{"id", db::Value::integer(rows_)},
             {"p", db::Value::integer(product)},
             {"i", db::Value::integer(item)},
             {"w", db::Value::real(weight)},
             {"r", realWeight ? db::Value::real(*realWeight) : db::Value()},
             {"c", db::Value::integer(cancelled ? 1 : 0)},
             {"l", db::Value::integer(line)},
             {"d", db::Value::dateTime(QDateTime(kDay, QTime(0, 0)))}});
        event(when, QStringLiteral("Gerado Lote Entrada %1").arg(rows_), line, rows_);
    }
    void refused(const QDateTime& when, const char* code, int line = 9) {
        ++rows_;
        event(when, QStringLiteral("%1: recusada").arg(QLatin1String(code)), line, 0);
    }
    void event(const QDateTime& when, const QString& message, int line, int entry) {
        run(QStringLiteral("INSERT INTO ZENIR_PCP.PRODUCAO_AUTOMATICA (ID_PRODUCAO_AUTOMATICA,"
                           " ID_LINHA_PRODUCAO, ID_LOTE_ENTRADA, DATA_CRIACAO, MENSAGEM_ERRO)"
                           " VALUES (:id, :l, :e, :t, :m)"),
            {{"id", db::Value::integer(rows_)},
             {"l", db::Value::integer(line)},
             {"e", entry ? db::Value::integer(entry) : db::Value()},
             {"t", db::Value::dateTime(when)},
             {"m", db::Value::text(message)}});
    }
    LineFigures figures(const QDateTime& now, const QTime& dayStart = QTime(5, 0)) {
        return readLineFigures(session, {db::Value::integer(9), kDay, dayStart, now});
    }
    int lastRow() const { return rows_; }

private:
    int rows_ = 0;
};

TEST_F(LineFiguresTest, TheDayCountsItsOwnBoxesHourByHour) {
    accepted(at(0, 4, 59), 200, 300, 19);  // before the day starts
    accepted(at(0, 5, 0), 200, 300, 20);
    refused(at(0, 5, 30), "ERROR_0009");
    accepted(at(0, 23, 10), 200, 300, 21);
    accepted(at(0, 23, 20), 200, 300, 19, {}, /*cancelled=*/true);
    refused(at(1, 0, 30), "ERROR_0001");
    refused(at(1, 0, 31), "ERROR_0001");
    refused(at(1, 0, 32), "ERROR_0009");
    accepted(at(1, 1, 0), 200, 300, 20, {}, false, /*line=*/8);  // another line
    accepted(at(1, 1, 25), 201, 301, 10, 10.3);
    accepted(at(1, 1, 28), 201, 301, 10, 10.1);
    accepted(at(1, 5, 0), 200, 300, 20);  // the next day

    const LineFigures f = figures(at(1, 1, 30));
    EXPECT_EQ(f.accepted, 4);
    EXPECT_EQ(f.refused, 4);
    EXPECT_DOUBLE_EQ(f.netKg, 61);
    EXPECT_DOUBLE_EQ(f.boxesPerMinute, 0.2);  // two boxes in the last ten minutes

    ASSERT_EQ(f.hours.size(), 24u);
    EXPECT_EQ(f.hours.front().start, at(0, 5, 0));
    EXPECT_EQ(f.hours.back().start, at(1, 4, 0));
    const struct {
        int index, accepted, refused;
    } bars[] = {{0, 1, 1}, {18, 1, 0}, {19, 0, 3}, {20, 2, 0}};
    int shown = 0;
    for (const auto& b : bars) {
        EXPECT_EQ(f.hours[b.index].accepted, b.accepted) << b.index;
        EXPECT_EQ(f.hours[b.index].refused, b.refused) << b.index;
        shown += b.accepted + b.refused;
    }
    EXPECT_EQ(shown, f.accepted + f.refused);  // nothing in the other hours

    ASSERT_EQ(f.refusals.size(), 2u);  // equal counts: by code
    EXPECT_EQ(f.refusals[0].code, u"ERROR_0001");
    EXPECT_EQ(f.refusals[0].count, 2);
    EXPECT_EQ(f.refusals[1].code, u"ERROR_0009");
    EXPECT_EQ(f.refusals[1].count, 2);

    // The last box's item: 50 kg planned, 20 kg made.
    ASSERT_TRUE(f.current);
    EXPECT_EQ(f.current->codigoProduto, u"P201");
    EXPECT_DOUBLE_EQ(f.current->made, 20);
    EXPECT_DOUBLE_EQ(f.current->left(), 30);
}

TEST_F(LineFiguresTest, WeightsAgainstTheLimitsAndTheGiveAway) {
    // A standard-weight product: the real weights, 0.4 kg over 2 x 10 kg.
    accepted(at(0, 6, 0), 201, 301, 10, 10.3);
    accepted(at(0, 6, 1), 201, 301, 10, 10.1);
    LineFigures f = figures(at(0, 7, 0));
    ASSERT_TRUE(f.weights);
    EXPECT_TRUE(f.weights->standardWeight);
    EXPECT_DOUBLE_EQ(f.weights->minimum, 9.5);
    EXPECT_DOUBLE_EQ(f.weights->maximum, 10.5);
    EXPECT_NEAR(f.weights->giveAwayKg, 0.4, 1e-9);
    EXPECT_NEAR(f.weights->giveAwayPercent, 2.0, 1e-9);

    // A product weighed between limits: the bins span the limits, and every
    // box falls in the bin of its weight.
    accepted(at(0, 6, 10), 200, 300, 18.2);
    accepted(at(0, 6, 11), 200, 300, 21.9);
    accepted(at(0, 6, 12), 200, 300, 23.0);  // above the limit: still shown
    f = figures(at(0, 7, 0));
    ASSERT_TRUE(f.weights);
    EXPECT_FALSE(f.weights->standardWeight);
    EXPECT_EQ(f.weights->codigoProduto, u"P200");
    EXPECT_DOUBLE_EQ(f.weights->giveAwayKg, 0);
    ASSERT_FALSE(f.weights->bins.empty());
    EXPECT_DOUBLE_EQ(f.weights->bins.front().from, 18);
    EXPECT_DOUBLE_EQ(f.weights->bins.back().to, 23);
    for (double w : {18.2, 21.9, 23.0}) {
        int in = 0;
        for (const WeightBin& b : f.weights->bins)
            if (b.count > 0 && w >= b.from - 1e-9 && w <= b.to + 1e-9) ++in;
        EXPECT_EQ(in, 1) << w;
    }
    int total = 0;
    for (const WeightBin& b : f.weights->bins) total += b.count;
    EXPECT_EQ(total, 3);
}

TEST_F(LineFiguresTest, ARefreshReadsWhatWasWrittenSinceEvenInAnEarlierHour) {
    LineFiguresReader reader(session);
    const auto read = [&](const QDateTime& now) {
        return reader.read({db::Value::integer(9), kDay, QTime(5, 0), now});
    };
    accepted(at(0, 6, 0), 200, 300, 20);
    refused(at(0, 9, 0), "ERROR_0009");
    EXPECT_EQ(read(at(0, 12, 0)).accepted, 1);

    accepted(at(0, 12, 5), 200, 300, 21);  // this hour
    // Written now with the box's own time hours ago (kept during an outage).
    accepted(at(0, 7, 30), 200, 300, 19);
    refused(at(0, 8, 0), "ERROR_0001");
    const LineFigures f = read(at(0, 12, 10));
    EXPECT_EQ(f.accepted, 3);
    EXPECT_EQ(f.refused, 2);
    EXPECT_DOUBLE_EQ(f.netKg, 60);
    EXPECT_EQ(f.hours[2].accepted, 1);  // 07:00
    EXPECT_EQ(f.hours[3].refused, 1);   // 08:00
    ASSERT_EQ(f.refusals.size(), 2u);

    // An entry of the last hour cancelled afterwards, without a new row.
    run(QStringLiteral("UPDATE ZENIR_PCP.LOTE_ENTRADA SET CANCELADO = 1 WHERE PESO = 21"));
    EXPECT_EQ(read(at(0, 12, 20)).accepted, 2);
    // The same reader on another day starts afresh.
    EXPECT_EQ(
        reader.read({db::Value::integer(9), kDay.addDays(1), QTime(5, 0), at(1, 12, 0)}).accepted,
        0);
}

// Whoever changes the rows (the line, a cancel from the pending labels, an
// entry written after its event row, a row moved out of the day), the same
// reader counts every box once, in whichever hour it changed.
TEST_F(LineFiguresTest, EveryChangeToTheRowsShowsAtTheNextRead) {
    LineFiguresReader reader(session);
    const QDateTime now = at(0, 12, 0);
    accepted(at(0, 6, 0), 200, 300, 20);   // entry 1
    accepted(at(0, 6, 10), 200, 300, 21);  // entry 2
    accepted(at(0, 7, 0), 200, 300, 19);   // entry 3
    refused(at(0, 6, 20), "ERROR_0009");   // row 4
    const auto entry = [](int id) { return db::Value::integer(id); };
    const struct {
        const char* change;
        QString sql;
        testsupport::Bindings values;
        struct {
            int accepted, refused;
            double netKg;
            int at6, at7;  // accepted boxes at 06:00 and 07:00
            int made;      // the order item's boxes, all days
        } want;
    } steps[] = {
        {"counted", QString(), {}, {3, 1, 60, 2, 1, 3}},
        {"an entry cancelled",
         QStringLiteral(
             "UPDATE ZENIR_PCP.LOTE_ENTRADA SET CANCELADO = 1 WHERE ID_LOTE_ENTRADA = :e"),
         {{"e", entry(2)}},
         {2, 1, 39, 1, 1, 2}},
        {"a box cancelled from the pending labels",
         QStringLiteral("BEGIN ZENIR_PCP.PKG_LOTE_ENTRADA.CANCELAR_IMPRESSAO(:e, 'sem etiqueta');"
                        " END;"),
         {{"e", entry(3)}},
         {1, 1, 20, 1, 0, 1}},
        {"its event row left without entry",
         QStringLiteral("UPDATE ZENIR_PCP.PRODUCAO_AUTOMATICA SET ID_LOTE_ENTRADA = NULL"
                        " WHERE ID_LOTE_ENTRADA = :e"),
         {{"e", entry(3)}},
         {1, 1, 20, 1, 0, 1}},
        {"a cancel undone",
         QStringLiteral(
             "UPDATE ZENIR_PCP.LOTE_ENTRADA SET CANCELADO = 0 WHERE ID_LOTE_ENTRADA = :e"),
         {{"e", entry(2)}},
         {2, 1, 41, 2, 0, 2}},
        {"a weight corrected",
         QStringLiteral("UPDATE ZENIR_PCP.LOTE_ENTRADA SET PESO = 22 WHERE ID_LOTE_ENTRADA = :e"),
         {{"e", entry(1)}},
         {2, 1, 43, 2, 0, 2}},
        {"an event row written before its entry",
         QStringLiteral("INSERT INTO ZENIR_PCP.PRODUCAO_AUTOMATICA (ID_PRODUCAO_AUTOMATICA,"
                        " ID_LINHA_PRODUCAO, ID_LOTE_ENTRADA, DATA_CRIACAO, MENSAGEM_ERRO)"
                        " VALUES (50, 9, 50, :t, 'Gerado Lote Entrada')"),
         {{"t", db::Value::dateTime(at(0, 7, 30))}},
         {2, 1, 43, 2, 0, 2}},
        {"its entry",
         QStringLiteral("INSERT INTO ZENIR_PCP.LOTE_ENTRADA (ID_LOTE_ENTRADA, SEQUENCIAL_PRODUTO,"
                        " ID_ITEM_TABELA_PCP, PESO, CANCELADO) VALUES (50, 200, 300, 18, 0)"),
         {},
         {3, 1, 61, 2, 1, 3}},
        {"an accepted row deleted",
         QStringLiteral("DELETE FROM ZENIR_PCP.PRODUCAO_AUTOMATICA WHERE ID_LOTE_ENTRADA = :e"),
         {{"e", entry(1)}},
         {2, 1, 39, 1, 1, 3}},
        {"a refusal moved to the next day",
         QStringLiteral("UPDATE ZENIR_PCP.PRODUCAO_AUTOMATICA SET DATA_CRIACAO = :t"
                        " WHERE ID_PRODUCAO_AUTOMATICA = 4"),
         {{"t", db::Value::dateTime(at(1, 6, 0))}},
         {2, 0, 39, 1, 1, 3}},
        {"the entry written late cancelled",
         QStringLiteral(
             "UPDATE ZENIR_PCP.LOTE_ENTRADA SET CANCELADO = 1 WHERE ID_LOTE_ENTRADA = 50"),
         {},
         {1, 0, 21, 1, 0, 2}},
        {"and then deleted",
         QStringLiteral("DELETE FROM ZENIR_PCP.LOTE_ENTRADA WHERE CANCELADO = 1"),
         {},
         {1, 0, 21, 1, 0, 2}},
    };
    for (const auto& step : steps) {
        if (!step.sql.isEmpty()) run(step.sql, step.values);
        const LineFigures f = reader.read({db::Value::integer(9), kDay, QTime(5, 0), now});
        EXPECT_EQ(f.accepted, step.want.accepted) << step.change;
        EXPECT_EQ(f.refused, step.want.refused) << step.change;
        EXPECT_DOUBLE_EQ(f.netKg, step.want.netKg) << step.change;
        EXPECT_EQ(f.hours[1].accepted, step.want.at6) << step.change;
        EXPECT_EQ(f.hours[2].accepted, step.want.at7) << step.change;
        int weighed = 0;
        for (const WeightBin& b : f.weights ? f.weights->bins : std::vector<WeightBin>{})
            weighed += b.count;
        EXPECT_EQ(weighed, step.want.accepted) << step.change;  // one product all day
        ASSERT_TRUE(f.current) << step.change;
        EXPECT_DOUBLE_EQ(f.current->made, step.want.made) << step.change;
    }
}

// A day starting past the hour: its first half hour is its first bar, its
// last half hour (04:00 to 05:30) its last; nothing of the days either side.
TEST_F(LineFiguresTest, ADayStartingPastTheHourCountsItsEdges) {
    accepted(at(0, 5, 29), 200, 300, 20);  // the day before
    accepted(at(0, 5, 30), 200, 300, 20);
    refused(at(0, 5, 59), "ERROR_0001");
    accepted(at(0, 6, 0), 200, 300, 20);
    accepted(at(1, 4, 59), 200, 300, 20);
    accepted(at(1, 5, 10), 200, 300, 20);
    refused(at(1, 5, 29), "ERROR_0009");
    accepted(at(1, 5, 30), 200, 300, 20);  // the next day
    const LineFigures f = figures(at(1, 5, 29), QTime(5, 30));
    EXPECT_EQ(f.accepted, 4);
    EXPECT_EQ(f.refused, 2);
    EXPECT_EQ(f.hours.front().start, at(0, 5, 0));
    EXPECT_EQ(f.hours[0].accepted, 1);
    EXPECT_EQ(f.hours[0].refused, 1);
    EXPECT_EQ(f.hours[1].accepted, 1);
    EXPECT_EQ(f.hours[23].accepted, 2);
    EXPECT_EQ(f.hours[23].refused, 1);
    // Early in the day only its first part-hour has begun.
    EXPECT_EQ(figures(at(0, 5, 45), QTime(5, 30)).accepted, 1);
}

// A plant upgraded from before the figures were kept shows the rows it holds.
TEST_F(LineFiguresTest, AnUpgradedPlantCountsTheRowsAlreadyThere) {
    accepted(at(0, 6, 0), 200, 300, 20);
    accepted(at(0, 6, 5), 200, 300, 21, {}, /*cancelled=*/true);
    accepted(at(0, 9, 0), 201, 301, 10, 10.2);
    refused(at(0, 9, 30), "ERROR_0009");
    const int version = plant::latestVersion();
    run(QStringLiteral("DELETE FROM ZENIR_PCP.LINHA_HORA_ACEITAS"));
    run(QStringLiteral("DELETE FROM ZENIR_PCP.LINHA_HORA_RECUSAS"));
    run(QStringLiteral("DELETE FROM ZENIR_PCP.ITEM_TABELA_PCP_FEITO"));
    run(QStringLiteral("DELETE ZENIR.VERSAO_ESQUEMA WHERE VERSAO = :v"),
        {{"v", db::Value::integer(version)}});
    EXPECT_EQ(figures(at(0, 12, 0)).accepted, 0);  // read from what the database keeps
    ASSERT_EQ(plant::upgradePlant(*session), 1);
    const LineFigures f = figures(at(0, 12, 0));
    EXPECT_EQ(f.accepted, 2);
    EXPECT_EQ(f.refused, 1);
    EXPECT_DOUBLE_EQ(f.netKg, 30);
    EXPECT_EQ(f.hours[4].refused, 1);
    ASSERT_TRUE(f.weights);
    EXPECT_NEAR(f.weights->giveAwayKg, 0.2, 1e-9);
    ASSERT_TRUE(f.current);
    EXPECT_DOUBLE_EQ(f.current->made, 10);  // item 301 is made in kilograms
    // Run again over the kept figures, the migration counts afresh.
    run(QStringLiteral("DELETE ZENIR.VERSAO_ESQUEMA WHERE VERSAO = :v"),
        {{"v", db::Value::integer(version)}});
    ASSERT_EQ(plant::upgradePlant(*session), 1);
    EXPECT_EQ(figures(at(0, 12, 0)).accepted, 2);
}

TEST_F(LineFiguresTest, AnEmptyDayHasNoItemAndNoWeights) {
    const LineFigures f = figures(at(0, 12, 0));
    EXPECT_EQ(f.accepted + f.refused, 0);
    EXPECT_EQ(f.hours.size(), 24u);
    EXPECT_FALSE(f.current);
    EXPECT_FALSE(f.weights);
}

}  // namespace

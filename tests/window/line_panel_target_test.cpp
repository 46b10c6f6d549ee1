// The line panel's target line: the boxes per hour an order item's plan asks
// for and the line drawn over the day's hours (plain values), and the plan
// read back from the plant, both backends.
#include "tests/schema/PlantFixture.h"

#include "window/LinePanelPlan.h"

#include <gtest/gtest.h>

namespace {

using testsupport::PlantTest;

// A production day of 24 hours from 05:00.
std::vector<LineHour> aDay() {
    // Builds 24 hourly bars on one fixed date. Bar i starts at 05:00 plus i hours, so bar 23
    // starts at 04:00 the next morning. The two counts stay at zero because the target line
    // depends only on the bar times.
    std::vector<LineHour> hours;
    for (int h = 0; h < 24; ++h)
        hours.push_back({QDateTime(QDate(2026, 12, 16), QTime(5, 0)).addSecs(3600 * h), 0, 0});
    return hours;
}

// Fills OrderItemPlan in its field order: planned, kilogram flag, kilograms per box, shift start,
// shift end. An empty text parses to an invalid QTime, which is how the "no shift" case builds its
// plan.
OrderItemPlan plan(double planned, const char* start, const char* end, bool kg = false,
                   double kgPerBox = 0) {
    return {planned, kg, kgPerBox, QTime::fromString(QLatin1String(start), QStringLiteral("HH:mm")),
            QTime::fromString(QLatin1String(end), QStringLiteral("HH:mm"))};
}

// Worked cases. 400 boxes over 06:00-14:00 is 8 hours, so 50 an hour, drawn from the left edge of
// bar 1 (06:00, x = 0.5) to the right edge of bar 8 (13:00, x = 8.5). From 06:30, 375 boxes over
// 7.5 hours is also 50, but the half hour asks only 25 over bar 1. In the night shift, 22:00 is
// bar 17 (x = 16.5) and 05:00 is bar 0 (x = -0.5). 4000 kg at 20 kg a box is 200 boxes, so 25 an
// hour.
TEST(TargetLine, TheRateOverTheShiftsHoursAndNoneWithoutOne) {
    using Lines = std::vector<std::vector<QPointF>>;
    const struct {
        const char* what;
        OrderItemPlan plan;
        std::optional<double> rate;
        Lines lines;  // bar i stands at x = i; 05:00 is bar 0
    } cases[] = {
        {"400 boxes over 06:00-14:00", plan(400, "06:00", "14:00"), 50, {{{0.5, 50}, {8.5, 50}}}},
        {"a shift from half past asks half in its first hour",
         plan(375, "06:30", "14:00"),
         50,
         {{{0.5, 25}, {1.5, 25}, {1.5, 50}, {8.5, 50}}}},
        {"a night shift: its last hour opens the day, the rest closes it",
         plan(400, "22:00", "06:00"),
         50,
         {{{-0.5, 50}, {0.5, 50}}, {{16.5, 50}, {23.5, 50}}}},
        {"4000 kg of 20 kg boxes over 8 hours",
         plan(4000, "06:00", "14:00", true, 20),
         25,
         {{{0.5, 25}, {8.5, 25}}}},
        {"kilograms without a box packed yet", plan(4000, "06:00", "14:00", true, 0), {}, {}},
        {"no shift", plan(400, "", ""), {}, {}},
        {"a shift that ends where it starts", plan(400, "06:00", "06:00"), {}, {}},
        {"nothing planned", plan(0, "06:00", "14:00"), {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // An empty optional compares equal only to another empty one, so the last four cases check
        // that no rate is given, not that the rate is zero.
        EXPECT_EQ(targetBoxesPerHour(c.plan), c.rate);
        // A plan without a rate must also draw no segments, so the expected result is an empty
        // list of lines.
        EXPECT_EQ(targetLines(aDay(), c.plan), c.lines);
    }
}

// Adds one shift, two orders and three items on top of the plant fixture, for readOrderItemPlan to
// read back.
class OrderItemPlanTest : public PlantTest {
protected:
    void SetUp() override {
        PlantTest::SetUp();
        // This shift crosses midnight (22:00 to 06:00) and lasts 8 hours, which gives the
        // 50-an-hour night case when read back.
        run(
            QStringLiteral("INSERT INTO ZENIR_PCP.TURNO (ID_TURNO, HORA_INICIO, HORA_FIM)"
                           " VALUES (1, '22:00', '06:00')"));
        // Order 500 in the night shift, order 501 without a shift.
        for (const auto& [order, shift] : {std::pair{500, db::Value::integer(1)}, {501, {}}})
            run(QStringLiteral("INSERT INTO ZENIR_PCP.TABELA_PCP (ID_TABELA_PCP, CODIGO_EMPRESA,"
                               " ID_TURNO) VALUES (:id, 1, :turno)"),
                {{"id", db::Value::integer(order)}, {"turno", shift}});
        // Items: 600 of 400 boxes, 601 of 4000 kg, 602 without a quantity
        // and its order without a shift.
        const struct {
            int id, order;
            db::Value planned, unit;
        } items[] = {{600, 500, db::Value::integer(400), db::Value::text(QStringLiteral("U"))},
                     {601, 500, db::Value::integer(4000), db::Value::text(QStringLiteral("P"))},
                     {602, 501, {}, {}}};
        // The reads below expect unit "U" to come back as boxes and "P" as kilograms. Item 602's
        // quantity and unit go in as empty values.
        for (const auto& i : items)
            run(QStringLiteral("INSERT INTO ZENIR_PCP.ITEM_TABELA_PCP (ID_ITEM_TABELA_PCP,"
                               " ID_TABELA_PCP, SEQUENCIAL_PRODUTO, QUANTIDADE_PRODUZIR,"
                               " TIPO_UNIDADE_MEDIDA) VALUES (:id, :op, 1, :q, :u)"),
                {{"id", db::Value::integer(i.id)},
                 {"op", db::Value::integer(i.order)},
                 {"q", i.planned},
                 {"u", i.unit}});
        // Item 601's boxes: 18 and 22 kg, and a cancelled one that does not count.
        int id = 0;
        // The reads below expect 20 kg per box for item 601: (18 + 22) / 2, with the cancelled 100
        // kg box left out. Counting it would give 140 / 3, about 46.7. The ids run 1 to 3 through
        // ++id.
        for (const auto& [kg, cancelled] : {std::pair{18.0, 0}, {22.0, 0}, {100.0, 1}})
            run(QStringLiteral("INSERT INTO ZENIR_PCP.LOTE_ENTRADA (ID_LOTE_ENTRADA,"
                               " SEQUENCIAL_PRODUTO, ID_ITEM_TABELA_PCP, PESO, CANCELADO)"
                               " VALUES (:id, 1, 601, :kg, :c)"),
                {{"id", db::Value::integer(++id)},
                 {"kg", db::Value::real(kg)},
                 {"c", db::Value::integer(cancelled)}});
    }
};

TEST_F(OrderItemPlanTest, TheItemsQuantityItsOrdersShiftAndItsBoxesWeight) {
    // Item 600 takes its shift from order 500, so 400 boxes over the 8 night hours gives 50 an
    // hour.
    const std::optional<OrderItemPlan> boxes = readOrderItemPlan(session, db::Value::integer(600));
    ASSERT_TRUE(boxes);
    EXPECT_EQ(boxes->planned, 400);
    EXPECT_FALSE(boxes->inKilograms);
    EXPECT_EQ(boxes->shiftStart, QTime(22, 0));
    EXPECT_EQ(boxes->shiftEnd, QTime(6, 0));
    EXPECT_EQ(targetBoxesPerHour(*boxes), 50);

    const std::optional<OrderItemPlan> kg = readOrderItemPlan(session, db::Value::integer(601));
    ASSERT_TRUE(kg);
    EXPECT_TRUE(kg->inKilograms);
    EXPECT_DOUBLE_EQ(kg->kgPerBox, 20);
    EXPECT_EQ(targetBoxesPerHour(*kg), 25);  // 200 boxes of 20 kg over 8 hours

    // Item 602 still yields a plan, but its shift start is invalid, so no rate comes out of it.
    const std::optional<OrderItemPlan> none = readOrderItemPlan(session, db::Value::integer(602));
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->shiftStart.isValid());
    EXPECT_FALSE(targetBoxesPerHour(*none));

    // An unknown item gives no plan at all. Item 602, by contrast, gives a plan that has no rate.
    EXPECT_FALSE(readOrderItemPlan(session, db::Value::integer(699)));
}

}  // namespace

// The slaughter records a printed label marks, on both backends: those of the
// label's badge (its first four characters), slaughter date and company are
// flagged printed; a second copy of a badge already printed flags them
// reprinted by the database user instead, and one never printed is flagged
// printed.
#include "tests/schema/PlantFixture.h"

#include "labels/LabelRun.h"
#include "labels/MarcarImpressaoAbate.h"

#include <gtest/gtest.h>

#include <QDate>

#include <map>

namespace {

using testsupport::PlantTest;

const QDate kDay(2026, 12, 16);

// A slaughter record's flags: IMPRIMIU, SEGUNDA_VIA, USUARIO_SEGUNDA_VIA.
struct Flags {
    qint64 printed, secondCopy;
    QString user;
    bool operator==(const Flags&) const = default;
};
void PrintTo(const Flags& f, std::ostream* os) {
    *os << "{IMPRIMIU " << f.printed << ", SEGUNDA_VIA " << f.secondCopy << ", "
        << f.user.toStdString() << "}";
}

class SlaughterMarkingTest : public PlantTest {
protected:
    void SetUp() override {
        PlantTest::SetUp();
        const struct {
            int id;
            const char* badge;
            QDate day;
            int company;
            int printed;
        } rows[] = {
            {1, "A123-01", kDay, 1, 0},              // the label's badge
            {2, "A123-02", kDay, 1, 0},              // the same badge, another carcass
            {3, "A124-01", kDay, 1, 0},              // another badge
            {4, "A123-01", kDay.addDays(-1), 1, 0},  // another day
            {5, "A123-01", kDay, 2, 0},              // another company
            {6, "B777-01", kDay, 1, 1},              // printed already
            {7, "B777-02", kDay, 1, 0},
        };
        for (const auto& r : rows)
            run(QStringLiteral(
                    "INSERT INTO ZENIR_PEC.REGISTRO_ABATE (ID_REGISTRO_ABATE, CRACHA,"
                    " DATA_ABATE, CODIGO_EMPRESA, IMPRIMIU) VALUES (:i, :c, :d, :e, :p)"),
                {{"i", db::Value::integer(r.id)},
                 {"c", db::Value::text(QString::fromLatin1(r.badge))},
                 {"d", db::Value::dateTime(QDateTime(r.day, QTime(0, 0)))},
                 {"e", db::Value::integer(r.company)},
                 {"p", db::Value::integer(r.printed)}});
        labelRun.session = session;
    }
    void mark(const char* badge, bool secondCopy) {
        labels::TEtiqueta e;
        e.cracha = QString::fromLatin1(badge);
        e.dataAbate = db::Value::dateTime(QDateTime(kDay, QTime(0, 0)));
        e.codigoEmpresa = db::Value::integer(1);
        e.seta2ViaImpressa = secondCopy;
        labels::MarcarImpressaoAbate(labelRun, e);
    }
    // Each record's flags, by id.
    std::map<int, Flags> flags() {
        std::map<int, Flags> out;
        for (const auto& r :
             run(QStringLiteral("SELECT ID_REGISTRO_ABATE, NVL(IMPRIMIU, 0), NVL(SEGUNDA_VIA, 0),"
                                " USUARIO_SEGUNDA_VIA FROM ZENIR_PEC.REGISTRO_ABATE")))
            out[static_cast<int>(r[0].toInteger())] = {r[1].toInteger(), r[2].toInteger(),
                                                       r[3].isNull() ? QString() : r[3].toText()};
        return out;
    }
    labels::LabelRun labelRun;
};

TEST_F(SlaughterMarkingTest, TheBadgesRecordsOfTheDayAndCompanyAreFlaggedPrinted) {
    mark("A123 LOTE 9", false);
    const std::map<int, Flags> f = flags();
    const int expectedPrinted[] = {0, 1, 1, 0, 0, 0, 1, 0};
    for (int id = 1; id <= 7; ++id) {
        EXPECT_EQ(f.at(id).printed, expectedPrinted[id]) << id;
        EXPECT_EQ(f.at(id).secondCopy, 0) << id;
    }
}

TEST_F(SlaughterMarkingTest, ASecondCopyFlagsPrintedRecordsReprintedByTheDatabaseUser) {
    const QString user = one(QStringLiteral("SELECT TRIM(USER) FROM DUAL")).toText();
    ASSERT_FALSE(user.isEmpty());
    // B777: record 6 printed already, record 7 not; only the printed one is a second copy.
    mark("B777", true);
    std::map<int, Flags> f = flags();
    EXPECT_EQ(f.at(6), (Flags{1, 1, user}));
    EXPECT_EQ(f.at(7), (Flags{0, 0, QString()}));
    for (int id = 1; id <= 5; ++id) EXPECT_EQ(f.at(id), (Flags{0, 0, QString()})) << id;

    // A123 was never printed: a second copy of it is its first print.
    mark("A123", true);
    f = flags();
    EXPECT_EQ(f.at(1), (Flags{1, 0, QString()}));
    EXPECT_EQ(f.at(2), (Flags{1, 0, QString()}));
    EXPECT_EQ(f.at(3), (Flags{0, 0, QString()}));
}

}  // namespace

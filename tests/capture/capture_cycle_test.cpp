// The capture cycle on the demo plant (both backends): a reading string
// driven through the checks, the order resolution and the separation lots,
// with a registration step that records what reached it.
#include "tests/schema/PlantFixture.h"

#include "capture/CaptureCycle.h"
#include "capture/ErrorCatalogue.h"
#include "capture/OrderResolution.h"
#include "capture/SeparationLots.h"
#include "database/Database.h"
#include "database/Query.h"
#include "schema/DemoPlant.h"
#include "tests/capture/DemoReadings.h"
#include "schema/PlantSchema.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QSet>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <thread>

using namespace capture;
using capturetests::lineContext;
using capturetests::reading;

namespace {

// Turns a catalogue number into the text the cycle puts in vERRO, so an expected code compares
// directly with a box's result; callers pass an empty QString when no error is expected instead of
// calling this with 0.
QString code(int c) {
    return ErrorCatalogue::text(c);
}

// Registers nothing: notes the boxes that reached registration.
class RecordingRegistration : public BoxRegistration {
public:
    // Counts the boxes that reached registration and keeps a copy of the last one, so a test can
    // check the fields of the good box after its cycle has returned; it writes nothing to the
    // plant.
    void registrar(db::Database&, BoxState& box) override {
        ++registered;
        last = box;
    }
    std::atomic<int> registered{0};
    BoxState last;
};

// Runs the capture cycle on the fixture's demo plant by adopting its session. The box() helper
// builds a new CaptureCycle for each reading, so one reading carries nothing over to the next
// except what it wrote to the database and the registration's counters.
class CaptureCycleTest : public testsupport::DemoPlantTest {
protected:
    void SetUp() override {
        DemoPlantTest::SetUp();
        database.adopt(session);
    }
    BoxState box(const QString& text, double line = 3) {
        CaptureCycle cycle(database, lineContext(line), &registration);
        return cycle.run(text);
    }
    db::Database database;
    RecordingRegistration registration;
};

// Pre-labels on the demo: line = (id - 1) % 5 + 1; 1-40 already accepted;
// every 25th a sample (collected when a multiple of 50); 301-340 the export
// product on line 1. Product 1 (100101) gross 22 kg: net 15.4 to 37.4 kg;
// tare 0.93 kg for 4 pieces (box 0.85 + 4 x 0.02).
TEST_F(CaptureCycleTest, ChecksInTheirOrderWithTheirCodes) {
    // Each case is a reading and the error code it must end with. An error of 0 means the box
    // passes every check and reaches registration. preLabelFound records whether the pre-label
    // lookup succeeded before the box stopped.
    const struct {
        const char* what;
        QString text;
        int error;  // 0: reaches registration
        bool preLabelFound;
    } cases[] = {
        {"pre-label of ten zeros", reading("000100101", 0, "04", 20000), 1, false},
        {"product code not a number", QStringLiteral("00010X1010000000043R1004%20000g"), 1, false},
        {"zero product", reading("000000000", 43, "04", 20000), 1, false},
        {"pre-label not a number", QStringLiteral("00010010100000A0043R1004%20000g"), 1, false},
        {"pre-label does not exist", reading("000100101", 99999, "04", 20000), 4, false},
        {"box already accepted", reading("000100101", 3, "04", 20000), 5, true},
        {"sample not collected", reading("000100101", 75, "04", 20000), 18, true},
        {"weight not a number", QStringLiteral("0001001010000000043R1004%2a000g"), 2, true},
        {"weight zero", reading("000100101", 43, "04", 0), 2, true},
        {"pieces not a number", QStringLiteral("0001001010000000043R10x4%20000g"), 1, true},
        {"too few pieces", reading("000100101", 43, "01", 20000), 11, true},
        {"too many pieces", reading("000100101", 43, "09", 20000), 12, true},
        {"too light", reading("000100101", 43, "04", 15000), 8, true},
        {"too heavy", reading("000100101", 43, "04", 40000), 9, true},
        {"order of another line only", reading("000200101", 43, "04", 20000), 6, true},
        {"unknown product", reading("000999999", 43, "04", 20000), 6, true},
        {"concluded item", reading("000100104", 43, "04", 20000), 16, true},
        // Two faults: the earlier check's code.
        {"product code not a number, pre-label does not exist",
         QStringLiteral("00010X1010000099999R1004%20000g"), 1, false},
        {"pre-label does not exist, weight zero", reading("000100101", 99999, "04", 0), 4, false},
        {"box already accepted, too heavy", reading("000100101", 3, "04", 40000), 5, true},
        {"sample not collected, weight zero", reading("000100101", 75, "04", 0), 18, true},
        {"weight zero, pieces not a number", QStringLiteral("0001001010000000043R10x4%00000g"), 2,
         true},
        {"pieces not a number, unknown product", QStringLiteral("0009999990000000043R10x4%20000g"),
         1, true},
        {"unknown product, too few pieces", reading("000999999", 43, "01", 20000), 6, true},
        {"concluded item, too heavy", reading("000100104", 43, "04", 40000), 16, true},
        {"too few pieces, too heavy", reading("000100101", 43, "01", 40000), 11, true},
        {"too many pieces, too light", reading("000100101", 43, "09", 15000), 12, true},
        {"good box", reading("000100101", 43, "04", 20000), 0, true},
    };
    // The registration count before and after each reading proves that a rejected box never
    // reaches registration and a good box reaches it exactly once.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int before = registration.registered;
        const BoxState b = box(c.text);
        EXPECT_EQ(b.vERRO, c.error ? code(c.error) : QString());
        EXPECT_EQ(b.preEtiquetaExiste, c.preLabelFound);
        EXPECT_EQ(registration.registered - before, c.error ? 0 : 1);
    }
    const BoxState& good = registration.last;
    EXPECT_EQ(good.numero_op, u"1003");
    EXPECT_EQ(good.idItemTabelaPcp, 7);
    EXPECT_EQ(good.vLinhaProducao, 3);
    EXPECT_EQ(good.codigoSIF, 1234);
    // Tare is 0.85 for the box plus 4 x 0.02 for the pieces, giving 0.93. The recorded net is the
    // 20.000 kg read minus that tare: 20 - 0.93 = 19.07.
    EXPECT_NEAR(good.p_tara, 0.93, 1e-9);
    EXPECT_NEAR(good.Peso_Gravar, 19.07, 1e-9);
    // The limits are fractions of the product's 22 kg gross: 22 x 0.7 = 15.4 and 22 x 1.7 = 37.4.
    // That is why the 15 kg and 40 kg readings above are rejected as too light and too heavy.
    EXPECT_NEAR(good.peso_minimo, 22 * 0.7, 1e-9);
    EXPECT_NEAR(good.peso_maximo, 22 * 1.7, 1e-9);
    EXPECT_EQ(good.codigo_almoxarifado, 10);  // the line's warehouse
    EXPECT_EQ(good.data_Validade, good.p_data.addDays(90));
}

// A reading of 16.13 kg minus 0.93 tare is a real net of 15.2. That lies within 15 - 0.3 to 15 +
// 0.5, so the box is recorded at the standard 15. A reading of 16.54 kg gives 15.61, past 15.5,
// and fails with code 15.
TEST_F(CaptureCycleTest, StandardWeightProductIsRegisteredWithItsWeight) {
    // Product 2 (100102) on line 4: net 15 kg, tolerance -0.3 / +0.5; tare 0.93 kg.
    BoxState b = box(reading("000100102", 44, "04", 16130), 4);
    ASSERT_TRUE(b.ok()) << b.vERRO.toStdString();
    EXPECT_EQ(b.Peso_Gravar, 15);
    EXPECT_NEAR(b.vPesoPadraoReal, 15.2, 1e-9);
    b = box(reading("000100102", 44, "04", 16540), 4);
    EXPECT_EQ(b.vERRO, code(15));
}

// Sample collection is turned off so that pre-label 301 is not held as the first-box sample and
// goes on to registration. With no registration given, the cycle throws. The checks after that
// show the separation lot work it did was not kept: the pre-label has no lot and no lot exists for
// the product.
TEST_F(CaptureCycleTest, WithoutRegistrationAnAcceptedBoxFailsAndWritesNothing) {
    run(
        QStringLiteral("UPDATE zenir_pec.destino_abate SET utiliza_coleta_lote = 0"
                       " WHERE id_destino_abate = 2"));
    CaptureCycle cycle(database, lineContext(1));
    EXPECT_THROW(cycle.run(reading("000100105", 301, "04", 20930)), RegistrationNotAvailable);
    EXPECT_TRUE(one(QStringLiteral("SELECT id_lote_separacao FROM zenir_pcp.pre_etiqueta"
                                   " WHERE id_pre_etiqueta = 301"))
                    .isNull());
    EXPECT_EQ(one(QStringLiteral("SELECT COUNT(*) FROM zenir_pcp.lote_separacao"
                                 " WHERE sequencial_produto = 6"))
                  .toInteger(),
              0);
}

// A time before the company's start hour belongs to the previous production day. For example,
// 05:59 on the 5th falls on the 4th, and midnight does too. An empty start hour makes the
// production day the calendar date.
TEST(ProductionDay, BeginsAtTheCompanysHour) {
    const QDate d(2026, 3, 5);
    const struct {
        QTime at;
        const char* start;
        QDate day;
    } cases[] = {
        {QTime(5, 59), "06:00", d.addDays(-1)},
        {QTime(6, 0), "06:00", d},
        {QTime(0, 0), "06:00", d.addDays(-1)},
        {QTime(23, 59, 59), "06:00", d},
        {QTime(0, 0), "", d},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OrderResolution::productionDay(QDateTime(d, c.at), QLatin1String(c.start)), c.day)
            << c.at.toString().toStdString() << " " << c.start;
}

// With 25 boxes and 3 samples, each position falls 2 to 9 places after the previous one, and the
// first falls between 2 and 9. Position 1 is never drawn here, and no two samples are adjacent.
// The same lot number gives the same draw each time. Zero samples or zero boxes give no positions.
TEST(SamplePositions, DrawnWithinTheirStepsAndNeverNeighbours) {
    // 500 kg lot, 20 kg boxes, 3 samples: 25 boxes, step 8.
    for (double lot = 1; lot <= 200; ++lot) {
        const auto p = SeparationLots::drawPositions(lot, 25, 3, true);
        ASSERT_EQ(p.size(), 3u);
        EXPECT_GE(p[0], 2);
        EXPECT_LE(p[0], 9);
        for (size_t i = 1; i < p.size(); ++i) {
            EXPECT_GE(p[i], p[i - 1] + 2);
            EXPECT_LE(p[i], p[i - 1] + 9);
        }
        EXPECT_EQ(p, SeparationLots::drawPositions(lot, 25, 3, true));  // the lot's own draw
    }
    EXPECT_TRUE(SeparationLots::drawPositions(1, 25, 0, true).empty());
    EXPECT_TRUE(SeparationLots::drawPositions(1, 0, 3, true).empty());
}

// The export destination: 500 kg lots, first, last and 3 random samples.
class SeparationLotTest : public CaptureCycleTest {
protected:
    BoxState exportBox(int preLabel, qint64 grams = 20930) {
        return box(reading("000100105", preLabel, "04", grams), 1);
    }
    // The columns, by index: 0 lot, 1 position in the lot, 2 sample flag, 3 automatic sample, 4
    // net weight, 5 last label of the lot.
    std::vector<std::vector<db::Value>> preLabel(int id) {
        return run(QStringLiteral("SELECT id_lote_separacao, sequencia_etiqueta, amostra,"
                                  " amostra_automatica, peso_liquido, ultima_etiqueta_lote"
                                  " FROM zenir_pcp.pre_etiqueta WHERE id_pre_etiqueta = :id"),
                   {{"id", db::Value::integer(id)}});
    }
};

// The first box opens a lot and is taken as a sample (code 20). It holds position 1, carries
// sample flag S and the automatic mark, and its net weight is 20.
TEST_F(SeparationLotTest, FirstBoxOpensTheLotAsASampleThenBoxesFillIt) {
    BoxState first = exportBox(301);
    EXPECT_EQ(first.vERRO, code(20));
    auto p = preLabel(301);
    EXPECT_EQ(p[0][1].toInteger(), 1);
    EXPECT_EQ(p[0][2].toText(), u"S");
    EXPECT_EQ(p[0][3].toInteger(), 1);
    EXPECT_NEAR(p[0][4].toFloat(), 20, 1e-9);
    const double lot = p[0][0].toFloat();
    EXPECT_EQ(one(QStringLiteral("SELECT sequencia_lote FROM zenir_pcp.lote_separacao"
                                 " WHERE id_lote_separacao = :id"),
                  {{"id", db::Value::real(lot)}})
                  .toInteger(),
              3);  // the day already has lots 1 and 2 (of another product)

    // The next boxes take positions 2, 3, ...; the drawn ones are samples.
    const auto drawn = SeparationLots::drawPositions(lot, 25, 3, true);
    // Pre-label id - 300 gives the expected position: 302 takes 2 and 306 takes 5. A box is
    // answered with code 20 only when its position is one of the lot's own draw.
    for (int id = 302; id <= 306; ++id) {
        const BoxState b = exportBox(id);
        const int position = id - 300;
        const bool sample = std::find(drawn.begin(), drawn.end(), position) != drawn.end();
        EXPECT_EQ(b.vERRO, sample ? code(20) : QString()) << position;
        EXPECT_EQ(preLabel(id)[0][1].toInteger(), position);
        EXPECT_EQ(preLabel(id)[0][0].toFloat(), lot);
    }
    // A pre-label already in the lot keeps its place and weight: the first
    // box, once its sample was collected, is read again.
    const BoxState uncollected = exportBox(301);
    // Re-reading 301 before its sample was collected fails with code 18. Once data_coleta_amostra
    // is set, the box passes. It keeps position 1, and the lot's produced weight is not raised a
    // second time.
    EXPECT_EQ(uncollected.vERRO, code(18));
    run(
        QStringLiteral("UPDATE zenir_pcp.pre_etiqueta SET data_coleta_amostra = SYSDATE"
                       " WHERE id_pre_etiqueta = 301"));
    const double produced = one(QStringLiteral("SELECT peso_produzido FROM zenir_pcp.lote_separacao"
                                               " WHERE id_lote_separacao = :id"),
                                {{"id", db::Value::real(lot)}})
                                .toFloat();
    const BoxState again = exportBox(301);
    EXPECT_TRUE(again.ok());
    EXPECT_EQ(again.sequenciaEtiqueta, 1);
    EXPECT_EQ(one(QStringLiteral("SELECT peso_produzido FROM zenir_pcp.lote_separacao"
                                 " WHERE id_lote_separacao = :id"),
                  {{"id", db::Value::real(lot)}})
                  .toFloat(),
              produced);
}

// With random collection off, no positions are drawn, so only the lot's first box is a sample and
// 302 registers directly.
TEST_F(SeparationLotTest, WithoutRandomCollectionAnOrdinaryBoxIsRegistered) {
    run(
        QStringLiteral("UPDATE zenir_pec.destino_abate SET coleta_aleatoria_caixa_lote = 0"
                       " WHERE id_destino_abate = 2"));
    EXPECT_EQ(exportBox(301).vERRO, code(20));  // the first box is still a sample
    const int before = registration.registered;
    EXPECT_TRUE(exportBox(302).ok());
    EXPECT_EQ(registration.registered - before, 1);
}

// Marking the lot F (closed) makes the next box open a different lot, where it starts again at
// position 1.
TEST_F(SeparationLotTest, AClosedLotTakesNoMoreBoxes) {
    run(
        QStringLiteral("UPDATE zenir_pec.destino_abate SET utiliza_coleta_lote = 0"
                       " WHERE id_destino_abate = 2"));
    ASSERT_TRUE(exportBox(301).ok());
    const double lot = preLabel(301)[0][0].toFloat();
    run(QStringLiteral("UPDATE zenir_pcp.lote_separacao SET situacao = 'F'"
                       " WHERE id_lote_separacao = :id"),
        {{"id", db::Value::real(lot)}});
    ASSERT_TRUE(exportBox(302).ok());
    EXPECT_NE(preLabel(302)[0][0].toFloat(), lot);
    EXPECT_EQ(preLabel(302)[0][1].toInteger(), 1);
}

TEST_F(SeparationLotTest, ABoxThatWouldReachTheLimitOpensTheNextLot) {
    run(
        QStringLiteral("UPDATE zenir_pec.destino_abate SET utiliza_coleta_lote = 0,"
                       " qtde_maxima_kg_lote = 50 WHERE id_destino_abate = 2"));
    // 20 kg boxes in 50 kg lots: 20 + 20 fits and leaves less than an
    // average box of room, so the second box closes the lot after itself.
    ASSERT_TRUE(exportBox(301).ok());
    ASSERT_TRUE(exportBox(302).ok());
    // Two 20 kg boxes in a 50 kg lot leave 10 kg, less than one box, so the lot is already F after
    // 302. Pre-label 303 must then go to a new lot.
    const double lot = preLabel(301)[0][0].toFloat();
    EXPECT_EQ(one(QStringLiteral("SELECT situacao FROM zenir_pcp.lote_separacao"
                                 " WHERE id_lote_separacao = :id"),
                  {{"id", db::Value::real(lot)}})
                  .toText(),
              u"F");
    ASSERT_TRUE(exportBox(303).ok());
    EXPECT_NE(preLabel(303)[0][0].toFloat(), lot);
}

// Two stations on one plant database fill the same product's lots at once:
// no lot passes its limit and no lot number is used twice.
TEST_F(SeparationLotTest, TwoStationsShareTheLotsSafely) {
    // With SQLite, the two connections must share a file, so a separate demo plant is built there.
    // With Postgres, the fixture's own connection parameters are reused. The lot limit is set to
    // 100 kg on that shared plant before either station starts.
    QTemporaryDir dir;
    db::ConnectionParams params = testsupport::backendParams();
    if (!testsupport::onPostgres()) {
        // Two connections need a file: the demo plant is built in one.
        params.set(QStringLiteral("DATABASE"), dir.filePath(QStringLiteral("plant.db")));
        params.set(QStringLiteral("CREATE"), QStringLiteral("1"));
        auto builder = db::Session::open(params);
        plant::createPlant(*builder);
        plant::buildDemoPlant(*builder, QDateTime::currentDateTime());
    } else {
        params = session->params();
    }
    auto prepare = db::Session::open(params);
    testsupport::run(prepare,
                     QStringLiteral("UPDATE zenir_pec.destino_abate SET utiliza_coleta_lote = 0,"
                                    " qtde_maxima_kg_lote = 100 WHERE id_destino_abate = 2"));

    std::atomic<int> failures{0};
    // Each thread has its own Database, session and registration, and so acts as a separate
    // station. One thread takes the odd pre-labels from 301 and the other the even ones from 302,
    // ten boxes each. A rejected box or an exception is counted in the shared atomic failures.
    auto station = [&](int firstPreLabel) {
        try {
            db::Database base;
            base.adopt(db::Session::open(params));
            RecordingRegistration registration;
            CaptureCycle cycle(base, lineContext(1), &registration);
            for (int id = firstPreLabel; id < firstPreLabel + 20; id += 2)
                if (!cycle.run(reading("000100105", id, "04", 20930)).ok()) ++failures;
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
            ++failures;
        }
    };
    std::thread a(station, 301), b(station, 302);
    a.join();
    b.join();
    EXPECT_EQ(failures, 0);

    // Column 4 sums the net weights of each lot's pre-labels. Column 5 is the number of distinct
    // positions minus the number of pre-labels, which is 0 only when no position repeats within
    // the lot.
    const auto lots = testsupport::run(
        prepare,
        QStringLiteral("SELECT ls.id_lote_separacao, ls.sequencia_lote, ls.peso_limite_lote,"
                       " ls.peso_produzido, (SELECT SUM(pe.peso_liquido)"
                       "   FROM zenir_pcp.pre_etiqueta pe"
                       "  WHERE pe.id_lote_separacao = ls.id_lote_separacao),"
                       " (SELECT COUNT(DISTINCT pe.sequencia_etiqueta) - COUNT(*)"
                       "   FROM zenir_pcp.pre_etiqueta pe"
                       "  WHERE pe.id_lote_separacao = ls.id_lote_separacao)"
                       " FROM zenir_pcp.lote_separacao ls WHERE ls.sequencial_produto = 6"
                       " ORDER BY ls.sequencia_lote"));
    // Twenty boxes of 20 kg make 400 kg. At 100 kg per lot, that needs at least four lots.
    ASSERT_GE(lots.size(), 4u);  // 20 boxes of 20 kg in 100 kg lots
    QSet<qint64> numbers;
    double total = 0;
    for (const auto& l : lots) {
        // The 1e-9 margin lets a lot filled exactly to its limit pass despite floating-point sums.
        EXPECT_LT(l[4].toFloat(), l[2].toFloat() + 1e-9);   // never past the limit
        EXPECT_NEAR(l[3].toFloat(), l[4].toFloat(), 1e-9);  // produced = its boxes
        EXPECT_EQ(l[5].toInteger(), 0);                     // no position twice
        numbers.insert(l[1].toInteger());
        total += l[4].toFloat();
    }
    // One set entry per lot means no sequence number was given to two lots. A total of 400 kg
    // means every box landed in exactly one lot.
    EXPECT_EQ(numbers.size(), static_cast<int>(lots.size()));
    EXPECT_NEAR(total, 400, 1e-6);
}

}  // namespace

// The facts behind a grid row read from the demo plant (both backends): boxes
// refused by the real capture cycle are written as the reading thread writes
// them, and the facts read back must name the very weights and limits the
// cycle refused them with; an accepted box shows its registered weight.
#include "tests/schema/PlantFixture.h"

#include "capture/CaptureCycle.h"
#include "capture/CaptureStatements.h"
#include "capture/ErrorCatalogue.h"
#include "capture/EventLog.h"
#include "database/Database.h"
#include "tests/capture/DemoReadings.h"
#include "window/EventFacts.h"
#include "window/EventFactsReader.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using capturetests::lineContext;
using capturetests::reading;

class EventFactsReaderTest : public testsupport::DemoPlantTest {
protected:
    void SetUp() override {
        DemoPlantTest::SetUp();
        database.adopt(session);
    }
    // Runs the reading through the capture on line 3 and writes its event row.
    qint64 refusedBox(const QString& text, capture::BoxState& box) {
        capture::CaptureCycle cycle(database, lineContext(3));
        box = cycle.run(text);
        capture::EventLogWriter writer(database,
                                       capture::statements::Q_InsereProducao_Automatica());
        return static_cast<qint64>(writer.write(capture::rejectedBoxRow(box, 3)));
    }
    const EventFact* refusal(const std::vector<EventFact>& facts) {
        for (const EventFact& f : facts)
            if (f.refusal) return &f;
        return nullptr;
    }
    db::Database database;
};

TEST_F(EventFactsReaderTest, ARefusedBoxShowsTheWeightsAndLimitsTheCaptureUsed) {
    // Product 100101 on line 3: gross 22 kg (net 15.4 to 37.4 kg), tare 0.93
    // kg for 4 pieces, 2 to 8 pieces.
    const struct {
        const char* what;
        QString text;
        int code;
        const char* expected;
    } cases[] = {
        {"too heavy", reading("000100101", 43, "04", 40000), ErrorCatalogue::ERROR_0009,
         "lido 39,070 kg > máximo 37,400 kg"},
        {"too light", reading("000100101", 43, "04", 15000), ErrorCatalogue::ERROR_0008,
         "lido 14,070 kg < mínimo 15,400 kg"},
        {"too few pieces", reading("000100101", 43, "01", 20000), ErrorCatalogue::ERROR_0011,
         "lidas 1 < mínimo 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        capture::BoxState box;
        const qint64 id = refusedBox(c.text, box);
        ASSERT_EQ(box.vERRO, ErrorCatalogue::text(c.code));
        const EventRecord record = EventFactsReader(database).read(id);
        const std::vector<EventFact> facts = EventFacts::of(record);
        const EventFact* f = refusal(facts);
        ASSERT_NE(f, nullptr) << EventFacts::plainText(facts).toStdString();
        EXPECT_EQ(f->text, QString::fromUtf8(c.expected));
        // The same limits and tare the cycle weighed the box against.
        if (c.code != ErrorCatalogue::ERROR_0011) {
            ASSERT_TRUE(record.pesoMaximo && record.pesoMinimo && record.tara);
            EXPECT_DOUBLE_EQ(*record.pesoMaximo, box.peso_maximo);
            EXPECT_DOUBLE_EQ(*record.pesoMinimo, box.peso_minimo);
            EXPECT_DOUBLE_EQ(*record.tara, box.p_tara);
        }
        EXPECT_EQ(record.descricaoProduto, QStringLiteral("CONTRAFILÉ BOVINO RESFRIADO"));
        EXPECT_TRUE(record.preLabelFound);
        EXPECT_EQ(record.op, QStringLiteral("1003"));
    }
}

TEST_F(EventFactsReaderTest, APreLabelThatDoesNotExistAndNoOrderShowNoLimits) {
    capture::BoxState box;
    const qint64 id = refusedBox(reading("000100101", 99999, "04", 20000), box);
    ASSERT_EQ(box.vERRO, ErrorCatalogue::text(ErrorCatalogue::ERROR_0004));
    const EventRecord r = EventFactsReader(database).read(id);
    EXPECT_FALSE(r.preLabelFound);
    EXPECT_EQ(r.descricaoProduto, QStringLiteral("CONTRAFILÉ BOVINO RESFRIADO"));
    // Never weighed against its order: no limits, no tare claimed.
    EXPECT_FALSE(r.pesoMaximo);
    EXPECT_FALSE(r.tara);
    const std::vector<EventFact> facts = EventFacts::of(r);
    EXPECT_NE(EventFacts::plainText(facts).indexOf(
                  QStringLiteral("Pré-etiqueta lida: 0000099999 (não existe no cadastro)")),
              -1)
        << EventFacts::plainText(facts).toStdString();
}

TEST_F(EventFactsReaderTest, AnAcceptedBoxShowsItsRegisteredWeightAndTheGridsTare) {
    // The demo day's first event is an accepted box of pre-label 1.
    const qint64 id =
        one(QStringLiteral("SELECT MIN(id_producao_automatica) FROM ZENIR_PCP.PRODUCAO_AUTOMATICA"
                           " WHERE id_pre_etiqueta = 1"))
            .toInteger();
    const EventRecord r = EventFactsReader(database).read(id);
    ASSERT_TRUE(r.pesoLiquido && r.tara);
    EXPECT_DOUBLE_EQ(*r.pesoLiquido,
                     one(QStringLiteral("SELECT le.peso FROM ZENIR_PCP.LOTE_ENTRADA le"
                                        " JOIN ZENIR_PCP.PRODUCAO_AUTOMATICA pa"
                                        " ON pa.id_lote_entrada = le.id_lote_entrada"
                                        " WHERE pa.id_producao_automatica = :id"),
                         {{"id", db::Value::integer(id)}})
                         .toFloat());
    EXPECT_DOUBLE_EQ(*r.tara, 0.93);
    EXPECT_FALSE(r.numeroCaixa.isEmpty());
    EXPECT_EQ(refusal(EventFacts::of(r)), nullptr);
    EXPECT_THROW(EventFactsReader(database).read(-5), std::invalid_argument);
}

}  // namespace

// The registration of an accepted box on the demo plant (both backends): the
// production entry with its box number, the accepted event row, the item
// closing and the standard-weight entry, all in the box's transaction.
#include "PlantFixture.h"

#include "capture/CaptureCycle.h"
#include "capture/ErrorCatalogue.h"
#include "capture/EtiquetaCaixa.h"
#include "capture/RegistroCaixa.h"
#include "database/Database.h"
#include "equipment/ReceiveBuffers.h"
#include "labels/BoxNumber.h"
#include "schema/DemoPlant.h"
#include "tests/capture/DemoReadings.h"
#include "schema/PlantSchema.h"
#include "StationStatements.h"

#include <gtest/gtest.h>

#include <QSet>
#include <QTemporaryDir>


#include <atomic>
#include <thread>

using namespace capture;
using capturetests::lineContext;
using capturetests::reading;

namespace {

// One station: its event writer, registration and cycle on one session.
struct Station {
    explicit Station(db::Database& database, double line = 3)
        : events(database, StationStatements::text(QStringLiteral("Q_InsereProducao_Automatica"))),
          registration(lineContext(line), events, &log),
          cycle(database, lineContext(line), &registration) {}
    equipment::MonitoringLog log;
    EventLogWriter events;
    RegistroCaixa registration;
    CaptureCycle cycle;
};

class RegistrationTest : public testsupport::DemoPlantTest {
protected:
    void SetUp() override {
        DemoPlantTest::SetUp();
        database.adopt(session);
        station = std::make_unique<Station>(database);
        station->log.setEnabled(true);
    }
    BoxState box(const QString& text) { return station->cycle.run(text); }
    qint64 count(const QString& sql, const testsupport::Bindings& b = {}) {
        return one(sql, b).toInteger();
    }
    db::Database database;
    std::unique_ptr<Station> station;
};

TEST(BoxNumberRule, FormatAndFactoryCode) {
    const struct {
        qint64 value;
        const char* format;
        const char* expected;
    } cases[] = {
        {123, "00000000", "00000123"},
        {123, "0000000000", "0000000123"},
        {123456789, "00000000", "123456789"},  // never cut
        {7, "000", "007"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(labels::formatarNumeroCaixa(c.value, QLatin1String(c.format)),
                  QLatin1String(c.expected))
            << c.value << " " << c.format;
}

TEST_F(RegistrationTest, GoodBoxGivesOneEntryWithItsNumberAndOneAcceptedRow) {
    const BoxState b = box(reading("000100101", 43, "04", 20000));
    ASSERT_TRUE(b.ok()) << b.vERRO.toStdString();
    ASSERT_GT(b.vIdLoteEntrada, 0);
    const auto entry = run(
        QStringLiteral("SELECT numero_caixa, peso, quantidade, id_item_tabela_pcp, tipo_movimento,"
                       " especie_movimento, producao, peso_padrao_real, nome_terminal,"
                       " id_linha_producao, codigo_almoxarifado"
                       " FROM zenir_pcp.lote_entrada WHERE id_lote_entrada = :id"),
        {{"id", db::Value::real(b.vIdLoteEntrada)}});
    ASSERT_EQ(entry.size(), 1u);
    // Company 1: the default format and the line's factory code 7.
    EXPECT_EQ(entry[0][0].toText(), b.numeroCaixa);
    EXPECT_TRUE(b.numeroCaixa.endsWith(u"007")) << b.numeroCaixa.toStdString();
    EXPECT_EQ(b.numeroCaixa.size(), 11);
    EXPECT_NEAR(entry[0][1].toFloat(), 19.07, 1e-9);
    EXPECT_EQ(entry[0][2].toInteger(), 4);
    EXPECT_EQ(entry[0][3].toInteger(), 7);
    EXPECT_EQ(entry[0][4].toInteger(), 100);
    EXPECT_EQ(entry[0][5].toText(), u"PRO");
    EXPECT_EQ(entry[0][6].toInteger(), 1);
    EXPECT_TRUE(entry[0][7].isNull());
    EXPECT_EQ(entry[0][8].toText(), QLatin1String(plant::kDemoStation));
    EXPECT_EQ(entry[0][9].toInteger(), 3);
    EXPECT_EQ(entry[0][10].toInteger(), 10);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM zenir_pcp.producao_automatica"
                                   " WHERE id_pre_etiqueta = 43 AND id_lote_entrada = :id"
                                   " AND mensagem_erro = 'Gerado Lote Entrada'"
                                   " AND id_linha_producao = 3"),
                    {{"id", db::Value::real(b.vIdLoteEntrada)}}),
              1);
    EXPECT_TRUE(station->log.lines().join(u'\n').contains(QStringLiteral("Gerado Numero Caixa:") +
                                                          b.numeroCaixa));

    // The same pre-label again: refused, nothing more written.
    const BoxState again = box(reading("000100101", 43, "04", 20000));
    EXPECT_EQ(again.vERRO, ErrorCatalogue::text(ErrorCatalogue::ERROR_0005));
    EXPECT_EQ(
        count(QStringLiteral("SELECT COUNT(*) FROM zenir_pcp.lote_entrada le"
                             " WHERE le.id_item_tabela_pcp = 7 AND le.id_lote_entrada >= :id"),
              {{"id", db::Value::real(b.vIdLoteEntrada)}}),
        1);
}

TEST_F(RegistrationTest, BoxNumberThatCannotBeMadeRefusesTheBoxAndWritesNothing) {
    run(
        QStringLiteral("UPDATE zenir_pcp.linha_producao SET codigo_fabrica = NULL"
                       " WHERE id_linha_producao = 3"));
    const qint64 entries = count(QStringLiteral("SELECT COUNT(*) FROM zenir_pcp.lote_entrada"));
    const qint64 rows = count(QStringLiteral("SELECT COUNT(*) FROM zenir_pcp.producao_automatica"));
    const BoxState b = box(reading("000100101", 43, "04", 20000));
    EXPECT_EQ(b.vERRO, ErrorCatalogue::text(ErrorCatalogue::ERROR_9992));
    EXPECT_EQ(b.vIdLoteEntrada, 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM zenir_pcp.lote_entrada")), entries);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM zenir_pcp.producao_automatica")), rows);
    EXPECT_TRUE(station->log.lines().join(u'\n').contains(u"Número da caixa não gerado"));
}

TEST_F(RegistrationTest, ItemClosesWhenItsQuantityIsReached) {
    const struct {
        const char* what;
        const char* unit;
        const char* planned;  // SQL value
        int boxesToClose;
    } cases[] = {
        {"by weight: 40 kg in 19.07 kg boxes", "P", "40", 3},
        {"by units: 2 boxes", "U", "2", 2},
        {"without a planned quantity", "U", "NULL", 1},
    };
    int preLabel = 43;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        run(QStringLiteral("UPDATE zenir_pcp.item_tabela_pcp SET situacao = 'A', tolerancia = 0,"
                           " tipo_unidade_medida = '%1', quantidade_produzir = %2"
                           " WHERE id_item_tabela_pcp = 7")
                .arg(QLatin1String(c.unit), QLatin1String(c.planned)));
        run(
            QStringLiteral("UPDATE zenir_pcp.lote_entrada SET producao = 0"
                           " WHERE id_item_tabela_pcp = 7"));
        for (int n = 1; n <= c.boxesToClose; ++n) {
            const BoxState b = box(reading("000100101", preLabel, "04", 20000));
            preLabel += 5;  // the same line
            ASSERT_TRUE(b.ok()) << n << " " << b.vERRO.toStdString();
            EXPECT_EQ(one(QStringLiteral("SELECT situacao FROM zenir_pcp.item_tabela_pcp"
                                         " WHERE id_item_tabela_pcp = 7"))
                          .toText(),
                      n == c.boxesToClose ? u"C" : u"A");
        }
        // A closed item takes no more boxes.
        const BoxState next = box(reading("000100101", preLabel, "04", 20000));
        EXPECT_FALSE(next.ok() && next.idItemTabelaPcp == 7);
        preLabel += 5;
    }
}

TEST_F(RegistrationTest, StandardWeightEntryKeepsTheRealWeight) {
    station = std::make_unique<Station>(database, 4);
    const BoxState b = box(reading("000100102", 44, "04", 16130));
    ASSERT_TRUE(b.ok()) << b.vERRO.toStdString();
    const auto entry =
        run(QStringLiteral("SELECT peso, peso_padrao_real FROM zenir_pcp.lote_entrada"
                           " WHERE id_lote_entrada = :id"),
            {{"id", db::Value::real(b.vIdLoteEntrada)}});
    ASSERT_EQ(entry.size(), 1u);
    EXPECT_NEAR(entry[0][0].toFloat(), 15, 1e-9);
    EXPECT_NEAR(entry[0][1].toFloat(), 15.2, 1e-9);
}

// The label shows what its entry holds, and the layout falls back to the
// material's, none when that one is inactive.
TEST_F(RegistrationTest, LabelRecordEqualsTheStoredEntry) {
    const BoxState b = box(reading("000100101", 43, "04", 20000));
    ASSERT_TRUE(b.ok()) << b.vERRO.toStdString();
    const LineContext line = lineContext(3);
    const EtiquetaContexto c = lerContextoEtiqueta(database, line, b);
    const double layout = DefinirLayout(database, b, c);
    const labels::TEtiqueta e = etiquetaCaixaAceita(b, line, c, layout);
    const auto entry =
        run(QStringLiteral("SELECT numero_caixa, data_impressa, quantidade, peso, data_validade,"
                           " especie_movimento, tipo_movimento, id_item_tabela_pcp, data_producao"
                           " FROM zenir_pcp.lote_entrada WHERE id_lote_entrada = :id"),
            {{"id", db::Value::real(b.vIdLoteEntrada)}});
    ASSERT_EQ(entry.size(), 1u);
    EXPECT_EQ(e.numeroCaixa, entry[0][0].toText());
    EXPECT_EQ(e.dataImpressa, entry[0][1].toDateTime());
    EXPECT_EQ(e.qtdPC, entry[0][2].toInteger());
    EXPECT_NEAR(static_cast<double>(e.pesoLiquido), entry[0][3].toFloat(), 1e-9);
    EXPECT_EQ(e.dataValidade, entry[0][4].toDateTime());
    EXPECT_EQ(e.especieMovimento, entry[0][5].toText());
    EXPECT_EQ(e.tipoMovimento, entry[0][6].toFloat());
    EXPECT_EQ(e.idItemTabelaPcp.toFloat(), entry[0][7].toFloat());
    EXPECT_EQ(e.dataProducao, entry[0][8].toDateTime());
    EXPECT_EQ(e.idLoteEntrada.toFloat(), b.vIdLoteEntrada);
    EXPECT_FALSE(e.geraLoteEntrada);
    EXPECT_FALSE(e.validaTesteira);
    EXPECT_TRUE(e.imprimeTesteira);

    ASSERT_GT(layout, 0);  // the demo item names none: the material's
    run(QStringLiteral("UPDATE zenir_ven.layout_exp SET ativo = 0 WHERE id_layout_exp = :id"),
        {{"id", db::Value::real(layout)}});
    EXPECT_EQ(DefinirLayout(database, b, c), 0);
}

TEST(MovementRule, LotOperationChoosesTheLabelsMovement) {
    EtiquetaContexto c;
    c.reprocessamento = db::Value::real(101);
    c.reclassificacao = db::Value::real(102);
    const struct {
        const char* operacaoLote;
        bool reprocessa, companyHasTypes;
        double tipo;
        const char* especie;
    } cases[] = {
        {"PR", false, true, 100, "PRO"},  {"", false, true, 100, "PRO"},
        {"RP", false, true, 101, "REP"},  {"PR", true, true, 101, "REP"},
        {"RC", false, true, 102, "RCL"},  {"RP", false, false, 100, "REP"},
        {"RC", false, false, 100, "RCL"},
    };
    for (const auto& k : cases) {
        BoxState b;
        b.tipo_movimento = 100;
        b.v_especieMovimento = QStringLiteral("PRO");
        b.operacao_lote = QLatin1String(k.operacaoLote);
        b.reprocessa = k.reprocessa;
        EtiquetaContexto company = c;
        if (!k.companyHasTypes) company.reprocessamento = company.reclassificacao = db::Value();
        const Movimento m = regraMovimento(b, company);
        EXPECT_EQ(m.tipoMovimento, k.tipo) << k.operacaoLote << k.reprocessa;
        EXPECT_EQ(m.especieMovimento, QLatin1String(k.especie)) << k.operacaoLote << k.reprocessa;
    }
}

TEST(TareRounding, ThreeDecimalsHalfAwayFromZero) {
    const struct {
        double in, out;
    } cases[] = {{0.9305, 0.931}, {0.9304, 0.93}, {-0.0005, -0.001}, {2.0005, 2.001}, {0, 0}};
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(arredondar3(c.in), c.out) << c.in;
}

// Two stations on one PostgreSQL server register the same boxes at once:
// each pre-label gets one entry and one accepted row, and no box number twice.
TEST_F(RegistrationTest, TwoStationsRegisterWithoutDuplicates) {
    if (!testsupport::onPostgres()) GTEST_SKIP() << "two servers' sessions: PostgreSQL only";
    const db::ConnectionParams params = session->params();
    std::atomic<int> accepted{0}, refused{0};
    auto stationRun = [&] {
        db::Database base;
        base.adopt(db::Session::open(params));
        Station s(base);
        for (int id = 43; id < 43 + 5 * 10; id += 5) {
            try {
                const BoxState b = s.cycle.run(reading("000100101", id, "04", 20000));
                if (b.ok())
                    ++accepted;
                else if (b.vERRO == ErrorCatalogue::text(ErrorCatalogue::ERROR_0005))
                    ++refused;
                else
                    ADD_FAILURE() << id << " " << b.vERRO.toStdString();
            } catch (const std::exception&) {
                // The box lost the race on its pre-label's accepted row: its
                // transaction is rolled back (checked below).
                ++refused;
            }
        }
    };
    std::thread a(stationRun), b(stationRun);
    a.join();
    b.join();
    EXPECT_EQ(accepted, 10);
    EXPECT_EQ(refused, 10);
    const auto perPreLabel = run(QStringLiteral(
        "SELECT pa.id_pre_etiqueta, COUNT(*) FROM zenir_pcp.producao_automatica pa"
        " WHERE pa.mensagem_erro = 'Gerado Lote Entrada' AND pa.id_pre_etiqueta >= 43"
        " GROUP BY pa.id_pre_etiqueta HAVING COUNT(*) > 1"));
    EXPECT_TRUE(perPreLabel.empty());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM zenir_pcp.lote_entrada le"
                                   " WHERE le.id_item_tabela_pcp = 7 AND NOT EXISTS (SELECT 1"
                                   " FROM zenir_pcp.producao_automatica pa"
                                   " WHERE pa.id_lote_entrada = le.id_lote_entrada)")),
              0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) - COUNT(DISTINCT numero_caixa)"
                                   " FROM zenir_pcp.lote_entrada")),
              0);
}

}  // namespace

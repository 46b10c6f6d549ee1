// The registration of an accepted box on the demo plant (both backends): the
// production entry with its box number, the accepted event row, the item
// closing and the standard-weight entry, all in the box's transaction.
#include "tests/schema/PlantFixture.h"

#include "capture/CaptureStatements.h"
#include "capture/CaptureCycle.h"
#include "capture/ErrorCatalogue.h"
#include "capture/EtiquetaCaixa.h"
#include "capture/EventLog.h"
#include "capture/RegistroCaixa.h"
#include "database/QueryHelpers.h"
#include "database/Database.h"
#include "database/DatabaseError.h"
#include "equipment/ReceiveBuffers.h"
#include "labels/BoxNumber.h"
#include "schema/DemoPlant.h"
#include "tests/capture/DemoReadings.h"
#include "schema/PlantSchema.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <atomic>
#include <thread>

using namespace capture;
using capturetests::lineContext;
using capturetests::reading;
using db::num;

namespace {

// One station: its event writer, registration and cycle on one session.
struct Station {
    explicit Station(db::Database& database, double line = 3)
        : events(database, capture::statements::Q_InsereProducao_Automatica()),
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

// The entry's box number: the company's format, then the line's factory code
// (three digits) when the company prints it. The picture itself is the label
// thread's tests' (BoxNumberFormat).
TEST_F(RegistrationTest, BoxNumberFollowsTheCompanysFormatAndTheLinesFactoryCode) {
    const struct {
        const char* what;
        const char* format;  // company 1's FORMATO_NUMERO_CAIXA
        int printsFactory;   // its IMPRIME_EMPRESA
        int factoryCode;     // line 3's CODIGO_FABRICA
        int preLabel;
        QRegularExpression number;
    } cases[] = {
        {"factory code 42", "00000000", 1, 42, 43, QRegularExpression("^\\d{8}042$")},
        {"factory code of three digits", "00000000", 1, 315, 48, QRegularExpression("^\\d{8}315$")},
        {"ten digits, no factory code", "0000000000", 0, 42, 53, QRegularExpression("^\\d{10}$")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        run(QStringLiteral("UPDATE zenir_pcp.parametro_numero_etiqueta"
                           " SET formato_numero_caixa = :f, imprime_empresa = :i"
                           " WHERE codigo_empresa = 1"),
            {{"f", db::Value::text(QString::fromLatin1(c.format))},
             {"i", db::Value::integer(c.printsFactory)}});
        run(QStringLiteral("UPDATE zenir_pcp.linha_producao SET codigo_fabrica = :c"
                           " WHERE id_linha_producao = 3"),
            {{"c", db::Value::integer(c.factoryCode)}});
        const BoxState b = box(reading("000100101", c.preLabel, "04", 20000));
        ASSERT_TRUE(b.ok()) << b.vERRO.toStdString();
        const QString stored = one(QStringLiteral("SELECT numero_caixa FROM zenir_pcp.lote_entrada"
                                                  " WHERE id_lote_entrada = :id"),
                                   {{"id", db::Value::real(b.vIdLoteEntrada)}})
                                   .toText();
        EXPECT_EQ(stored, b.numeroCaixa);
        EXPECT_TRUE(c.number.match(stored).hasMatch()) << stored.toStdString();
    }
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
    const LabelContext c = readLabelContext(database, line, b);
    const double layout = DefinirLayout(database, b, c);
    const labels::TEtiqueta e = acceptedBoxLabel(b, line, c, layout);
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

// The label's slaughter date and sex are the order item's own, and only on a
// box that is neither reprocessed ("RE") nor of a "T" line; never the date
// the entry took from the server when the item has none.
TEST(AcceptedBoxLabel, SlaughterDateAndSexAreTheItemsOwn) {
    const QDateTime abate(QDate(2026, 3, 2), QTime(0, 0));
    const struct {
        const char* operacao;
        const char* origem;
        bool itemHasThem;
        bool printed;
    } cases[] = {
        {"P", "P", true, true},    {"RP", "E", true, true}, {"P", "P", false, false},
        {"RE", "P", true, false},  {"P", "T", true, false}, {"RE", "T", true, false},
        {"RE", "P", false, false},
    };
    for (const auto& c : cases) {
        BoxState b;
        b.Operacao = QLatin1String(c.operacao);
        b.Origem = QLatin1String(c.origem);
        // As the order resolution leaves them: the entry's slaughter date is
        // the server's when the item has none; the entry's sex the item's.
        b.data_abate = c.itemHasThem ? abate : QDateTime(QDate(2026, 3, 5), QTime(9, 30));
        b.sexo = c.itemHasThem ? QStringLiteral("F") : QString();
        b.detalhes.insert(QStringLiteral("DATA_ABATE"),
                          c.itemHasThem ? db::Value::dateTime(abate) : db::Value());
        b.detalhes.insert(QStringLiteral("SEXO"),
                          c.itemHasThem ? db::Value::text(QStringLiteral("F")) : db::Value());
        const labels::TEtiqueta e = acceptedBoxLabel(b, lineContext(3), LabelContext{}, 1);
        EXPECT_EQ(e.dataAbate, c.printed ? db::Value::dateTime(abate) : db::Value())
            << c.operacao << " " << c.origem << " " << c.itemHasThem;
        EXPECT_EQ(e.sexo, c.printed ? db::Value::text(QStringLiteral("F")) : db::Value())
            << c.operacao << " " << c.origem << " " << c.itemHasThem;
    }
}

TEST(MovementRule, LotOperationChoosesTheLabelsMovement) {
    LabelContext c;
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
        LabelContext company = c;
        if (!k.companyHasTypes) company.reprocessamento = company.reclassificacao = db::Value();
        const Movement m = movementOf(b, company);
        EXPECT_EQ(m.tipoMovimento, k.tipo) << k.operacaoLote << k.reprocessa;
        EXPECT_EQ(m.especieMovimento, QLatin1String(k.especie)) << k.operacaoLote << k.reprocessa;
    }
}

TEST(TareRounding, ThreeDecimalsHalfAwayFromZero) {
    const struct {
        double in, out;
    } cases[] = {{0.9305, 0.931}, {0.9304, 0.93}, {-0.0005, -0.001}, {2.0005, 2.001}, {0, 0}};
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(round3(c.in), c.out) << c.in;
}

// Two stations on one plant database register the same boxes at once: each
// pre-label gets one entry and one accepted row, and no box number twice; a
// station that loses the race on a pre-label refuses its box as already used
// and goes on.
TEST_F(RegistrationTest, TwoStationsRegisterWithoutDuplicates) {
    QTemporaryDir dir;
    db::ConnectionParams params = session->params();
    if (!testsupport::onPostgres()) {
        // Two connections need a file: the demo plant is built in one.
        params = testsupport::backendParams();
        params.set(QStringLiteral("DATABASE"), dir.filePath(QStringLiteral("plant.db")));
        params.set(QStringLiteral("CREATE"), QStringLiteral("1"));
        auto builder = db::Session::open(params);
        plant::createPlant(*builder);
        plant::buildDemoPlant(*builder, QDateTime::currentDateTime());
        session = builder;
    }
    std::atomic<int> accepted{0}, refused{0};
    auto stationRun = [&] {
        try {
            db::Database base;
            base.adopt(db::Session::open(params));
            Station s(base);
            for (int id = 43; id < 43 + 5 * 10; id += 5) {
                const BoxState b = s.cycle.run(reading("000100101", id, "04", 20000));
                if (b.ok())
                    ++accepted;
                else if (b.vERRO == ErrorCatalogue::text(ErrorCatalogue::ERROR_0005))
                    ++refused;
                else
                    ADD_FAILURE() << id << " " << b.vERRO.toStdString();
            }
        } catch (const db::DatabaseError& e) {
            ADD_FAILURE() << e.what();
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

// Another station's accepted row for the pre-label lands between this box's
// "already used" check and its own accepted row: the unique index refuses the
// row, the box is rolled back and refused as already used, and the station
// goes on with the next box.
class BeatenToThePreLabel : public BoxRegistration {
public:
    explicit BeatenToThePreLabel(BoxRegistration& own) : own_(own) {}
    void registrar(db::Database& database, BoxState& box) override {
        execute(database,
                QStringLiteral("INSERT INTO zenir_pcp.producao_automatica (id_producao_automatica,"
                               " id_linha_producao, id_pre_etiqueta, id_lote_entrada,"
                               " data_criacao, mensagem_erro) VALUES"
                               " (zenir_pcp.sq_producao_automatica.nextval, 3, :pre, 1, sysdate,"
                               " 'Gerado Lote Entrada')"),
                {{"pre", num(box.FNumeroCaixa.toDouble())}});
        own_.registrar(database, box);
    }

private:
    BoxRegistration& own_;
};

TEST_F(RegistrationTest, BoxThatLosesItsPreLabelToAnotherStationIsRefusedAsUsed) {
    BeatenToThePreLabel beaten(station->registration);
    CaptureCycle loser(database, lineContext(3), &beaten);
    const qint64 entriesBefore =
        count(QStringLiteral("SELECT COUNT(*) FROM zenir_pcp.lote_entrada"));
    const BoxState b = loser.run(reading("000100101", 43, "04", 20000));
    EXPECT_EQ(b.vERRO, ErrorCatalogue::text(ErrorCatalogue::ERROR_0005));
    EXPECT_EQ(b.vIdLoteEntrada, 0);  // its rolled-back entry is named nowhere
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM zenir_pcp.lote_entrada")), entriesBefore);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM zenir_pcp.producao_automatica"
                                   " WHERE id_pre_etiqueta = 43")),
              0);
    const BoxState next = box(reading("000100101", 48, "04", 20000));
    EXPECT_TRUE(next.ok()) << next.vERRO.toStdString();
}

// A row refused by a unique index names that index, the same on every
// backend; only the accepted-row index means a used pre-label.
TEST_F(RegistrationTest, UniqueRefusalNamesItsIndex) {
    try {
        run(
            QStringLiteral("INSERT INTO zenir_pcp.pre_etiqueta (id_pre_etiqueta, id_alfa,"
                           " id_linha_producao) VALUES (9999, 'A000001', 1)"));
        ADD_FAILURE() << "a second pre-label with the same alphanumeric id was taken";
    } catch (const db::DatabaseError& e) {
        EXPECT_EQ(e.uniqueIndex(), QStringLiteral("ZENIR_PCP.UX_PRE_ETIQUETA_ID_ALFA"));
        EXPECT_NE(e.uniqueIndex(), indiceCaixaAceita());
    }
}

// Piece control on every destination: a line 3 box may take only the pieces
// its order's deboning weighings brought in, less those already packed.
TEST_F(RegistrationTest, RemainingPiecesFollowTheOrdersDeboningWeighings) {
    run(QStringLiteral("UPDATE zenir_pec.destino_abate SET utiliza_controle_peca = 1"));
    const QString refused = ErrorCatalogue::text(ErrorCatalogue::ERROR_0017);
    EXPECT_EQ(box(reading("000100101", 43, "04", 20000)).vERRO, refused);  // nothing weighed in

    // Order 1003's packed pieces: its entries of the product's group (item
    // factor 1, no composition on the demo).
    const qint64 packed = count(QStringLiteral(
        "SELECT NVL(SUM(le.quantidade), 0) FROM zenir_pcp.lote_entrada le"
        " WHERE le.id_tabela_pcp = 1003 AND (le.sequencial_produto = 1 OR EXISTS (SELECT 1"
        " FROM zenir_pcp.item_tabela_pcp i WHERE i.id_item_tabela_pcp = le.id_item_tabela_pcp"
        " AND i.id_tabela_pcp = le.id_tabela_pcp AND i.sequencial_produto = "
        "le.sequencial_produto))"));
    // One head per weighing of the order's production order, enough for one more box of 4.
    run(
        QStringLiteral("INSERT INTO zenir_pcp.ordem_producao (id_ordem_producao, id_tabela_pcp,"
                       " id_linha_producao) VALUES (77, 1003, 3)"));
    for (qint64 n = 1; n <= packed + 4; ++n)
        run(QStringLiteral("INSERT INTO zenir_pec.pesagem_desossa (id_pesagem_desossa,"
                           " id_ordem_producao, sequencial_produto, peso) VALUES (:n, 77, 1, 95)"),
            {{"n", db::Value::integer(n)}});
    const BoxState good = box(reading("000100101", 48, "04", 20000));
    EXPECT_TRUE(good.ok()) << good.vERRO.toStdString();
    EXPECT_EQ(box(reading("000100101", 53, "04", 20000)).vERRO, refused);  // none left
}

}  // namespace

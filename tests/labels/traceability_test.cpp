// The traceability balances the label validation and the reading thread read,
// on both backends: the pieces an order item may still pack (heads entered on
// a deboning or a slaughter line, in the item's factor, less the pieces packed
// of the product, of its group and of its composition) and a received item's
// balance (received less produced, returns and other entries left out).
#include "tests/schema/PlantFixture.h"

#include "labels/LabelRun.h"
#include "labels/Traceability.h"
#include "labels/ValidarEtiqueta.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <tuple>

namespace {

using testsupport::PlantTest;

class TraceabilityTest : public PlantTest {
protected:
    void SetUp() override {
        PlantTest::SetUp();
        // Products P and Q of group 5; C of group 6, whose composition takes
        // group 5; X of group 7, outside it all.
        for (const auto& [seq, code, group] :
             {std::tuple{100, "P1", 5}, {101, "Q1", 5}, {102, "C1", 6}, {103, "X1", 7}})
            run(QStringLiteral("INSERT INTO ZENIR_VEN.PRODUTO (SEQUENCIAL_PRODUTO, CODIGO_PRODUTO,"
                               " ID_GRUPO, CODIGO_UNIDADE_MEDIDA) VALUES (:s, :c, :g, 'KG')"),
                {{"s", db::Value::integer(seq)},
                 {"c", db::Value::text(QString::fromLatin1(code))},
                 {"g", db::Value::integer(group)}});
        run(
            QStringLiteral("INSERT INTO ZENIR_PCP.FAMILIA_COMPOSICAO_PRODUTO"
                           " (ID_FAMILIA_COMPOSICAO_PRODUTO, SEQUENCIAL_PRODUTO, ID_GRUPO)"
                           " VALUES (1, 102, 5)"));
    }

    void addLine(int id, const char* processType) {
        run(QStringLiteral("INSERT INTO ZENIR_PCP.LINHA_PRODUCAO (ID_LINHA_PRODUCAO,"
                           " CODIGO_EMPRESA, TIPO_PROCESSO) VALUES (:i, 1, :t)"),
            {{"i", db::Value::integer(id)},
             {"t", db::Value::text(QString::fromLatin1(processType))}});
    }
    void addOrder(int id, int line) {
        run(QStringLiteral("INSERT INTO ZENIR_PCP.TABELA_PCP (ID_TABELA_PCP, CODIGO_EMPRESA,"
                           " ID_LINHA_PRODUCAO, DATA_PROGRAMACAO) VALUES (:i, 1, :l, :d)"),
            {{"i", db::Value::integer(id)},
             {"l", db::Value::integer(line)},
             {"d", db::Value::dateTime(QDateTime(QDate(2026, 12, 16), QTime(0, 0)))}});
    }
    // An order item; a null factor: the item is not under traceability.
    void addItem(int id, int order, int product, std::optional<double> factor,
                 std::optional<int> salesOrder = {}) {
        run(QStringLiteral("INSERT INTO ZENIR_PCP.ITEM_TABELA_PCP (ID_ITEM_TABELA_PCP,"
                           " ID_TABELA_PCP, SEQUENCIAL_PRODUTO, FATOR_RASTREABILIDADE_DESOSSA,"
                           " ID_ORDEM_VENDA) VALUES (:i, :o, :p, :f, :v)"),
            {{"i", db::Value::integer(id)},
             {"o", db::Value::integer(order)},
             {"p", db::Value::integer(product)},
             {"f", factor ? db::Value::real(*factor) : db::Value()},
             {"v", salesOrder ? db::Value::integer(*salesOrder) : db::Value()}});
    }
    void addBox(int order, int item, int product, double pieces, double weight = 10,
                std::optional<int> tracedFrom = {}, bool received = false, bool returned = false) {
        ++boxes_;
        run(QStringLiteral("INSERT INTO ZENIR_PCP.LOTE_ENTRADA (ID_LOTE_ENTRADA, ID_TABELA_PCP,"
                           " ID_ITEM_TABELA_PCP, SEQUENCIAL_PRODUTO, QUANTIDADE, PESO,"
                           " ID_RASTREIO_ORIGEM, ID_ITEM_RECEPCAO_PRODUTO, ID_ITEM_LOTE_DEVOLUCAO)"
                           " VALUES (:id, :o, :i, :p, :q, :w, :r, :rec, :dev)"),
            {{"id", db::Value::integer(boxes_)},
             {"o", order ? db::Value::integer(order) : db::Value()},
             {"i", item ? db::Value::integer(item) : db::Value()},
             {"p", db::Value::integer(product)},
             {"q", db::Value::real(pieces)},
             {"w", db::Value::real(weight)},
             {"r", tracedFrom ? db::Value::integer(*tracedFrom) : db::Value()},
             {"rec", received ? db::Value::integer(1) : db::Value()},
             {"dev", returned ? db::Value::integer(1) : db::Value()}});
    }
    // The remaining pieces of `product` on `item`: nullopt when there is no
    // row, NaN for a null figure.
    std::optional<double> remaining(const char* product, int item) {
        const auto rows = run(labels::remainingPiecesSql(),
                              {{"CODIGO_PRODUTO", db::Value::text(QString::fromLatin1(product))},
                               {"ID_ITEM_TABELA_PCP", db::Value::integer(item)}});
        if (rows.empty()) return std::nullopt;
        return rows.front().front().isNull() ? std::nan("") : rows.front().front().toFloat();
    }

private:
    int boxes_ = 0;
};

TEST_F(TraceabilityTest, ADeboningItemKeepsItsHeadsLessWhatItsProductGroupAndCompositionPacked) {
    addLine(1, "D");
    addOrder(10, 1);
    addItem(20, 10, 100, 2);  // P: two pieces a head
    addItem(21, 10, 101, 4);  // Q: four pieces a head
    addItem(22, 10, 103, std::nullopt);
    run(
        QStringLiteral("INSERT INTO ZENIR_PCP.ORDEM_PRODUCAO (ID_ORDEM_PRODUCAO, ID_TABELA_PCP)"
                       " VALUES (30, 10)"));
    for (int i = 1; i <= 6; ++i)  // six heads deboned for the order
        run(QStringLiteral(
                "INSERT INTO ZENIR_PEC.PESAGEM_DESOSSA (ID_PESAGEM_DESOSSA,"
                " ID_ORDEM_PRODUCAO, SEQUENCIAL_PRODUTO, PESO) VALUES (:i, 30, 100, 50)"),
            {{"i", db::Value::integer(i)}});
    EXPECT_EQ(remaining("P1", 20), 12.0);  // nothing packed yet: 6 heads x 2

    addBox(10, 20, 100, 2);
    addBox(10, 20, 100, 1);  // P itself: 3 pieces
    addBox(10, 21, 101, 8);  // Q of the same group: 8 / 4 = 2 heads = 4 pieces of P
    addBox(10, 0, 102, 1);   // C, whose composition takes P's group: 1 piece
    addBox(10, 22, 103, 5);  // X: another group, not counted
    addBox(11, 0, 100, 9);   // P on another order: not counted
    EXPECT_EQ(remaining("P1", 20), 12.0 - 3 - 4 - 1);
    // Q: 6 heads x 4, less its own 8, P's 3 pieces (1.5 heads: 6 pieces of Q)
    // and C's 1.
    EXPECT_EQ(remaining("Q1", 21), 24.0 - 8 - 6 - 1);

    // An item without a factor has no figure; an unknown item has no row.
    EXPECT_TRUE(std::isnan(*remaining("X1", 22)));
    EXPECT_EQ(remaining("P1", 999), std::nullopt);
}

TEST_F(TraceabilityTest, ASlaughterItemCountsTheCarcassesItsDestinationAllows) {
    addLine(2, "M");
    addOrder(40, 2);
    run(QStringLiteral("INSERT INTO ZENIR_PEC.ORDEM_COMPRA_GADO (ID_ORDEM_COMPRA_GADO,"
                       " CODIGO_EMPRESA, DATA_ABATE) VALUES (1, 1, :d)"),
        {{"d", db::Value::dateTime(QDateTime(QDate(2026, 12, 16), QTime(6, 30)))}});
    run(
        QStringLiteral("INSERT INTO ZENIR_PEC.LOTE_ABATE (ID_LOTE_ABATE, ID_ORDEM_COMPRA_GADO,"
                       " CODIGO_EMPRESA) VALUES (1, 1, 1)"));
    // Carcasses of the day: three classified EX, two NR, one other.
    int carcass = 0;
    for (const char* result : {"EX", "EX", "EX", "NR", "NR", "XX"}) {
        ++carcass;
        run(QStringLiteral("INSERT INTO ZENIR_PEC.REGISTRO_ABATE (ID_REGISTRO_ABATE,"
                           " ID_LOTE_ABATE, CODIGO_EMPRESA, RESULTADO_CLASSIFICACAO)"
                           " VALUES (:i, 1, 1, :r)"),
            {{"i", db::Value::integer(carcass)},
             {"r", db::Value::text(QString::fromLatin1(result))}});
        run(QStringLiteral("INSERT INTO ZENIR_PEC.CARCACA_PESAGEM (ID_CARCACA_PESAGEM,"
                           " ID_LOTE_ABATE, ID_REGISTRO_ABATE, PESO) VALUES (:i, 1, :i, 200)"),
            {{"i", db::Value::integer(carcass)}});
    }
    // Destinations: 1 open model (N: EX and NR), 2 strict (S: EX only), 3 the
    // home market the items without a sales order count.
    for (const auto& [id, model, home] : {std::tuple{1, "N", 0}, {2, "S", 0}, {3, "N", 1}}) {
        run(QStringLiteral("INSERT INTO ZENIR_PEC.DESTINO_ABATE (ID_DESTINO_ABATE,"
                           " MODELO_RASTREABILIDADE, MERCADO_INTERNO, TIPO_DESTINO)"
                           " VALUES (:i, :m, :h, 'D')"),
            {{"i", db::Value::integer(id)},
             {"m", db::Value::text(QString::fromLatin1(model))},
             {"h", db::Value::integer(home)}});
        run(QStringLiteral("INSERT INTO ZENIR_VEN.ORDEM_VENDA (ID_ORDEM_VENDA, CODIGO_EMPRESA,"
                           " ID_DESTINO_ABATE) VALUES (:i, 1, :i)"),
            {{"i", db::Value::integer(id)}});
    }
    addItem(50, 40, 100, 1, 1);  // P for the open destination
    addItem(51, 40, 101, 1, 2);  // Q for the strict one
    addItem(52, 40, 103, 1);  // X without a sales order: every carcass, once per home destination
    EXPECT_EQ(remaining("P1", 50), 5.0);
    EXPECT_EQ(remaining("Q1", 51), 3.0);
    EXPECT_EQ(remaining("X1", 52), 6.0);
}

TEST_F(TraceabilityTest, AReceivedItemsBalanceIsReceivedLessProduced) {
    run(QStringLiteral("INSERT INTO ZENIR_VEN.RECEPCAO_PRODUTO (ID_RECEPCAO_PRODUTO,"
                       " CODIGO_EMPRESA, DATA_RECEPCAO) VALUES (60, 1, :d)"),
        {{"d", db::Value::dateTime(QDateTime(QDate(2026, 12, 15), QTime(8, 0)))}});
    run(
        QStringLiteral("INSERT INTO ZENIR_PCP.RECEPCAO_ITEM_RASTREADO (ID_RECEPCAO_ITEM_RASTREADO,"
                       " ID_RECEPCAO_PRODUTO, SEQUENCIAL_PRODUTO, IGNORAR_RECEPCAO)"
                       " VALUES (61, 60, 100, NULL)"));
    run(
        QStringLiteral("INSERT INTO ZENIR_PCP.RECEPCAO_ITEM_RASTREADO (ID_RECEPCAO_ITEM_RASTREADO,"
                       " ID_RECEPCAO_PRODUTO, SEQUENCIAL_PRODUTO, IGNORAR_RECEPCAO)"
                       " VALUES (62, 60, 100, 1)"));
    addBox(0, 0, 100, 1, 500, 61, /*received=*/true);  // the reception itself
    addBox(0, 0, 100, 1, 120, 61, false, false);       // no order: neither
    addBox(10, 20, 100, 1, 80.5, 61);                  // produced
    addBox(10, 20, 100, 1, 30, 61, false, /*returned=*/true);
    addBox(10, 20, 100, 1, 40, 62);  // an ignored reception

    labels::LabelRun labelRun;
    labelRun.session = session;
    labelRun.dataBaseNameThread = QStringLiteral("data_base");
    const labels::TRastreioOrigem r = labels::BuscarSaldoRastreio(labelRun, 61);
    EXPECT_EQ(r.idOrdemRecebimento, 60);
    EXPECT_EQ(r.idRastreioOrigem, 61);
    EXPECT_EQ(r.pesoRecepcionado, 500);
    EXPECT_EQ(r.pesoProduzido, 80.5);
    EXPECT_EQ(r.saldoProduzir, 419.5);
    EXPECT_EQ(r.unidadeMedida, u"KG");
    EXPECT_EQ(r.dataRecebimento.date(), QDate(2026, 12, 15));
    EXPECT_EQ(labels::BuscarSaldoRastreio(labelRun, 62).idRastreioOrigem, 0);  // ignored: none
}

}  // namespace

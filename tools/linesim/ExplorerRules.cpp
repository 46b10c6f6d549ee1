/*
 * Reads from the plant what an applied configuration makes of one line and product, and installs a
 * label layout that prints back the station's values. readRules takes the first open order item of
 * the product on the line. It works out the tare and the weight limits, turns them into gram
 * windows for good and over-weight boxes, and gathers the error codes that the line, the product,
 * the plant's destinations and the layout settings explain. installCheckLayout inserts the layout
 * row under kCheckLayout, then points the product's material at it and, when the configuration
 * says so, the line's order items of the product too.
 */
#include "tools/linesim/ExplorerRules.h"

#include "tools/linesim/PlantSql.h"

#include "capture/ErrorCatalogue.h"
#include "database/Session.h"

#include <cmath>
#include <stdexcept>

namespace linesim {
namespace {

// The check layout: the label prints the values the station handed it (the
// label record's slaughter date, net weight, production and expiry dates)
// beside the entry's id and box number, so the run can hold them against the entry.
const char* const kCheckLayoutSql =
    "SELECT L.NUMERO_CAIXA, L.ID_LOTE_ENTRADA,\n"
    "       TO_CHAR(:DATA_ABATE, 'DD/MM/YYYY') ETQ_ABATE,\n"
    "       TO_CHAR(:DATA_PRODUCAO, 'DD/MM/YYYY') ETQ_PRODUCAO,\n"
    "       TO_CHAR(:DATA_VALIDADE, 'DD/MM/YYYY') ETQ_VALIDADE,\n"
    "       TO_CHAR(:PESO, 'FM999990.000') ETQ_PESO\n"
    "  FROM ZENIR_PCP.LOTE_ENTRADA L\n"
    " WHERE L.ID_LOTE_ENTRADA = :ID_LOTE_ENTRADA";
// The names between << and >> are the column names the layout's SQL above selects. Brackets
// surround the values the station handed the label.
const char* const kCheckLayoutZpl =
    "^XA^CI28\n"
    "^FO20,20^A0N,24,24^FDCAIXA <<NUMERO_CAIXA>>^FS\n"
    "^FO20,60^A0N,24,24^FDENTRADA <<ID_LOTE_ENTRADA>>^FS\n"
    "^FO20,100^A0N,24,24^FDABATE [<<ETQ_ABATE>>]^FS\n"
    "^FO20,140^A0N,24,24^FDPESO [<<ETQ_PESO>>]^FS\n"
    "^FO20,180^A0N,24,24^FDPRODUCAO [<<ETQ_PRODUCAO>>] VALIDADE [<<ETQ_VALIDADE>>]^FS\n"
    "^XZ\n";

}  // namespace

Rules readRules(const std::shared_ptr<db::Session>& s, int line, const QString& productCode,
                int pieces, const PlantConfiguration& c) {
    Rules r;
    // Items are ordered by the order's priority, then the item's, nulls as 0, and only the first
    // row is used. NVL gives a packaging quantity of 1, limits and tares of 0, and the product's
    // packaging when the item has none.
    const Rows item = run(
        s,
        QStringLiteral(
            "SELECT p.SEQUENCIAL_PRODUTO, NVL(i.TARA_EMBALAGEM, 0), NVL(i.TARA_ORDEM_PRODUCAO, 0),"
            " NVL(i.QUANTIDADE_EMBALAGEM, 1), NVL(i.LIMITE_MINIMO_PESO, 0),"
            " NVL(i.LIMITE_MAXIMO_PESO, 0), NVL(i.ID_EMBALAGEM, p.ID_EMBALAGEM),"
            " NVL(p.PERMITE_PESO_PADRAO, 0), p.TIPO_PESO_PADRAO, NVL(p.PESO_LIQUIDO, 0),"
            " NVL(p.VARIACAO_PESO_PADRAO_MINIMO, 0), NVL(p.VARIACAO_PESO_PADRAO_MAXIMO, 0),"
            " NVL(p.PESO_BRUTO, 0), p.TIPO_CLASSIFICACAO, NVL(i.QTD_MINIMA_PECAS, 0),"
            " NVL(i.QTD_MAXIMA_PECAS, 0)"
            " FROM ZENIR_PCP.ITEM_TABELA_PCP i INNER JOIN ZENIR_PCP.TABELA_PCP t"
            " ON t.ID_TABELA_PCP = i.ID_TABELA_PCP INNER JOIN ZENIR_VEN.PRODUTO p"
            " ON p.SEQUENCIAL_PRODUTO = i.SEQUENCIAL_PRODUTO WHERE i.SITUACAO = 'A'"
            " AND t.ID_LINHA_PRODUCAO = :l AND p.CODIGO_PRODUTO = :c"
            " ORDER BY NVL(t.PRIORIDADE, 0), NVL(i.PRIORIDADE_PRODUCAO, 0)"),
        {{"l", num(line)}, {"c", db::Value::text(productCode)}});
    if (item.empty())
        throw std::runtime_error(QStringLiteral("line %1 has no open item of product %2")
                                     .arg(line)
                                     .arg(productCode)
                                     .toStdString());
    const auto& i = item[0];
    r.product = i[0].toFloat();
    // Column 13, trimmed, is the product's TIPO_CLASSIFICACAO.
    if (i[13].toText().trimmed() == u"CCO")
        throw std::runtime_error("line-sim plans no boxes of a carcass product (CCO)");
    const double packagingTare = i[1].toFloat(), orderTare = i[2].toFloat();
    // With no packaging id the key binds null, which matches no row. The packaging then weighs 0
    // and takes nothing off the tare.
    const Rows packaging =
        run(s,
            QStringLiteral("SELECT NVL(UTILIZA_EMBALAGEM_PLASTICA, 0),"
                           " NVL(PESO_EMBALAGEM, 0), NVL(PESO_EMBALAGEM_PLASTICA, 0)"
                           " FROM ZENIR_VEN.EMBALAGEM WHERE ID_EMBALAGEM = :e"),
            {{"e", i[6].isNull() ? db::Value() : num(i[6].toFloat())}});
    double deduction = 0;
    double packagingWeight = packaging.empty() ? 0 : packaging[0][1].toFloat();
    // Packaging flagged 1 for plastic takes an amount off the tare: the order tare (or else the
    // packaging weight) less the plastic packaging weight. Example: order tare 0.5 and plastic 0.1
    // take off 0.4.
    if (!packaging.empty() && packaging[0][0].toFloat() == 1) {
        const double outer = orderTare != 0 ? orderTare : packagingWeight;
        deduction = outer - packaging[0][2].toFloat();
    }
    double tare = packagingTare + orderTare;
    // With no tare on the item, the database function PESO_BRUTO_PRODUTO gives one from the
    // product, the piece count, the packaging quantity and the order tare, or 0 when it returns
    // null. The deduction is then taken off whichever tare was used.
    if (tare <= 0)
        tare = one(s,
                   QStringLiteral("SELECT NVL(ZENIR_VEN.PESO_BRUTO_PRODUTO(:seq, 0, :pecas, :emb,"
                                  " :ordem), 0) FROM DUAL"),
                   {{"seq", num(r.product)},
                    {"pecas", num(pieces)},
                    {"emb", num(i[3].toFloat())},
                    {"ordem", num(orderTare)}})
                   .toFloat();
    tare -= deduction;

    // Standard weight applies only when it is allowed (flag 1) and of type "V". Its limits are
    // then the net weight less and plus its two variations. Otherwise the item's limits are used,
    // falling back to 70% and 170% of the product's gross weight.
    r.standardWeight = i[7].toFloat() == 1 && i[8].toText().trimmed() == u"V";
    double minKg, maxKg;
    if (r.standardWeight) {
        minKg = i[9].toFloat() - i[10].toFloat();
        maxKg = i[9].toFloat() + i[11].toFloat();
    } else {
        minKg = i[4].toFloat() > 0 ? i[4].toFloat() : i[12].toFloat() * 0.7;
        maxKg = i[5].toFloat() > 0 ? i[5].toFloat() : i[12].toFloat() * 1.7;
    }
    const double span = maxKg - minKg;
    // Good boxes weigh the tare plus 30% to 70% of the way from the minimum to the maximum;
    // over-weight boxes weigh the tare plus 5 kg above the maximum. Example: tare 1 kg and limits
    // 10 to 20 kg give good boxes of 14000 to 18000 g and over-weight boxes of 26000 g.
    r.goodMinGrams = std::llround((tare + minKg + 0.3 * span) * 1000);
    r.goodMaxGrams = std::llround((tare + minKg + 0.7 * span) * 1000);
    r.overGrams = std::llround((tare + maxKg + 5) * 1000);
    // A good minimum at or below zero grams becomes 10 g, and the maximum is raised to the minimum
    // when it falls below it.
    if (r.goodMinGrams <= 0) r.goodMinGrams = 10;
    if (r.goodMaxGrams < r.goodMinGrams) r.goodMaxGrams = r.goodMinGrams;

    // Codes the configuration explains. Pieces: below the item's minimum, or
    // above its maximum (0 when it has none, so every box is above it).
    if (pieces < i[14].toFloat()) r.beforeWeight << ErrorCatalogue::ERROR_0011;
    if (pieces > i[15].toFloat()) r.beforeWeight << ErrorCatalogue::ERROR_0012;
    const Rows lineRow = run(s,
                             QStringLiteral("SELECT TIPO_PROCESSO, NVL(IMPRIME_ETIQUETA_ERRO, 0)"
                                            " FROM ZENIR_PCP.LINHA_PRODUCAO"
                                            " WHERE ID_LINHA_PRODUCAO = :l"),
                             {{"l", num(line)}});
    // The process type is trimmed before it is compared, and error labels count as on only when
    // the flag is exactly 1.
    r.processType = lineRow.at(0)[0].toText().trimmed();
    r.errorLabels = lineRow.at(0)[1].toFloat() == 1;
    // No order for the box: a line of process "RE" searches none; a line whose
    // origin none of its orders has finds no product row for them.
    const QString origin = r.processType == u"D" ? QStringLiteral("P") : r.processType;
    const double matching =
        one(s,
            QStringLiteral("SELECT COUNT(*) FROM ZENIR_PCP.TABELA_PCP t INNER JOIN"
                           " ZENIR_VEN.PRODUTO p ON p.SEQUENCIAL_PRODUTO = :seq"
                           " WHERE t.ID_LINHA_PRODUCAO = :l AND NVL(t.ORIGEM, p.ORIGEM) = :o"),
            {{"seq", num(r.product)}, {"l", num(line)}, {"o", db::Value::text(origin)}})
            .toFloat();
    if (r.processType == u"RE" || matching == 0) r.beforeWeight << ErrorCatalogue::ERROR_0006;
    // A good box may get every code checked before the weight, plus the codes added below.
    r.goodMayGet = r.beforeWeight;
    // Any destination in the plant that uses per-piece control adds ERROR_0017, whatever the line.
    if (one(s, QStringLiteral("SELECT COUNT(*) FROM ZENIR_PEC.DESTINO_ABATE"
                              " WHERE UTILIZA_CONTROLE_PECA = 1"))
            .toFloat() > 0)
        r.goodMayGet << ErrorCatalogue::ERROR_0017;
    // Counts the line's items of the product whose sales order's destination separates lots. One
    // or more adds all four lot codes.
    const double lots =
        one(s,
            QStringLiteral("SELECT COUNT(*) FROM ZENIR_PCP.ITEM_TABELA_PCP i INNER JOIN"
                           " ZENIR_PCP.TABELA_PCP t ON t.ID_TABELA_PCP = i.ID_TABELA_PCP"
                           " INNER JOIN ZENIR_VEN.ORDEM_VENDA ov ON ov.ID_ORDEM_VENDA ="
                           " i.ID_ORDEM_VENDA INNER JOIN ZENIR_PEC.DESTINO_ABATE d"
                           " ON d.ID_DESTINO_ABATE = ov.ID_DESTINO_ABATE"
                           " WHERE t.ID_LINHA_PRODUCAO = :l AND i.SEQUENCIAL_PRODUTO = :seq"
                           " AND d.UTILIZA_SEPARACAO_LOTE = 1"),
            {{"l", num(line)}, {"seq", num(r.product)}})
            .toFloat();
    if (lots > 0)
        r.goodMayGet << ErrorCatalogue::ERROR_0018 << ErrorCatalogue::ERROR_0020
                     << ErrorCatalogue::ERROR_0021 << ErrorCatalogue::ERROR_0022;
    // The label cannot print: the layout is inactive, or it has no template
    // for the station's resolution.
    const QString resolution = c.value(
        QStringLiteral("PARAMETRO_BALANCA.RESOLUCAO_IMPRESSORA_ZEBRA"), QStringLiteral("1"));
    // The label fails when LAYOUT.ATIVO is "0", or when LAYOUT.ZPL is "SO_203" and the printer
    // resolution is not "1". An unset ATIVO or resolution counts as "1".
    r.labelFails = c.value(QStringLiteral("LAYOUT.ATIVO"), QStringLiteral("1")) == u"0" ||
                   (c.value(QStringLiteral("LAYOUT.ZPL")) == u"SO_203" && resolution != u"1");
    if (r.labelFails) r.goodMayGet << ErrorCatalogue::ERROR_9992;
    return r;
}

void installCheckLayout(const std::shared_ptr<db::Session>& s, const PlantConfiguration& c,
                        int line, double product) {
    // When LAYOUT.ZPL is "TODAS" (also its value when unset), the one template goes into all three
    // resolution columns. Otherwise it goes only into the first, and the 300 and 600 dpi columns
    // are null.
    const bool all = c.value(QStringLiteral("LAYOUT.ZPL"), QStringLiteral("TODAS")) == u"TODAS";
    const db::Value zpl = db::Value::text(QString::fromLatin1(kCheckLayoutZpl));
    // The row is active as LAYOUT.ATIVO gives it, 1 when unset, so an inactive configuration
    // installs an inactive layout.
    exec(s,
         QStringLiteral("INSERT INTO ZENIR_VEN.LAYOUT_EXP (ID_LAYOUT_EXP, DESCRICAO, TIPO,"
                        " ID_IDIOMA, SQL, ATIVO, NOVO_LAYOUT, LAYOUT_ETIQUETA,"
                        " LAYOUT_ETIQUETA_300DPI, LAYOUT_ETIQUETA_600DPI) VALUES (:id,"
                        " 'CONFERENCIA DA ETIQUETA', 'E', 1, :sql, :ativo, 1, :z, :z300, :z600)"),
         {{"id", num(kCheckLayout)},
          {"sql", db::Value::text(QString::fromLatin1(kCheckLayoutSql))},
          {"ativo", db::Value::integer(c.value(QStringLiteral("LAYOUT.ATIVO"), "1").toInt())},
          {"z", zpl},
          {"z300", all ? zpl : db::Value()},
          {"z600", all ? zpl : db::Value()}});
    // The product's material is always pointed at the layout; the subquery finds the material code
    // from the product's sequence number.
    exec(s,
         QStringLiteral("UPDATE ZENIR_MAT.MATERIAL SET ID_LAYOUT_EXP = :id WHERE CODIGO_MATERIAL"
                        " = (SELECT CODIGO_MATERIAL FROM ZENIR_VEN.PRODUTO"
                        " WHERE SEQUENCIAL_PRODUTO = :seq)"),
         {{"id", num(kCheckLayout)}, {"seq", num(product)}});
    // When LAYOUT.NIVEL is "ITEM", the line's order items of the product get the layout as well.
    // Otherwise their ID_LAYOUT_EXP is set to null, so no item layout from an earlier
    // configuration stays.
    const bool onItem = c.value(QStringLiteral("LAYOUT.NIVEL")) == u"ITEM";
    exec(s,
         QStringLiteral("UPDATE ZENIR_PCP.ITEM_TABELA_PCP SET ID_LAYOUT_EXP = :id"
                        " WHERE SEQUENCIAL_PRODUTO = :seq AND ID_TABELA_PCP IN (SELECT"
                        " ID_TABELA_PCP FROM ZENIR_PCP.TABELA_PCP WHERE ID_LINHA_PRODUCAO = :l)"),
         {{"id", onItem ? num(kCheckLayout) : db::Value()},
          {"seq", num(product)},
          {"l", num(line)}});
}

}  // namespace linesim

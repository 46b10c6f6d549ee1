// The balances the label validations read: pieces remaining under
// raw-material traceability, a received item's traceability balance and the
// raw-material return balance.
#include "labels/Traceability.h"

#include "labels/LabelDatabase.h"
#include "labels/ValidarEtiqueta.h"

namespace labels {

QString remainingPiecesSql() {
    // Inner level, per item I and product P: the item's factor, the heads
    // that entered the order (deboning weighings of its production orders on
    // a deboning line; carcasses of its slaughter day on a slaughter line,
    // through the item's sales order destination, or every home-market
    // destination when it has none), the pieces packed of P, of the other
    // products of P's group (each in its own item's factor) and of the
    // composition. Middle level: heads and group pieces in I's factor.
    return QStringLiteral(
        "/*PRG# 8214*/\n"
        "SELECT ROUND(m.quantidade_pc_entrada_conv - (m.quantidade_pc_saida_produto\n"
        "      + m.quantidade_pc_saida_grupo + m.quantidade_pc_composicao), 2)\n"
        "   quantidade_pc_restante\n"
        " FROM (SELECT n.quantidade_cabeca_entrada * n.fator quantidade_pc_entrada_conv,\n"
        "       ROUND(n.quantidade_pc_saida_grupo * n.fator, 2) quantidade_pc_saida_grupo,\n"
        "       n.quantidade_pc_saida_produto, n.quantidade_pc_composicao\n"
        "     FROM (SELECT i.fator_rastreabilidade_desossa fator,\n"
        "           NVL((SELECT SUM(CASE WHEN NVL(io.fator_rastreabilidade_desossa, 1) = 0\n"
        "                      THEN le.quantidade\n"
        "                      ELSE le.quantidade\n"
        "                        / NVL(io.fator_rastreabilidade_desossa, 1)\n"
        "                   END)\n"
        "               FROM zenir_pcp.lote_entrada le\n"
        "              INNER JOIN zenir_ven.produto po\n"
        "                ON po.sequencial_produto = le.sequencial_produto\n"
        "              INNER JOIN zenir_pcp.item_tabela_pcp io\n"
        "                ON io.id_tabela_pcp = le.id_tabela_pcp\n"
        "               AND io.sequencial_produto = le.sequencial_produto\n"
        "               AND io.id_item_tabela_pcp = le.id_item_tabela_pcp\n"
        "              WHERE le.id_tabela_pcp = i.id_tabela_pcp\n"
        "               AND po.id_grupo = p.id_grupo\n"
        "               AND le.sequencial_produto <> p.sequencial_produto), 0)\n"
        "             quantidade_pc_saida_grupo,\n"
        "           NVL((SELECT MAX(s.pecas)\n"
        "               FROM (SELECT SUM(le.quantidade) pecas\n"
        "                   FROM zenir_pcp.lote_entrada le\n"
        "                  INNER JOIN zenir_ven.produto pc\n"
        "                    ON pc.sequencial_produto = le.sequencial_produto\n"
        "                  WHERE le.id_tabela_pcp = i.id_tabela_pcp\n"
        "                   AND pc.id_grupo IN\n"
        "                     (SELECT f.id_grupo\n"
        "                       FROM zenir_pcp.familia_composicao_produto f\n"
        "                      WHERE f.sequencial_produto =\n"
        "                         p.sequencial_produto)\n"
        "                  GROUP BY le.sequencial_produto) s), 0)\n"
        "           + NVL((SELECT SUM(le.quantidade)\n"
        "                FROM zenir_pcp.lote_entrada le\n"
        "               WHERE le.id_tabela_pcp = i.id_tabela_pcp\n"
        "                AND le.sequencial_produto IN\n"
        "                  (SELECT f.sequencial_produto\n"
        "                    FROM zenir_pcp.familia_composicao_produto f\n"
        "                   WHERE f.id_grupo = p.id_grupo)), 0)\n"
        "             quantidade_pc_composicao,\n"
        "           NVL((SELECT SUM(le.quantidade)\n"
        "               FROM zenir_pcp.lote_entrada le\n"
        "              WHERE le.id_tabela_pcp = i.id_tabela_pcp\n"
        "               AND le.sequencial_produto = p.sequencial_produto), 0)\n"
        "             quantidade_pc_saida_produto,\n"
        "           NVL((SELECT COUNT(*)\n"
        "               FROM zenir_pec.pesagem_desossa pd\n"
        "              INNER JOIN zenir_pcp.ordem_producao op\n"
        "                ON op.id_ordem_producao = pd.id_ordem_producao\n"
        "              INNER JOIN zenir_pcp.tabela_pcp t\n"
        "                ON t.id_tabela_pcp = op.id_tabela_pcp\n"
        "              INNER JOIN zenir_pcp.linha_producao l\n"
        "                ON l.id_linha_producao = t.id_linha_producao\n"
        "              WHERE op.id_tabela_pcp = i.id_tabela_pcp\n"
        "               AND l.tipo_processo = 'D'), 0)\n"
        "           + NVL((SELECT COUNT(*)\n"
        "                FROM zenir_pcp.tabela_pcp t\n"
        "               INNER JOIN zenir_pcp.linha_producao l\n"
        "                 ON l.id_linha_producao = t.id_linha_producao\n"
        "               INNER JOIN zenir_pec.ordem_compra_gado oc\n"
        "                 ON oc.codigo_empresa = t.codigo_empresa\n"
        "                AND TRUNC(oc.data_abate) = TRUNC(t.data_programacao)\n"
        "               INNER JOIN zenir_pec.lote_abate la\n"
        "                 ON la.id_ordem_compra_gado = oc.id_ordem_compra_gado\n"
        "               INNER JOIN zenir_pec.carcaca_pesagem cp\n"
        "                 ON cp.id_lote_abate = la.id_lote_abate\n"
        "               INNER JOIN zenir_pec.registro_abate ra\n"
        "                 ON ra.id_registro_abate = cp.id_registro_abate\n"
        "               INNER JOIN zenir_ven.ordem_venda ov\n"
        "                 ON ov.id_ordem_venda = i.id_ordem_venda\n"
        "               INNER JOIN zenir_pec.destino_abate d\n"
        "                 ON d.id_destino_abate = ov.id_destino_abate\n"
        "               WHERE t.id_tabela_pcp = i.id_tabela_pcp\n"
        "                AND l.tipo_processo = 'M'\n"
        "                AND ((d.modelo_rastreabilidade = 'N'\n"
        "                   AND ra.resultado_classificacao IN ('EX', 'NR'))\n"
        "                 OR (d.modelo_rastreabilidade IN ('S', 'B')\n"
        "                   AND ra.resultado_classificacao = 'EX'))), 0)\n"
        "           + NVL((SELECT COUNT(*)\n"
        "                FROM zenir_pcp.tabela_pcp t\n"
        "               INNER JOIN zenir_pcp.linha_producao l\n"
        "                 ON l.id_linha_producao = t.id_linha_producao\n"
        "               INNER JOIN zenir_pec.ordem_compra_gado oc\n"
        "                 ON oc.codigo_empresa = t.codigo_empresa\n"
        "                AND TRUNC(oc.data_abate) = TRUNC(t.data_programacao)\n"
        "               INNER JOIN zenir_pec.lote_abate la\n"
        "                 ON la.id_ordem_compra_gado = oc.id_ordem_compra_gado\n"
        "               INNER JOIN zenir_pec.carcaca_pesagem cp\n"
        "                 ON cp.id_lote_abate = la.id_lote_abate\n"
        "               INNER JOIN zenir_pec.registro_abate ra\n"
        "                 ON ra.id_registro_abate = cp.id_registro_abate\n"
        "               INNER JOIN zenir_pec.destino_abate d\n"
        "                 ON d.mercado_interno = 1 AND d.tipo_destino = 'D'\n"
        "               WHERE t.id_tabela_pcp = i.id_tabela_pcp\n"
        "                AND i.id_ordem_venda IS NULL\n"
        "                AND l.tipo_processo = 'M'), 0)\n"
        "             quantidade_cabeca_entrada\n"
        "         FROM zenir_pcp.item_tabela_pcp i\n"
        "        INNER JOIN zenir_ven.produto p ON p.codigo_produto = :CODIGO_PRODUTO\n"
        "        WHERE i.id_item_tabela_pcp = :ID_ITEM_TABELA_PCP) n) m");
}

// Group pieces are first brought back to heads by dividing each entry by its own item's factor. A
// null factor counts as 1 and a zero factor leaves the pieces as they are, so no division by zero
// occurs. Composition pieces add two sums: the largest per-product total among products whose
// group is listed for P in the composition family, and every piece of the products listed against
// P's group. Slaughter heads come through the item's sales order when it has one. With none, that
// inner join yields nothing, and only the home-market branch, which requires a null sales order,
// counts.
double remainingTraceablePieces(LabelRun& run, const QString& codigoProduto,
                                const db::Value& idItemTabelaPcp) {
    // The statement text is the one remainingPiecesSql returns, so any change to that text changes
    // this check and every other user of it at once.
    db::Query q = labelQuery(run, remainingPiecesSql());
    q.ParamByName(QStringLiteral("CODIGO_PRODUTO")).setText(codigoProduto);
    q.ParamByName(QStringLiteral("ID_ITEM_TABELA_PCP")).setValue(numberValue(idItemTabelaPcp));
    // Worked example: factor 2 and 10 heads give 20 entered pieces. With 5 pieces of P, 6 pieces
    // of another product of the group whose item factor is 3 (6 / 3 = 2 heads, times 2 = 4) and 3
    // composition pieces, 20 - (5 + 4 + 3) = 8 remain. The result can go below zero when more was
    // packed than entered.
    q.Open();
    // Nothing entered for an unknown item or product; an item without a
    // factor has no known entered pieces.
    return q.Eof() ? 0 : q.Fields(0).AsFloat();
}

// Sums the weight of the entries traced to one received item in two ways. Recepcionado is the
// weight that came in through a reception item. Produzido is the weight produced under a
// production table outside any return lot. The inner join to the entries means that an item with
// no traced entry, or one whose ignorar_recepcao is nonzero, returns no row.
TRastreioOrigem BuscarSaldoRastreio(LabelRun& run, double idRastreioOrigem) {
    db::Query q = labelQuery(
        run,
        QStringLiteral(
            "select r.id_recepcao_produto id_ordemRecebimento, r.data_recepcao,"
            " i.id_recepcao_item_rastreado,"
            " sum(case when l.id_item_recepcao_produto is not null then l.peso else 0 end)"
            " Recepcionado,"
            " sum(case when l.id_item_recepcao_produto is null and l.id_tabela_pcp is not null"
            " and l.id_item_lote_devolucao is null then l.peso else 0 end) Produzido,"
            " pr.codigo_unidade_medida"
            " from zenir_pcp.recepcao_item_rastreado i"
            " join zenir_ven.recepcao_produto r on r.id_recepcao_produto = i.id_recepcao_produto"
            " join zenir_ven.produto pr on pr.sequencial_produto = i.sequencial_produto"
            " join zenir_pcp.lote_entrada l on l.id_rastreio_origem = i.id_recepcao_item_rastreado"
            " where i.id_recepcao_item_rastreado = :id_recepcao_item_rastreado"
            " and nvl(i.ignorar_recepcao,0) = 0"
            " group by r.id_recepcao_produto, r.data_recepcao, i.id_recepcao_item_rastreado,"
            " i.descricao, pr.codigo_unidade_medida"));
    q.ParamByName(QStringLiteral("id_recepcao_item_rastreado")).setFloat(idRastreioOrigem);
    q.Open();
    TRastreioOrigem r;
    // No row leaves every field at its default: a zero balance and an empty unit, which the label
    // check's unit test reads as not weighed in KG.
    if (q.Eof()) return r;
    r.idOrdemRecebimento = q.FieldByName(QStringLiteral("id_ordemRecebimento")).AsFloat();
    r.dataRecebimento = q.FieldByName(QStringLiteral("data_recepcao")).AsDateTime();
    r.idRastreioOrigem = q.FieldByName(QStringLiteral("id_recepcao_item_rastreado")).AsFloat();
    r.pesoRecepcionado = q.FieldByName(QStringLiteral("Recepcionado")).AsFloat();
    r.pesoProduzido = q.FieldByName(QStringLiteral("Produzido")).AsFloat();
    // Worked example: 500 received and 320 produced leave 180 to produce; production above what
    // was received makes the balance negative.
    r.saldoProduzir = r.pesoRecepcionado - r.pesoProduzido;
    r.unidadeMedida = q.FieldByName(QStringLiteral("codigo_unidade_medida")).AsString();
    return r;
}

// For each production order of the table, takes the weight of its deboning weighings whose product
// has the piece type the return parameters name, minus the return weight already entered against
// it. The parameters are matched by the table's company and the returned product, so without a
// parameter row, or without production orders, there is no row. Sorting descending makes the first
// row the largest balance.
std::optional<double> largestReturnBalance(LabelRun& run, const db::Value& idTabelaPcp,
                                           double sequencialProduto) {
    db::Query q = labelQuery(
        run,
        QStringLiteral("SELECT OP.ID_ORDEM_PRODUCAO,"
                       " NVL((SELECT SUM(PD.PESO) FROM ZENIR_PEC.PESAGEM_DESOSSA PD"
                       " JOIN ZENIR_VEN.PRODUTO PP ON PP.SEQUENCIAL_PRODUTO = PD.SEQUENCIAL_PRODUTO"
                       " WHERE PD.ID_ORDEM_PRODUCAO = OP.ID_ORDEM_PRODUCAO"
                       " AND PP.TIPO_PECA = PR.TIPO_PECA_RETORNO),0)"
                       " - NVL((SELECT SUM(E.PESO_RETORNO) FROM ZENIR_PEC.ENTRADA_DESOSSA_RETORNO E"
                       " WHERE E.ID_ORDEM_PRODUCAO = OP.ID_ORDEM_PRODUCAO),0) SALDO_RETORNO"
                       " FROM ZENIR_PCP.ORDEM_PRODUCAO OP"
                       " JOIN ZENIR_PCP.TABELA_PCP T ON T.ID_TABELA_PCP = OP.ID_TABELA_PCP"
                       " JOIN ZENIR_PCP.PARAMETROS_PRODUTO_RETORNO PR"
                       " ON PR.CODIGO_EMPRESA = T.CODIGO_EMPRESA"
                       " AND PR.SEQUENCIAL_PRODUTO = :SEQUENCIAL_PRODUTO"
                       " WHERE OP.ID_TABELA_PCP = :ID_TABELA_PCP"
                       " ORDER BY SALDO_RETORNO DESC"));
    q.ParamByName(QStringLiteral("SEQUENCIAL_PRODUTO")).setFloat(sequencialProduto);
    q.ParamByName(QStringLiteral("ID_TABELA_PCP")).setValue(numberValue(idTabelaPcp));
    q.Open();
    // No row is reported apart from a zero balance, leaving the caller to decide what it means.
    if (q.Eof()) return std::nullopt;
    // Both sides of the subtraction are wrapped in NVL, so the balance itself is never null: two
    // orders with 120 - 40 = 80 and 50 - 0 = 50 give 80.
    return q.FieldByName(QStringLiteral("SALDO_RETORNO")).AsFloat();
}

}  // namespace labels

/*
 * Each function returns one fixed SQL text with named binds (":name") that the capture steps bind
 * and run on the plant database; nothing is executed here, and no state or call order is shared
 * between them. Most texts are single statements. The default-order query is built from shared
 * join and filter fragments plus a helper that tests an order's latest history row. The
 * remaining-pieces figure is taken from labels::remainingPiecesSql, so capture and label
 * validation read the same SQL.
 */
#include "capture/CaptureStatements.h"

#include "labels/Traceability.h"

namespace capture::statements {

// The server fills data_criacao with sysdate and usuario_criacao with the session user; the caller
// binds every other column, including the row id.
QString Q_InsereProducao_Automatica() {
    return QStringLiteral(
        "insert into zenir_pcp.producao_automatica\n"
        "  (id_producao_automatica, id_linha_producao, id_pre_etiqueta,\n"
        "   id_lote_entrada, data_producao, data_criacao, usuario_criacao,\n"
        "   string_plc, mensagem_erro, id_tabela_pcp)\n"
        "values\n"
        "  (:id_producao_automatica, :id_linha_producao, :id_pre_etiqueta,\n"
        "   :id_lote_entrada, :data_producao, sysdate, user,\n"
        "   :string_plc, :mensagem_erro, :id_tabela_pcp)");
}

// Same columns as the automatic-production insert, but data_criacao is bound, so the row carries a
// creation time chosen by the caller; the user still comes from the session.
QString insertDatedEvent() {
    return QStringLiteral(
        "insert into zenir_pcp.producao_automatica\n"
        "  (id_producao_automatica, id_linha_producao, id_pre_etiqueta,\n"
        "   id_lote_entrada, data_producao, data_criacao, usuario_criacao,\n"
        "   string_plc, mensagem_erro, id_tabela_pcp)\n"
        "values\n"
        "  (:id_producao_automatica, :id_linha_producao, :id_pre_etiqueta,\n"
        "   :id_lote_entrada, :data_producao, :data_criacao, user,\n"
        "   :string_plc, :mensagem_erro, :id_tabela_pcp)");
}

// Filters on both company and station, returning the PLC communication and tag columns for that
// pair.
QString Q_ParametrosPLC() {
    return QStringLiteral(
        "SELECT plc_comunicacao, plc_tag_server, plc_tag_identificador,\n"
        "       plc_tag_read_item1, plc_tag_write_item1\n"
        "  FROM ZENIR_PCP.PARAMETRO_BALANCA\n"
        " WHERE codigo_empresa = :codigo_empresa\n"
        "   AND estacao = :estacao");
}

// Only processes with manual output weighing ('M') are listed, in sequence order. The CASE columns
// map 'A' to 'Automática' and anything else, null included, to 'Manual'. POSSUI_PROCESSO_IRMAO
// counts the line's processes sharing this AGRUPAR value, the row itself included, so a lone
// process gives 1; a null AGRUPAR never compares equal and gives 0.
QString Q_Processo() {
    return QStringLiteral(
        "SELECT LP.ID_LINHA_PRODUCAO_PROCESSO, LP.ID_LINHA_PRODUCAO, LP.ID_PROCESSO,\n"
        "       P.DESCRICAO_PROCESSO, LP.SEQUENCIA, LP.PESAGEM_ENTRADA,\n"
        "       CASE WHEN LP.PESAGEM_ENTRADA = 'A' THEN 'Automática' ELSE 'Manual' END "
        "DESCRICAO_ENTRADA,\n"
        "       CASE WHEN LP.PESAGEM_SAIDA = 'A' THEN 'Automática' ELSE 'Manual' END "
        "DESCRICAO_SAIDA,\n"
        "       LP.PESAGEM_SAIDA, LP.AGRUPAR, LP.IMPRIMIR_ETIQUETA, LP.CODIGO_ALMOXARIFADO,\n"
        "       (SELECT COUNT(*) FROM ZENIR_PCP.LINHA_PRODUCAO_PROCESSO X\n"
        "         WHERE X.ID_LINHA_PRODUCAO = LP.ID_LINHA_PRODUCAO\n"
        "           AND X.AGRUPAR = LP.AGRUPAR) POSSUI_PROCESSO_IRMAO\n"
        "  FROM ZENIR_PCP.LINHA_PRODUCAO_PROCESSO LP\n"
        " INNER JOIN ZENIR_PCP.PROCESSO P ON P.ID_PROCESSO = LP.ID_PROCESSO\n"
        " WHERE LP.ID_LINHA_PRODUCAO = :ID_LINHA_PRODUCAO\n"
        "   AND LP.PESAGEM_SAIDA = 'M'\n"
        " ORDER BY LP.SEQUENCIA");
}

// The inner join adds the line's company code, and a pre-label whose line row is missing returns
// no row at all.
QString preLabelById() {
    return QStringLiteral(
        "SELECT pe.id_pre_etiqueta, pe.id_linha_producao, pe.amostra, pe.data_coleta_amostra,\n"
        "       l.codigo_empresa\n"
        "  FROM zenir_pcp.pre_Etiqueta pe\n"
        " INNER JOIN zenir_pcp.linha_producao l ON l.id_linha_producao = pe.id_linha_producao\n"
        " WHERE pe.id_pre_etiqueta = :id_pre_etiqueta");
}

// Lookup by the alphanumeric id; without the line join this row has no company code column.
QString preLabelByAlphaId() {
    return QStringLiteral(
        "SELECT id_pre_etiqueta, id_linha_producao, amostra, data_coleta_amostra\n"
        "  FROM zenir_pcp.pre_Etiqueta\n"
        " WHERE id_alfa = :vIdAlfanumerico");
}

// A row comes back only when the line is active, uses the automated belt and belongs to a
// permitted company; NVL turns null flags into 0.
QString Q_LinhaProducao() {
    // The user's assignment is checked, not tied to the line (one row per line).
    return QStringLiteral(
        "SELECT l.id_linha_producao, l.codigo_empresa, l.tipo_processo, l.origem,\n"
        "       l.timeout_pesagem, l.imprime_etiqueta_erro, l.codigo_almoxarifado_producao,\n"
        "       NVL(l.desativar_controle_pc_produz, 0) desativar_controle_pc_produz,\n"
        "       NVL(l.permite_selecionar_op, 0) permite_selecionar_op\n"
        "  FROM zenir_pcp.linha_producao l\n"
        " WHERE l.id_linha_producao = :id_linha_producao\n"
        "   AND l.ativa = 1\n"
        "   AND l.utiliza_esteira_automatizada = 1\n"
        "   AND l.codigo_empresa IN (SELECT ep.codigo_empresa FROM zenir.empresas_permitidas ep)\n"
        "   AND EXISTS (SELECT 1 FROM zenir_pcp.usuario_linha_producao u\n"
        "                WHERE u.usuario = TRIM(USER))");
}

// A pre-label counts as used once any automatic-production row for it has a lot; rows with a null
// lot do not count.
QString preLabelUsed() {
    return QStringLiteral(
        "SELECT id_lote_entrada FROM zenir_pcp.producao_automatica\n"
        " WHERE id_pre_etiqueta = :id_pre_etiqueta AND id_lote_entrada IS NOT NULL");
}

// Company's sif value by company code.
QString companySif() {
    return QStringLiteral(
        "SELECT sif FROM zenir_fis.empresa WHERE codigo_empresa = :codigo_empresa");
}

// One row with the database server's clock; CaptureCycle reads it once per box as "agora" so all
// of the box's dates share it.
QString serverTime() {
    return QStringLiteral("SELECT SYSDATE agora FROM DUAL");
}

// The day start is returned as text, e.g. 06:30 as "06:30"; null tares and the control flag come
// back as 0.
QString Q_Parametros() {
    return QStringLiteral(
        "SELECT t.producao, TO_CHAR(t.hora_inicio_dia, 'HH24:MI') hora_inicio_dia,\n"
        "       NVL(t.tara_carretilha, 0) tara_carretilha, NVL(t.tara_gancheira, 0) "
        "tara_gancheira,\n"
        "       NVL(t.utiliza_controle_producao, 0) utiliza_controle_producao\n"
        "  FROM zenir_pcp.parametros t\n"
        " WHERE t.codigo_empresa = :codigo_empresa");
}

namespace {
// The order is under way: its latest history row has one of the situations.
QString latestHistoryIn(const char* situations) {
    // %1 is replaced by the literal list passed in, e.g. "'A', 'S'" gives IN ('A', 'S'). The test
    // is on rows whose data_hora equals the order's newest, so when two rows share that time
    // either one may match; an order with no history rows never passes.
    return QStringLiteral(
               "EXISTS (SELECT 1 FROM zenir_pcp.historico_horas_tabela_pcp h\n"
               "         WHERE h.id_tabela_pcp = t.id_tabela_pcp AND h.situacao IN (%1)\n"
               "           AND h.data_hora = (SELECT MAX(h2.data_hora)\n"
               "                                FROM zenir_pcp.historico_horas_tabela_pcp h2\n"
               "                               WHERE h2.id_tabela_pcp = t.id_tabela_pcp))")
        .arg(QLatin1String(situations));
}
}  // namespace

// Two branches joined by UNION ALL: the order named in the company's parameters row (parte 0) and
// the line's orders scheduled on :data's day (parte 1). ORDER BY 6, 7, 8 sorts by parte,
// prioridade, prioridade_producao, so the parameters' order comes ahead of any scheduled one.
QString Q_OrdemProducaoDefault() {
    // Item, product and company-parameter joins used by both branches.
    const QString item = QStringLiteral(
        " INNER JOIN zenir_pcp.item_tabela_pcp i ON i.id_tabela_pcp = t.id_tabela_pcp\n"
        " INNER JOIN zenir_ven.produto p ON p.sequencial_produto = i.sequencial_produto\n"
        " INNER JOIN zenir_pcp.parametros pr ON pr.codigo_empresa = t.codigo_empresa\n");
    // Binding :codigo_produto as '0' or :id_processo as 0 switches that filter off; an item with
    // no process compares as 0.
    const QString common = QStringLiteral(
        "   AND t.id_linha_producao = :id_linha_producao\n"
        "   AND t.situacao = 'A' AND i.situacao = 'A'\n"
        "   AND (p.codigo_produto = :codigo_produto OR :codigo_produto = '0')\n"
        "   AND (NVL(i.id_processo, 0) = :id_processo OR :id_processo = 0)\n");
    // %1 is filled with 0 or 1 to mark the branch in the "parte" column.
    const QString columns = QStringLiteral(
        "SELECT t.id_tabela_pcp, i.id_item_tabela_pcp,\n"
        "       CASE WHEN t.data_programacao IS NULL THEN 1 ELSE 0 END generica,\n"
        "       t.id_linha_producao, i.data_etiqueta, %1 parte, NVL(t.prioridade, 0) prioridade,\n"
        "       NVL(i.prioridade_producao, 0) prioridade_producao\n"
        "  FROM zenir_pcp.tabela_pcp t\n");
    // With production control off (flag <> 1) the history is ignored; with it on, the parameters'
    // order needs latest situation 'S' and a scheduled order 'A' or 'S'. The date window runs from
    // :data to one day later, e.g. :data at midnight covers that whole day.
    return columns.arg(0) + item +
           QStringLiteral(
               " WHERE pr.codigo_empresa = :codigo_empresa\n"
               "   AND t.id_tabela_pcp = pr.id_tabela_pcp\n") +
           common + QStringLiteral("   AND (pr.utiliza_controle_producao <> 1 OR ") +
           latestHistoryIn("'S'") + QStringLiteral(")\nUNION ALL\n") + columns.arg(1) + item +
           QStringLiteral(
               " WHERE t.codigo_empresa = :codigo_empresa\n"
               "   AND t.data_programacao >= :data AND t.data_programacao < :data + 1\n") +
           common + QStringLiteral("   AND (pr.utiliza_controle_producao <> 1 OR ") +
           latestHistoryIn("'A', 'S'") + QStringLiteral(")\n ORDER BY 6, 7, 8");
}

// The product filter is mandatory here, and a null from visualizaOpTurno counts as visible. Rows
// sort by order priority, item priority, then label date, with a missing label date replaced by
// today's truncated date.
QString Q_Prioridade_OP() {
    return QStringLiteral(
               "SELECT t.id_tabela_pcp, NVL(t.prioridade, 0) prioridade,\n"
               "       NVL(i.data_etiqueta, TRUNC(SYSDATE)) data_etiqueta_ordem,\n"
               "       i.id_item_tabela_pcp,\n"
               "       CASE WHEN t.data_programacao IS NULL THEN 1 ELSE 0 END generica,\n"
               "       i.data_etiqueta, t.descricao, NVL(i.prioridade_producao, 0) "
               "prioridade_producao\n"
               "  FROM zenir_pcp.tabela_pcp t\n"
               " INNER JOIN zenir_pcp.item_tabela_pcp i ON i.id_tabela_pcp = t.id_tabela_pcp\n"
               " INNER JOIN zenir_ven.produto p ON p.sequencial_produto = i.sequencial_produto\n"
               " INNER JOIN zenir_pcp.parametros pr ON pr.codigo_empresa = t.codigo_empresa\n"
               " WHERE t.id_linha_producao = :id_linha_producao\n"
               "   AND t.situacao = 'A' AND i.situacao = 'A'\n"
               "   AND p.codigo_produto = :codigo_produto\n"
               "   AND (NVL(i.id_processo, 0) = :id_processo OR :id_processo = 0)\n"
               "   AND NVL(zenir_pcp.pkg_linha_producao.visualizaOpTurno(t.id_tabela_pcp,\n"
               "           t.id_linha_producao, 'I'), 1) = 1\n"
               "   AND (pr.utiliza_controle_producao <> 1 OR ") +
           latestHistoryIn("'A', 'S'") +
           QStringLiteral(
               ")\n"
               " ORDER BY 2, 8, 3");
}

// The LEFT JOIN keeps an order with no item of the product, with null item columns. ROW_NUMBER
// ranks items per order by priority then id; with :permite_selecionar_op = 1 every item joins,
// giving one row per item. Null priorities sort as 0.
QString Q_OrdemProducao() {
    // The candidates are the key-9 list; per order its first item of the
    // product by priority (every item when the line lets the operator choose).
    return QStringLiteral(
        "SELECT t.id_tabela_pcp, t.id_tabela_pcp || ' - ' || t.descricao descricao, t.operacao,\n"
        "       x.id_item_tabela_pcp, x.situacao, x.codigo_produto, t.prioridade,\n"
        "       x.prioridade_producao, x.codigo_almoxarifado, x.qtde_caixas_pallet,\n"
        "       x.utiliza_enderecamento, x.tipo_prateleira, x.exige_etiqueta_interna\n"
        "  FROM zenir_pcp.tabela_pcp t\n"
        "  LEFT JOIN (SELECT i.id_tabela_pcp, i.id_item_tabela_pcp, i.situacao, p.codigo_produto,\n"
        "                    i.prioridade_producao, m.codigo_almoxarifado, i.qtde_caixas_pallet,\n"
        "                    i.utiliza_enderecamento, i.tipo_prateleira, "
        "i.exige_etiqueta_interna,\n"
        "                    ROW_NUMBER() OVER (PARTITION BY i.id_tabela_pcp\n"
        "                        ORDER BY NVL(i.prioridade_producao, 0), i.id_item_tabela_pcp) "
        "posicao\n"
        "               FROM zenir_pcp.item_tabela_pcp i\n"
        "              INNER JOIN zenir_ven.produto p ON p.sequencial_produto = "
        "i.sequencial_produto\n"
        "               LEFT JOIN zenir_mat.material m ON m.codigo_material = p.codigo_material\n"
        "              WHERE p.codigo_produto = :codigo_produto) x\n"
        "    ON x.id_tabela_pcp = t.id_tabela_pcp AND (x.posicao = 1 OR :permite_selecionar_op = "
        "1)\n"
        " WHERE t.id_tabela_pcp IN (SELECT c.numero FROM zenir.clausula_in c WHERE c.chave = 9)\n"
        "   AND NVL(zenir_pcp.pkg_linha_producao.visualizaOpTurno(t.id_tabela_pcp,\n"
        "           t.id_linha_producao, 'I'), 1) = 1\n"
        " ORDER BY NVL(t.prioridade, 0), NVL(x.prioridade_producao, 0)");
}

// Returns the product by code with the chosen order item joined when it matches; without a
// matching item the product row still comes back with null item columns, provided the order's or
// else the product's origin equals :origem. Item values fall back to product values for piece
// limits and validity days, and quantidade_produzir adds the item tolerance, e.g. 100 with
// tolerance 5 gives 105.
QString Q_DetalhesProduto() {
    // data_validade counts the validity days from the label date when calcula_validade_sobre is
    // 'E' or null, otherwise from the slaughter date. limite_peso is 0 without a gross weight;
    // origin 'T' gives 10% of it; an item with a positive minimum limit gives that limit; another
    // item gives gross minus its package variation percent, e.g. 20 kg with 5 gives 19; no item
    // gives 30%, e.g. 20 kg gives 6. Internal label is required only for operation 'P'.
    return QStringLiteral(
        "/*PRG# 4902*/\n"
        "SELECT p.sequencial_produto, p.codigo_produto, p.descricao, p.codigo_barra,\n"
        "       p.id_embalagem, NVL(p.permite_peso_padrao, 0) permite_peso_padrao,\n"
        "       p.tipo_peso_padrao, NVL(p.peso_liquido, 0) peso_liquido,\n"
        "       NVL(p.peso_bruto, 0) peso_bruto, p.tipo_classificacao,\n"
        "       NVL(p.tara_carretilha, 0) tara_carretilha, NVL(p.tara_gancheira, 0) "
        "tara_gancheira,\n"
        "       NVL(p.utiliza_gancheira, 0) utiliza_gancheira,\n"
        "       NVL(p.variacao_peso_padrao_minimo, 0) variacao_peso_padrao_minimo,\n"
        "       NVL(p.variacao_peso_padrao_maximo, 0) variacao_peso_padrao_maximo,\n"
        "       m.id_layout_exp, p.origem,\n"
        "       i.id_tabela_pcp, i.id_item_tabela_pcp, i.id_ordem_venda, i.data_producao,\n"
        "       i.operacao,\n"
        "       NVL(i.qtd_minima_pecas, NVL(p.qtd_minima_pecas, 0)) qtd_minima_pecas,\n"
        "       NVL(i.qtd_maxima_pecas, NVL(p.qtd_maxima_pecas, 0)) qtd_maxima_pecas,\n"
        "       NVL(i.quantidade_produzir, 0) * (1 + NVL(i.tolerancia, 0) / 100) "
        "quantidade_produzir,\n"
        "       NVL(i.dias_validade, NVL(p.dias_validade, 0)) dias_validade,\n"
        "       NVL(i.tipo_unidade_medida, 'U') tipo_unidade_medida,\n"
        "       NVL(i.limite_minimo_peso, 0) limite_minimo_peso,\n"
        "       NVL(i.limite_maximo_peso, 0) limite_maximo_peso,\n"
        "       i.numero_lote, i.operacao_lote, i.id_parametro_lote,\n"
        "       NVL(i.tara_ordem_producao, 0) tara_ordem_producao,\n"
        "       NVL(i.id_idioma, lx.id_idioma) id_idioma,\n"
        "       CASE WHEN NVL(p.calcula_validade_sobre, 'E') = 'E' THEN i.data_etiqueta\n"
        "            ELSE i.data_abate END + NVL(i.dias_validade, NVL(p.dias_validade, 0))\n"
        "           data_validade,\n"
        "       i.data_etiqueta, NVL(i.imprime_validade, 1) imprime_validade, i.data_abate,\n"
        "       i.dias_congelamento, i.sexo,\n"
        "       CASE WHEN NVL(p.peso_bruto, 0) = 0 THEN 0\n"
        "            WHEN NVL(t.origem, p.origem) = 'T' THEN p.peso_bruto * 0.1\n"
        "            WHEN i.id_item_tabela_pcp IS NOT NULL AND NVL(i.limite_minimo_peso, 0) > 0\n"
        "                 THEN i.limite_minimo_peso\n"
        "            WHEN i.id_item_tabela_pcp IS NOT NULL\n"
        "                 THEN p.peso_bruto * (1 - NVL(i.variacao_embalagem, 0) / 100)\n"
        "            ELSE p.peso_bruto * 0.3 END limite_peso,\n"
        "       NVL(lx.ativo, 0) ativo,\n"
        "       CASE WHEN i.operacao = 'P' AND (NVL(p.exige_etiqueta_interna, 0) = 1\n"
        "                 OR NVL(i.exige_etiqueta_interna, 0) = 1) THEN 1 ELSE 0 END\n"
        "           exige_etiqueta_interna\n"
        "  FROM zenir_ven.produto p\n"
        "  LEFT JOIN zenir_mat.material m ON m.codigo_material = p.codigo_material\n"
        "  LEFT JOIN zenir_pcp.item_tabela_pcp i\n"
        "    ON i.sequencial_produto = p.sequencial_produto\n"
        "   AND i.id_tabela_pcp = :ordem_producao AND i.id_item_tabela_pcp = :id_item_tabela_pcp\n"
        "  LEFT JOIN zenir_pcp.tabela_pcp t ON t.id_tabela_pcp = i.id_tabela_pcp\n"
        "  LEFT JOIN zenir_ven.layout_exp lx ON lx.id_layout_exp = NVL(i.id_layout_exp, "
        "m.id_layout_exp)\n"
        " WHERE p.codigo_produto = :codigo_produto\n"
        "   AND NVL(t.origem, p.origem) = :origem");
}

// The product join drops an item whose product row is missing.
QString itemState() {
    return QStringLiteral(
        "SELECT i.situacao, i.quantidade_produzida, i.id_processo\n"
        "  FROM zenir_pcp.item_tabela_pcp i\n"
        " INNER JOIN zenir_ven.produto p ON p.sequencial_produto = i.sequencial_produto\n"
        " WHERE i.id_item_tabela_pcp = :id_item_tabela_pcp");
}

// The package comes from the item, else the product. peso_embalagem uses the order tare when
// non-zero, else the package weight. tara_embalagem is the item tare when positive, else
// peso_bruto_produto for :p_qtd_pc pieces minus the package weight; tara_total passes the order
// tare into the same function. A product with no matching item still gives a row.
QString Q_Tara() {
    return QStringLiteral(
        "SELECT NVL(e.utiliza_embalagem_plastica, 0) utiliza_embalagem_plastica,\n"
        "       NVL(e.peso_embalagem_plastica, 0) peso_embalagem_plastica,\n"
        "       CASE WHEN NVL(i.tara_ordem_producao, 0) <> 0 THEN i.tara_ordem_producao\n"
        "            ELSE NVL(e.peso_embalagem, 0) END peso_embalagem,\n"
        "       NVL(e.quantidade_por_caixa, 1) quantidade, NVL(i.quantidade_embalagem, 1) "
        "embalagens,\n"
        "       NVL(i.tara_embalagem, 0) + NVL(i.tara_ordem_producao, 0) tara_embalagem_prg,\n"
        "       CASE WHEN NVL(i.tara_embalagem, 0) > 0 THEN i.tara_embalagem\n"
        "            ELSE NVL(zenir_ven.peso_bruto_produto(p.sequencial_produto, 0, :p_qtd_pc,\n"
        "                     NVL(i.quantidade_embalagem, 1), 0), 0) - NVL(e.peso_embalagem, 0)\n"
        "       END tara_embalagem,\n"
        "       NVL(zenir_ven.peso_bruto_produto(p.sequencial_produto, 0, :p_qtd_pc,\n"
        "           NVL(i.quantidade_embalagem, 1), NVL(i.tara_ordem_producao, 0)), 0) tara_total\n"
        "  FROM zenir_ven.produto p\n"
        "  LEFT JOIN zenir_pcp.item_tabela_pcp i\n"
        "    ON i.id_item_tabela_pcp = :id_item_tabela_pcp\n"
        "   AND i.sequencial_produto = p.sequencial_produto\n"
        "  LEFT JOIN zenir_ven.embalagem e ON e.id_embalagem = NVL(i.id_embalagem, "
        "p.id_embalagem)\n"
        " WHERE p.codigo_produto = :codigo_produto");
}

// Destination flags of the sales order's slaughter destination, null flags as 0.
QString destinationBySalesOrder() {
    return QStringLiteral(
        "/*PRG# 4902*/\n"
        "SELECT NVL(d.utiliza_controle_peca, 0) utiliza_controle_peca,\n"
        "       NVL(d.data_producao_data_abate, 0) data_producao_data_abate\n"
        "  FROM zenir_ven.ordem_venda ov\n"
        " INNER JOIN zenir_pec.destino_abate d ON d.id_destino_abate = ov.id_destino_abate\n"
        " WHERE ov.id_ordem_venda = :id_ordem_venda");
}

// Several home-market destinations of type 'D' may match; they sort by id, so the first row is the
// lowest id.
QString homeMarketDestination() {
    return QStringLiteral(
        "/*PRG# 4902*/\n"
        "SELECT NVL(d.utiliza_controle_peca, 0) utiliza_controle_peca,\n"
        "       NVL(d.data_producao_data_abate, 0) data_producao_data_abate\n"
        "  FROM zenir_pec.destino_abate d\n"
        " WHERE d.mercado_interno = 1 AND d.tipo_destino = 'D'\n"
        " ORDER BY d.id_destino_abate");
}

QString Q_ValidarEtiqueta() {
    // The same figure the label validation checks.
    return labels::remainingPiecesSql();
}

// One row per item of the product in the order. quantidade_produzir is pieces when the unit is
// 'P', otherwise quantity times net weight, e.g. 50 at 2.5 kg gives 125.
QString Q_DestinoOP() {
    return QStringLiteral(
        "SELECT NVL(d.utiliza_separacao_lote, 0) utiliza_separacao_lote,\n"
        "       NVL(d.qtde_maxima_kg_lote, 0) qtde_maxima_kg_lote,\n"
        "       NVL(d.tempo_parada_lote, 0) tempo_parada_lote,\n"
        "       NVL(d.coleta_primeira_caixa_lote, 0) coleta_primeira_caixa_lote,\n"
        "       NVL(d.coleta_ultima_caixa_lote, 0) coleta_ultima_caixa_lote,\n"
        "       NVL(d.coleta_aleatoria_caixa_lote, 0) coleta_aleatoria_caixa_lote,\n"
        "       NVL(d.qtde_caixa_coleta_lote, 0) qtde_caixa_coleta_lote,\n"
        "       NVL(d.utiliza_coleta_lote, 0) utiliza_coleta_lote,\n"
        "       NVL(d.controle_lote_por_op, 0) controle_lote_por_op, d.id_destino_abate,\n"
        "       CASE WHEN i.tipo_unidade_medida = 'P' THEN NVL(i.quantidade_produzir, 0)\n"
        "            ELSE NVL(i.quantidade_produzir, 0) * NVL(p.peso_liquido, 0) END\n"
        "           quantidade_produzir,\n"
        "       NVL(p.peso_liquido, 0) peso_liquido_produto\n"
        "  FROM zenir_pcp.item_tabela_pcp i\n"
        " INNER JOIN zenir_ven.produto p ON p.sequencial_produto = i.sequencial_produto\n"
        " INNER JOIN zenir_ven.ordem_venda ov ON ov.id_ordem_venda = i.id_ordem_venda\n"
        " INNER JOIN zenir_pec.destino_abate d ON d.id_destino_abate = ov.id_destino_abate\n"
        " WHERE i.id_tabela_pcp = :id_tabela_pcp AND p.codigo_produto = :codigo_produto");
}

// A non-zero :id_lote_separacao fetches that lot; 0 fetches the highest-id lot of the date and
// product, and no row when that day has none.
QString Q_LoteSeparacao() {
    return QStringLiteral(
        "SELECT ls.id_lote_separacao, ls.sequencia_lote, NVL(ls.peso_limite_lote, 0) "
        "peso_limite_lote,\n"
        "       NVL(ls.peso_produzido, 0) peso_produzido, NVL(ls.total_amostras, 0) "
        "total_amostras,\n"
        "       ls.situacao, ls.data_lote\n"
        "  FROM zenir_pcp.lote_separacao ls\n"
        " WHERE (:id_lote_separacao <> 0 AND ls.id_lote_separacao = :id_lote_separacao)\n"
        "    OR (:id_lote_separacao = 0 AND ls.data_lote = :data_lote\n"
        "        AND ls.sequencial_produto = :sequencial_produto\n"
        "        AND ls.id_lote_separacao = (SELECT MAX(x.id_lote_separacao)\n"
        "                                      FROM zenir_pcp.lote_separacao x\n"
        "                                     WHERE x.data_lote = :data_lote\n"
        "                                       AND x.sequencial_produto = :sequencial_produto))");
}

// Counts the lot's pre-labels marked as samples ('S').
QString Q_PreEtiquetaQtdAmostra() {
    return QStringLiteral(
        "SELECT COUNT(*) qtd_amostras FROM zenir_pcp.pre_etiqueta\n"
        " WHERE id_lote_separacao = :id_lote_separacao AND amostra = 'S'");
}

// tot sums each lot's pre-labels; media_peso_liquido is their mean rounded to two places, e.g. 31
// kg over 3 boxes gives 10.33, and the inner join keeps caixas at least 1. Binding 0 for the order
// or pre-label switches that filter off.
QString Q_PreEtiqueta() {
    // The lot's totals are those of its pre-labels; newest lot, newest box first.
    return QStringLiteral(
        "SELECT pe.id_pre_etiqueta, pe.id_lote_separacao, pe.sequencia_etiqueta, pe.peso_liquido,\n"
        "       pe.amostra, NVL(pe.amostra_automatica, 0) amostra_automatica,\n"
        "       pe.data_separacao_amostra, pe.user_separacao_amostra, pe.data_criacao,\n"
        "       tot.total_peso_liquido, tot.ultima_sequencia, tot.total_amostra_automatica,\n"
        "       ROUND(tot.total_peso_liquido / tot.caixas, 2) media_peso_liquido,\n"
        "       tot.ultima_criacao,\n"
        "       zenir_pcp.pkg_lote_separacao.etiqueta_lote(pe.id_lote_separacao) etiqueta_lote\n"
        "  FROM zenir_pcp.pre_etiqueta pe\n"
        " INNER JOIN (SELECT x.id_lote_separacao, SUM(NVL(x.peso_liquido, 0)) total_peso_liquido,\n"
        "                    MAX(NVL(x.sequencia_etiqueta, 0)) ultima_sequencia,\n"
        "                    SUM(NVL(x.amostra_automatica, 0)) total_amostra_automatica,\n"
        "                    COUNT(*) caixas, MAX(x.data_criacao) ultima_criacao\n"
        "               FROM zenir_pcp.pre_etiqueta x\n"
        "              WHERE x.id_lote_separacao IS NOT NULL\n"
        "              GROUP BY x.id_lote_separacao) tot\n"
        "    ON tot.id_lote_separacao = pe.id_lote_separacao\n"
        " INNER JOIN zenir_pcp.lote_separacao ls ON ls.id_lote_separacao = pe.id_lote_separacao\n"
        " WHERE ls.sequencial_produto = :sequencial_produto\n"
        "   AND ls.data_lote = :data_lote\n"
        "   AND (NVL(pe.id_tabela_pcp, 0) = :id_tabela_pcp OR :id_tabela_pcp = 0)\n"
        "   AND (pe.id_pre_etiqueta = :id_pre_etiqueta OR :id_pre_etiqueta = 0)\n"
        " ORDER BY pe.id_lote_separacao DESC, NVL(pe.sequencia_etiqueta, 0) DESC");
}

// Orders of the destination, line and product scheduled on :data's day that have no pre-label
// marked as last of a lot. restante is the destination's lot maximum minus the net weight already
// on the order's pre-labels of the product, e.g. 1000 − 740 gives 260.
QString Q_BuscaOPAtiva() {
    return QStringLiteral(
        "SELECT t.id_tabela_pcp, d.qtde_maxima_kg_lote - NVL((SELECT SUM(pe.peso_liquido)\n"
        "           FROM zenir_pcp.pre_etiqueta pe\n"
        "          WHERE pe.id_tabela_pcp = t.id_tabela_pcp\n"
        "            AND pe.sequencial_produto = p.sequencial_produto), 0) restante,\n"
        "       NVL((SELECT SUM(pe.peso_liquido) FROM zenir_pcp.pre_etiqueta pe\n"
        "             WHERE pe.id_tabela_pcp = t.id_tabela_pcp\n"
        "               AND pe.sequencial_produto = p.sequencial_produto), 0) peso_liquido\n"
        "  FROM zenir_pcp.tabela_pcp t\n"
        " INNER JOIN zenir_pcp.item_tabela_pcp i ON i.id_tabela_pcp = t.id_tabela_pcp\n"
        " INNER JOIN zenir_ven.produto p ON p.sequencial_produto = i.sequencial_produto\n"
        " INNER JOIN zenir_ven.ordem_venda ov ON ov.id_ordem_venda = i.id_ordem_venda\n"
        " INNER JOIN zenir_pec.destino_abate d ON d.id_destino_abate = ov.id_destino_abate\n"
        " WHERE d.id_destino_abate = :id_destino_abate\n"
        "   AND t.id_linha_producao = :id_linha_producao\n"
        "   AND p.codigo_produto = :codigo_produto\n"
        "   AND t.data_programacao >= :data AND t.data_programacao < :data + 1\n"
        "   AND NOT EXISTS (SELECT 1 FROM zenir_pcp.pre_etiqueta u\n"
        "                    WHERE u.id_tabela_pcp = t.id_tabela_pcp\n"
        "                      AND u.ultima_etiqueta_lote = 1)\n"
        " ORDER BY NVL(t.prioridade, 0), t.id_tabela_pcp");
}

// Next lot position of the day: highest position plus one, 1 on a day with no lot. In CaptureCycle
// the lot step runs after SeparationLots::lockLots inside the box's transaction.
QString nextLotPosition() {
    return QStringLiteral(
        "SELECT NVL(MAX(sequencia_lote), 0) + 1 sequencia_lote FROM zenir_pcp.lote_separacao\n"
        " WHERE data_lote = :data_lote");
}

// A new lot is always created open ('A'); the caller binds its id and starting totals.
QString Q_InsereLoteSeparacao() {
    return QStringLiteral(
        "INSERT INTO zenir_pcp.lote_separacao (id_lote_separacao, codigo_empresa, data_lote,\n"
        "       sequencial_produto, sequencia_lote, peso_limite_lote, peso_produzido,\n"
        "       total_amostras, situacao)\n"
        "VALUES (:id_lote_separacao, :codigo_empresa, :data_lote, :sequencial_produto,\n"
        "        :sequencia_lote, :peso_limite_lote, :peso_produzido, :total_amostras, 'A')");
}

// Adds :peso to the produced weight, a null weight counting as 0, and sets the situation in one
// statement, e.g. 120.5 plus 10.2 gives 130.7.
QString updateLot() {
    return QStringLiteral(
        "UPDATE zenir_pcp.lote_separacao\n"
        "   SET peso_produzido = NVL(peso_produzido, 0) + :peso, situacao = :situacao\n"
        " WHERE id_lote_separacao = :id_lote_separacao");
}

// Closes the lot ('F') whatever its current situation.
QString closeLot() {
    return QStringLiteral(
        "UPDATE zenir_pcp.lote_separacao SET situacao = 'F'\n"
        " WHERE id_lote_separacao = :id_lote_separacao");
}

// Overwrites every listed column of the pre-label, so the caller binds each one, unchanged values
// included.
QString Q_AlteraPreEtiqueta() {
    return QStringLiteral(
        "UPDATE zenir_pcp.pre_etiqueta\n"
        "   SET peso_liquido = :peso_liquido, tara = :tara, pecas = :pecas,\n"
        "       id_lote_separacao = :id_lote_separacao, data_criacao = :data_criacao,\n"
        "       sequencia_etiqueta = :sequencia_etiqueta, id_tabela_pcp = :id_tabela_pcp,\n"
        "       amostra = :amostra, amostra_automatica = :amostra_automatica,\n"
        "       data_separacao_amostra = :data_separacao_amostra,\n"
        "       user_separacao_amostra = :user_separacao_amostra,\n"
        "       ultima_etiqueta_lote = :ultima_etiqueta_lote\n"
        " WHERE id_pre_etiqueta = :id_pre_etiqueta");
}

}  // namespace capture::statements

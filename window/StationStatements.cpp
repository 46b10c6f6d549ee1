#include "window/StationStatements.h"

#include "capture/CaptureStatements.h"
#include "capture/ErrorTable.h"
#include "equipment/PeripheralParameters.h"

#include <QHash>

#include <stdexcept>

namespace StationStatements {
namespace {

// The operator's active automated lines (the line list's second branch and
// the vendor lists): lines of permitted companies that are active, run an
// automated conveyor and are assigned to the session's database user.
const char* const kOperatorLinesFrom =
    "  FROM ZENIR_PCP.LINHA_PRODUCAO l\n"
    " INNER JOIN ZENIR_FIS.EMPRESA e ON e.codigo_empresa = l.codigo_empresa\n"
    " INNER JOIN ZENIR_PCP.USUARIO_LINHA_PRODUCAO u ON u.id_linha_producao = l.id_linha_producao\n"
    " WHERE l.codigo_empresa IN (SELECT ep.codigo_empresa FROM ZENIR.EMPRESAS_PERMITIDAS ep)\n"
    "   AND l.ativa = 1\n"
    "   AND l.UTILIZA_ESTEIRA_AUTOMATIZADA = 1\n"
    "   AND u.usuario = TRIM(USER)\n";

QString qEmpresa() {
    // The "TODAS" pseudo-row first (it fixes the column names), then the
    // operator's lines; UNION removes duplicates; ordered by description.
    return QStringLiteral(
               "SELECT 0 id_linha_producao, 1 codigo_empresa, 'TODAS' descricao,\n"
               "       NULL codigo_almoxarifado_producao, NULL FORNECEDOR_ESTEIRA_AUTOMAT,\n"
               "       1 UTILIZA_ESTEIRA_AUTOMATIZADA, NULL ID_LAYOUT_PRE_ETQ_PRODUTO,\n"
               "       NULL LAYOUT_PRE_ETQ_QUANTIDADE, NULL TIPO_PROCESSO, NULL CODIGO_FABRICA,\n"
               "       NULL DESATIVAR_CONTROLE_PC_PRODUZ, NULL PERMITE_SELECIONAR_OP,\n"
               "       NULL LOTE_ABATE_ETIQUETA_OP_DESTINO, NULL INFORMAR_QTDE_PECAS,\n"
               "       NULL POSSUI_ETAPAS_PRODUCAO, NULL LOCALIZA_OP_SAID_PROD_CODBARRA,\n"
               "       NULL IDENTIFICA_PRODUTO_PRODUZIR, NULL PERMITE_ALT_DT_IMPRES_SD_PRD,\n"
               "       NULL ID_LAYOUT_ETQ_ENTRADA_DESOSSA, NULL ID_LAYOUT_PRE_ETQ_ERRO,\n"
               "       1 IMPRIME_ETIQUETA_ERRO, 7000 timeout_pesagem, NULL host_automatizacao,\n"
               "       NULL port_automatizacao\n"
               "  FROM DUAL\n"
               "UNION\n"
               "SELECT l.id_linha_producao, l.codigo_empresa, l.descricao,\n"
               "       l.codigo_almoxarifado_producao, l.FORNECEDOR_ESTEIRA_AUTOMAT,\n"
               "       l.UTILIZA_ESTEIRA_AUTOMATIZADA, l.ID_LAYOUT_PRE_ETQ_PRODUTO,\n"
               "       l.ID_LAYOUT_PRE_ETQ_QUANTIDADE, l.TIPO_PROCESSO, l.CODIGO_FABRICA,\n"
               "       l.DESATIVAR_CONTROLE_PC_PRODUZ, l.PERMITE_SELECIONAR_OP,\n"
               "       l.LOTE_ABATE_ETIQUETA_OP_DESTINO, l.INFORMAR_QTDE_PECAS,\n"
               "       l.POSSUI_ETAPAS_PRODUCAO, l.LOCALIZA_OP_SAID_PROD_CODBARRA,\n"
               "       l.IDENTIFICA_PRODUTO_PRODUZIR, l.PERMITE_ALT_DT_IMPRES_SD_PRD,\n"
               "       l.ID_LAYOUT_ETQ_ENTRADA_DESOSSA, l.ID_LAYOUT_PRE_ETQ_ERRO,\n"
               "       l.IMPRIME_ETIQUETA_ERRO, l.timeout_pesagem, l.host_automatizacao,\n"
               "       l.port_automatizacao\n") +
           QLatin1String(kOperatorLinesFrom) + QStringLiteral(" ORDER BY descricao");
}

QString qParametros() {
    // PRODUCAO, REPROCESSAMENTO and RECLASSIFICACAO are read as they are: an
    // empty text is a null in this database, so NVL to empty changes nothing.
    return QStringLiteral(
        "SELECT t.PRODUCAO, t.REPROCESSAMENTO, t.RECLASSIFICACAO, t.miudos, t.desossa,\n"
        "       TO_CHAR(t.hora_inicio_dia, 'HH24:MI') hora_inicio_dia,\n"
        "       TO_CHAR(SYSDATE, 'HH24:MI') hora_transacao,\n"
        "       t.atualiza_tara_embalagem, t.informar_layout_reprocesso,\n"
        "       t.impressao_automatica_producao, t.impressao_automatica_miudos,\n"
        "       t.impressao_automatica_tendal, t.sql_carne_com_osso,\n"
        "       t.utiliza_estocagem_producao, t.utiliza_estocagem_miudos,\n"
        "       t.tipo_mov_industrializado, t.tara_carretilha, t.tara_gancheira,\n"
        "       t.desmontar_pallet_ler_etq_exp, NVL(pec.habilitado_ue, 0) habilitado_ue,\n"
        "       t.imprime_lote_abate_testeira, t.utiliza_controle_paradas, t.id_motivo_estorno,\n"
        "       p.imprime_empresa, NVL(e.sif, 0) sif\n"
        "  FROM ZENIR_PCP.PARAMETROS t\n"
        " INNER JOIN ZENIR_PCP.PARAMETRO_NUMERO_ETIQUETA p ON p.codigo_empresa = t.codigo_empresa\n"
        " INNER JOIN ZENIR_FIS.EMPRESA e ON e.codigo_empresa = t.codigo_empresa\n"
        "  LEFT JOIN ZENIR_PEC.PARAMETROS pec ON pec.codigo_empresa = t.codigo_empresa\n"
        " WHERE t.codigo_empresa = :codigo_empresa");
}

QString qValidaTodasLinhas(const char* fornecedor) {
    return QStringLiteral(
               "SELECT l.id_linha_producao, l.codigo_empresa, l.descricao, l.timeout_pesagem,\n"
               "       l.host_automatizacao, l.port_automatizacao\n") +
           QLatin1String(kOperatorLinesFrom) +
           QStringLiteral(
               "   AND l.FORNECEDOR_ESTEIRA_AUTOMAT = '%1'\n ORDER BY l.id_linha_producao")
               .arg(QLatin1String(fornecedor));
}

}  // namespace

QString mainTablePage() {
    // One page of the day's events, newest first, below the last id already
    // loaded (keyset paging): the rows come in the order of the event id, so
    // a page reads its rows from the id index between the day's first id and
    // the last one loaded, and stops, instead of sorting the whole day for
    // every page. The day is a range on
    // data_criacao; line 0 means every line. Rows naming a pre-label (those
    // of the automatic capture) take its product and production entry
    // through outer joins, so a row whose pre-label is gone (or never existed)
    // still shows; rows without a pre-label show only the event's own columns.
    // segundas_vias counts the second copies asked for the box (null: none).
    return QStringLiteral(
        "SELECT pa.id_producao_automatica, TO_CHAR(pa.id_pre_etiqueta) id_pre_etiqueta,\n"
        "       pa.id_linha_producao, pa.data_criacao, pa.mensagem_erro mensagem,\n"
        "       le.data_etiqueta, NVL(le.id_tabela_pcp, pa.id_tabela_pcp) op,\n"
        "       le.numero_caixa,\n"
        "       le.peso + CASE WHEN NVL(pr.tara_producao, 0) = 0 THEN le.tara_total\n"
        "                      ELSE pr.tara_producao END peso,\n"
        "       CASE WHEN NVL(pr.tara_producao, 0) = 0 THEN le.tara_total\n"
        "            ELSE pr.tara_producao END tara,\n"
        "       NVL(le.peso, pe.peso_liquido) peso_liquido, pr.codigo_produto,\n"
        "       pr.descricao descproduto, le.quantidade qtd_pecas, le.id_lote_entrada,\n"
        "       (SELECT NULLIF(COUNT(*), 0) FROM ZENIR_PCP.SEGUNDA_VIA sv\n"
        "         WHERE sv.id_lote_entrada = le.id_lote_entrada) segundas_vias\n"
        "  FROM ZENIR_PCP.PRODUCAO_AUTOMATICA pa\n"
        "  LEFT JOIN ZENIR_PCP.PRE_ETIQUETA pe ON pe.id_pre_etiqueta = pa.id_pre_etiqueta\n"
        "  LEFT JOIN ZENIR_VEN.PRODUTO pr ON pr.sequencial_produto = pe.sequencial_produto\n"
        "  LEFT JOIN ZENIR_PCP.LOTE_ENTRADA le ON le.id_lote_entrada = pa.id_lote_entrada\n"
        "       AND pa.id_pre_etiqueta IS NOT NULL\n"
        " WHERE (pa.id_pre_etiqueta IS NULL OR pa.origem_automatica = 1)\n"
        "   AND pa.data_criacao >= :data_criacao AND pa.data_criacao < :data_criacao + 1\n"
        "   AND (NVL(pa.id_linha_producao, 0) = :id_linha_producao OR :id_linha_producao = 0)\n"
        "   AND pa.id_producao_automatica < :ultimo_id\n"
        "   AND pa.id_producao_automatica >= :primeiro_id\n"
        " ORDER BY pa.id_producao_automatica DESC\n"
        " LIMIT :tamanho_pagina");
}

QString mainTableDayIds() {
    return QStringLiteral(
        "SELECT MIN(pa.id_producao_automatica) primeiro_id,\n"
        "       MAX(pa.id_producao_automatica) ultimo_id\n"
        "  FROM ZENIR_PCP.PRODUCAO_AUTOMATICA pa\n"
        " WHERE pa.data_criacao >= :data_criacao AND pa.data_criacao < :data_criacao + 1");
}

QString text(const QString& queryName) {
    static const QHash<QString, QString> statements = {
        {QStringLiteral("Q_Empresa"), qEmpresa()},
        {QStringLiteral("Q_Parametros"), qParametros()},
        {QStringLiteral("Q_ParametrosProducao"),
         QString::fromUtf8(equipment::kQ_ParametrosProducao)},
        {QStringLiteral("Q_ValidaTodasLinhasAplipack"), qValidaTodasLinhas("Aplipack")},
        {QStringLiteral("Q_ValidaTodasLinhasTorfresma"), qValidaTodasLinhas("Torfresma")},
        {QStringLiteral("Q_Processo"), capture::statements::Q_Processo()},
        {QStringLiteral("MainTable"), mainTablePage()},
        {QStringLiteral("Q_ListError"), ErrorTable::sql()},
    };
    const auto it = statements.constFind(queryName);
    if (it == statements.constEnd())
        throw std::invalid_argument("StationStatements: the window has no statement named \"" +
                                    queryName.toStdString() + "\"");
    return it.value();
}

bool contains(const QString& queryName) {
    try {
        text(queryName);
        return true;
    } catch (const std::invalid_argument&) {
        return false;
    }
}

QStringList names() {
    return {QStringLiteral("Q_Empresa"),
            QStringLiteral("Q_Parametros"),
            QStringLiteral("Q_ParametrosProducao"),
            QStringLiteral("Q_ValidaTodasLinhasAplipack"),
            QStringLiteral("Q_ValidaTodasLinhasTorfresma"),
            QStringLiteral("Q_Processo"),
            QStringLiteral("MainTable"),
            QStringLiteral("Q_ListError")};
}

}  // namespace StationStatements

// The balances the label validations read: pieces remaining under
// raw-material traceability, a received item's traceability balance and the
// raw-material return balance.
#include "labels/LabelDatabase.h"
#include "labels/ValidarEtiqueta.h"

#include <cmath>

namespace labels {

namespace {

double round2(double v) {
    return std::round(v * 100.0) / 100.0;
}

double oneNumber(db::Query& q) {
    q.Open();
    return q.Eof() ? 0 : q.Fields(0).AsFloat();
}

}  // namespace

double quantidadePecasRestante(LabelRun& run, const QString& codigoProduto,
                               const db::Value& idItemTabelaPcp) {
    db::Query item = labelQuery(
        run, QStringLiteral("SELECT I.FATOR_RASTREABILIDADE_DESOSSA FATOR, I.ID_TABELA_PCP,"
                            " I.ID_ITEM_TABELA_PCP, P.SEQUENCIAL_PRODUTO, P.ID_GRUPO,"
                            " T.DATA_PROGRAMACAO, T.CODIGO_EMPRESA, L.TIPO_PROCESSO,"
                            " I.ID_ORDEM_VENDA"
                            " FROM ZENIR_PCP.ITEM_TABELA_PCP I"
                            " JOIN ZENIR_VEN.PRODUTO P ON P.CODIGO_PRODUTO = :CODIGO_PRODUTO"
                            " JOIN ZENIR_PCP.TABELA_PCP T ON T.ID_TABELA_PCP = I.ID_TABELA_PCP"
                            " LEFT JOIN ZENIR_PCP.LINHA_PRODUCAO L"
                            " ON L.ID_LINHA_PRODUCAO = T.ID_LINHA_PRODUCAO"
                            " WHERE I.ID_ITEM_TABELA_PCP = :ID_ITEM_TABELA_PCP"));
    item.ParamByName(QStringLiteral("CODIGO_PRODUTO")).setText(codigoProduto);
    item.ParamByName(QStringLiteral("ID_ITEM_TABELA_PCP")).setValue(numberValue(idItemTabelaPcp));
    item.Open();
    if (item.Eof()) return 0;  // nothing entered for an unknown item or product
    const double fator = item.FieldByName(QStringLiteral("FATOR")).AsFloat();
    const db::Value ordem = item.FieldByName(QStringLiteral("ID_TABELA_PCP")).value();
    const db::Value produto = item.FieldByName(QStringLiteral("SEQUENCIAL_PRODUTO")).value();
    const db::Value grupo = item.FieldByName(QStringLiteral("ID_GRUPO")).value();
    const QString tipoProcesso = item.FieldByName(QStringLiteral("TIPO_PROCESSO")).AsString();
    const bool semOrdemVenda = item.FieldByName(QStringLiteral("ID_ORDEM_VENDA")).IsNull();

    auto bindOrder = [&](db::Query& q) {
        for (int i = 0; i < q.ParamCount(); ++i) {
            const QString n = q.Params(i).name().toUpper();
            if (n == QStringLiteral("ORDEM")) q.Params(i).setValue(ordem);
            if (n == QStringLiteral("PRODUTO")) q.Params(i).setValue(produto);
            if (n == QStringLiteral("GRUPO")) q.Params(i).setValue(grupo);
            if (n == QStringLiteral("ITEM")) q.Params(i).setValue(numberValue(idItemTabelaPcp));
        }
    };

    // Pieces of the order's entries of the group's other products, each by its item's factor.
    db::Query q = labelQuery(
        run,
        QStringLiteral("SELECT NVL(SUM(L.QUANTIDADE / CASE WHEN NVL(IT.FATOR_RASTREABILIDADE_"
                       "DESOSSA,1) = 0 THEN 1 ELSE NVL(IT.FATOR_RASTREABILIDADE_DESOSSA,1) "
                       "END),0) Q"
                       " FROM ZENIR_PCP.LOTE_ENTRADA L"
                       " JOIN ZENIR_VEN.PRODUTO P ON P.SEQUENCIAL_PRODUTO = L.SEQUENCIAL_PRODUTO"
                       " JOIN ZENIR_PCP.ITEM_TABELA_PCP IT ON IT.ID_TABELA_PCP = L.ID_TABELA_PCP"
                       " AND IT.SEQUENCIAL_PRODUTO = L.SEQUENCIAL_PRODUTO"
                       " AND IT.ID_ITEM_TABELA_PCP = L.ID_ITEM_TABELA_PCP"
                       " WHERE L.ID_TABELA_PCP = :ORDEM AND P.ID_GRUPO = :GRUPO"
                       " AND L.SEQUENCIAL_PRODUTO <> :PRODUTO"));
    bindOrder(q);
    const double saidaGrupo = oneNumber(q);

    q.setSql(QStringLiteral(
        "SELECT NVL(MAX(S),0) Q FROM (SELECT SUM(L.QUANTIDADE) S FROM ZENIR_PCP.LOTE_ENTRADA L"
        " JOIN ZENIR_VEN.PRODUTO P ON P.SEQUENCIAL_PRODUTO = L.SEQUENCIAL_PRODUTO"
        " WHERE L.ID_TABELA_PCP = :ORDEM AND P.ID_GRUPO IN (SELECT F.ID_GRUPO FROM"
        " ZENIR_PCP.FAMILIA_COMPOSICAO_PRODUTO F WHERE F.SEQUENCIAL_PRODUTO = :PRODUTO)"
        " GROUP BY L.SEQUENCIAL_PRODUTO) X"));
    bindOrder(q);
    double composicao = oneNumber(q);
    q.setSql(QStringLiteral(
        "SELECT NVL(SUM(L.QUANTIDADE),0) Q FROM ZENIR_PCP.LOTE_ENTRADA L"
        " WHERE L.ID_TABELA_PCP = :ORDEM AND L.SEQUENCIAL_PRODUTO IN (SELECT F.SEQUENCIAL_PRODUTO"
        " FROM ZENIR_PCP.FAMILIA_COMPOSICAO_PRODUTO F WHERE F.ID_GRUPO = :GRUPO)"));
    bindOrder(q);
    composicao += oneNumber(q);

    q.setSql(
        QStringLiteral("SELECT NVL(SUM(L.QUANTIDADE),0) Q FROM ZENIR_PCP.LOTE_ENTRADA L"
                       " WHERE L.ID_TABELA_PCP = :ORDEM AND L.SEQUENCIAL_PRODUTO = :PRODUTO"));
    bindOrder(q);
    const double saidaProduto = oneNumber(q);

    // Heads that entered: deboning weighings of a deboning line's order, and
    // carcasses slaughtered on the order's day for a slaughter line's order.
    double cabecas = 0;
    if (tipoProcesso == QStringLiteral("D")) {
        q.setSql(
            QStringLiteral("SELECT COUNT(1) Q FROM ZENIR_PEC.PESAGEM_DESOSSA PD"
                           " JOIN ZENIR_PCP.ORDEM_PRODUCAO OP"
                           " ON OP.ID_ORDEM_PRODUCAO = PD.ID_ORDEM_PRODUCAO"
                           " WHERE OP.ID_TABELA_PCP = :ORDEM"));
        bindOrder(q);
        cabecas += oneNumber(q);
    } else if (tipoProcesso == QStringLiteral("M")) {
        const QString carcasses = QStringLiteral(
            "SELECT COUNT(1) Q FROM ZENIR_PEC.CARCACA_PESAGEM CP"
            " JOIN ZENIR_PEC.REGISTRO_ABATE RA ON RA.ID_REGISTRO_ABATE = CP.ID_REGISTRO_ABATE"
            " JOIN ZENIR_PEC.LOTE_ABATE LA ON LA.ID_LOTE_ABATE = CP.ID_LOTE_ABATE"
            " JOIN ZENIR_PEC.ORDEM_COMPRA_GADO OC ON OC.ID_ORDEM_COMPRA_GADO = "
            "LA.ID_ORDEM_COMPRA_GADO"
            " JOIN ZENIR_PCP.TABELA_PCP T ON T.ID_TABELA_PCP = :ORDEM"
            " AND TRUNC(RA.DATA_ABATE) = TRUNC(T.DATA_PROGRAMACAO)"
            " AND LA.CODIGO_EMPRESA = T.CODIGO_EMPRESA"
            " JOIN ZENIR_PEC.DESTINO_ABATE D ON %1"
            " WHERE ((D.MODELO_RASTREABILIDADE = 'N' AND RA.RESULTADO_CLASSIFICACAO IN ('EX','NR'))"
            " OR (D.MODELO_RASTREABILIDADE IN ('S','B') AND RA.RESULTADO_CLASSIFICACAO = 'EX'))");
        if (semOrdemVenda)
            q.setSql(
                carcasses.arg(QStringLiteral("D.MERCADO_INTERNO = 1 AND D.TIPO_DESTINO = 'D'")));
        else
            q.setSql(carcasses.arg(QStringLiteral(
                "D.ID_DESTINO_ABATE = (SELECT OV.ID_DESTINO_ABATE FROM ZENIR_PCP.ITEM_TABELA_PCP I"
                " JOIN ZENIR_VEN.ORDEM_VENDA OV ON OV.ID_ORDEM_VENDA = I.ID_ORDEM_VENDA"
                " WHERE I.ID_ITEM_TABELA_PCP = :ITEM)")));
        bindOrder(q);
        cabecas += oneNumber(q);
    }

    const double saidaGrupoConv = round2(saidaGrupo * fator);
    const double entradaConv = cabecas * fator;
    return round2(entradaConv - (saidaProduto + saidaGrupoConv + composicao));
}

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
    if (q.Eof()) return r;
    r.idOrdemRecebimento = q.FieldByName(QStringLiteral("id_ordemRecebimento")).AsFloat();
    r.dataRecebimento = q.FieldByName(QStringLiteral("data_recepcao")).AsDateTime();
    r.idRastreioOrigem = q.FieldByName(QStringLiteral("id_recepcao_item_rastreado")).AsFloat();
    r.pesoRecepcionado = q.FieldByName(QStringLiteral("Recepcionado")).AsFloat();
    r.pesoProduzido = q.FieldByName(QStringLiteral("Produzido")).AsFloat();
    r.saldoProduzir = r.pesoRecepcionado - r.pesoProduzido;
    r.unidadeMedida = q.FieldByName(QStringLiteral("codigo_unidade_medida")).AsString();
    return r;
}

std::optional<double> saldoRetorno(LabelRun& run, const db::Value& idTabelaPcp,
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
    if (q.Eof()) return std::nullopt;
    return q.FieldByName(QStringLiteral("SALDO_RETORNO")).AsFloat();
}

}  // namespace labels

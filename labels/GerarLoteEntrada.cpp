#include "labels/LoteEntrada.h"

#include "labels/CancelarLoteEntrada.h"
#include "labels/LabelDatabase.h"

#include "database/DatabaseError.h"
#include "database/Query.h"

#include <cmath>

namespace labels {

namespace {

db::Value nextValue(db::Session& session, const QString& sequence) {
    db::Query q(session.shared_from_this());
    q.setSql(QStringLiteral("SELECT ") + sequence +
             QStringLiteral(".NEXTVAL SEQUENCIAL FROM DUAL"));
    q.Open();
    const db::Value v = q.Eof() ? db::Value() : q.Fields(0).value();
    if (v.isNull())
        throw db::DatabaseError(db::DatabaseError::Kind::Statement,
                                QStringLiteral("a sequência %1 não deu um valor").arg(sequence));
    return v;
}

db::Value day(const QDateTime& d) {
    return d.isValid() ? db::Value::dateTime(QDateTime(d.date(), QTime(0, 0))) : db::Value();
}

db::Value real(long double v) {
    return db::Value::real(static_cast<double>(v));
}

// The event row's reading: reading string, pieces as "00", weight in grams.
QString stringPlc(const TEtiqueta& e) {
    const double grams = std::round(static_cast<double>(e.pesoLiquido) * 1000.0 * 1000.0) / 1000.0;
    return e.PreEtiquetasLeitura + QStringLiteral("%") +
           QStringLiteral("%1").arg(static_cast<qint64>(std::llround(e.PreEtiquetaQtdePecas)), 2,
                                    10, QLatin1Char('0')) +
           QStringLiteral("%") + db::Value::shortestText(grams) + QStringLiteral("g");
}

void insertEntry(db::Session& session, const TEtiqueta& e, const db::Value& id) {
    db::Query q(session.shared_from_this());
    q.setSql(QStringLiteral(
        "insert into zenir_pcp.lote_entrada (id_lote_entrada, numero_caixa, data_producao,"
        " sequencial_produto, peso, tipo_movimento, especie_movimento, id_parametro_lote,"
        " data_validade, quantidade, tipo_embalagem, tara_total, reimpressao, producao,"
        " reprocessamento, tara_embalagem, tara_caixa, id_tabela_pcp, id_idioma,"
        " id_item_tabela_pcp, data_impressa, data_abate, id_lote_anterior, data_congelamento,"
        " sexo, codigo_sif, id_local_producao, id_linha_producao, id_ordem_venda, id_pallet,"
        " nome_terminal, peso_padrao_real, ID_PROCESSO, AGRUPARPROCESSO,"
        " UTILIZA_PROCESSO_PRODUCAO, QTDE_VARA, ID_RECIPIENTE_INDUSTRIAL, TARA_TOTAL_VARA,"
        " PESO_RECIPIENTE, ID_RECEPCAO_ORIGEM, ID_RASTREIO_ORIGEM)"
        " values (:id_lote_entrada, :numero_caixa, :data_producao,"
        " :sequencial_produto, :peso, :tipo_movimento, :especie_movimento, :id_parametro_lote,"
        " :data_validade, :quantidade, :tipo_embalagem, :tara_total, :reimpressao, :producao,"
        " :reprocessamento, :tara_embalagem, :tara_caixa, :id_tabela_pcp, :id_idioma,"
        " :id_item_tabela_pcp, :data_impressa, :data_abate, :id_lote_anterior, "
        ":data_congelamento,"
        " :sexo, :codigo_sif, :id_local_producao, :id_linha_producao, :id_ordem_venda, "
        ":id_pallet,"
        " :nome_terminal, :peso_padrao_real, :ID_PROCESSO, :AGRUPARPROCESSO,"
        " :UTILIZA_PROCESSO_PRODUCAO, :QTDE_VARA, :ID_RECIPIENTE_INDUSTRIAL, :TARA_TOTAL_VARA,"
        " :PESO_RECIPIENTE, :ID_RECEPCAO_ORIGEM, :ID_RASTREIO_ORIGEM)"));
    auto p = [&](const char* name) -> db::Param& {
        return q.ParamByName(QString::fromLatin1(name));
    };
    p("id_lote_entrada").setValue(id);
    p("numero_caixa").setText(e.numeroCaixa);
    p("data_producao").setValue(day(e.dataProducao));
    p("sequencial_produto").setFloat(e.sequencialProduto);
    p("peso").setValue(real(e.pesoLiquido));
    p("tipo_movimento").setFloat(e.tipoMovimento);
    p("especie_movimento").setText(e.especieMovimento);
    p("id_parametro_lote").setFloat(e.idParametroLote);
    p("data_validade").setValue(day(e.dataValidade));
    p("quantidade").setInteger(e.qtdPC);
    p("tipo_embalagem").setValue(numberValue(e.tipoEmbalagem));
    p("tara_total").setValue(real(e.tara));
    p("reimpressao").setInteger(e.reimpressao);
    p("producao").setInteger(e.producao);
    p("reprocessamento").setInteger(e.reprocessamento);
    p("tara_embalagem").setValue(real(e.taraEmbalagem));
    p("tara_caixa").setValue(real(e.taraCaixa));
    p("id_tabela_pcp").setValue(numberValue(e.idTabelaPcp));
    p("id_idioma").setValue(e.idIdioma);
    p("id_item_tabela_pcp").setValue(numberValue(e.idItemTabelaPcp));
    p("data_impressa").setValue(day(e.dataImpressa));
    p("data_abate").setValue(e.dataAbate.isNull() ? db::Value() : day(e.dataAbate.toDateTime()));
    p("id_lote_anterior").setValue(numberValue(e.idLoteAnteriorRep));
    p("data_congelamento")
        .setValue(e.dataCongelamento.isNull() ? db::Value() : day(e.dataCongelamento.toDateTime()));
    p("sexo").setValue(e.sexo.isNull() ? db::Value() : db::Value::text(e.sexo.toText()));
    p("codigo_sif").setText(e.codigoSif);
    p("id_local_producao").setValue(numberValue(e.idLocalProducao));
    p("id_linha_producao").setValue(real(e.idLinhaProducao));
    p("id_ordem_venda").setValue(numberValue(e.idOrdemVenda));
    p("id_pallet").setValue(numberValue(e.idPallet));
    p("nome_terminal").setText(e.nomeTerminal);
    p("peso_padrao_real").setValue(nonZero(e.pesoPadraoReal));
    p("ID_PROCESSO").setValue(nonZero(e.idProcesso));
    p("AGRUPARPROCESSO").setText(e.agruparProcesso);
    p("UTILIZA_PROCESSO_PRODUCAO").setInteger(e.utilizaProcessoProducao ? 1 : 0);
    p("QTDE_VARA").setFloat(e.qtdeVara);
    p("ID_RECIPIENTE_INDUSTRIAL").setValue(nonZero(e.idRecipienteIndustrial));
    p("TARA_TOTAL_VARA").setFloat(e.taraTotalVara);
    p("PESO_RECIPIENTE").setFloat(e.pesoRecipiente);
    p("ID_RECEPCAO_ORIGEM").setValue(nonZero(e.idRecepcaoOrigem));
    p("ID_RASTREIO_ORIGEM").setValue(nonZero(e.idRastreioOrigem));
    q.ExecSQL();
}

// Marks the reprocessed entry and books its exit in the stock account;
// returns the stock-account row written (Null when the entry does not exist).
db::Value reprocessPrevious(db::Session& session, const db::Value& anterior) {
    auto s = session.shared_from_this();
    db::Query q(s);
    q.setSql(QStringLiteral(
        "select l.id_lote_entrada, l.sequencial_produto,"
        " nvl(l.codigo_almoxarifado,m.codigo_almoxarifado) codigo_almoxarifado,"
        " l.numero_caixa, l.data_producao, l.peso, l.tipo_movimento, l.especie_movimento"
        " from zenir_pcp.lote_entrada l"
        " left join zenir_ven.produto p on p.sequencial_produto = l.sequencial_produto"
        " left join zenir_mat.material m on m.codigo_material = p.codigo_material"
        " where l.id_lote_entrada = :id_lote_entrada"));
    q.ParamByName(QStringLiteral("id_lote_entrada")).setValue(anterior);
    q.Open();
    if (q.Eof()) return db::Value();
    const db::Value id = q.FieldByName(QStringLiteral("id_lote_entrada")).value();

    db::Query u(s);
    u.setSql(
        QStringLiteral("update zenir_pcp.lote_entrada set REPROCESSAMENTO = 1, CANCELADO = 1"
                       " where id_lote_entrada = :id_lote_entrada"));
    u.ParamByName(QStringLiteral("id_lote_entrada")).setValue(id);
    u.ExecSQL();

    db::Query c(s);
    c.setSql(QStringLiteral(
        "BEGIN ZENIR_PCP.PKG_CONTA_CORRENTE_LOTE.INCLUIR(:id, NULL, NULL, NULL, NULL, NULL,"
        " :produto, :almoxarifado, :caixa, :data_producao, :peso, :id, :tipo, :especie,"
        " NULL, 'S', 0); END;"));
    c.ParamByName(QStringLiteral("id")).setValue(id);
    c.ParamByName(QStringLiteral("produto"))
        .setValue(q.FieldByName(QStringLiteral("sequencial_produto")).value());
    c.ParamByName(QStringLiteral("almoxarifado"))
        .setValue(q.FieldByName(QStringLiteral("codigo_almoxarifado")).value());
    c.ParamByName(QStringLiteral("caixa"))
        .setValue(q.FieldByName(QStringLiteral("numero_caixa")).value());
    c.ParamByName(QStringLiteral("data_producao"))
        .setValue(q.FieldByName(QStringLiteral("data_producao")).value());
    c.ParamByName(QStringLiteral("peso")).setValue(q.FieldByName(QStringLiteral("peso")).value());
    c.ParamByName(QStringLiteral("tipo"))
        .setValue(q.FieldByName(QStringLiteral("tipo_movimento")).value());
    c.ParamByName(QStringLiteral("especie"))
        .setValue(q.FieldByName(QStringLiteral("especie_movimento")).value());
    c.ExecSQL();

    // The row just written: the newest exit of this entry booked against itself.
    db::Query r(s);
    r.setSql(
        QStringLiteral("select max(id_conta_corrente_lote) id from zenir_pcp.conta_corrente_lote"
                       " where id_lote_entrada = :id and id_lote_origem = :id"
                       " and entrada_saida = 'S'"));
    r.ParamByName(QStringLiteral("id")).setValue(id);
    r.Open();
    return r.Eof() ? db::Value() : r.Fields(0).value();
}

void writeEventRow(db::Session& session, const TEtiqueta& e, const db::Value& idLoteEntrada) {
    auto s = session.shared_from_this();
    const db::Value id = nextValue(session, QStringLiteral("ZENIR_PCP.SQ_PRODUCAO_AUTOMATICA"));
    db::Query q(s);
    q.setSql(QStringLiteral(
        "insert into zenir_pcp.producao_automatica (id_producao_automatica, id_linha_producao,"
        " id_pre_etiqueta, id_lote_entrada, data_producao, data_criacao, usuario_criacao,"
        " string_plc, mensagem_erro, id_tabela_pcp, origem_automatica)"
        " values (:id_producao_automatica, :id_linha_producao, :id_pre_etiqueta,"
        " :id_lote_entrada, :data_producao, sysdate, user, :string_plc, :mensagem_erro,"
        " :id_tabela_pcp, 0)"));
    q.ParamByName(QStringLiteral("id_producao_automatica")).setValue(id);
    q.ParamByName(QStringLiteral("id_linha_producao")).setValue(real(e.idLinhaProducao));
    // A label without a pre-label (0) has none: its row must not take the
    // accepted row of a pre-label "0" that the next such label would repeat.
    q.ParamByName(QStringLiteral("id_pre_etiqueta"))
        .setValue(e.PreEtiquetaID != 0 ? db::Value::real(e.PreEtiquetaID) : db::Value());
    q.ParamByName(QStringLiteral("id_lote_entrada")).setValue(idLoteEntrada);
    q.ParamByName(QStringLiteral("data_producao")).setValue(day(e.dataProducao));
    q.ParamByName(QStringLiteral("string_plc")).setText(stringPlc(e));
    q.ParamByName(QStringLiteral("mensagem_erro"))
        .setText(QStringLiteral("Gerado Lote Entrada (Saída de Produção)"));
    q.ParamByName(QStringLiteral("id_tabela_pcp")).setValue(numberValue(e.idTabelaPcp));
    q.ExecSQL();
}

}  // namespace

LoteEntradaRegistrado registrarLoteEntrada(db::Session& session, const TEtiqueta& e) {
    LoteEntradaRegistrado r;
    db::Transaction t(session);
    const db::Value id = nextValue(session, QStringLiteral("ZENIR_PCP.SQ_LOTE_ENTRADA"));
    insertEntry(session, e, id);
    if (e.reprocessamento == 1)
        r.idContaCorrenteReprocessamento =
            reprocessPrevious(session, numberValue(e.idLoteAnteriorRep));
    for (double interna : e.etiquetasInternas) {
        db::Query q(session.shared_from_this());
        q.setSql(
            QStringLiteral("UPDATE ZENIR_PCP.ETIQUETA_INTERNA SET ID_LOTE_ENTRADA = "
                           ":id_lote_entrada WHERE ID_ETIQUETA_INTERNA = :ID_ETIQUETA_INTERNA"));
        q.ParamByName(QStringLiteral("id_lote_entrada")).setValue(id);
        q.ParamByName(QStringLiteral("ID_ETIQUETA_INTERNA")).setFloat(interna);
        q.ExecSQL();
    }
    if (e.geraProducaoAutomatica) writeEventRow(session, e, id);
    t.commit();
    r.idLoteEntrada = id;
    return r;
}

bool GerarLoteEntrada(LabelRun& run) {
    if (!run.validouEtq) return true;
    try {
        const LoteEntradaRegistrado r = registrarLoteEntrada(*run.session, run.etiqueta);
        run.etiqueta.idLoteEntradaGerado = r.idLoteEntrada;
        run.idContaCorrenteReprocessamento = r.idContaCorrenteReprocessamento;
        return true;
    } catch (const std::exception& ex) {
        // The transaction left nothing behind: there is no entry to undo.
        run.etiqueta.idLoteEntradaGerado = db::Value();
        run.idContaCorrenteReprocessamento = db::Value();
        run.validouEtq = false;
        const QString msg =
            QStringLiteral("Problemas ao gerar Etiqueta Testeira! \r") + errorText(ex);
        run.mostrarMensagem(msg, 12);
        run.registrarMonitoramento(QStringLiteral("05-") + msg);
        return false;
    }
}

}  // namespace labels

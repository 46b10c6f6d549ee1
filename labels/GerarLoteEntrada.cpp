/*
 * Registers a label's production entry and keeps on the run what a later cancellation needs to
 * undo it. registerProductionEntry does everything in one transaction: a new id from
 * ZENIR_PCP.SQ_LOTE_ENTRADA, the LOTE_ENTRADA row, and for a reprocessing the marking and
 * stock-account exit of the earlier entry. The same transaction also links the label's internal
 * labels and, when configured, writes a PRODUCAO_AUTOMATICA event row. GerarLoteEntrada runs it
 * only for a label still valid and stores the entry id and the stock-account row id on the run; on
 * failure it clears them, rejects the label and logs with motive "05-".
 */
#include "labels/LoteEntrada.h"

#include "labels/CancelarLoteEntrada.h"
#include "labels/LabelDatabase.h"

#include "database/DatabaseError.h"
#include "database/QueryHelpers.h"

#include <cmath>

namespace labels {

namespace {

// The sequence name is pasted into the SQL text, so only the fixed names used here are passed. A
// Null NEXTVAL throws, so no row is written without an id.
db::Value nextValue(db::Session& session, const QString& sequence) {
    const db::Value v = db::col(db::firstRow(session.shared_from_this(),
                                             QStringLiteral("SELECT ") + sequence +
                                                 QStringLiteral(".NEXTVAL SEQUENCIAL FROM DUAL")),
                                "SEQUENCIAL");
    if (v.isNull())
        throw db::DatabaseError(db::DatabaseError::Kind::Statement,
                                QStringLiteral("a sequência %1 não deu um valor").arg(sequence));
    return v;
}

// Keeps only the date, at midnight: a production at 14:35 is stored as that day at 00:00. An
// invalid date-time becomes Null.
db::Value day(const QDateTime& d) {
    return d.isValid() ? db::Value::dateTime(QDateTime(d.date(), QTime(0, 0))) : db::Value();
}

// Narrows the label's long double weights and tares to the double that a database value holds.
db::Value real(long double v) {
    return db::Value::real(static_cast<double>(v));
}

// The event row's reading: reading string, pieces as "00", weight in grams.
QString stringPlc(const TEtiqueta& e) {
    // Kilograms to grams, kept to three decimals: 12.3456789 kg times 1000000 is 12345678.9, which
    // rounds to 12345679 and divides to 12345.679 g.
    const double grams = std::round(static_cast<double>(e.pesoLiquido) * 1000.0 * 1000.0) / 1000.0;
    // Pieces are rounded and zero-padded to at least two digits, so 5 reads "05" and 123 stays
    // "123"; the grams follow as shortestText writes them, then "g".
    return e.PreEtiquetasLeitura + QStringLiteral("%") +
           QStringLiteral("%1").arg(static_cast<qint64>(std::llround(e.PreEtiquetaQtdePecas)), 2,
                                    10, QLatin1Char('0')) +
           QStringLiteral("%") + db::Value::shortestText(grams) + QStringLiteral("g");
}

// Binds every column by name. Dates go through day(), so only the date is stored, and the
// slaughter date, freezing date and sex become Null when the label has none. The row stands or
// falls with the rest of registerProductionEntry's transaction.
void insertEntry(db::Session& session, const TEtiqueta& e, const db::Value& id) {
    db::execute(
        session.shared_from_this(),
        QStringLiteral(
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
            " :PESO_RECIPIENTE, :ID_RECEPCAO_ORIGEM, :ID_RASTREIO_ORIGEM)"),
        {{"id_lote_entrada", id},
         {"numero_caixa", db::txt(e.numeroCaixa)},
         {"data_producao", day(e.dataProducao)},
         {"sequencial_produto", db::num(e.sequencialProduto)},
         {"peso", real(e.pesoLiquido)},
         {"tipo_movimento", db::num(e.tipoMovimento)},
         {"especie_movimento", db::txt(e.especieMovimento)},
         {"id_parametro_lote", db::num(e.idParametroLote)},
         {"data_validade", day(e.dataValidade)},
         {"quantidade", db::Value::integer(e.qtdPC)},
         {"tipo_embalagem", numberValue(e.tipoEmbalagem)},
         {"tara_total", real(e.tara)},
         {"reimpressao", db::Value::integer(e.reimpressao)},
         {"producao", db::Value::integer(e.producao)},
         {"reprocessamento", db::Value::integer(e.reprocessamento)},
         {"tara_embalagem", real(e.taraEmbalagem)},
         {"tara_caixa", real(e.taraCaixa)},
         {"id_tabela_pcp", numberValue(e.idTabelaPcp)},
         {"id_idioma", e.idIdioma},
         {"id_item_tabela_pcp", numberValue(e.idItemTabelaPcp)},
         {"data_impressa", day(e.dataImpressa)},
         {"data_abate", e.dataAbate.isNull() ? db::Value() : day(e.dataAbate.toDateTime())},
         {"id_lote_anterior", numberValue(e.idLoteAnteriorRep)},
         {"data_congelamento",
          e.dataCongelamento.isNull() ? db::Value() : day(e.dataCongelamento.toDateTime())},
         {"sexo", e.sexo.isNull() ? db::Value() : db::Value::text(e.sexo.toText())},
         {"codigo_sif", db::txt(e.codigoSif)},
         {"id_local_producao", numberValue(e.idLocalProducao)},
         {"id_linha_producao", real(e.idLinhaProducao)},
         {"id_ordem_venda", numberValue(e.idOrdemVenda)},
         {"id_pallet", numberValue(e.idPallet)},
         {"nome_terminal", db::txt(e.nomeTerminal)},
         {"peso_padrao_real", nonZero(e.pesoPadraoReal)},
         {"ID_PROCESSO", nonZero(e.idProcesso)},
         {"AGRUPARPROCESSO", db::txt(e.agruparProcesso)},
         {"UTILIZA_PROCESSO_PRODUCAO", db::Value::integer(e.utilizaProcessoProducao ? 1 : 0)},
         {"QTDE_VARA", db::num(e.qtdeVara)},
         {"ID_RECIPIENTE_INDUSTRIAL", nonZero(e.idRecipienteIndustrial)},
         {"TARA_TOTAL_VARA", db::num(e.taraTotalVara)},
         {"PESO_RECIPIENTE", db::num(e.pesoRecipiente)},
         {"ID_RECEPCAO_ORIGEM", nonZero(e.idRecepcaoOrigem)},
         {"ID_RASTREIO_ORIGEM", nonZero(e.idRastreioOrigem)}});
}

// Marks the reprocessed entry and books its exit in the stock account;
// returns the stock-account row written (Null when the entry does not exist).
db::Value reprocessPrevious(db::Session& session, const db::Value& anterior) {
    const auto s = session.shared_from_this();
    // The storeroom is the entry's own or, when it has none, that of its product's material; the
    // left joins keep an entry whose product or material is missing.
    const db::RowValues entry = db::firstRow(
        s,
        QStringLiteral(
            "select l.id_lote_entrada, l.sequencial_produto,"
            " nvl(l.codigo_almoxarifado,m.codigo_almoxarifado) codigo_almoxarifado,"
            " l.numero_caixa, l.data_producao, l.peso, l.tipo_movimento, l.especie_movimento"
            " from zenir_pcp.lote_entrada l"
            " left join zenir_ven.produto p on p.sequencial_produto = l.sequencial_produto"
            " left join zenir_mat.material m on m.codigo_material = p.codigo_material"
            " where l.id_lote_entrada = :id_lote_entrada"),
        {{"id_lote_entrada", anterior}});
    // An earlier entry that does not exist is skipped: nothing is marked and no stock-account row
    // is written, so CancelarLoteEntrada has no row to delete.
    if (entry.isEmpty()) return db::Value();
    const db::Value id = db::col(entry, "id_lote_entrada");

    // Flags the earlier entry as reprocessed and cancelled; CancelarLoteEntrada sets both flags
    // back to 0 when the new entry is undone.
    db::execute(
        s,
        QStringLiteral("update zenir_pcp.lote_entrada set REPROCESSAMENTO = 1, CANCELADO = 1"
                       " where id_lote_entrada = :id_lote_entrada"),
        {{"id_lote_entrada", id}});

    // Books the exit ('S') with the entry as both the lot and its origin, which is how the query
    // below finds that row again.
    db::execute(
        s,
        QStringLiteral(
            "BEGIN ZENIR_PCP.PKG_CONTA_CORRENTE_LOTE.INCLUIR(:id, NULL, NULL, NULL, NULL, NULL,"
            " :produto, :almoxarifado, :caixa, :data_producao, :peso, :id, :tipo, :especie,"
            " NULL, 'S', 0); END;"),
        {{"id", id},
         {"produto", db::col(entry, "sequencial_produto")},
         {"almoxarifado", db::col(entry, "codigo_almoxarifado")},
         {"caixa", db::col(entry, "numero_caixa")},
         {"data_producao", db::col(entry, "data_producao")},
         {"peso", db::col(entry, "peso")},
         {"tipo", db::col(entry, "tipo_movimento")},
         {"especie", db::col(entry, "especie_movimento")}});

    // The row just written: the newest exit of this entry booked against itself.
    return db::col(
        db::firstRow(s,
                     QStringLiteral(
                         "select max(id_conta_corrente_lote) id from zenir_pcp.conta_corrente_lote"
                         " where id_lote_entrada = :id and id_lote_origem = :id"
                         " and entrada_saida = 'S'"),
                     {{"id", id}}),
        "id");
}

// Takes its own id from ZENIR_PCP.SQ_PRODUCAO_AUTOMATICA. The creation date and user come from the
// database's sysdate and user, not from the station.
void writeEventRow(db::Session& session, const TEtiqueta& e, const db::Value& idLoteEntrada) {
    const db::Value id = nextValue(session, QStringLiteral("ZENIR_PCP.SQ_PRODUCAO_AUTOMATICA"));
    db::execute(
        session.shared_from_this(),
        QStringLiteral(
            "insert into zenir_pcp.producao_automatica (id_producao_automatica, id_linha_producao,"
            " id_pre_etiqueta, id_lote_entrada, data_producao, data_criacao, usuario_criacao,"
            " string_plc, mensagem_erro, id_tabela_pcp, origem_automatica)"
            " values (:id_producao_automatica, :id_linha_producao, :id_pre_etiqueta,"
            " :id_lote_entrada, :data_producao, sysdate, user, :string_plc, :mensagem_erro,"
            " :id_tabela_pcp, 0)"),
        {{"id_producao_automatica", id},
         {"id_linha_producao", real(e.idLinhaProducao)},
         // A label without a pre-label (0) has none: its row must not take the
         // accepted row of a pre-label "0" that the next such label would repeat.
         {"id_pre_etiqueta", e.PreEtiquetaID != 0 ? db::num(e.PreEtiquetaID) : db::Value()},
         {"id_lote_entrada", idLoteEntrada},
         {"data_producao", day(e.dataProducao)},
         {"string_plc", db::txt(stringPlc(e))},
         {"mensagem_erro", db::txt(QStringLiteral("Gerado Lote Entrada (Saída de Produção)"))},
         {"id_tabela_pcp", numberValue(e.idTabelaPcp)}});
}

}  // namespace

// The order matters: the entry row must exist before the reprocessing, internal-label and event
// rows that refer to its id. Nothing is returned before commit, so a throw at any step leaves the
// caller with no id.
RegisteredEntry registerProductionEntry(db::Session& session, const TEtiqueta& e) {
    RegisteredEntry r;
    db::Transaction t(session);
    const db::Value id = nextValue(session, QStringLiteral("ZENIR_PCP.SQ_LOTE_ENTRADA"));
    insertEntry(session, e, id);
    if (e.reprocessamento == 1)
        r.idContaCorrenteReprocessamento =
            reprocessPrevious(session, numberValue(e.idLoteAnteriorRep));
    // Each internal label in the box is pointed at the new entry; an empty list changes nothing.
    for (double interna : e.etiquetasInternas)
        db::execute(
            session.shared_from_this(),
            QStringLiteral("UPDATE ZENIR_PCP.ETIQUETA_INTERNA SET ID_LOTE_ENTRADA = "
                           ":id_lote_entrada WHERE ID_ETIQUETA_INTERNA = :ID_ETIQUETA_INTERNA"),
            {{"id_lote_entrada", id}, {"ID_ETIQUETA_INTERNA", db::num(interna)}});
    if (e.geraProducaoAutomatica) writeEventRow(session, e, id);
    t.commit();
    // Set only after commit, so a returned entry id is one the database kept.
    r.idLoteEntrada = id;
    return r;
}

bool GerarLoteEntrada(LabelRun& run) {
    // A label already rejected by an earlier step registers nothing, and the step still passes, so
    // no second message is shown.
    if (!run.validouEtq) return true;
    try {
        const RegisteredEntry r = registerProductionEntry(*run.session, run.etiqueta);
        // Slaughter-lot linking and CancelarLoteEntrada both work from this id.
        run.etiqueta.idLoteEntradaGerado = r.idLoteEntrada;
        // Null unless this was a reprocessing of an earlier entry that exists; CancelarLoteEntrada
        // deletes exactly this row.
        run.idContaCorrenteReprocessamento = r.idContaCorrenteReprocessamento;
        return true;
    } catch (const std::exception& ex) {
        // The transaction left nothing behind: there is no entry to undo.
        run.etiqueta.idLoteEntradaGerado = db::Value();
        run.idContaCorrenteReprocessamento = db::Value();
        // The label is rejected, so the following steps skip their work.
        run.validouEtq = false;
        const QString msg =
            QStringLiteral("Problemas ao gerar Etiqueta Testeira! \r") + failureMessage(ex);
        run.showMessage(msg, 12);
        // The "05-" prefix marks this step's failure in the monitoring log.
        run.logMonitoring(QStringLiteral("05-") + msg);
        return false;
    }
}

}  // namespace labels

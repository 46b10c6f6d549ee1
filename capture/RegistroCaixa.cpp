/*
 * Registers an accepted box in the production tables, in a fixed order of steps. It draws the next
 * production entry id, reads the species of the box's movement type, draws a box number and then
 * inserts the production entry. It then closes the order item if its planned quantity is reached,
 * writes the accepted event row, and stores the label record with a pending-label row. Every step
 * runs on the caller's database session. A failed box number sets vERRO and stops before anything
 * is inserted, while database failures throw and reach the caller.
 */
#include "capture/RegistroCaixa.h"

#include "capture/ErrorCatalogue.h"
#include "capture/EtiquetaCaixa.h"
#include "capture/PendingLabels.h"
#include "database/QueryHelpers.h"
#include "database/Database.h"
#include "database/DatabaseError.h"
#include "equipment/ReceiveBuffers.h"
#include "labels/BoxNumber.h"
#include "labels/LabelRecordText.h"

namespace capture {

using db::num;
using db::txt;
using db::when;

namespace {

// Every column except the last ten is bound by name. The trailing literals fix estorno,
// segunda_via, liberado and the tail columns at 0, and usuario_criacao takes the session's USER.
// producao is fixed at 1, which matters because VerificaQuantidadeProduzida counts or weighs only
// rows with producao = 1, so this entry counts toward its item.
QString insertLoteEntrada() {
    return QStringLiteral(
        "insert into zenir_pcp.lote_entrada (id_lote_entrada, numero_caixa, data_producao,"
        " sequencial_produto, peso, tipo_movimento, especie_movimento, data_validade, quantidade,"
        " tipo_embalagem, tara_total, reprocessamento, reimpressao, codigo_almoxarifado,"
        " tara_embalagem, tara_caixa, data_etiqueta, id_idioma, data_impressa, sexo, origem,"
        " nome_terminal, id_tabela_pcp, id_item_tabela_pcp, id_parametro_lote,"
        " id_linha_producao, codigo_sif, id_ordem_venda, data_abate, peso_padrao_real,"
        " id_processo, estorno, segunda_via, producao, liberado, usuario_criacao,"
        " utiliza_processo_producao, peso_recipiente, qtde_vara, tara_total_vara)"
        " values (:id_lote_entrada, :numero_caixa, :data_producao, :sequencial_produto, :peso,"
        " :tipo_movimento, :especie_movimento, :data_validade, :quantidade, :tipo_embalagem,"
        " :tara_total, :reprocessamento, :reimpressao, :codigo_almoxarifado, :tara_embalagem,"
        " :tara_caixa, :data_etiqueta, :id_idioma, :data_impressa, :sexo, :origem,"
        " :nome_terminal, :id_tabela_pcp, :id_item_tabela_pcp, :id_parametro_lote,"
        " :id_linha_producao, :codigo_sif, :id_ordem_venda, :data_abate, :peso_padrao_real,"
        " :id_processo, 0, 0, 1, 0, USER, 0, 0, 0, 0)");
}

// Zero is stored as NULL, not 0. For example, a vIdProcesso of 0 leaves id_processo empty.
db::Value nullForZero(double v) {
    return v == 0 ? db::Value() : db::Value::real(v);
}

// Text that numberOf cannot read becomes NULL rather than 0.
db::Value number(const QString& text) {
    const std::optional<double> v = numberOf(text);
    return v ? db::Value::real(*v) : db::Value();
}

// An empty string becomes NULL, so sexo and origem are never stored as empty text.
db::Value textOrNull(const QString& text) {
    return text.isEmpty() ? db::Value() : db::Value::text(text);
}

}  // namespace

// The line context is copied; the event writer and monitoring log are borrowed, and the log may be
// null.
RegistroCaixa::RegistroCaixa(const LineContext& line, EventLogWriter& eventLog,
                             equipment::MonitoringLog* monitoringLog)
    : line_(line), eventLog_(eventLog), monitoringLog_(monitoringLog) {}

// Does nothing when the station was built without a monitoring log.
void RegistroCaixa::monitorar(const QString& text) const {
    if (monitoringLog_) monitoringLog_->Monitoragem(text);
}

// The entry id is drawn first, so a box refused later for its box number has still consumed a
// sequence value. The item check runs after the insert, so this box's own weight or count is
// included. The event row is written before the label, so its id can go into the pending-label
// row.
void RegistroCaixa::registrar(db::Database& database, BoxState& box) {
    // 1. The entry's id.
    const RowValues id = firstRow(
        database,
        QStringLiteral("select zenir_pcp.sq_lote_entrada.nextval id_lote_entrada from dual"), {});
    const double idLoteEntrada = col(id, "id_lote_entrada").toFloat();
    // A sequence that returns no row or a non-positive value throws, naming the pre-label, instead
    // of inserting an entry with id 0.
    if (idLoteEntrada <= 0)
        throw db::DatabaseError(db::DatabaseError::Kind::Statement,
                                QStringLiteral("a sequência zenir_pcp.sq_lote_entrada não deu um "
                                               "valor para a caixa da pré-etiqueta %1")
                                    .arg(box.FNumeroCaixa));

    // 2. The species of the company's production movement.
    box.v_especieMovimento =
        col(firstRow(database,
                     QStringLiteral("SELECT CODIGO_ESPECIE FROM ZENIR_MAT.TIPO_MOVIMENTACAO"
                                    " WHERE CODIGO_TIPO_MOVIMENTACAO = :tipo"),
                     {{"tipo", num(box.tipo_movimento)}}),
            "codigo_especie")
            .toText();

    // 3. The box number: a box without one is refused.
    monitorar(monitor::gerandoNumeroCaixa());
    // The factory code is copied onto the box before the result is checked, so it is set even when
    // no number was drawn.
    const labels::DrawnBoxNumber numero =
        labels::drawBoxNumber(*database.session(), box.vLinhaProducao);
    box.codigoFabrica = numero.factoryCode;
    // The line is printed without decimals in the log text, for example 3.0 appears as "3". The
    // early return skips the insert, the event row and the label, leaving vERRO as the only
    // outcome.
    if (!numero.ok() || numero.boxNumber.isEmpty()) {
        monitorar(QStringLiteral("Número da caixa não gerado (linha %1, pré-etiqueta %2): %3")
                      .arg(QString::number(box.vLinhaProducao, 'f', 0), box.FNumeroCaixa,
                           numero.failure));
        box.vERRO = ErrorCatalogue::text(ErrorCatalogue::ERROR_9992);
        return;
    }
    box.numeroCaixa = numero.boxNumber;
    monitorar(monitor::geradoNumeroCaixa(box.numeroCaixa));

    // 4. The production entry.
    const RowValues& d = box.detalhes;
    // A thread language of 0 falls back to the box's default language; the chosen value is kept on
    // the box for later steps.
    box.idIdiomaEntrada = idioma != 0 ? idioma : box.idioma_padrao;
    // data_abate is cut to midnight of its date, and an invalid date binds an empty QDateTime.
    // codigo_sif is bound as the number's decimal text.
    execute(database, insertLoteEntrada(),
            {{"id_lote_entrada", num(idLoteEntrada)},
             {"numero_caixa", txt(box.numeroCaixa)},
             {"data_producao", when(box.data_producao)},
             {"sequencial_produto", number(box.FSequencialProduto)},
             {"peso", num(box.Peso_Gravar)},
             {"tipo_movimento", num(box.tipo_movimento)},
             {"especie_movimento", textOrNull(box.v_especieMovimento)},
             {"data_validade", when(box.data_Validade)},
             {"quantidade", number(box.FPecas)},
             {"tipo_embalagem", num(1)},
             {"tara_total", num(box.p_tara)},
             {"reprocessamento", num(box.reprocessa ? 1 : 0)},
             {"reimpressao", num(box.reimpressao ? 1 : 0)},
             {"codigo_almoxarifado", num(box.codigo_almoxarifado)},
             {"tara_embalagem", num(box.tara_embalagem)},
             {"tara_caixa", num(box.peso_embalagem_externa)},
             {"data_etiqueta", when(box.agora)},
             {"id_idioma", num(box.idIdiomaEntrada)},
             {"data_impressa", when(box.data_impressa)},
             {"sexo", textOrNull(box.sexo)},
             {"origem", textOrNull(box.Origem)},
             {"nome_terminal", txt(line_.nomeEstacao)},
             {"id_tabela_pcp", col(d, "id_tabela_pcp")},
             {"id_item_tabela_pcp", col(d, "id_item_tabela_pcp")},
             {"id_parametro_lote", num(box.parametro_lote)},
             {"id_linha_producao", num(box.vLinhaProducao)},
             {"codigo_sif", txt(QString::number(box.codigoSIF))},
             {"id_ordem_venda", col(d, "id_ordem_venda")},
             {"data_abate",
              when(box.data_abate.isValid() ? QDateTime(box.data_abate.date(), QTime(0, 0))
                                            : QDateTime())},
             {"peso_padrao_real", nullForZero(box.vPesoPadraoReal)},
             {"id_processo", nullForZero(box.vIdProcesso)}});
    // Set only after the insert succeeded, so a box whose insert threw never carries an entry id.
    box.vIdLoteEntrada = idLoteEntrada;

    // 5. The item closes when its planned quantity is reached.
    VerificaQuantidadeProduzida(database, box);

    // 6. The accepted event row (unique per pre-label).
    const double eventId = eventLog_.write(acceptedBoxRow(box));

    // 7. The label's record and the box's pending-label row: the label prints
    // after the commit, and until the printer took it the row says the box
    // has none, also when the station dies in between.
    if (box.FCodigoProduto.trimmed().isEmpty()) return;  // no label is made for it
    // Reached only by boxes with a non-blank product code. The record is built before the pending
    // row is added, because the row stores the record's text. The claim is keyed by the same entry
    // id as the row.
    const LabelContext labelContext = readLabelContext(database, line_, box);
    auto record = std::make_shared<labels::TEtiqueta>(
        acceptedBoxLabel(box, line_, labelContext, DefinirLayout(database, box, labelContext)));
    box.labelClaim = std::make_shared<PendingLabelClaim>(idLoteEntrada);
    PendingLabels(database).add({.idLoteEntrada = idLoteEntrada,
                                 .idProducaoAutomatica = eventId,
                                 .idLinhaProducao = box.vLinhaProducao,
                                 .numeroCaixa = box.numeroCaixa,
                                 .estacao = line_.nomeEstacao,
                                 .etiqueta = labels::labelRecordText(*record)});
    // The box takes its label only after the pending row was written. If add throws, the box is
    // left with a claim but no label.
    box.etiqueta = std::move(record);
}

// Returns false without writing when the box has no item, when no item row matches the item and
// product code, or when the planned quantity is still above what was produced.
bool RegistroCaixa::VerificaQuantidadeProduzida(db::Database& database, const BoxState& box) {
    const db::Value item = col(box.detalhes, "id_item_tabela_pcp");
    if (item.isNull()) return false;
    // Unit items ("U") compare the number of entries; any other unit compares summed weight, with
    // NVL turning no entries into 0.
    const bool unidades = col(box.detalhes, "tipo_unidade_medida").toText() == u"U";
    // Produced: the weight of the item's production entries, or their count
    // for an item counted in units.
    const QString produzido =
        unidades ? QStringLiteral(
                       "(SELECT COUNT(*) FROM zenir_pcp.lote_entrada le"
                       " WHERE le.id_item_tabela_pcp = i.id_item_tabela_pcp"
                       " AND le.producao = 1)")
                 : QStringLiteral(
                       "(SELECT NVL(SUM(le.peso), 0) FROM zenir_pcp.lote_entrada le"
                       " WHERE le.id_item_tabela_pcp = i.id_item_tabela_pcp"
                       " AND le.producao = 1)");
    // The %1 prefix is added only for unit items, and %2 places the chosen subquery as the
    // produzido column.
    const RowValues r =
        firstRow(database,
                 QStringLiteral("%1SELECT NVL(i.quantidade_produzir, 0) planejado, %2 produzido,"
                                " p.sequencial_produto"
                                "  FROM zenir_pcp.item_tabela_pcp i"
                                " INNER JOIN zenir_ven.produto p ON p.sequencial_produto = "
                                "i.sequencial_produto"
                                " WHERE i.id_item_tabela_pcp = :id_item_tabela_pcp"
                                "   AND p.codigo_produto = :codigo_produto")
                     .arg(unidades ? QStringLiteral("/*PRG# 4902*/ ") : QString(), produzido),
                 {{"id_item_tabela_pcp", item}, {"codigo_produto", txt(box.FCodigoProduto)}});
    if (r.isEmpty()) return false;
    // Equality closes the item. For example, planned 1000 with 1000 produced closes it, and a NULL
    // plan read as 0 closes the item on any box.
    if (col(r, "planejado").toFloat() > col(r, "produzido").toFloat()) return false;
    // The update also matches the product's sequencial_produto from the row just read, so it
    // touches only the item line of that product.
    execute(database,
            QStringLiteral("/*PRG# 4902*/ UPDATE zenir_pcp.item_tabela_pcp SET situacao = 'C'"
                           " WHERE id_item_tabela_pcp = :id_item_tabela_pcp"
                           "   AND sequencial_produto = :sequencial_produto"),
            {{"id_item_tabela_pcp", item}, {"sequencial_produto", col(r, "sequencial_produto")}});
    return true;
}

}  // namespace capture

/*
 * Binds a weighed box to its production order and fills everything the order decides: operation
 * and origin, warehouse, details row, lot, weight and piece limits, dates, validity, tare and
 * piece control. run reads the line and parameter rows into members that later steps use, then
 * calls BuscarOrdemProducao. That call runs BuscarOrdemAtiva, DefinirDatas, CalcularTara and
 * pieceControl in that order. A refusal sets box.vERRO and returns at once; later steps check
 * box.ok().
 */
#include "capture/OrderResolution.h"

#include "capture/CaptureStatements.h"
#include "capture/ErrorCatalogue.h"
#include "capture/ReadingChecks.h"
#include "capture/WeighingLimits.h"
#include "database/QueryHelpers.h"
#include "database/Database.h"
#include "database/DatabaseError.h"
#include "database/Session.h"

#include <vector>

namespace capture {

using db::num;
using db::txt;

// Only references are kept, so the database and the line context must outlive this object.
OrderResolution::OrderResolution(db::Database& database, const LineContext& line)
    : database_(database), line_(line) {}

// The zero-padded "HH:mm" text compares correctly as a string. With a day start of "06:00", a
// reading at 05:30 belongs to the previous day and one at 06:00 to the same day. An empty start
// always gives the calendar day.
QDate OrderResolution::productionDay(const QDateTime& at, const QString& horaInicioDia) {
    const QString time = at.time().toString(QStringLiteral("HH:mm"));
    if (!horaInicioDia.isEmpty() && time < horaInicioDia) return at.date().addDays(-1);
    return at.date();
}

void OrderResolution::run(BoxState& box) {
    // A box that has already failed is left untouched.
    if (!box.ok()) return;
    // linha_ and parametros_ are read here only, so BuscarOrdemProducao relies on run having been
    // called first.
    linha_ = firstRow(database_, statements::Q_LinhaProducao(),
                      {{"id_linha_producao", num(box.vLinhaProducao)}});
    parametros_ =
        firstRow(database_, statements::Q_Parametros(), {{"codigo_empresa", num(box.vEmpresa)}});
    // 1. Operation and origin.
    box.Operacao = col(linha_, "tipo_processo").toText();
    box.v_origem = box.Operacao;
    if (box.v_origem == u"D")
        box.Origem = QStringLiteral("P");
    else if (box.v_origem == u"E" || box.v_origem == u"M" || box.v_origem == u"I" ||
             box.v_origem == u"T")
        box.Origem = box.v_origem;
    // 2. Warehouse: the process's, else the line's; the order's is taken
    // once the order is bound (BuscarOrdemProducao).
    if (line_.codigoAlmoxarifadoProcesso > 0)
        box.codigo_almoxarifado = line_.codigoAlmoxarifadoProcesso;
    else if (!col(linha_, "codigo_almoxarifado_producao").isNull())
        box.codigo_almoxarifado = col(linha_, "codigo_almoxarifado_producao").toFloat();
    // 3.
    box.producao = box.reprocessa = box.reimpressao = false;
    // 4.
    if (!box.utiliza_rendimento.isValid() || box.utiliza_rendimento.isNull()) {
        // Read only when the box brings no value; a null column becomes 0.
        const RowValues c = firstRow(
            database_, QStringLiteral("SELECT utiliza_rendimento FROM zenir.config_zenir"), {});
        const db::Value v = col(c, "utiliza_rendimento");
        box.utiliza_rendimento = v.isNull() ? QVariant(0) : QVariant(v.toFloat());
    }
    BuscarOrdemProducao(box);
}

void OrderResolution::BuscarOrdemProducao(BoxState& box) {
    // With no product, or product "0", nothing is bound and no error is set.
    if (box.FCodigoProduto.isEmpty() || box.FCodigoProduto == u"0") return;
    BuscarOrdemAtiva(box);
    if (!box.ok()) return;
    box.ordemProducao = col(box.ordem, "id_tabela_pcp").toFloat();
    // An order row whose id reads 0 is refused with the same error as no order at all.
    if (box.ordemProducao == 0) {
        box.vERRO = catalogueMessage(ErrorCatalogue::ERROR_0006);
        return;
    }
    // 'f' with 0 decimals prints 1234.0 as "1234".
    box.numero_op = QString::number(box.ordemProducao, 'f', 0);
    // The order's warehouse is used only when neither the process nor the line supplied one.
    if (box.codigo_almoxarifado == 0)
        box.codigo_almoxarifado = col(box.ordem, "codigo_almoxarifado").toFloat();
    box.idItemTabelaPcp = col(box.ordem, "id_item_tabela_pcp").toFloat();
    box.detalhes = firstRow(database_, statements::Q_DetalhesProduto(),
                            {{"ordem_producao", num(box.ordemProducao)},
                             {"id_item_tabela_pcp", num(box.idItemTabelaPcp)},
                             {"codigo_produto", txt(box.FCodigoProduto)},
                             {"origem", txt(box.Origem)}});
    // A product without a details row (unknown product, or of another
    // origin) cannot be weighed against anything: the box is refused.
    if (box.detalhes.isEmpty()) {
        box.vERRO = catalogueMessage(ErrorCatalogue::ERROR_0006);
        return;
    }
    // 4. The item's state now.
    const RowValues item = firstRow(database_, statements::itemState(),
                                    {{"id_item_tabela_pcp", num(box.idItemTabelaPcp)}});
    // An item in state C refuses the box.
    if (col(item, "situacao").toText() == u"C") {
        box.vERRO = catalogueMessage(ErrorCatalogue::ERROR_0016);
        return;
    }
    // 5.
    box.vIdProcesso = col(item, "id_processo").toFloat();
    const RowValues& d = box.detalhes;
    box.idioma_padrao = col(d, "id_idioma").toFloat();
    box.FSequencialProduto = col(d, "sequencial_produto").toText();
    // 6.
    if (box.Operacao != u"RE" && box.v_origem != u"T" && !col(d, "id_parametro_lote").isNull()) {
        box.parametro_lote = col(d, "id_parametro_lote").toFloat();
        box.operacao_lote = col(d, "operacao_lote").toText();
        box.numero_lote = col(d, "numero_lote").toText();
    }
    const WeightLimits limits = weightLimits(d);
    box.peso_maximo = limits.maximo;
    box.peso_minimo = limits.minimo;
    box.peca_minima = col(d, "qtd_minima_pecas").toFloat();
    box.peca_maxima = col(d, "qtd_maxima_pecas").toFloat();
    // Must run before the validity below, which counts from the p_data set here.
    DefinirDatas(box);
    const double validityDays = col(d, "dias_validade").toFloat();
    // Validity is chosen in this order: for RE or origin T, always p_data plus the days; else the
    // stored date; else positive days; else the product's own days. The cast truncates, so 7.9
    // days adds 7.
    if (box.Operacao == u"RE" || box.Origem == u"T") {
        box.data_Validade = box.p_data.addDays(static_cast<qint64>(validityDays));
    } else if (!col(d, "data_validade").isNull()) {
        box.data_Validade = col(d, "data_validade").toDateTime();
    } else if (validityDays > 0) {
        box.data_Validade = box.p_data.addDays(static_cast<qint64>(validityDays));
    } else {
        const RowValues p = firstRow(
            database_,
            QStringLiteral("SELECT dias_validade FROM zenir_ven.produto WHERE codigo_produto = :c"),
            {{"c", txt(box.FCodigoProduto)}});
        box.data_Validade = box.p_data.addDays(col(p, "dias_validade").toInteger());
    }
    box.sexo = col(d, "sexo").toText();
    // 7.
    CalcularTara(box);
    // 8.
    pieceControl(box);
}

void OrderResolution::BuscarOrdemAtiva(BoxState& box) {
    // A reprocess line has no order search of its own; with a clean box it
    // has no order (it is never bound to the previous box's).
    if (box.Operacao == u"RE") return;
    // An empty product is searched as "0".
    const QString product = box.FCodigoProduto.isEmpty() ? QStringLiteral("0") : box.FCodigoProduto;
    const QString dayStart = col(parametros_, "hora_inicio_dia").toText();
    const QDate day = productionDay(box.agora, dayStart);
    // The production day at midnight is bound as the date parameter.
    const db::Value dayValue = db::Value::dateTime(QDateTime(day, QTime(0, 0)));

    std::vector<double> candidates;
    const auto collect = [&](db::Query& q) {
        // Restarts from the first row, so the row already examined above is collected too.
        for (q.First(); !q.Eof(); q.Next())
            candidates.push_back(q.FieldByName(QStringLiteral("id_tabela_pcp")).AsFloat());
    };
    db::Query byDefault(database_);
    byDefault.setSql(statements::Q_OrdemProducaoDefault());
    bindAll(byDefault, {{"codigo_produto", txt(product)},
                        {"id_linha_producao", num(box.vLinhaProducao)},
                        {"codigo_empresa", num(line_.codigoEmpresa)},
                        {"data", dayValue},
                        {"id_processo", num(line_.idProcesso)}});
    byDefault.Open();
    // The default query wins only when its first row has a non-zero id and the line's process type
    // is not I. Otherwise the priority query is used.
    if (!byDefault.Eof() && byDefault.FieldByName(QStringLiteral("id_tabela_pcp")).AsFloat() != 0 &&
        col(linha_, "tipo_processo").toText() != u"I") {
        box.generica = byDefault.FieldByName(QStringLiteral("generica")).AsFloat();
        collect(byDefault);
    } else {
        db::Query byPriority(database_);
        byPriority.setSql(statements::Q_Prioridade_OP());
        // Tries the code as given, then trimmed, and stops at the first that returns rows. If
        // neither does, generica is unchanged and there are no candidates.
        for (const QString& code : {product, product.trimmed()}) {
            bindAll(byPriority, {{"codigo_produto", txt(code)},
                                 {"id_linha_producao", num(box.vLinhaProducao)},
                                 {"id_processo", num(line_.idProcesso)}});
            byPriority.Open();
            if (!byPriority.Eof()) break;
        }
        if (!byPriority.Eof())
            box.generica = byPriority.FieldByName(QStringLiteral("generica")).AsFloat();
        collect(byPriority);
    }

    // The key-9 list holds this box's candidates only while they are read:
    // rewritten and read in one transaction that is rolled back.
    {
        // The block bounds the transaction: the order is read inside it, where the inserted ids
        // are visible.
        db::Transaction candidateList(*database_.session());
        execute(database_, QStringLiteral("DELETE zenir.clausula_in WHERE chave = 9"), {});
        for (double id : candidates)
            execute(
                database_,
                QStringLiteral("INSERT INTO zenir.clausula_in (chave, numero) VALUES (9, :numero)"),
                {{"numero", num(id)}});
        box.ordem = firstRow(
            database_, statements::Q_OrdemProducao(),
            {{"codigo_produto", txt(product)},
             {"permite_selecionar_op", num(col(linha_, "permite_selecionar_op").toFloat())}});
    }
    // No bound order sets ERROR_0006, which BuscarOrdemProducao sees through box.ok().
    if (col(box.ordem, "id_tabela_pcp").toFloat() == 0)
        box.vERRO = catalogueMessage(ErrorCatalogue::ERROR_0006);
}

void OrderResolution::DefinirDatas(BoxState& box) {
    const RowValues& d = box.detalhes;
    // The production day is computed as in BuscarOrdemAtiva; a stored production date in the
    // details row overrides it.
    box.tipo_movimento = col(parametros_, "producao").toFloat();
    const QDate day = productionDay(box.agora, col(parametros_, "hora_inicio_dia").toText());
    box.data_producao = QDateTime(day, QTime(0, 0));
    if (!col(d, "data_producao").isNull()) box.data_producao = col(d, "data_producao").toDateTime();
    box.data_abate = col(d, "data_abate").isNull() ? box.agora : col(d, "data_abate").toDateTime();
    // The printed date is the label date, else the stored production date, else the computed day.
    if (!col(d, "data_etiqueta").isNull())
        box.data_impressa = col(d, "data_etiqueta").toDateTime();
    else if (!col(d, "data_producao").isNull())
        box.data_impressa = col(d, "data_producao").toDateTime();
    else
        box.data_impressa = box.data_producao;
    box.p_data = box.data_producao;
}

void OrderResolution::CalcularTara(BoxState& box) {
    // Every tare field is zeroed first, so a box without details ends with zero tare.
    box.p_pesoCarretilha = box.p_pesoGancheira = box.peso_embalagem_externa = 0;
    box.tara_embalagem = box.taraAgregada = box.peso_embalagem_agregado = box.p_tara = 0;
    if (box.detalhes.isEmpty()) return;
    const RowValues& d = box.detalhes;
    double pecas = 0;
    // The piece count stays 0 for an empty or "0" text; any other text is left to wholeNumber.
    if (!box.FPecas.isEmpty() && box.FPecas != u"0") ReadingChecks::wholeNumber(box.FPecas, pecas);
    box.tara = firstRow(database_, statements::Q_Tara(),
                        {{"p_qtd_pc", num(pecas)},
                         {"codigo_produto", txt(col(d, "codigo_produto").toText())},
                         {"id_item_tabela_pcp", num(box.idItemTabelaPcp)}});
    // tareParts combines the tare row, the details and the parameters into every tare field set
    // below.
    const TareParts tare = tareParts(box.tara, d, parametros_);
    box.vUtilizaEmbalagemPlastica = tare.utilizaEmbalagemPlastica;
    box.peso_embalagem_externa = tare.pesoEmbalagemExterna;
    box.tara_embalagem = tare.taraEmbalagem;
    box.peso_embalagem_agregado = tare.pesoEmbalagemAgregado;
    box.taraAgregada = tare.taraAgregada;
    box.p_pesoCarretilha = tare.pesoCarretilha;
    box.p_pesoGancheira = tare.pesoGancheira;
    box.p_tara = tare.tara;
}

void OrderResolution::pieceControl(BoxState& box) {
    box.utilizaControlePC = false;
    // Piece control is considered only for operation P; any other operation leaves it off.
    if (col(box.detalhes, "operacao").toText() != u"P") return;
    try {
        const db::Value salesOrder = col(box.detalhes, "id_ordem_venda");
        // With no sales order the home-market destination is used; otherwise the order's own
        // destination.
        const RowValues destination =
            salesOrder.isNull() ? firstRow(database_, statements::homeMarketDestination(), {})
                                : firstRow(database_, statements::destinationBySalesOrder(),
                                           {{"id_ordem_venda", num(salesOrder.toFloat())}});
        // Both the destination must use piece control and the line must not disable it.
        box.utilizaControlePC = col(destination, "utiliza_controle_peca").toInteger() == 1 &&
                                col(linha_, "desativar_controle_pc_produz").toInteger() == 0;
    } catch (const db::DatabaseError& e) {
        // The destination lookup is advisory: a statement the database
        // refuses (a plant without the destination tables) leaves the piece
        // control off. A database that takes no statements fails the box, as
        // in any other step, so the line is told of the outage.
        using Kind = db::DatabaseError::Kind;
        // Only statement and unsupported errors are absorbed; every other kind propagates and
        // fails the box.
        if (e.kind() != Kind::Statement && e.kind() != Kind::Unsupported) throw;
        box.utilizaControlePC = false;
    }
}

}  // namespace capture

/*
 * Fills an EventRecord for one event from the database in stages. First comes the event row with
 * its entry and line. Only when the reading parses does it look up the pre-label and the product
 * with its order item. Limits follow when the event has an order, and, for events without an
 * entry, the tare the capture would compute. Each stage that finds nothing returns the record
 * filled so far, leaving later fields empty.
 */
#include "window/EventFactsReader.h"

#include "capture/CaptureStatements.h"
#include "capture/WeighingLimits.h"
#include "database/QueryHelpers.h"

#include <stdexcept>

using db::col;
using db::num;
using db::txt;

namespace {

// The event with its line's company and its production entry (an accepted
// box). The tare is the grid's: the product's production tare when it has
// one, else the entry's whole tare.
const char* const kEvent =
    "SELECT pa.string_plc, pa.mensagem_erro mensagem, pa.id_tabela_pcp,\n"
    "       pa.id_lote_entrada, l.codigo_empresa, le.peso peso_entrada,\n"
    "       le.tara_total tara_entrada, le.numero_caixa, le.id_item_tabela_pcp item_entrada\n"
    "  FROM ZENIR_PCP.PRODUCAO_AUTOMATICA pa\n"
    "  LEFT JOIN ZENIR_PCP.LOTE_ENTRADA le ON le.id_lote_entrada = pa.id_lote_entrada\n"
    "  LEFT JOIN ZENIR_PCP.LINHA_PRODUCAO l ON l.id_linha_producao = pa.id_linha_producao\n"
    " WHERE pa.id_producao_automatica = :id_producao_automatica";

// Only whether a row exists matters. The pre-label's number is the reading's 10 digits, which a
// double holds exactly.
const char* const kPreLabel =
    "SELECT id_pre_etiqueta FROM ZENIR_PCP.PRE_ETIQUETA WHERE id_pre_etiqueta = :id_pre_etiqueta";

// The product of the reading's code and its item in the event's order: the
// entry's item, or the order's first item of the product by production
// priority, as the capture chooses it (cancelled items left out).
const char* const kProduct =
    "SELECT p.codigo_produto, p.descricao, NVL(p.peso_bruto, 0) peso_bruto,\n"
    "       p.tipo_classificacao, NVL(p.tara_carretilha, 0) tara_carretilha,\n"
    "       NVL(p.tara_gancheira, 0) tara_gancheira, NVL(p.utiliza_gancheira, 0) "
    "utiliza_gancheira,\n"
    "       NVL(p.permite_peso_padrao, 0) permite_peso_padrao, p.tipo_peso_padrao,\n"
    "       NVL(p.peso_liquido, 0) peso_liquido,\n"
    "       NVL(p.variacao_peso_padrao_minimo, 0) variacao_peso_padrao_minimo,\n"
    "       NVL(p.variacao_peso_padrao_maximo, 0) variacao_peso_padrao_maximo,\n"
    "       NVL(p.tara_producao, 0) tara_producao, i.id_item_tabela_pcp,\n"
    "       NVL(i.qtd_minima_pecas, NVL(p.qtd_minima_pecas, 0)) qtd_minima_pecas,\n"
    "       NVL(i.qtd_maxima_pecas, NVL(p.qtd_maxima_pecas, 0)) qtd_maxima_pecas,\n"
    "       NVL(i.limite_minimo_peso, 0) limite_minimo_peso,\n"
    "       NVL(i.limite_maximo_peso, 0) limite_maximo_peso\n"
    "  FROM ZENIR_VEN.PRODUTO p\n"
    "  LEFT JOIN ZENIR_PCP.ITEM_TABELA_PCP i ON i.sequencial_produto = p.sequencial_produto\n"
    "       AND i.id_tabela_pcp = :ordem_producao AND NVL(i.situacao, 'A') <> 'C'\n"
    "       AND (i.id_item_tabela_pcp = :id_item_tabela_pcp OR :id_item_tabela_pcp = 0)\n"
    " WHERE p.codigo_produto = :codigo_produto\n"
    " ORDER BY NVL(i.prioridade_producao, 0), i.id_item_tabela_pcp";

}  // namespace

// An id with no event row throws std::invalid_argument instead of returning an empty record.
EventRecord EventFactsReader::read(qint64 id) {
    const db::RowValues event = firstRow(database_, QString::fromLatin1(kEvent),
                                         {{"id_producao_automatica", db::Value::integer(id)}});
    if (event.isEmpty())
        throw std::invalid_argument("EventFactsReader: no event row with id_producao_automatica " +
                                    std::to_string(id));
    EventRecord r;
    r.mensagem = col(event, "mensagem").toText();
    if (!col(event, "string_plc").isNull()) r.stringPlc = col(event, "string_plc").toText();
    const db::Value op = col(event, "id_tabela_pcp");
    // The order id is written without decimals, so 1234 stays "1234".
    if (!op.isNull()) r.op = QString::number(op.toFloat(), 'f', 0);
    r.numeroCaixa = col(event, "numero_caixa").toText();
    // A production entry exists when its weight is not null. Its weight is then the registered net
    // weight, and its whole tare is the fallback tare.
    const bool entry = !col(event, "peso_entrada").isNull();
    if (entry) r.pesoLiquido = col(event, "peso_entrada").toFloat();

    const std::optional<ReadingParts> parts =
        r.stringPlc ? EventFacts::readingParts(*r.stringPlc) : std::nullopt;
    if (!parts) return r;
    r.preLabelFound = !firstRow(database_, QString::fromLatin1(kPreLabel),
                                {{"id_pre_etiqueta", num(parts->preEtiqueta.toDouble())}})
                           .isEmpty();
    // An entry's item restricts the query to that item. With 0, any non-cancelled item of the
    // order qualifies, and the first row by production priority is used.
    const db::RowValues product =
        firstRow(database_, QString::fromLatin1(kProduct),
                 {{"codigo_produto", txt(parts->codigoProduto)},
                  {"ordem_producao", num(op.isNull() ? 0 : op.toFloat())},
                  {"id_item_tabela_pcp", num(col(event, "item_entrada").toFloat())}});
    if (product.isEmpty()) return r;
    r.descricaoProduto = col(product, "descricao").toText();
    if (entry) {
        const double producao = col(product, "tara_producao").toFloat();
        // The query turns a null production tare into 0, so 0 counts as none, and the entry's
        // whole tare is used instead.
        r.tara = producao != 0 ? producao : col(event, "tara_entrada").toFloat();
    }
    // The weight and pieces are checked only once the box has its order.
    if (op.isNull()) return r;
    // The query turns missing piece limits into 0, so with an order both piece fields are set. A
    // maximum of 0 means no maximum.
    r.pecasMinimo = col(product, "qtd_minima_pecas").toFloat();
    r.pecasMaximo = col(product, "qtd_maxima_pecas").toFloat();
    // A standard-weight product of type V takes the standard net weight minus and plus its
    // variations. For example, 20 with variations 0.5 and 1 gives 19.5 to 21.
    if (col(product, "permite_peso_padrao").toInteger() == 1 &&
        col(product, "tipo_peso_padrao").toText() == u"V") {
        const double standard = col(product, "peso_liquido").toFloat();
        r.pesoPadrao = true;
        r.pesoMinimo = standard - col(product, "variacao_peso_padrao_minimo").toFloat();
        r.pesoMaximo = standard + col(product, "variacao_peso_padrao_maximo").toFloat();
    } else {
        const capture::WeightLimits limits = capture::weightLimits(product);
        r.pesoMinimo = limits.minimo;
        r.pesoMaximo = limits.maximo;
    }
    // An accepted box keeps the tare from its entry. Events without an entry look up the capture's
    // tare from the pieces read (0 when unreadable), the product, its item and the company's
    // parameters.
    if (entry) return r;
    bool piecesRead = false;
    const double pieces = parts->pecas.toDouble(&piecesRead);
    const db::RowValues tara =
        firstRow(database_, capture::statements::Q_Tara(),
                 {{"p_qtd_pc", num(piecesRead ? pieces : 0)},
                  {"codigo_produto", txt(parts->codigoProduto)},
                  {"id_item_tabela_pcp", num(col(product, "id_item_tabela_pcp").toFloat())}});
    const db::RowValues company =
        firstRow(database_, capture::statements::Q_Parametros(),
                 {{"codigo_empresa", num(col(event, "codigo_empresa").toFloat())}});
    if (!tara.isEmpty()) r.tara = capture::tareParts(tara, product, company).tara;
    return r;
}

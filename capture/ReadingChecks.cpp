/*
 * Decodes a box's fixed-position reading string and checks it against the database in two passes.
 * beforeOrder parses the product code, pre-label id, flags, weight and pieces, refuses a box
 * already used, and loads the pre-label, line and company SIF. afterOrder checks pieces and net
 * weight against the item limits already on the box, then the order item's remaining pieces. Every
 * step writes into the shared BoxState and returns once vERRO is set, so later steps only see a
 * box that passed the earlier ones.
 */
#include "capture/ReadingChecks.h"

#include "capture/CaptureStatements.h"
#include "capture/ErrorCatalogue.h"
#include "database/QueryHelpers.h"

#include <cmath>

namespace capture {

using db::num;
using db::txt;

ReadingChecks::ReadingChecks(db::Database& database, const LineContext& line)
    : database_(database), line_(line) {}

// Digits are accumulated into a double, so a ten-digit pre-label id such as "9999999999" cannot
// overflow an int; surrounding blanks are trimmed first, so " 0042 " gives 42.
bool ReadingChecks::wholeNumber(const QString& text, double& out) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return false;
    double v = 0;
    for (QChar c : t) {
        if (c < u'0' || c > u'9') return false;
        v = v * 10 + (c.unicode() - u'0');
    }
    out = v;
    return true;
}

void ReadingChecks::beforeOrder(BoxState& box) {
    if (!box.ok()) return;
    // 1. Product code: positions 1-9 as a number's text.
    const QString produto = box.FRetorno.mid(0, 9).trimmed();
    double codigo = 0;
    // An empty product code passes here but is refused at the next check; text with any non-digit
    // is refused now.
    if (!produto.isEmpty() && !wholeNumber(produto, codigo)) {
        box.vERRO = catalogueMessage(ErrorCatalogue::ERROR_0001);
        return;
    }
    // Rebuilding the number drops leading zeros: "000004711" becomes "4711" and "000000000"
    // becomes "0", which the next check refuses.
    box.FCodigoProduto = produto.isEmpty() ? QString() : QString::number(codigo, 'f', 0);
    if (box.FCodigoProduto.isEmpty() || box.FCodigoProduto == u"0") {
        box.vERRO = catalogueMessage(ErrorCatalogue::ERROR_0001);
        return;
    }
    // 2. Pre-label id: positions 10-19.
    box.FNumeroCaixa = box.FRetorno.mid(9, 10);
    double id = 0;
    if (box.FNumeroCaixa.isEmpty() || box.FNumeroCaixa == u"0000000000" ||
        !wholeNumber(box.FNumeroCaixa, id) || id == 0) {
        box.vERRO = catalogueMessage(ErrorCatalogue::ERROR_0001);
        return;
    }
    box.idPreEtiqueta = id;
    // 3. Box already used.
    if (!firstRow(database_, statements::preLabelUsed(), {{"id_pre_etiqueta", num(id)}})
             .isEmpty()) {
        box.vERRO = catalogueMessage(ErrorCatalogue::ERROR_0005);
        // The pre-label exists (it has an accepted row), so the row may name it.
        box.preEtiquetaExiste = true;
        return;
    }
    // 4. Pre-label, line, sample.
    preLabelAndLine(box);
    if (!box.ok()) return;
    // 5. Company SIF.
    const RowValues sif =
        firstRow(database_, statements::companySif(), {{"codigo_empresa", num(box.vEmpresa)}});
    // A company with no SIF row gets 0 rather than an error.
    box.codigoSIF = sif.isEmpty() ? 0 : static_cast<int>(col(sif, "sif").toInteger());
    // 6. Carried flags and the weight in grams.
    box.FTemperatura = box.FRetorno.mid(19, 1);
    box.FTipoLinha = box.FRetorno.mid(20, 1);
    // The weight runs from position 26 to the end of the string, with a trailing unit letter.
    box.FPeso = box.FRetorno.mid(25);
    // Only the first 'g' is removed: "12500g" becomes "12500".
    if (const qsizetype g = box.FPeso.indexOf(u'g'); g >= 0) box.FPeso.remove(g, 1);
    double gramas = 0;
    if (!wholeNumber(box.FPeso, gramas)) {
        box.Peso_Gravar = 0;
        box.vERRO = catalogueMessage(ErrorCatalogue::ERROR_0002);
        return;
    }
    // Grams become kilograms: "12500" gives 12.5. "0" is a valid whole number, so it is the check
    // below that refuses it.
    box.Peso_Gravar = gramas / 1000;
    if (box.Peso_Gravar <= 0) {
        box.vERRO = catalogueMessage(ErrorCatalogue::ERROR_0002);
        return;
    }
    // 7. Pieces.
    box.FPecas = box.FRetorno.mid(22, 2);
    // Only Asuan lines require a piece count; other suppliers may leave positions 23-24 blank or
    // zero.
    if (line_.supplier == Supplier::Asuan && (box.FPecas.isEmpty() || box.FPecas == u"00")) {
        box.vERRO = catalogueMessage(ErrorCatalogue::ERROR_0010);
        return;
    }
    double pecas = 0;
    // Blank pieces count as zero and pass. This last step sets the error without returning because
    // nothing follows it.
    if (!box.FPecas.trimmed().isEmpty() && !wholeNumber(box.FPecas, pecas))
        box.vERRO = catalogueMessage(ErrorCatalogue::ERROR_0001);
}

void ReadingChecks::preLabelAndLine(BoxState& box) {
    const RowValues pre = firstRow(database_, statements::preLabelById(),
                                   {{"id_pre_etiqueta", num(box.idPreEtiqueta)}});
    if (pre.isEmpty()) {
        box.vERRO = catalogueMessage(ErrorCatalogue::ERROR_0004);
        return;
    }
    box.preEtiquetaExiste = true;
    box.vLinhaProducao = col(pre, "id_linha_producao").toFloat();
    box.vEmpresa = col(pre, "codigo_empresa").toFloat();
    box.amostra = col(pre, "amostra").toText();
    box.data_coleta_amostra = col(pre, "data_coleta_amostra").toDateTime();
    const RowValues linha = firstRow(database_, statements::Q_LinhaProducao(),
                                     {{"id_linha_producao", num(box.vLinhaProducao)}});
    if (linha.isEmpty()) {
        box.vERRO = catalogueMessage(ErrorCatalogue::ERROR_0014);
    } else {
        box.vImprimiEtiquetaErro =
            static_cast<int>(col(linha, "imprime_etiqueta_erro").toInteger());
        box.vLimite = static_cast<int>(col(linha, "timeout_pesagem").toInteger());
    }
    // A sample that was not collected overrides whatever came before.
    if (box.amostra == u"S" && !box.data_coleta_amostra.isValid())
        box.vERRO = catalogueMessage(ErrorCatalogue::ERROR_0018);
}

void ReadingChecks::afterOrder(BoxState& box) {
    if (!box.ok()) return;
    // 9. Pieces against the item. A maximum of 0 is "no maximum": an item
    // and product without one would otherwise refuse every box with pieces.
    double pecas = 0;
    // The result is ignored on purpose: blank pieces stay 0, and non-numeric text was already
    // refused in beforeOrder.
    wholeNumber(box.FPecas, pecas);
    if (pecas < box.peca_minima) {
        box.vERRO = catalogueMessage(ErrorCatalogue::ERROR_0011);
        return;
    }
    if (box.peca_maxima > 0 && pecas > box.peca_maxima) {
        box.vERRO = catalogueMessage(ErrorCatalogue::ERROR_0012);
        return;
    }
    // 10. Net weight.
    box.Peso_Gravar = box.Peso_Gravar - box.p_tara;
    const RowValues& d = box.detalhes;
    // In variable standard-weight mode the net weight only has to fall in a band around
    // peso_liquido. For example, 10 with variations 0.2 and 0.3 accepts 9.8 to 10.3. The box then
    // records 10, while vPesoPadraoReal keeps the measured value.
    if (col(d, "permite_peso_padrao").toInteger() == 1 &&
        col(d, "tipo_peso_padrao").toText() == u"V") {
        box.vPesoPadraoReal = box.Peso_Gravar;
        const double liquido = col(d, "peso_liquido").toFloat();
        const double minimo = liquido - col(d, "variacao_peso_padrao_minimo").toFloat();
        const double maximo = liquido + col(d, "variacao_peso_padrao_maximo").toFloat();
        if (box.Peso_Gravar < minimo || box.Peso_Gravar > maximo) {
            box.vERRO = catalogueMessage(ErrorCatalogue::ERROR_0015);
            return;
        }
        box.Peso_Gravar = liquido;
    } else if (box.Peso_Gravar < box.peso_minimo) {
        box.vERRO = catalogueMessage(ErrorCatalogue::ERROR_0008);
        return;
    } else if (box.Peso_Gravar > box.peso_maximo) {
        box.vERRO = catalogueMessage(ErrorCatalogue::ERROR_0009);
        return;
    }
    // 11. Remaining pieces of the order item.
    if (box.utilizaControlePC && !box.FCodigoProduto.trimmed().isEmpty()) {
        const RowValues r = firstRow(database_, statements::Q_ValidarEtiqueta(),
                                     {{"codigo_produto", txt(box.FCodigoProduto.trimmed())},
                                      {"id_item_tabela_pcp", num(box.idItemTabelaPcp)}});
        // Too many pieces is refused when the box has more pieces than the item still has
        // remaining.
        if (pecas > col(r, "quantidade_pc_restante").toFloat())
            box.vERRO = catalogueMessage(ErrorCatalogue::ERROR_0017);
    }
}

}  // namespace capture

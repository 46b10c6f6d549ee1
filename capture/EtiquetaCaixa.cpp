/*
 * Fills the label records a label thread prints for a box. readLabelContext() reads the station's
 * printer port and the company's movement types and flags; its LabelContext then feeds
 * movementOf(), DefinirLayout() and both builders. DefinirLayout() queries the order item's layout
 * and falls back to the product material's. acceptedBoxLabel() copies the box's entry values,
 * weights and order columns into a TEtiqueta and rounds the tare step by step, while errorLabel()
 * sets only what a spooled error label needs.
 */
#include "capture/EtiquetaCaixa.h"

#include "database/QueryHelpers.h"
#include "database/Database.h"
#include "equipment/PeripheralParameters.h"

#include <cmath>

namespace capture {

using db::num;
using db::txt;

// Rounds the magnitude and then restores the sign, so 1.2345 and -1.2345 both move away from zero,
// to 1.235 in size.
double round3(double v) {
    const double scaled = std::abs(v) * 1000.0;
    // A hair over the scaled value so that 2.0005 (stored 2.000499...) rounds up.
    const double r = std::floor(scaled + 0.5 + 1e-9) / 1000.0;
    return v < 0 ? -r : r;
}

LabelContext readLabelContext(db::Database& database, const LineContext& line,
                              const BoxState& box) {
    LabelContext c;
    // Uses the box's company when it has one, else the line's; the two statements below still
    // filter on the line's company.
    c.codigoEmpresa = box.vEmpresa != 0 ? box.vEmpresa : line.codigoEmpresa;
    const RowValues station = firstRow(
        database, QString::fromUtf8(equipment::kQ_ParametrosProducao),
        {{"NOME_ESTACAO", txt(line.nomeEstacao)}, {"CODIGO_EMPRESA", num(line.codigoEmpresa)}});
    c.portaImpressora = col(station, "PORTA_IMPRESSORA_1").toText().trimmed();
    // The LEFT JOIN with NVL keeps the company row when it has no label-number parameters;
    // imprime_empresa then reads 0 and the factory code is not printed.
    const RowValues company =
        firstRow(database,
                 QStringLiteral("SELECT t.reprocessamento, t.reclassificacao,"
                                " NVL(t.informar_layout_reprocesso, 0) informar_layout_reprocesso,"
                                " NVL(p.imprime_empresa, 0) imprime_empresa"
                                "  FROM zenir_pcp.parametros t"
                                "  LEFT JOIN zenir_pcp.parametro_numero_etiqueta p"
                                "    ON p.codigo_empresa = t.codigo_empresa"
                                " WHERE t.codigo_empresa = :codigo_empresa"),
                 {{"codigo_empresa", num(line.codigoEmpresa)}});
    c.reprocessamento = col(company, "reprocessamento");
    c.reclassificacao = col(company, "reclassificacao");
    // Each flag is true only for the value 1; Null, 0 or any other number gives false.
    c.informarLayoutReprocesso = col(company, "informar_layout_reprocesso").toFloat() == 1;
    c.imprimeEmpresa = col(company, "imprime_empresa").toFloat() == 1;
    c.agruparProcesso = line.agruparProcesso;
    c.utilizaProcessoProducao = line.utilizaProcessoProducao;
    return c;
}

Movement movementOf(const BoxState& box, const LabelContext& c) {
    Movement m{box.tipo_movimento, box.v_especieMovimento};
    // The lot's operation or the box's reprocessa flag selects REP, and RC selects RCL; the
    // company's type replaces the box's only when it is not Null. E.g. an RP box with
    // reprocessamento 52 gets REP and type 52, while with Null it gets REP and keeps
    // box.tipo_movimento.
    if (box.operacao_lote == u"RP" || box.reprocessa) {
        m.especieMovimento = QStringLiteral("REP");
        if (!c.reprocessamento.isNull()) m.tipoMovimento = c.reprocessamento.toFloat();
    } else if (box.operacao_lote == u"RC") {
        m.especieMovimento = QStringLiteral("RCL");
        if (!c.reclassificacao.isNull()) m.tipoMovimento = c.reclassificacao.toFloat();
    }
    return m;
}

double DefinirLayout(db::Database& database, const BoxState& box, const LabelContext& c) {
    // Boxes with Operacao "RE" and boxes without order details skip the order item and go straight
    // to the material's layout.
    if (box.Operacao != u"RE" && !box.detalhes.isEmpty()) {
        // The reprocessing column is used only for an RP box of a company that asks for it; only
        // one of two fixed column names is spliced into the statement, and all values are bound.
        const bool reprocessing = c.informarLayoutReprocesso && box.Operacao == u"RP";
        const RowValues orderItem =
            firstRow(database,
                     QStringLiteral("SELECT lx.id_layout_exp, NVL(lx.ativo, 0) ativo"
                                    "  FROM zenir_pcp.item_tabela_pcp i"
                                    " INNER JOIN zenir_ven.produto p ON p.sequencial_produto = "
                                    "i.sequencial_produto"
                                    " INNER JOIN zenir_ven.layout_exp lx ON lx.id_layout_exp = %1"
                                    " WHERE i.id_tabela_pcp = :id_tabela_pcp"
                                    "   AND i.id_item_tabela_pcp = :id_item_tabela_pcp"
                                    "   AND p.codigo_produto = :codigo_produto")
                         .arg(reprocessing ? QStringLiteral("i.id_layout_exp_reprocesso")
                                           : QStringLiteral("i.id_layout_exp")),
                     {{"id_tabela_pcp", col(box.detalhes, "id_tabela_pcp")},
                      {"id_item_tabela_pcp", col(box.detalhes, "id_item_tabela_pcp")},
                      {"codigo_produto", txt(box.FCodigoProduto)}});
        // Any row from the order item returns its layout id; the material query runs only when no
        // row comes back.
        if (!orderItem.isEmpty()) return col(orderItem, "id_layout_exp").toFloat();
    }
    const RowValues material = firstRow(
        database,
        QStringLiteral("SELECT lx.id_layout_exp, lx.id_idioma, NVL(lx.ativo, 0) ativo"
                       "  FROM zenir_ven.produto p"
                       " INNER JOIN zenir_mat.material m ON m.codigo_material = p.codigo_material"
                       " INNER JOIN zenir_ven.layout_exp lx ON lx.id_layout_exp = m.id_layout_exp"
                       " WHERE p.codigo_produto = :codigo_produto"),
        {{"codigo_produto", txt(box.FCodigoProduto)}});
    // No material row, or an inactive material layout, gives 0.
    if (material.isEmpty() || col(material, "ativo").toFloat() == 0) return 0;
    return col(material, "id_layout_exp").toFloat();
}

namespace {

// Keeps Null as Null and makes any other value a real, so an empty order column reaches the label
// as Null rather than 0.
db::Value realOrNull(const db::Value& v) {
    return v.isNull() ? db::Value() : db::Value::real(v.toFloat());
}

}  // namespace

labels::TEtiqueta acceptedBoxLabel(const BoxState& box, const LineContext& line,
                                   const LabelContext& c, double idLayout) {
    const RowValues& d = box.detalhes;
    labels::TEtiqueta e;
    e.imprimeTesteira = true;
    e.qtdEtiquetas = 1;
    // The entry is registered: the label shows its box number and id.
    e.numeroCaixa = box.numeroCaixa;
    e.idLoteEntrada = db::Value::real(box.vIdLoteEntrada);
    e.imprimeCodigoFabricaCodBar = c.imprimeEmpresa;
    e.codigoFabricaCodBar = box.codigoFabrica;
    e.dataProducao = box.data_producao;
    // The entry's label date.
    e.dataImpressa = box.data_impressa;
    e.OrdemProducaoGenerica = box.generica == 0;
    e.utilizaRendimento = box.utiliza_rendimento.toInt() == 1;
    e.origemProcessoLinha = box.v_origem;
    e.operacaoProcessoTela = box.Operacao;
    bool lotIsNumber = false;
    // " 123 " gives lot 123; a lot that does not parse as a number, such as "A12", gives 0.
    const double lotNumber = box.numero_lote.trimmed().toDouble(&lotIsNumber);
    e.numeroLote = lotIsNumber ? lotNumber : 0;
    e.pesoLiquido = box.Peso_Gravar;
    e.pesoPadraoReal = box.vPesoPadraoReal;
    // Gross weight is the recorded net weight plus the aggregated tare.
    e.pesoBruto = box.Peso_Gravar + box.taraAgregada;
    e.qtdPcMinima = static_cast<std::int32_t>(col(d, "qtd_minima_pecas").toInteger());
    e.qtdPcMaxima = static_cast<std::int32_t>(col(d, "qtd_maxima_pecas").toInteger());
    e.unidadeMedidaProduto = col(d, "tipo_unidade_medida").toText();
    e.idIdioma = db::Value::real(box.idIdiomaEntrada);
    e.idLayoutImpressao = idLayout;
    e.portaImpressora = c.portaImpressora;
    e.pesoMinimo = box.peso_minimo;
    e.pesoMaximo = box.peso_maximo;
    e.codigoSif = QString::number(box.codigoSIF);
    e.idParametroLote = box.parametro_lote;
    e.tipoEmbalagem = db::Value::integer(1);
    const Movement movement = movementOf(box, c);
    e.tipoMovimento = movement.tipoMovimento;
    e.especieMovimento = movement.especieMovimento;
    // Each term and each partial result is rounded to three decimals so binary error cannot build
    // up across the steps: p_tara 1.5 less p_pesoCarretilha 0.2, p_pesoGancheira 0.1 and
    // peso_embalagem_agregado 0.05, plus taraAgregada 0.3, gives 1.3, 1.2, 1.15 and then 1.45.
    e.tara = round3(round3(round3(round3(round3(box.p_tara) - round3(box.p_pesoCarretilha)) -
                                  round3(box.p_pesoGancheira)) -
                           round3(box.peso_embalagem_agregado)) +
                    round3(box.taraAgregada));
    e.taraEmbalagem = box.tara_embalagem;
    e.taraCaixa = box.peso_embalagem_externa;
    e.idLinhaProducao = box.vLinhaProducao;
    e.producao = 1;  // the entry is a production entry
    e.reimpressao = box.reimpressao ? 1 : 0;
    e.reprocessamento = box.reprocessa ? 1 : 0;
    e.dataValidade = box.data_Validade;
    const bool fromOrderItem = box.Operacao != u"RE" && box.Origem != u"T";
    // The item's own slaughter date and sex, never a date filled in for the
    // entry: a reprocessed box or a box of a "T" line prints none.
    const db::Value slaughter = col(d, "data_abate");
    if (fromOrderItem && !slaughter.isNull())
        e.dataAbate = db::Value::dateTime(slaughter.toDateTime());
    // The freezing date is p_data plus the item's days, cut to whole days, so 2.7 gives 2; zero or
    // a missing column leaves the date unset.
    const double freezingDays = col(d, "dias_congelamento").toFloat();
    if (fromOrderItem && freezingDays > 0)
        e.dataCongelamento =
            db::Value::dateTime(box.p_data.addDays(static_cast<qint64>(freezingDays)));
    const QString sex = col(d, "sexo").toText();
    if (fromOrderItem && !sex.isEmpty()) e.sexo = db::Value::text(sex);
    e.idOrdemVenda = realOrNull(col(d, "id_ordem_venda"));
    e.idTabelaPcp = realOrNull(col(d, "id_tabela_pcp"));
    e.idItemTabelaPcp = realOrNull(col(d, "id_item_tabela_pcp"));
    e.sequencialProduto = col(d, "sequencial_produto").toFloat();
    e.codigoProduto = col(d, "codigo_produto").toText();
    bool piecesOk = false;
    // Pieces are parsed after trimming; "" or "12a" gives 0.
    const int pieces = box.FPecas.trimmed().toInt(&piecesOk);
    e.qtdPC = piecesOk ? pieces : 0;  // the entry's pieces
    e.validaPcPrdRastreabilidade = box.utilizaControlePC;
    e.nomeTerminal = line.nomeEstacao;
    e.idProcesso = box.vIdProcesso;
    e.agruparProcesso = c.agruparProcesso;
    e.utilizaProcessoProducao = c.utilizaProcessoProducao;
    e.codigoEmpresa = db::Value::real(c.codigoEmpresa);
    return e;
}

labels::TEtiqueta errorLabel(const LineContext& line, const LabelContext& c, double idLayoutErro,
                             int quantidade, const QString& numeroCaixa, double idioma) {
    labels::TEtiqueta e;
    e.imprimeTesteira = true;
    e.portaImpressora = c.portaImpressora;
    e.idLayoutImpressao = idLayoutErro;
    e.idLayoutImpressaoSecundaria = 0;
    e.codigoEmpresa = db::Value::real(c.codigoEmpresa);
    // A language id of 0 falls back to 14.
    e.idIdioma = db::Value::real(idioma != 0 ? idioma : 14);
    e.qtdEtiquetas = quantidade;
    // Error labels go through the printer spooler with no secondary layout and carry the reject
    // row's id as their box number.
    e.usaSpoolImpressora = true;
    e.numeroCaixa = numeroCaixa;
    e.dataBaseName = QStringLiteral("data_base");
    e.nomeTerminal = line.nomeEstacao;
    return e;
}

}  // namespace capture

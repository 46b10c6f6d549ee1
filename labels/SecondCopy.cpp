/*
 * Reads second-copy data from the database and builds the label record that reprints a box.
 * boxesWhere appends a WHERE clause to one shared select, binds its single parameter and maps each
 * row through boxOfRow; boxesNumbered and boxOfEntry differ only in that clause. secondCopyMotives
 * and stationPrinterPort supply the list of motives and the station's port, and secondCopyLabel
 * copies a box into a TEtiqueta.
 */
#include "labels/SecondCopy.h"

#include "database/Database.h"
#include "database/Query.h"
#include "database/QueryHelpers.h"
#include "equipment/PeripheralParameters.h"

namespace labels {

namespace {

// The entry with its product, its line's company, its label layout and how
// many copies it has had. The WHERE clause is added by the caller.
const char* const kBoxSelect =
    "SELECT le.id_lote_entrada, le.numero_caixa, le.id_linha_producao, lp.codigo_empresa,\n"
    "       NVL(le.cancelado, 0) cancelado, p.codigo_produto, p.descricao,\n"
    "       le.sequencial_produto, le.peso, le.quantidade, le.tara_total, le.tara_embalagem,\n"
    "       le.tara_caixa, le.data_producao, le.data_impressa, le.data_validade,\n"
    "       le.data_abate, le.sexo, le.codigo_sif, le.id_idioma, le.id_tabela_pcp,\n"
    "       le.id_item_tabela_pcp, le.id_ordem_venda, le.id_pallet, le.id_parametro_lote,\n"
    "       le.tipo_movimento, le.especie_movimento,\n"
    "       NVL(lxi.id_layout_exp, CASE WHEN NVL(lxm.ativo, 0) = 1\n"
    "                                   THEN lxm.id_layout_exp END) id_layout_exp,\n"
    "       (SELECT COUNT(*) FROM zenir_pcp.segunda_via sv\n"
    "         WHERE sv.id_lote_entrada = le.id_lote_entrada) copias,\n"
    "       (SELECT COUNT(*) FROM zenir_pcp.etiqueta_pendente ep\n"
    "         WHERE ep.id_lote_entrada = le.id_lote_entrada) pendente\n"
    "  FROM zenir_pcp.lote_entrada le\n"
    " INNER JOIN zenir_ven.produto p ON p.sequencial_produto = le.sequencial_produto\n"
    "  LEFT JOIN zenir_pcp.linha_producao lp ON lp.id_linha_producao = le.id_linha_producao\n"
    "  LEFT JOIN zenir_pcp.parametros t ON t.codigo_empresa = lp.codigo_empresa\n"
    "  LEFT JOIN zenir_pcp.item_tabela_pcp i ON i.id_tabela_pcp = le.id_tabela_pcp\n"
    "       AND i.id_item_tabela_pcp = le.id_item_tabela_pcp\n"
    "  LEFT JOIN zenir_ven.layout_exp lxi ON lxi.id_layout_exp =\n"
    "       CASE WHEN NVL(t.informar_layout_reprocesso, 0) = 1 AND NVL(le.reprocessamento, 0) = 1\n"
    "            THEN i.id_layout_exp_reprocesso ELSE i.id_layout_exp END\n"
    "  LEFT JOIN zenir_mat.material m ON m.codigo_material = p.codigo_material\n"
    "  LEFT JOIN zenir_ven.layout_exp lxm ON lxm.id_layout_exp = m.id_layout_exp\n";

// Reads columns by the aliases of kBoxSelect, so an alias renamed there must be renamed here too.
// cancelado is already NVL'd to 0, so only an exact 1 marks the box cancelled.
SecondCopyBox boxOfRow(const db::Query& q) {
    const auto f = [&](const char* name) { return q.FieldByName(QLatin1String(name)).value(); };
    SecondCopyBox b;
    b.idLoteEntrada = f("id_lote_entrada");
    b.numeroCaixa = f("numero_caixa").toText();
    b.idLinhaProducao = f("id_linha_producao").toFloat();
    b.codigoEmpresa = f("codigo_empresa").toFloat();
    b.cancelada = f("cancelado").toFloat() == 1;
    b.codigoProduto = f("codigo_produto").toText();
    b.descricaoProduto = f("descricao").toText();
    b.sequencialProduto = f("sequencial_produto").toFloat();
    b.peso = f("peso").toFloat();
    b.quantidade = static_cast<std::int32_t>(f("quantidade").toInteger());
    b.taraTotal = f("tara_total").toFloat();
    b.taraEmbalagem = f("tara_embalagem").toFloat();
    b.taraCaixa = f("tara_caixa").toFloat();
    b.dataProducao = f("data_producao").toDateTime();
    b.dataImpressa = f("data_impressa").toDateTime();
    b.dataValidade = f("data_validade").toDateTime();
    // Fields kept as db::Value keep their nulls for the label; the others are converted to
    // numbers, text or dates here.
    b.dataAbate = f("data_abate");
    b.sexo = f("sexo");
    b.codigoSif = f("codigo_sif").toText();
    b.idIdioma = f("id_idioma");
    b.idTabelaPcp = f("id_tabela_pcp");
    b.idItemTabelaPcp = f("id_item_tabela_pcp");
    b.idOrdemVenda = f("id_ordem_venda");
    b.idPallet = f("id_pallet");
    b.idParametroLote = f("id_parametro_lote").toFloat();
    b.tipoMovimento = f("tipo_movimento").toFloat();
    b.especieMovimento = f("especie_movimento").toText();
    // The order item's layout (its reprocessing layout when the company parameter and the entry's
    // flag are both 1); failing that, the material's layout, but only when it is active.
    b.idLayout = f("id_layout_exp").toFloat();
    // Counts every SEGUNDA_VIA row of the entry, so it grows each time markSecondCopy logs a copy;
    // pendente is true for any number of pending rows.
    b.copias = static_cast<int>(f("copias").toInteger());
    b.pendente = f("pendente").toInteger() > 0;
    return b;
}

// where is appended directly after the last join line. Ordering by id_lote_entrada puts the lowest
// entry id first, and the local Query means each call runs its own statement.
std::vector<SecondCopyBox> boxesWhere(db::Database& database, const char* where, const char* param,
                                      const db::Value& value) {
    db::Query q(database);
    q.setSql(QLatin1String(kBoxSelect) + QLatin1String(where) +
             QStringLiteral("\n ORDER BY le.id_lote_entrada"));
    q.ParamByName(QLatin1String(param)).setValue(value);
    q.Open();
    std::vector<SecondCopyBox> boxes;
    for (q.First(); !q.Eof(); q.Next()) boxes.push_back(boxOfRow(q));
    return boxes;
}

}  // namespace

// NVL(ativo, 0) = 1 leaves out motives whose flag is null or 0. Fields(0) and Fields(1) follow the
// column order of the select.
std::vector<SecondCopyMotive> secondCopyMotives(db::Database& database) {
    db::Query q(database);
    q.setSql(
        QStringLiteral("SELECT id_motivo_segunda_via, descricao FROM zenir_pcp.motivo_segunda_via"
                       " WHERE NVL(ativo, 0) = 1 ORDER BY id_motivo_segunda_via"));
    q.Open();
    std::vector<SecondCopyMotive> motives;
    for (q.First(); !q.Eof(); q.Next())
        motives.push_back({q.Fields(0).value(), q.Fields(1).AsString()});
    return motives;
}

// Several entries may share a box number, and all of them are returned.
std::vector<SecondCopyBox> boxesNumbered(db::Database& database, const QString& numeroCaixa) {
    return boxesWhere(database, " WHERE le.numero_caixa = :numero_caixa", "numero_caixa",
                      db::Value::text(numeroCaixa));
}

std::optional<SecondCopyBox> boxOfEntry(db::Database& database, const db::Value& idLoteEntrada) {
    // A null id returns none without querying.
    if (idLoteEntrada.isNull()) return std::nullopt;
    std::vector<SecondCopyBox> boxes = boxesWhere(
        database, " WHERE le.id_lote_entrada = :id_lote_entrada", "id_lote_entrada", idLoteEntrada);
    if (boxes.empty()) return std::nullopt;
    // Takes the first row; the move avoids copying the box.
    return std::move(boxes.front());
}

QString stationPrinterPort(db::Database& database, const QString& nomeEstacao,
                           double codigoEmpresa) {
    // Binds the production-parameters statement by station name and company, and reads
    // PORTA_IMPRESSORA_1 from its first row.
    const db::RowValues row = db::firstRow(
        database, QString::fromUtf8(equipment::kQ_ParametrosProducao),
        {{"NOME_ESTACAO", db::txt(nomeEstacao)}, {"CODIGO_EMPRESA", db::num(codigoEmpresa)}});
    return db::col(row, "PORTA_IMPRESSORA_1").toText().trimmed();
}

TEtiqueta secondCopyLabel(const SecondCopyBox& box, const db::Value& idMotivo,
                          const QString& nomeTerminal, const QString& portaImpressora) {
    TEtiqueta e;
    // One label of a registered entry: no entry, no box number drawn, no
    // checks; the label thread marks the copy before it prints.
    e.qtdEtiquetas = 1;
    e.imprimeTesteira = true;
    e.seta2ViaImpressa = true;
    e.idMotivoSegundaVia = idMotivo;
    e.nomeTerminal = nomeTerminal;
    e.portaImpressora = portaImpressora;
    e.idLayoutImpressao = box.idLayout;
    e.idLoteEntrada = box.idLoteEntrada;
    e.numeroCaixa = box.numeroCaixa;
    e.idLinhaProducao = box.idLinhaProducao;
    // The label record holds the company as a db::Value, so the number is wrapped as a real.
    e.codigoEmpresa = db::Value::real(box.codigoEmpresa);
    e.codigoProduto = box.codigoProduto;
    e.sequencialProduto = box.sequencialProduto;
    e.pesoLiquido = box.peso;
    // Gross weight is net weight plus total tare: 12.5 kg net and 0.8 kg tare give 13.3 kg.
    e.pesoBruto = box.peso + box.taraTotal;
    // tara gets the total tare, not only the box or packaging part.
    e.tara = box.taraTotal;
    e.taraEmbalagem = box.taraEmbalagem;
    e.taraCaixa = box.taraCaixa;
    e.qtdPC = box.quantidade;
    e.dataProducao = box.dataProducao;
    e.dataImpressa = box.dataImpressa;
    e.dataValidade = box.dataValidade;
    e.dataAbate = box.dataAbate;
    e.sexo = box.sexo;
    e.codigoSif = box.codigoSif;
    e.idIdioma = box.idIdioma;
    e.idTabelaPcp = box.idTabelaPcp;
    e.idItemTabelaPcp = box.idItemTabelaPcp;
    e.idOrdemVenda = box.idOrdemVenda;
    e.idPallet = box.idPallet;
    e.idParametroLote = box.idParametroLote;
    e.tipoMovimento = box.tipoMovimento;
    e.especieMovimento = box.especieMovimento;
    e.producao = 1;
    e.dataBaseName = QStringLiteral("data_base");
    return e;
}

}  // namespace labels

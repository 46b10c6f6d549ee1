/*
 * Builds the bound parameters of a layout's data statement from one table of known names, each
 * with its type, the layout kinds that know it, and a lambda for its value. Only names found in
 * `present` are evaluated, so the database lookups (the line's company, the station's scale
 * parameter, the connected company) run only when the statement asks for them. Templates then
 * append the record's extra parameters as text.
 */
#include "labels/LayoutParameters.h"

#include "plant/SharedRoutines.h"
#include "labels/LabelRun.h"
#include "labels/TParametrosEtiqueta.h"

#include <functional>

namespace labels {

namespace {

db::Value number(double v) {
    return db::Value::real(v);
}
db::Value text(const QString& v) {
    return db::Value::text(v);
}
// An invalid date binds as Null rather than as an invalid datetime.
db::Value date(const QDateTime& v) {
    return v.isValid() ? db::Value::dateTime(v) : db::Value();
}

}  // namespace

std::vector<LayoutParameter> layoutParameters(db::Database& dataBase, const LabelRun& run,
                                              const QSet<QString>& present, LayoutKind kind) {
    const TEtiqueta& e = run.etiqueta;
    const bool templ = kind == LayoutKind::Template;
    // The internal-label names and the text form of EMPRESA apply only to templates of an internal
    // label.
    const bool internal = templ && e.etiquetaInterna;

    // With no line, the record's company is used. Otherwise the line's CODIGO_EMPRESA is looked
    // up. A record layout falls back to the record's company when that lookup comes back blank,
    // while a template binds the line's value even if blank.
    const auto lineCompany = [&]() -> db::Value {
        const db::Value ordinary = e.codigoEmpresa;
        if (e.idLinhaProducao == 0) return ordinary;
        const db::Value line =
            zenir::BuscaValor(dataBase, QStringLiteral("ZENIR_PCP.LINHA_PRODUCAO"),
                              QStringLiteral("CODIGO_EMPRESA"), QStringLiteral("ID_LINHA_PRODUCAO"),
                              number(static_cast<double>(e.idLinhaProducao)), QString());
        if (!templ && line.toText().trimmed().isEmpty()) return ordinary;
        return line;
    };
    const auto machine = [&]() {
        // The station name is upper-cased and compared with upper(ESTACAO), so the match ignores
        // case.
        return zenir::BuscaValor(dataBase, QStringLiteral("ZENIR_PCP.PARAMETRO_BALANCA"),
                                 QStringLiteral("ID_PARAMETRO_BALANCA"),
                                 QStringLiteral("upper(ESTACAO)"),
                                 text(zenir::NomeEstacao().toUpper()), QString());
    };
    QDateTime validade = e.dataValidade;
    // Record layouts get the expiry at midnight of its day, so 15:42 becomes 00:00 of the same
    // day. Templates keep the time.
    if (!templ && validade.isValid()) validade = QDateTime(validade.date(), QTime(0, 0));

    struct Known {
        const char* nome;
        std::uint8_t tipo;
        bool onTemplates, onRecords;
        std::function<db::Value()> valor;
    };
    // The order here is the order of the bound parameters. EMPRESA appears twice with opposite
    // template flags: non-internal templates and records bind the company as a number, and
    // internal templates bind the product code as text. So at most one EMPRESA is bound. The
    // lambdas capture by reference and run only in the loop below.
    const Known table[] = {
        {"ID_LOTE_ENTRADA", kTipoReal, true, true, [&] { return e.idLoteEntrada; }},
        {"NUMERO_CAIXA", kTipoTexto, true, true, [&] { return text(e.numeroCaixa); }},
        {"ID_IDIOMA", kTipoReal, true, true, [&] { return e.idIdioma; }},
        {"MAQUINA", kTipoTexto, true, true, machine},
        {"DATA_IMPRESSA", kTipoDataHora, true, true, [&] { return date(e.dataImpressa); }},
        {"DATA_PRODUCAO", kTipoDataHora, true, true, [&] { return date(e.dataProducao); }},
        {"DATA", kTipoDataHora, true, false, [&] { return date(e.dataProducao); }},
        {"PESO", kTipoReal, true, true, [&] { return number(static_cast<double>(e.pesoLiquido)); }},
        {"NUMERO_LOTE", kTipoReal, true, true, [&] { return number(e.numeroLote); }},
        {"DATA_VALIDADE", kTipoDataHora, true, true, [&] { return date(validade); }},
        {"QUANTIDADE", kTipoReal, true, true, [&] { return number(e.qtdPC); }},
        {"CODIGO_PRODUTO", kTipoTexto, true, true, [&] { return text(e.codigoProduto); }},
        {"TARA_CAIXA", kTipoReal, true, true,
         [&] { return number(static_cast<double>(e.taraCaixa)); }},
        {"TARA_EMBALAGEM", kTipoReal, true, true,
         [&] { return number(static_cast<double>(e.taraEmbalagem)); }},
        {"PESO_BRUTO", kTipoReal, true, true,
         [&] { return number(static_cast<double>(e.pesoBruto)); }},
        {"PESO_LIQUIDO", kTipoReal, true, true,
         [&] { return number(static_cast<double>(e.pesoLiquido)); }},
        {"SEQUENCIAL_PRODUTO", kTipoReal, true, true, [&] { return number(e.sequencialProduto); }},
        {"CODIGO_EMPRESA", kTipoReal, true, true, lineCompany},
        {"EMPRESA", kTipoReal, !internal, true, lineCompany},
        {"CLIENTE", kTipoReal, true, true, [&] { return e.codigoCliente; }},
        {"CODIGO_FABRICA", kTipoTexto, true, true, [&] { return text(e.codigoFabricaCodBar); }},
        {"PRODUTO_SIMILAR", kTipoTexto, true, true, [&] { return e.codigoProdutoSimilar; }},
        {"SEQUENCIAL_PRODUTO_SIMILAR", kTipoReal, true, true,
         [&] { return e.sequencialProdutoSimilar; }},
        {"ID_CARCACA_PESAGEM", kTipoReal, true, true, [&] { return e.idCarcacaPesagem; }},
        {"CRACHA", kTipoTexto, true, true, [&] { return text(e.cracha); }},
        {"DATA_ABATE", kTipoDataHora, true, true, [&] { return e.dataAbate; }},
        {"EMPRESA_CONECTADA", kTipoReal, true, true, [&] { return zenir::EmpresaAtual(dataBase); }},
        {"ID_PALLET", kTipoReal, true, true, [&] { return e.idPallet; }},
        {"ID_GANCHEIRA", kTipoReal, true, true, [&] { return e.idGancheira; }},
        {"BANDA", kTipoInteiro, true, true, [&] { return db::Value::integer(e.banda); }},
        {"RASTREABILIDADE", kTipoTexto, true, false, [&] { return text(e.rastreabilidade); }},
        {"ID_TABELA_PCP", kTipoReal, true, false, [&] { return e.idTabelaPcp; }},
        {"ID_ITEM_TABELA_PCP", kTipoReal, true, false, [&] { return e.idItemTabelaPcp; }},
        {"REPRESENTANTE", kTipoInteiro, internal, false,
         [&] { return db::Value::integer(run.quantidadeEtiquetasInternas); }},
        {"QUANTIDADE_ETIQUETAS", kTipoInteiro, internal, false,
         [&] { return db::Value::integer(run.quantidadeEtiquetasInternas); }},
        {"EMPRESA", kTipoTexto, internal, false, [&] { return text(e.codigoProduto); }},
        {"CODIGO_BARRA", kTipoTexto, internal, false,
         [&] { return text(e.codigoBarrasEtiquetaInterna); }},
    };

    std::vector<LayoutParameter> out;
    for (const Known& k : table) {
        if (!(templ ? k.onTemplates : k.onRecords)) continue;
        const QString nome = QString::fromLatin1(k.nome);
        // Names match exactly, so `present` must hold them in upper case as spelled in the table.
        if (!present.contains(nome)) continue;
        // The value is computed only here, so lookups such as MAQUINA or EMPRESA_CONECTADA run
        // only for names the statement uses.
        out.push_back({nome, k.tipo, k.valor()});
    }
    // Extra parameters are added for every template whether or not `present` names them, and never
    // for records.
    if (templ)
        for (const AdditionalLayoutParameter& extra : e.parametrosAdicionais)
            out.push_back({extra.parametro, kTipoTexto, text(extra.valor)});
    return out;
}

}  // namespace labels

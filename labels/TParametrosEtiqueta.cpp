/*
 * Binds named, typed values into a template layout's data statement and prints one filled ZPL
 * label per row it returns. ImprimirEtiquetaZPL reads the layout, picks the template for the
 * resolution code and binds each statement parameter through Params and valueOfType. It then opens
 * the statement and, for each row, fills the template, checks its GS1 barcodes, runs the pre-send
 * hook, sends the label to the port, reports it and records the layout's use. Every check before
 * the first row throws before anything is printed; a failure on a later row leaves the earlier
 * rows printed.
 */
#include "labels/TParametrosEtiqueta.h"

#include "labels/LastPrintedLabels.h"

#include "database/DatabaseError.h"
#include "database/Query.h"
#include "database/QueryHelpers.h"
#include "plant/SharedRoutines.h"
#include "labels/Gs1BarcodeData.h"
#include "labels/RawPrinting.h"
#include "labels/ZplTemplate.h"

namespace labels {

namespace {

QString layoutText(double id) {
    return db::Value::shortestText(id);
}

// The station's printer resolution code, "1" when the station has no row.
QString stationResolution(db::Database& dataBase) {
    // A Null company binds Null, which matches no row under SQL comparison, so "1" is used.
    const db::Value empresa = zenir::EmpresaAtual(dataBase);
    const db::RowValues station = db::firstRow(
        dataBase,
        QStringLiteral("SELECT RESOLUCAO_IMPRESSORA_ZEBRA FROM ZENIR_PCP.PARAMETRO_BALANCA\n"
                       " WHERE CODIGO_EMPRESA = :codigo_empresa AND ESTACAO = :estacao"),
        {{"codigo_empresa",
          empresa.isNull() ? db::Value() : db::Value::integer(empresa.toInteger())},
         {"estacao", db::txt(zenir::NomeEstacao())}});
    // Only the first matching row counts.
    return station.isEmpty() ? QStringLiteral("1")
                             : db::col(station, "RESOLUCAO_IMPRESSORA_ZEBRA").toText();
}

}  // namespace

db::Value valueOfType(const db::Value& valor, std::uint8_t tipoDados) {
    if (valor.isNull()) {
        // Null passes for any known code and is still rejected for an unknown one.
        if (tipoDados != kTipoTexto && tipoDados != kTipoInteiro && tipoDados != kTipoReal &&
            tipoDados != kTipoDataHora)
            throw std::invalid_argument("unknown field type code");
        return {};
    }
    switch (tipoDados) {
        case kTipoTexto:
            return db::Value::text(valor.toText());
        case kTipoInteiro:
            return db::Value::integer(valor.toInteger());
        case kTipoReal:
            return db::Value::real(valor.toFloat());
        case kTipoDataHora: {
            const QDateTime d = valor.toDateTime();
            if (!d.isValid()) throw std::invalid_argument("not a date");
            return db::Value::dateTime(d);
        }
        default:
            throw std::invalid_argument("unknown field type code");
    }
}

int TParametrosEtiquetaList::Add(TParametrosEtiqueta value) {
    items_.push_back(std::move(value));
    // The index of the new entry: the first Add returns 0.
    return static_cast<int>(items_.size()) - 1;
}

const TParametrosEtiqueta* TParametrosEtiquetaList::Params(const QString& paramName) const {
    const QString wanted = paramName.toUpper();
    // A linear, case-insensitive search; the first match wins, so a duplicate added later is never
    // found.
    for (const TParametrosEtiqueta& p : items_)
        if (p.nome.toUpper() == wanted) return &p;
    return nullptr;
}

bool TParametrosEtiquetaList::ImprimirEtiquetaZPL(
    db::Database& dataBase, const QString& porta, const QString& sqlSubstituta,
    const QString& resolucao, double idLayout,
    const std::function<void(const QString&, int)>& enviado,
    const std::function<void()>& aEnviar) const {
    const QString id = layoutText(idLayout);
    const QString codigo = resolucao.isEmpty() ? stationResolution(dataBase) : resolucao;

    // Only rows flagged NOVO_LAYOUT = 1 count, so a layout without the flag is reported as not
    // found.
    const db::RowValues layout = db::firstRow(
        dataBase,
        QStringLiteral(
            "SELECT SQL, LAYOUT_ETIQUETA, LAYOUT_ETIQUETA_300dpi, LAYOUT_ETIQUETA_600dpi\n"
            "  FROM ZENIR_VEN.LAYOUT_EXP\n"
            " WHERE ID_LAYOUT_EXP = :ID_LAYOUT_EXP AND NOVO_LAYOUT = 1"),
        {{"ID_LAYOUT_EXP", db::num(idLayout)}});
    if (layout.isEmpty())
        throw LayoutError(QStringLiteral("Layout Etiqueta (") + id +
                          QStringLiteral(") não localizado. Por favor verifique."));
    const auto column = [&layout](const char* name) { return db::col(layout, name).toText(); };
    const auto emptyField = [&id](const char* field) {
        return LayoutError(QStringLiteral("O campo ") + QString::fromUtf8(field) +
                           QStringLiteral(" do Layout Etiqueta (") + id +
                           QStringLiteral(") está vazio. Por favor verifique."));
    };
    // The layout's own statement must be present even when sqlSubstituta replaces it.
    if (column("SQL").trimmed().isEmpty()) throw emptyField("Comando SQL");
    static const struct {
        const char* code;
        const char* column;
        const char* field;
    } kResolutions[] = {{"1", "LAYOUT_ETIQUETA", "Código ZPL 203 dpi"},
                        {"2", "LAYOUT_ETIQUETA_300dpi", "Código ZPL 300 dpi"},
                        {"3", "LAYOUT_ETIQUETA_600dpi", "Código ZPL 600 dpi"}};
    QString zpl;
    bool known = false;
    for (const auto& r : kResolutions) {
        // The code must match exactly: "2" selects LAYOUT_ETIQUETA_300dpi, while "02" or " 2"
        // match nothing and throw below.
        if (codigo != QLatin1String(r.code)) continue;
        zpl = column(r.column);
        if (zpl.trimmed().isEmpty()) throw emptyField(r.field);
        known = true;
    }
    // Any other code has no template: nothing would print.
    if (!known)
        throw LayoutError(QStringLiteral("A resolução da impressora (") + codigo +
                          QStringLiteral(") do Layout Etiqueta (") + id +
                          QStringLiteral(") não possui Código ZPL. Por favor verifique."));

    db::Query dados(dataBase);
    // A substitute statement replaces only the data; the layout's template is still the one
    // filled.
    dados.setSql(sqlSubstituta.isEmpty() ? column("SQL") : sqlSubstituta);
    for (int i = 0; i < dados.ParamCount(); ++i) {
        db::Param& param = dados.Params(i);
        const TParametrosEtiqueta* entry = Params(param.name());
        // Every parameter of the statement must have an entry; entries the statement does not name
        // are ignored.
        if (!entry)
            throw LayoutError(QStringLiteral("Parâmetro (") + param.name() +
                              QStringLiteral(") informado no SQL do Layout de Etiqueta (") + id +
                              QStringLiteral(") não previsto na Rotina de Impressão"));
        try {
            param.setValue(valueOfType(entry->valor, entry->tipoDados));
        } catch (const std::exception&) {
            // A conversion failure is rethrown with the parameter's name, value and type code for
            // the operator.
            throw LayoutError(QStringLiteral("Atenção Problemas no parâmetro ") + param.name() +
                              QStringLiteral(" com valor ") + entry->valor.toText() +
                              QStringLiteral(" e tipo de dados ") +
                              QString::number(entry->tipoDados));
        }
    }
    dados.Open();
    // A label that prints nothing is not printed.
    if (dados.Eof())
        throw LayoutError(QStringLiteral("O Comando SQL do Layout Etiqueta (") + id +
                          QStringLiteral(") não retornou registros. Por favor verifique."));

    const QStringList names = dados.FieldNames();
    // The column names are set once; their values are overwritten for each row.
    std::vector<TemplateColumn> row(static_cast<size_t>(names.size()));
    for (int c = 0; c < names.size(); ++c) row[static_cast<size_t>(c)].name = names[c];
    for (dados.First(); !dados.Eof(); dados.Next()) {
        for (int c = 0; c < names.size(); ++c)
            row[static_cast<size_t>(c)].value = dados.Fields(c).value();
        std::vector<PlacedValue> placed;
        const QString label = fillZplTemplate(zpl, row, &placed);
        // The GS1 check runs before the hook and the send, so a bad value stops its row before
        // anything goes out.
        checkGs1Barcodes(zpl, placed);
        if (aEnviar) aEnviar();
        EnviarTextoImpressora(label, porta);
        if (enviado) enviado(label, dpiOfResolutionCode(codigo));
        // The layout's use is recorded once per label sent.
        zenir::MarcaUtilizacaoLayout(dataBase, idLayout);
    }
    // Every failure throws, so this return is only reached when every row was sent.
    return true;
}

}  // namespace labels

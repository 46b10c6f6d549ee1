/*
 * Prepares the station window's seven queries once, each given its SQL by name from
 * `StationStatements`. The line list's cursor is the chosen line: `openLines` reopens and walks it
 * to the end, and `chooseLine` moves it back to a row and opens that line's processes. `lineValue`
 * and `chosenLine` then read that row. `firstActiveLine` reads the vendor lists, so
 * `openVendorLines` must have run for `chosenLine` to carry vendor lines.
 */
#include "window/StationQueries.h"

#include "database/DatabaseError.h"
#include "database/Query.h"
#include "window/StationStatements.h"

StationQueries::StationQueries(db::Database& database) {
    auto make = [&](const char* name) {
        auto q = std::make_unique<db::Query>(database);
        q->setSql(StationStatements::text(QString::fromLatin1(name)));
        return q;
    };
    Q_Empresa = make("Q_Empresa");
    Q_Parametros = make("Q_Parametros");
    Q_ParametrosProducao = make("Q_ParametrosProducao");
    Q_ValidaTodasLinhasAplipack = make("Q_ValidaTodasLinhasAplipack");
    Q_ValidaTodasLinhasTorfresma = make("Q_ValidaTodasLinhasTorfresma");
    Q_Processo = make("Q_Processo");
    Q_ListError = make("Q_ListError");
}

StationQueries::~StationQueries() = default;

void StationQueries::openLines(std::vector<LineListEntry>& entries, std::vector<double>& ids) {
    // Close then Open re-runs the statement, so lines added since the last call appear.
    Q_Empresa->Close();
    Q_Empresa->Open();
    // The walk leaves the cursor past the last row, so `hasLine` is false until `chooseLine`
    // repositions it.
    for (Q_Empresa->First(); !Q_Empresa->Eof(); Q_Empresa->Next()) {
        entries.push_back({Q_Empresa->FieldByName(QStringLiteral("DESCRICAO")).AsString(),
                           Q_Empresa->FieldByName(QStringLiteral("CODIGO_EMPRESA")).AsInteger(),
                           {}});
        // `ids` stays parallel to `entries`, one per row in the query's order.
        ids.push_back(Q_Empresa->FieldByName(QStringLiteral("ID_LINHA_PRODUCAO")).AsFloat());
    }
}

int StationQueries::lineCount() const {
    // A list that is not open counts as 0 rows, so every row index is out of range for callers
    // that check it.
    return Q_Empresa->Active() ? Q_Empresa->RecordCount() : 0;
}

void StationQueries::chooseLine(int row) {
    // Steps from the first row: row 2 means First, then Next twice.
    Q_Empresa->First();
    for (int i = 0; i < row; ++i) Q_Empresa->Next();
    Q_Processo->Close();
    Q_Processo->ParamByName(QStringLiteral("ID_LINHA_PRODUCAO"))
        .setInteger(lineValue(QStringLiteral("ID_LINHA_PRODUCAO")).toInteger());
    Q_Processo->Open();
}

bool StationQueries::hasLine() const {
    return Q_Empresa->Active() && !Q_Empresa->Eof();
}

db::Value StationQueries::lineValue(const QString& column) const {
    // Reading with no current row is a misuse, reported as "Q_Empresa: no line row to read
    // <column>".
    if (!hasLine())
        throw db::DatabaseError(db::DatabaseError::Kind::Misuse,
                                QStringLiteral("Q_Empresa: no line row to read ") + column);
    return Q_Empresa->FieldByName(column).value();
}

capture::LineContext StationQueries::chosenLine(const QString& nomeEstacao) const {
    equipment::StationLine row;
    // Each column goes through `lineValue`, so without a chosen row the first read throws and no
    // context is built.
    row.id_linha_producao = lineValue(QStringLiteral("id_linha_producao")).toFloat();
    row.codigo_empresa =
        static_cast<std::int32_t>(lineValue(QStringLiteral("codigo_empresa")).toInteger());
    row.descricao = lineValue(QStringLiteral("descricao")).toText();
    row.fornecedor = lineValue(QStringLiteral("FORNECEDOR_ESTEIRA_AUTOMAT")).toText();
    row.host_automatizacao = lineValue(QStringLiteral("host_automatizacao")).toText();
    row.port_automatizacao =
        static_cast<std::int32_t>(lineValue(QStringLiteral("port_automatizacao")).toInteger());
    capture::LineContext c = capture::LineContext::forLine(row);
    // These fields are set after `forLine`, so they override whatever `forLine` put there.
    c.vImprimiEtiquetaErro =
        static_cast<int>(lineValue(QStringLiteral("imprime_etiqueta_erro")).toInteger());
    c.timeoutPesagem = static_cast<int>(lineValue(QStringLiteral("timeout_pesagem")).toInteger());
    // The vendor lines come from the vendor lists' first rows, whichever line is chosen.
    c.todasAplipack = firstActiveLine(QStringLiteral("Aplipack"));
    c.todasTorfresma = firstActiveLine(QStringLiteral("Torfresma"));
    c.nomeEstacao = nomeEstacao;
    return c;
}

std::optional<equipment::StationLine> StationQueries::firstActiveLine(
    const QString& fornecedor) const {
    // Any vendor other than "Aplipack" selects the Torfresma list.
    db::Query* q = fornecedor == QLatin1String("Aplipack") ? Q_ValidaTodasLinhasAplipack.get()
                                                           : Q_ValidaTodasLinhasTorfresma.get();
    // A list never opened, or one with no rows, yields no line instead of reading fields.
    if (!q->Active() || q->RecordCount() == 0) return std::nullopt;
    q->First();
    equipment::StationLine line;
    line.id_linha_producao = q->FieldByName(QStringLiteral("id_linha_producao")).AsFloat();
    line.codigo_empresa =
        static_cast<std::int32_t>(q->FieldByName(QStringLiteral("codigo_empresa")).AsInteger());
    line.descricao = q->FieldByName(QStringLiteral("descricao")).AsString();
    line.fornecedor = fornecedor;
    line.host_automatizacao = q->FieldByName(QStringLiteral("host_automatizacao")).AsString();
    line.port_automatizacao =
        static_cast<std::int32_t>(q->FieldByName(QStringLiteral("port_automatizacao")).AsInteger());
    return line;
}

void StationQueries::openVendorLines() {
    Q_ValidaTodasLinhasAplipack->Close();
    Q_ValidaTodasLinhasAplipack->Open();
    Q_ValidaTodasLinhasTorfresma->Close();
    Q_ValidaTodasLinhasTorfresma->Open();
}

void StationQueries::openCompanyParameters(std::int64_t codigoEmpresa, const QString& nomeEstacao) {
    Q_Parametros->Close();
    Q_Parametros->ParamByName(QStringLiteral("codigo_empresa")).setInteger(codigoEmpresa);
    Q_Parametros->Open();
    Q_ParametrosProducao->Close();
    Q_ParametrosProducao->ParamByName(QStringLiteral("CODIGO_EMPRESA")).setInteger(codigoEmpresa);
    // Production parameters depend on the station as well as the company.
    Q_ParametrosProducao->ParamByName(QStringLiteral("NOME_ESTACAO")).setText(nomeEstacao);
    Q_ParametrosProducao->Open();
}

std::vector<ErrorTable::Row> StationQueries::errorTable() {
    Q_ListError->Close();
    Q_ListError->Open();
    std::vector<ErrorTable::Row> rows;
    // The rows are copied out, so the result does not depend on the query's cursor afterwards.
    for (Q_ListError->First(); !Q_ListError->Eof(); Q_ListError->Next())
        rows.push_back({Q_ListError->FieldByName(QStringLiteral("CODIGO")).AsString(),
                        Q_ListError->FieldByName(QStringLiteral("DESCRICAO")).AsString(),
                        Q_ListError->FieldByName(QStringLiteral("LABEL1")).AsString(),
                        Q_ListError->FieldByName(QStringLiteral("LABEL2")).AsString()});
    return rows;
}

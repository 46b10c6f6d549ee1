// StationQueries: the station window's own queries on the plant database and
// what the window reads from them: the line list (Q_Empresa) and its chosen
// row, taken as a capture::LineContext for a reading thread; the vendor lines
// for "TODAS"; the chosen line's processes; the company's parameters; the
// error table. Statements from StationStatements.
//
// Window's thread only. Borrows the database, which outlives it.
#pragma once

#include "capture/ErrorTable.h"
#include "capture/LineContext.h"
#include "database/Value.h"
#include "window/LineChoice.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace db {
class Database;
class Query;
}  // namespace db

class StationQueries {
public:
    explicit StationQueries(db::Database& database);
    ~StationQueries();

    // The line list, reopened: each line's description and company, and its id.
    void openLines(std::vector<LineListEntry>& entries, std::vector<double>& ids);
    int lineCount() const;
    // Moves the line list to row `row` (0-based) and opens that line's
    // processes (Q_Processo).
    void chooseLine(int row);
    // A row is chosen (the list is open and not past its end).
    bool hasLine() const;
    // A column of the chosen row. No row: throws db::DatabaseError naming the column.
    db::Value lineValue(const QString& column) const;
    // The chosen row, with the station's name, as a reading thread takes it.
    capture::LineContext chosenLine(const QString& nomeEstacao) const;

    // Reopens the vendor line lists ("TODAS").
    void openVendorLines();
    // Reopens the company's parameters (Q_Parametros, Q_ParametrosProducao).
    void openCompanyParameters(std::int64_t codigoEmpresa, const QString& nomeEstacao);
    // The error table (Q_ListError), reopened.
    std::vector<ErrorTable::Row> errorTable();

private:
    // The first row of the vendor's line list ("Aplipack", "Torfresma"); none when empty.
    std::optional<equipment::StationLine> firstActiveLine(const QString& fornecedor) const;

    std::unique_ptr<db::Query> Q_Empresa, Q_Parametros, Q_ParametrosProducao,
        Q_ValidaTodasLinhasAplipack, Q_ValidaTodasLinhasTorfresma, Q_Processo, Q_ListError;
};

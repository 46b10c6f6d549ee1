// The statement a search dialog runs and the filter line it writes into it.
//
// A search dialog wraps its caller's SELECT in a few lines and keeps two
// marker comment lines, "/* Clausula WHERE */" and "/* Clausula ORDER BY */",
// that later steps find by their text: a search rewrites the lines between
// the markers, a title click the lines from the ORDER BY marker on.
//
// The filter never writes typed text into the statement: the search text is
// a bound parameter (:PESQUISA) and the field name comes from the result's
// own column names, in double quotes.
//
// Plain values and pure functions; any thread may use its own instances.
#pragma once

#include <QString>
#include <QStringList>

#include "database/OracleDialect.h"

#include <optional>

namespace search {

inline constexpr const char* kWhereMarker = "/* Clausula WHERE */";
inline constexpr const char* kOrderMarker = "/* Clausula ORDER BY */";
// Name of the parameter the search text is bound to.
inline constexpr const char* kSearchParameter = "PESQUISA";

class SearchStatement {
public:
    // head, the caller's statement and tail as three lines, then the markers.
    SearchStatement(const QString& head, const QString& sql, const QString& tail);

    // Removes the lines between the WHERE marker and the ORDER BY marker and
    // puts `line` right after the WHERE marker.
    void setWhere(const QString& line);
    // Replaces everything from the ORDER BY marker on with the marker and
    // `line` (the marker alone when `line` is empty).
    void setOrderBy(const QString& line);
    void appendLine(const QString& line) { lines_.append(line); }

    const QStringList& lines() const { return lines_; }
    QString text() const { return lines_.join(QLatin1Char('\n')); }

private:
    qsizetype indexOf(const char* marker) const;
    QStringList lines_;
};

// A column name as an identifier: in double quotes, inner quotes doubled.
QString quotedName(const QString& column);

// The case options of the filter.
enum class CaseMode { Maiusculas, Minusculas, Identico };

// The operators in the richest member's list order ("Iniciado" first).
enum class SearchOperator {
    Iniciado,
    Finalizado,
    Contendo,
    Igual,
    Menor,
    MenorIgual,
    Maior,
    MaiorIgual,
    Diferente
};
QString operatorText(SearchOperator op);
std::optional<SearchOperator> operatorFromText(const QString& text);

// The WHERE line of a search and the value bound to :PESQUISA (none when the
// line has no parameter).
struct SearchCondition {
    QString line;
    std::optional<QString> value;
};

// Builds "WHERE <column expression> <predicate>" for a field of the result.
// The text is trimmed; an empty text filters nothing ("WHERE 1 = 1"), so that
// the first search and a click on the active/inactive boxes list every row.
// Upper and Lower read the field as text (`|| ''`), so a number or a date
// column can be searched on every backend as Oracle converts it implicitly.
// SQLite's LIKE ignores the case of ASCII letters: there "&Idêntico" with a
// LIKE operator matches with GLOB and the same pattern (% -> *, _ -> ?), so
// that it keeps the case as Oracle and PostgreSQL do.
SearchCondition buildCondition(const QString& field, SearchOperator op, CaseMode mode,
                               const QString& typed, db::Dialect dialect);

}  // namespace search

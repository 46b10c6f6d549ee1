// Adapts a statement written in Oracle's dialect to the SQL of one backend.
//
// The adaptation is token-based (SqlTokenizer): string literals and comments
// are copied unchanged. It covers a closed list of idioms:
//   - bind variables :name / :1 become positional placeholders (?N on SQLite,
//     $N on PostgreSQL); one name used twice is one placeholder;
//   - seq.NEXTVAL / schema.seq.NEXTVAL (and CURRVAL);
//   - SYSDATE; USER as a value; DUAL;
//   - schema-qualified tables (SQLite keeps every schema in one file, so
//     ZENIR_PCP.LOTE_ENTRADA becomes the table ZENIR_PCP__LOTE_ENTRADA), also
//     quoted ("ZENIR_PCP"."LOTE_ENTRADA"); columns qualified by such a table,
//     SCHEMA.TABLE.COLUMN or TABLE.COLUMN, when the statement names the table;
//   - program units: schema.package.unit and schema.unit, with or without
//     parentheses, and anonymous blocks made of calls and DML statements
//     (BEGIN ZENIR.PKG_ZENIR.SET_EMPRESA(:empresa); END;), run as a sequence;
//   - DELETE table WHERE ... (FROM added);
//   - NVL, TRUNC, ROUND, TO_CHAR, TO_DATE, RPAD, LPAD, SUBSTR, TRIM, LTRIM,
//     RTRIM, UPPER, LOWER with Oracle's results (functions of each backend
//     that give them), date + days, date - date in days, and division with a
//     fraction (7/2 is 3.5 as in Oracle);
//   - || with Oracle's NULL rule ('a' || NULL is 'a') and precedence;
//   - result column names: a select-list item without an alias is named as
//     Oracle names it, its text in upper case without blanks (SYSDATE,
//     NVL(PESO,0)+1), whatever the backend calls the rewritten text.
// Constructs outside the list that would otherwise run with another meaning
// ((+) joins, ROWNUM, DECODE, CONNECT BY, MINUS, INTERVAL literals, PL/SQL
// assignments :=, ...) are refused with an
// Unsupported DatabaseError naming them.
//
// Pure functions; safe from any thread.
#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <string>
#include <vector>

namespace db {

enum class Dialect { Sqlite = 0, Postgres = 1 };

// One statement to send to the backend. `params[k]` is the index, in the
// statement's parameterNames(), of the value for placeholder k+1.
struct AdaptedPart {
    std::string sql;  // UTF-8
    std::vector<int> params;
};

// What one Oracle statement becomes: one part, or several for a block, run in
// order in one transaction.
struct AdaptedStatement {
    std::vector<AdaptedPart> parts;
    QStringList parameterNames;
    bool block = false;
};

// Throws DatabaseError: Unsupported for constructs outside the list, Misuse
// for malformed text (unterminated literal, unbalanced parentheses).
AdaptedStatement adaptStatement(QStringView oracleSql, Dialect dialect);

// The plant's schemas; a two-part name starting with one of them is a table
// of that schema (or a program unit when called).
bool isPlantSchema(QStringView name);

// How SQLite names what PostgreSQL keeps in schemas: "ZENIR_PCP.LOTE_ENTRADA"
// -> "ZENIR_PCP__LOTE_ENTRADA"; program unit "ZENIR.PKG_ZENIR.GET_EMPRESA" ->
// "ZENIR__PKG_ZENIR__GET_EMPRESA".
QString sqliteObjectName(const QStringList& qualifiedParts);

// PostgreSQL function name of a program unit: "zenir.pkg_zenir.get_empresa"
// -> "zenir.pkg_zenir__get_empresa"; "zenir.set_nls_parameters" unchanged.
QString postgresUnitName(const QStringList& qualifiedParts);

}  // namespace db

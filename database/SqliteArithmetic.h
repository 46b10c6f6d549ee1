// SQLite's + - and / know neither dates nor Oracle's division (7/2 is 3 in
// SQLite, 3.5 in Oracle). This rewrite turns every binary + - / of an adapted
// statement into a call of ORA_ADD, ORA_SUB or ORA_DIV, functions registered
// on each SQLite connection that do what Oracle does with numbers and dates.
//
// Concatenation: Oracle's || takes a NULL operand as the empty text ('a' ||
// NULL || 'b' is 'ab'; only an all-NULL chain is NULL) and has the precedence
// of + and -. On both backends a chain a || b || c becomes one call that does
// that: ORA_CONCAT(a, b, c) on SQLite (numbers and dates converted as TO_CHAR
// does), NULLIF(zenir_compat.ora_concat_operand(a) || ..., '') on PostgreSQL.
//
// A pure function; safe from any thread.
#pragma once

#include "database/AdaptedTokens.h"
#include "database/OracleDialect.h"

#include <QString>
#include <QStringView>

#include <vector>

namespace db {

// The statement text with its arithmetic rewritten. `sql` is the original
// text, for error messages. Throws DatabaseError (Misuse) for unbalanced
// parentheses or CASE ... END.
// On PostgreSQL only the concatenation is rewritten.
QString rewriteOperators(const std::vector<adapted::OutTok>& tokens, QStringView sql,
                         Dialect dialect);

}  // namespace db

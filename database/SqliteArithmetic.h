// SQLite's + - and / know neither dates nor Oracle's division (7/2 is 3 in
// SQLite, 3.5 in Oracle). This rewrite turns every binary + - / of an adapted
// statement into a call of ORA_ADD, ORA_SUB or ORA_DIV, functions registered
// on each SQLite connection that do what Oracle does with numbers and dates.
//
// A pure function; safe from any thread.
#pragma once

#include "AdaptedTokens.h"

#include <QString>
#include <QStringView>

#include <vector>

namespace db {

// The statement text with its arithmetic rewritten. `sql` is the original
// text, for error messages. Throws DatabaseError (Misuse) for unbalanced
// parentheses or CASE ... END.
QString rewriteSqliteArithmetic(const std::vector<adapted::OutTok>& tokens, QStringView sql);

}  // namespace db

// The SQL console of plantdb ("plantdb sql TARGET [STATEMENTS]"): statements
// in the plant's Oracle wording, run through the data-access layer exactly as
// the station runs them, each result printed as text.
//
// Script form: statements separated by ";" at the end of a line (a block
// BEGIN ... END; is one statement, its inner ";" included). COMMIT and
// ROLLBACK end a transaction: the statements before one of them run in a
// transaction that it commits or rolls back; the statements after the last
// one run each on its own (autocommit).
//
// Output: per statement that gives columns, a header line of the column names
// and one line per row, values separated by a tab; NULL is an empty field.
// Dates are "dd/mm/yyyy[ hh:mm:ss]", numbers as the layer reads them, bytes
// as \x and hex digits; a tab, line feed, carriage return or backslash inside
// a value is written \t, \n, \r or \\.
//
// Plain functions; the caller owns the session and the stream.
#pragma once

#include "database/Session.h"
#include "database/Value.h"

#include <QString>
#include <QStringList>

#include <cstdio>
#include <vector>

namespace plant {

// The statements of a script, without their separating ";" (a block keeps
// its END;), blank ones left out. Throws DatabaseError (Misuse) for an
// unterminated literal, quoted name or comment.
QStringList splitStatements(const QString& script);

// One result line: the values as text, tab-separated.
QString resultLine(const std::vector<db::Value>& values);

// Runs the statements on `session`, printing results to `out`. Stops at the
// first failing statement and throws its DatabaseError; the open transaction
// is then rolled back. A statement with bind parameters is refused (there is
// no way to give their values).
void runStatements(db::Session& session, const QStringList& statements, std::FILE* out);

}  // namespace plant

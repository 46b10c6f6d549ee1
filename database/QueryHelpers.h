// One statement in one call: a query made for it on a database component or
// a session, its parameters bound by name, then its first row read whole or
// the rows it changed counted. The query lives for the call only.
//
// Any thread; the session serialises the statements.
#pragma once

#include "database/Query.h"
#include "database/Value.h"

#include <QDateTime>
#include <QHash>
#include <QString>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <utility>

namespace db {

class Database;
class Session;

// A row read whole: column names in upper case.
using RowValues = QHash<QString, Value>;
// A parameter's name and value.
using Binding = std::pair<const char*, Value>;

void bindAll(Query& q, std::initializer_list<Binding> bindings);

// The current row of an open query.
RowValues currentRow(const Query& q);

// A query with `sql` set and `bindings` bound, ready to Open or ExecSQL.
Query prepare(Database& database, const QString& sql, std::initializer_list<Binding> bindings = {});
Query prepare(const std::shared_ptr<Session>& session, const QString& sql,
              std::initializer_list<Binding> bindings = {});

// Opens the statement: its first row, or an empty row when it has none.
RowValues firstRow(Database& database, const QString& sql,
                   std::initializer_list<Binding> bindings = {});
RowValues firstRow(const std::shared_ptr<Session>& session, const QString& sql,
                   std::initializer_list<Binding> bindings = {});

// Runs the statement: the number of rows it changed.
std::int64_t execute(Database& database, const QString& sql,
                     std::initializer_list<Binding> bindings = {});
std::int64_t execute(const std::shared_ptr<Session>& session, const QString& sql,
                     std::initializer_list<Binding> bindings = {});

inline Value num(double v) {
    return Value::real(v);
}
inline Value txt(const QString& v) {
    return Value::text(v);
}
// Null for an invalid date.
inline Value when(const QDateTime& v) {
    return v.isValid() ? Value::dateTime(v) : Value();
}
// A column of a row read whole, by name in any case; Null when absent.
inline Value col(const RowValues& row, const char* name) {
    return row.value(QLatin1String(name).toString().toUpper());
}

}  // namespace db

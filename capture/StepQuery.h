// Small helpers the box steps share to run one statement on the plant
// database: bind by name, open, read the first row whole. A statement and its
// query live for one call (the reading thread's ad-hoc statements), so a box
// step holds no query between boxes.
//
// Any thread; the session serialises the statements.
#pragma once

#include "capture/BoxState.h"
#include "database/Query.h"

#include <QString>

#include <initializer_list>
#include <utility>

namespace capture {

using Binding = std::pair<const char*, db::Value>;

inline void bindAll(db::Query& q, std::initializer_list<Binding> bindings) {
    for (const auto& [name, value] : bindings) q.ParamByName(QLatin1String(name)).setValue(value);
}

// The current row of an open query, names upper case.
inline RowValues currentRow(const db::Query& q) {
    RowValues row;
    for (int i = 0; i < q.FieldCount(); ++i)
        row.insert(q.Fields(i).name().toUpper(), q.Fields(i).value());
    return row;
}

// Opens the statement; the first row, or an empty row when there is none.
inline RowValues firstRow(db::Database& database, const QString& sql,
                          std::initializer_list<Binding> bindings) {
    db::Query q(database);
    q.setSql(sql);
    bindAll(q, bindings);
    q.Open();
    return q.Eof() ? RowValues() : currentRow(q);
}

inline std::int64_t execute(db::Database& database, const QString& sql,
                            std::initializer_list<Binding> bindings) {
    db::Query q(database);
    q.setSql(sql);
    bindAll(q, bindings);
    return q.ExecSQL();
}

inline db::Value num(double v) {
    return db::Value::real(v);
}
inline db::Value txt(const QString& v) {
    return db::Value::text(v);
}
inline db::Value when(const QDateTime& v) {
    return v.isValid() ? db::Value::dateTime(v) : db::Value();
}
// A column of a kept row; Null when absent.
inline db::Value col(const RowValues& row, const char* name) {
    return row.value(QLatin1String(name).toString().toUpper());
}

}  // namespace capture

/*
 * Builds a short-lived Query on a Database or a Session and binds each name/value pair through
 * ParamByName. It then either opens the query and copies its first row into a hash, or runs
 * ExecSQL for the changed-row count.
 */
#include "database/QueryHelpers.h"

#include "database/Database.h"
#include "database/Session.h"

namespace db {

namespace {

// With no rows the hash is empty, so col() yields Null for every name.
RowValues openFirstRow(Query& q) {
    q.Open();
    return q.Eof() ? RowValues() : currentRow(q);
}

}  // namespace

// An unknown name throws from ParamByName. Binding the same name twice keeps the later value.
void bindAll(Query& q, std::initializer_list<Binding> bindings) {
    for (const auto& [name, value] : bindings) q.ParamByName(QLatin1String(name)).setValue(value);
}

// Keys cannot collide, because setResult already made the column names unique ignoring case.
RowValues currentRow(const Query& q) {
    RowValues row;
    for (int i = 0; i < q.FieldCount(); ++i)
        row.insert(q.Fields(i).name().toUpper(), q.Fields(i).value());
    return row;
}

Query prepare(Database& database, const QString& sql, std::initializer_list<Binding> bindings) {
    Query q(database);
    q.setSql(sql);
    bindAll(q, bindings);
    return q;
}

Query prepare(const std::shared_ptr<Session>& session, const QString& sql,
              std::initializer_list<Binding> bindings) {
    Query q(session);
    q.setSql(sql);
    bindAll(q, bindings);
    return q;
}

RowValues firstRow(Database& database, const QString& sql,
                   std::initializer_list<Binding> bindings) {
    Query q = prepare(database, sql, bindings);
    return openFirstRow(q);
}

RowValues firstRow(const std::shared_ptr<Session>& session, const QString& sql,
                   std::initializer_list<Binding> bindings) {
    Query q = prepare(session, sql, bindings);
    return openFirstRow(q);
}

std::int64_t execute(Database& database, const QString& sql,
                     std::initializer_list<Binding> bindings) {
    return prepare(database, sql, bindings).ExecSQL();
}

std::int64_t execute(const std::shared_ptr<Session>& session, const QString& sql,
                     std::initializer_list<Binding> bindings) {
    return prepare(session, sql, bindings).ExecSQL();
}

}  // namespace db

/*
 * Each helper builds a db::Query for one call, sets the statement, binds every named parameter,
 * and either opens it and copies all rows as values or executes it as a change.
 */
#include "tools/linesim/PlantSql.h"

#include "database/Query.h"
#include "database/Session.h"

namespace linesim {
namespace {

void bind(db::Query& q, const Bindings& bindings) {
    for (const auto& [name, value] : bindings) q.ParamByName(name).setValue(value);
}

}  // namespace

Rows run(const std::shared_ptr<db::Session>& session, const QString& sql,
         const Bindings& bindings) {
    db::Query q(session);
    q.setSql(sql);
    bind(q, bindings);
    Rows rows;
    // Only statements whose trimmed text starts with SELECT, in any letter case, are opened;
    // anything else is executed and yields no rows.
    if (!sql.trimmed().startsWith(QLatin1String("SELECT"), Qt::CaseInsensitive)) {
        q.ExecSQL();
        return rows;
    }
    q.Open();
    for (; !q.Eof(); q.Next()) {
        std::vector<db::Value> row;
        for (int i = 0; i < q.FieldCount(); ++i) row.push_back(q.Fields(i).value());
        rows.push_back(std::move(row));
    }
    return rows;
}

db::Value one(const std::shared_ptr<db::Session>& session, const QString& sql,
              const Bindings& bindings) {
    const Rows rows = run(session, sql, bindings);
    return rows.empty() || rows[0].empty() ? db::Value() : rows[0][0];
}

std::int64_t exec(const std::shared_ptr<db::Session>& session, const QString& sql,
                  const Bindings& bindings) {
    db::Query q(session);
    q.setSql(sql);
    bind(q, bindings);
    return q.ExecSQL();
}

}  // namespace linesim

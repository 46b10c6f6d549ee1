// What the demo plant's source files share: a writer that runs the demo's
// statements on the caller's session, value helpers, and the parts of the
// demo built in files of their own. Used by buildDemoPlant only, inside its
// transaction.
#pragma once

#include "database/Query.h"
#include "database/Session.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <initializer_list>
#include <utility>

namespace plant::demo {

using db::Value;
using Binding = std::pair<const char*, Value>;

class Writer {
public:
    explicit Writer(db::Session& s) : s_(s) {}

    // Runs one statement with its parameters bound by name.
    db::ResultSet exec(const QString& sql, std::initializer_list<Binding> bindings = {}) {
        db::Query q(s_.shared_from_this());
        q.setSql(sql);
        for (const auto& [name, value] : bindings)
            q.ParamByName(QLatin1String(name)).setValue(value);
        db::ResultSet r;
        if (sql.trimmed().startsWith(u"SELECT", Qt::CaseInsensitive)) {
            q.Open();
            for (q.First(); !q.Eof(); q.Next()) {
                std::vector<Value> row;
                for (int i = 0; i < q.FieldCount(); ++i) row.push_back(q.Fields(i).value());
                r.rows.push_back(std::move(row));
            }
        } else {
            r.rowsAffected = q.ExecSQL();
        }
        return r;
    }
    Value one(const QString& sql, std::initializer_list<Binding> bindings = {}) {
        const auto r = exec(sql, bindings);
        return r.rows.empty() ? Value() : r.rows.front().front();
    }

private:
    db::Session& s_;
};

inline Value txt(const char* t) {
    return Value::text(QString::fromUtf8(t));
}
inline Value num(double v) {
    return Value::real(v);
}
inline Value integer(std::int64_t v) {
    return Value::integer(v);
}

// The production day's orders, separation lots, pre-labels and event rows,
// for the day `day` (starting at `dayStart`) seen at `now`.
void addDemoDay(Writer& w, const QDateTime& now, const QDate& day, const QDateTime& dayStart);

}  // namespace plant::demo

// The few statement helpers line-sim's plant preparation and checks use on
// a session of their own: rows of a statement, its first value, a change.
#pragma once

#include "database/Value.h"

#include <QString>

#include <memory>
#include <utility>
#include <vector>

namespace db {
class Session;
}

namespace linesim {

using Bindings = std::vector<std::pair<QString, db::Value>>;
using Rows = std::vector<std::vector<db::Value>>;

// Runs `sql` with its named parameters; the rows of a SELECT, none otherwise.
Rows run(const std::shared_ptr<db::Session>& session, const QString& sql,
         const Bindings& bindings = {});
// The first column of the first row; null when there is none.
db::Value one(const std::shared_ptr<db::Session>& session, const QString& sql,
              const Bindings& bindings = {});
// Runs a change; the rows it touched.
std::int64_t exec(const std::shared_ptr<db::Session>& session, const QString& sql,
                  const Bindings& bindings = {});

inline db::Value num(double v) {
    return db::Value::real(v);
}

}  // namespace linesim

// What the label steps share to reach the plant database: a query on the
// run's session, the shared routines on the run's database alias, the text of
// a failure, and the Null rules of the record's values. Label thread only.
#pragma once

#include "labels/LabelRun.h"

#include "database/Database.h"
#include "database/Query.h"
#include "database/Value.h"

#include <QDateTime>
#include <QString>

#include <exception>
#include <memory>

namespace labels {

// A query on the run's session with the statement set.
db::Query labelQuery(const LabelRun& run, const QString& sql);

// The run's database component (alias dataBaseNameThread, adopting the run's
// session), for the shared routines.
std::unique_ptr<db::Database> labelDatabase(const LabelRun& run);

// The text of a failure as the operator and the monitoring log get it.
QString failureMessage(const std::exception& e);

// A record value as a number parameter: Null stays Null; a text that is not
// a number is bound as it is and left to the database to refuse.
db::Value numberValue(const db::Value& v);
// `v` when it is neither 0 nor Null, else Null.
db::Value nonZero(double v);
db::Value nonZero(const db::Value& v);

}  // namespace labels

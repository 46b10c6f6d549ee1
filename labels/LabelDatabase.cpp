/*
 * Ties each label step to the run's one session: queries and the database component for shared
 * routines both use it, so their statements share its connection and transactions. The number
 * helpers decide which record values reach a statement as Null.
 */
#include "labels/LabelDatabase.h"

namespace labels {

db::Query labelQuery(const LabelRun& run, const QString& sql) {
    db::Query q(run.session);
    q.setSql(sql);
    return q;
}

std::unique_ptr<db::Database> labelDatabase(const LabelRun& run) {
    auto d = std::make_unique<db::Database>(
        run.dataBaseNameThread.isEmpty() ? QStringLiteral("data_base") : run.dataBaseNameThread);
    d->adopt(run.session);
    return d;
}

QString failureMessage(const std::exception& e) {
    return QString::fromStdString(e.what());
}

// Text is trimmed and parsed, so " 12.5 " binds as the real 12.5, while "abc" fails and is
// returned unchanged as text.
db::Value numberValue(const db::Value& v) {
    if (v.isNull()) return v;
    if (const QString* t = v.asTextPtr()) {
        bool ok = false;
        const double d = t->trimmed().toDouble(&ok);
        return ok ? db::Value::real(d) : v;
    }
    if (v.type() == db::ValueType::Integer || v.type() == db::ValueType::Float) return v;
    return db::Value::real(v.toFloat());
}

db::Value nonZero(double v) {
    return v != 0 ? db::Value::real(v) : db::Value();
}

db::Value nonZero(const db::Value& v) {
    if (v.isNull()) return v;
    const db::Value n = numberValue(v);
    if ((n.type() == db::ValueType::Integer || n.type() == db::ValueType::Float) &&
        n.toFloat() == 0)
        return db::Value();
    return n;
}

}  // namespace labels

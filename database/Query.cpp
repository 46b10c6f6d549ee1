/*
 * Wraps one statement for its caller. setSql builds a Param for each name the statement cache
 * reports, and run() passes their values to the session in that order. Open and ExecSQL keep the
 * ResultSet in the query. setResult renames duplicate columns and indexes them by upper-case name,
 * so a Field, which holds only the query pointer and a column number, reads the current row
 * through row_.
 */
#include "database/Query.h"

#include "database/Database.h"
#include "database/DatabaseError.h"
#include "database/Session.h"
#include "database/StatementCache.h"

namespace db {

namespace {
// This is the shared Null that value() returns by reference at Eof; because it is static, the
// reference stays valid after the call.
const Value kNull;
}

const QString& Field::name() const {
    return q_->result_.columns[column_].name;
}
FieldKind Field::kind() const {
    return q_->result_.columns[column_].kind;
}

// The returned reference points into result_, so it dangles once Close, Open, ExecSQL or setSql
// replaces the rows.
const Value& Field::value() const {
    if (q_->Eof()) return kNull;
    return q_->result_.rows[q_->row_][column_];
}

QString Field::AsString() const {
    return value().toText();
}

// A DatabaseError from the conversion is rethrown as Misuse with the field's name in front, as in
// "field QTY: ...". The other typed readers below do the same.
std::int64_t Field::AsInteger() const {
    try {
        return value().toInteger();
    } catch (const DatabaseError& e) {
        throw DatabaseError(DatabaseError::Kind::Misuse,
                            QStringLiteral("field %1: %2").arg(name(), e.message()));
    }
}

double Field::AsFloat() const {
    try {
        return value().toFloat();
    } catch (const DatabaseError& e) {
        throw DatabaseError(DatabaseError::Kind::Misuse,
                            QStringLiteral("field %1: %2").arg(name(), e.message()));
    }
}

QDateTime Field::AsDateTime() const {
    try {
        return value().toDateTime();
    } catch (const DatabaseError& e) {
        throw DatabaseError(DatabaseError::Kind::Misuse,
                            QStringLiteral("field %1: %2").arg(name(), e.message()));
    }
}

QByteArray Field::AsBytes() const {
    try {
        return value().toBytes();
    } catch (const DatabaseError& e) {
        throw DatabaseError(DatabaseError::Kind::Misuse,
                            QStringLiteral("field %1: %2").arg(name(), e.message()));
    }
}

Query::Query(Database& database) : database_(&database) {}
Query::Query(std::shared_ptr<Session> session) : session_(std::move(session)) {}

// A query made on a Database asks it for a session on every run, so it follows whatever session
// the database holds at that moment. A query made on a session keeps that one.
std::shared_ptr<Session> Query::session() const {
    return database_ ? database_->session() : session_;
}

// Close comes first so the old statement's rows never outlive it; the order of params_ is the
// order in which run() passes the values.
void Query::setSql(const QString& sql) {
    Close();
    params_.clear();
    sql_ = sql;
    for (const QString& name : StatementCache::instance().parameterNames(sql))
        params_.push_back(Param(name));
}

Param& Query::ParamByName(const QString& name) {
    for (Param& p : params_)
        if (p.name_.compare(name, Qt::CaseInsensitive) == 0) return p;
    throw DatabaseError(DatabaseError::Kind::Misuse,
                        QStringLiteral("parameter '%1' not found").arg(name),
                        DatabaseError::firstLine(sql_));
}

// Text that is only whitespace is refused. A parameter set with setNull counts as bound; only one
// never set, or cleared, fails.
ResultSet Query::run() {
    if (sql_.trimmed().isEmpty())
        throw DatabaseError(DatabaseError::Kind::Misuse,
                            QStringLiteral("no statement set on the query"));
    std::vector<Value> args;
    args.reserve(params_.size());
    for (const Param& p : params_) {
        if (!p.bound_)
            throw DatabaseError(DatabaseError::Kind::Misuse,
                                QStringLiteral("no value for parameter '%1'").arg(p.name_),
                                DatabaseError::firstLine(sql_));
        args.push_back(p.value_);
    }
    return session()->execute(sql_, args);
}

// Names are made unique before indexing, so each upper-case key maps to exactly one column.
// Setting row_ to 0 puts the query on its first row, or at Eof when there are no rows.
void Query::setResult(ResultSet&& r) {
    result_ = std::move(r);
    makeColumnNamesUnique(result_.columns);
    fieldIndex_.clear();
    for (int c = 0; c < static_cast<int>(result_.columns.size()); ++c)
        fieldIndex_.insert(result_.columns[c].name.toUpper(), c);
    row_ = 0;
}

void Query::Open() {
    Close();
    setResult(run());
    active_ = true;
}

std::int64_t Query::ExecSQL() {
    Close();
    ResultSet r = run();
    const std::int64_t affected = r.rowsAffected;
    setResult(std::move(r));  // RETURNING rows stay readable
    return affected;
}

void Query::Close() {
    result_ = ResultSet();
    fieldIndex_.clear();
    row_ = 0;
    active_ = false;
}

int Query::FieldIndex(const QString& name) const {
    return fieldIndex_.value(name.toUpper(), -1);
}

Field Query::Fields(int index) const {
    if (index < 0 || index >= FieldCount())
        throw DatabaseError(DatabaseError::Kind::Misuse,
                            QStringLiteral("field index %1 out of range").arg(index),
                            DatabaseError::firstLine(sql_));
    return Field(this, index);
}

Field Query::FieldByName(const QString& name) const {
    const int c = FieldIndex(name);
    if (c < 0)
        throw DatabaseError(DatabaseError::Kind::Misuse,
                            QStringLiteral("field '%1' not found").arg(name),
                            DatabaseError::firstLine(sql_));
    return Field(this, c);
}

QStringList Query::FieldNames() const {
    QStringList names;
    for (const auto& c : result_.columns) names << c.name;
    return names;
}

// Example X, X, X_1. used starts as {X:0, X_1:0}. The second X tries X_1, which an original column
// still holds, so it takes X_2. The third column keeps X_1, giving X, X_2, X_1. Comparisons ignore
// case, and each suffix keeps the column's own spelling.
void makeColumnNamesUnique(std::vector<Column>& columns) {
    QHash<QString, int> used;  // upper-case name -> next suffix
    for (const auto& c : columns) used.insert(c.name.toUpper(), 0);
    QHash<QString, bool> seen;
    for (auto& c : columns) {
        const QString key = c.name.toUpper();
        if (!seen.contains(key)) {
            seen.insert(key, true);
            continue;
        }
        QString candidate;
        int& n = used[key];
        do {
            candidate = c.name + u'_' + QString::number(++n);
        } while (seen.contains(candidate.toUpper()) ||
                 (used.contains(candidate.toUpper()) && candidate.toUpper() != key));
        seen.insert(candidate.toUpper(), true);
        c.name = candidate;
    }
}

}  // namespace db

// A query object in the manner the station's code is written: statement text
// set on the query, parameters bound by name, Open (rows fetched whole) or
// ExecSQL (rows affected), then First/Next/Eof over the rows and fields read
// by name, case-insensitively, with typed readers.
//
// A Query belongs to the thread that uses it (it is not locked); the session
// it runs on is shared and serialises statements. Rows live in the query
// until the next Open, Close or SQL change.
#pragma once

#include "database/Connection.h"
#include "database/Value.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

namespace db {

class Database;
class Session;

// A bound parameter. Unbound parameters make Open/ExecSQL fail; setNull()
// binds a NULL (setNull(kind) one of that kind, as an invalid date does). An
// empty text binds NULL, as Oracle stores it.
class Param {
public:
    const QString& name() const { return name_; }
    bool isBound() const { return bound_; }
    const Value& value() const { return value_; }

    void setValue(const Value& v) { value_ = v, bound_ = true; }
    void setText(const QString& v) { setValue(Value::text(v)); }
    void setInteger(std::int64_t v) { setValue(Value::integer(v)); }
    void setFloat(double v) { setValue(Value::real(v)); }
    void setDateTime(const QDateTime& v) {
        setValue(v.isValid() ? Value::dateTime(v) : Value::null(ValueType::DateTime));
    }
    void setBytes(const QByteArray& v) { setValue(Value::bytes(v)); }
    void setNull() { setValue(Value()); }
    void setNull(ValueType kind) { setValue(Value::null(kind)); }
    void clear() { value_ = Value(), bound_ = false; }

private:
    friend class Query;
    explicit Param(QString name) : name_(std::move(name)) {}
    QString name_;
    Value value_;
    bool bound_ = false;
};

class Query;

// A field of the current row; a light view valid while its query keeps its rows.
class Field {
public:
    const QString& name() const;
    FieldKind kind() const;
    const Value& value() const;  // Null when the query is at Eof

    bool IsNull() const { return value().isNull(); }
    QString AsString() const;
    std::int64_t AsInteger() const;
    double AsFloat() const;
    QDateTime AsDateTime() const;
    QByteArray AsBytes() const;

private:
    friend class Query;
    Field(const Query* q, int column) : q_(q), column_(column) {}
    const Query* q_;
    int column_;
};

class Query {
public:
    explicit Query(Database& database);
    explicit Query(std::shared_ptr<Session> session);

    // Sets the statement (closing the query and dropping the old parameters).
    // Throws DatabaseError (Misuse) for an unterminated literal or comment.
    void setSql(const QString& sql);
    const QString& sql() const { return sql_; }

    int ParamCount() const { return static_cast<int>(params_.size()); }
    Param& Params(int index) { return params_.at(static_cast<size_t>(index)); }
    // Throws DatabaseError (Misuse) naming the parameter when the statement has none of that name.
    Param& ParamByName(const QString& name);

    // Runs the statement and fetches every row; positions on the first row.
    void Open();
    // Runs the statement; returns the number of rows it changed.
    std::int64_t ExecSQL();
    void Close();
    bool Active() const { return active_; }

    void First() { row_ = 0; }
    void Next() {
        if (row_ < RecordCount()) ++row_;
    }
    bool Eof() const { return row_ >= RecordCount(); }
    int RecordCount() const { return static_cast<int>(result_.rows.size()); }
    int RecNo() const { return row_; }

    int FieldCount() const { return static_cast<int>(result_.columns.size()); }
    Field Fields(int index) const;
    // Throws DatabaseError (Misuse) naming the field when there is none of that name.
    Field FieldByName(const QString& name) const;
    // -1 when there is no field of that name.
    int FieldIndex(const QString& name) const;
    QStringList FieldNames() const;

    std::shared_ptr<Session> session() const;

private:
    friend class Field;
    ResultSet run();
    void setResult(ResultSet&& r);

    Database* database_ = nullptr;
    std::shared_ptr<Session> session_;
    QString sql_;
    std::vector<Param> params_;
    ResultSet result_;
    QHash<QString, int> fieldIndex_;  // upper-case name -> column
    int row_ = 0;
    bool active_ = false;
};

// Makes result column names unique: the first keeps its name, later
// duplicates get _1, _2, ... (X1, X1, X2 -> X1, X1_1, X2).
void makeColumnNamesUnique(std::vector<Column>& columns);

}  // namespace db

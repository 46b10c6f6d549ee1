// A value travelling between the program and the database: a bound parameter
// or a field of a fetched row. Null, text, integer, floating-point, date-time
// (whole seconds, local time, as Oracle's DATE) or bytes.
//
// Values are plain copyable data, safe to hand between threads. Conversions
// that cannot be made throw DatabaseError (Misuse) naming the value.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <variant>

namespace db {

enum class ValueType { Null, Text, Integer, Float, DateTime, Bytes };

class Value {
public:
    Value() = default;  // Null
    static Value text(const QString& v) { return Value(Storage(v)); }
    static Value integer(std::int64_t v) { return Value(Storage(v)); }
    static Value real(double v) { return Value(Storage(v)); }
    static Value dateTime(const QDateTime& v);
    static Value bytes(const QByteArray& v) { return Value(Storage(v)); }
    // A NULL that remembers the kind it stands for (a parameter set with an
    // invalid date, say), so that a server can be told its type. Equal to
    // every other NULL.
    static Value null(ValueType kind) {
        Value v;
        v.nullKind_ = kind;
        return v;
    }

    ValueType type() const { return static_cast<ValueType>(v_.index()); }
    bool isNull() const { return v_.index() == 0; }
    // For a NULL: the kind given to null(); ValueType::Null when none was.
    ValueType nullKind() const { return isNull() ? nullKind_ : ValueType::Null; }

    // Text form: integers in decimal, floats in their shortest form with a
    // point ("12.5", "3" for 3.0), dates as "dd/mm/yyyy" with " hh:mm:ss"
    // when the time is not midnight, bytes as they are (Latin-1). Null: "".
    QString toText() const;
    // Integer: floats are rounded half away from zero, texts parsed.
    std::int64_t toInteger() const;
    double toFloat() const;
    // Dates; texts are read as "yyyy-mm-dd[ hh:mm:ss]" or "dd/mm/yyyy[ hh:mm:ss]".
    QDateTime toDateTime() const;
    QByteArray toBytes() const;

    // Raw access for the backends.
    const QString* asTextPtr() const { return std::get_if<QString>(&v_); }
    const std::int64_t* asIntegerPtr() const { return std::get_if<std::int64_t>(&v_); }
    const double* asFloatPtr() const { return std::get_if<double>(&v_); }
    const QDateTime* asDateTimePtr() const { return std::get_if<QDateTime>(&v_); }
    const QByteArray* asBytesPtr() const { return std::get_if<QByteArray>(&v_); }

    bool operator==(const Value& other) const { return v_ == other.v_; }

    // Canonical date text used by the SQLite backend: "yyyy-MM-dd hh:mm:ss".
    static QString isoText(const QDateTime& v);
    // Parses the canonical text (19 characters, exactly); invalid QDateTime otherwise.
    static QDateTime fromIsoText(QStringView text);
    // Shortest round-trip text of a double with a point ("0.5", "-3", "1e+300").
    static QString shortestText(double v);

private:
    using Storage =
        std::variant<std::monostate, QString, std::int64_t, double, QDateTime, QByteArray>;
    explicit Value(Storage s) : v_(std::move(s)) {}
    Storage v_;
    ValueType nullKind_ = ValueType::Null;
};

}  // namespace db

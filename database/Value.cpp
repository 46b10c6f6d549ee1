#include "database/Value.h"

#include "database/DatabaseError.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace db {
namespace {

[[noreturn]] void cannotConvert(const Value& v, const char* to) {
    throw DatabaseError(
        DatabaseError::Kind::Misuse,
        QStringLiteral("cannot convert '%1' to %2").arg(v.toText(), QLatin1String(to)));
}

QDateTime wholeSeconds(const QDateTime& v) {
    if (!v.isValid()) return v;
    const QTime t = v.time();
    return QDateTime(v.date(), QTime(t.hour(), t.minute(), t.second()), v.timeSpec());
}

int digits(QStringView s, qsizetype from, qsizetype count, bool& ok) {
    int n = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        const QChar c = s[i];
        if (c < u'0' || c > u'9') {
            ok = false;
            return 0;
        }
        n = n * 10 + (c.unicode() - u'0');
    }
    return n;
}

}  // namespace

Value Value::dateTime(const QDateTime& v) {
    if (!v.isValid()) return Value::null(ValueType::DateTime);
    return Value(Storage(wholeSeconds(v)));
}

QString Value::isoText(const QDateTime& v) {
    return v.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

QDateTime Value::fromIsoText(QStringView s) {
    if (s.size() != 19 || s[4] != u'-' || s[7] != u'-' || s[10] != u' ' || s[13] != u':' ||
        s[16] != u':')
        return {};
    bool ok = true;
    const QDate date(digits(s, 0, 4, ok), digits(s, 5, 2, ok), digits(s, 8, 2, ok));
    const QTime time(digits(s, 11, 2, ok), digits(s, 14, 2, ok), digits(s, 17, 2, ok));
    if (!ok || !date.isValid() || !time.isValid()) return {};
    return QDateTime(date, time);
}

QString Value::shortestText(double v) {
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    return QString::fromLatin1(buf, res.ptr - buf);
}

QString Value::toText() const {
    switch (type()) {
        case ValueType::Null:
            return {};
        case ValueType::Text:
            return std::get<QString>(v_);
        case ValueType::Integer:
            return QString::number(std::get<std::int64_t>(v_));
        case ValueType::Float:
            return shortestText(std::get<double>(v_));
        case ValueType::DateTime: {
            const auto& d = std::get<QDateTime>(v_);
            if (d.time() == QTime(0, 0)) return d.toString(QStringLiteral("dd/MM/yyyy"));
            return d.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"));
        }
        case ValueType::Bytes:
            return QString::fromLatin1(std::get<QByteArray>(v_));
    }
    return {};
}

std::int64_t Value::toInteger() const {
    switch (type()) {
        case ValueType::Null:
            return 0;
        case ValueType::Integer:
            return std::get<std::int64_t>(v_);
        case ValueType::Float: {
            const double d = std::round(std::get<double>(v_));
            if (!(d >= -9.2e18 && d <= 9.2e18)) cannotConvert(*this, "an integer");
            return static_cast<std::int64_t>(d);
        }
        case ValueType::Text: {
            const QString t = std::get<QString>(v_).trimmed();
            bool ok = false;
            const qlonglong n = t.toLongLong(&ok);
            if (ok) return n;
            const double d = t.toDouble(&ok);
            if (ok) return Value::real(d).toInteger();
            cannotConvert(*this, "an integer");
        }
        default:
            cannotConvert(*this, "an integer");
    }
}

double Value::toFloat() const {
    switch (type()) {
        case ValueType::Null:
            return 0;
        case ValueType::Integer:
            return static_cast<double>(std::get<std::int64_t>(v_));
        case ValueType::Float:
            return std::get<double>(v_);
        case ValueType::Text: {
            bool ok = false;
            const double d = std::get<QString>(v_).trimmed().toDouble(&ok);
            if (ok) return d;
            cannotConvert(*this, "a number");
        }
        default:
            cannotConvert(*this, "a number");
    }
}

QDateTime Value::toDateTime() const {
    switch (type()) {
        case ValueType::Null:
            return {};
        case ValueType::DateTime:
            return std::get<QDateTime>(v_);
        case ValueType::Text: {
            const QString t = std::get<QString>(v_).trimmed();
            QDateTime d = fromIsoText(t);
            if (!d.isValid() && t.size() == 10) d = fromIsoText(t + QStringLiteral(" 00:00:00"));
            if (!d.isValid()) d = QDateTime::fromString(t, QStringLiteral("dd/MM/yyyy hh:mm:ss"));
            if (!d.isValid())
                d = QDateTime(QDate::fromString(t, QStringLiteral("dd/MM/yyyy")), QTime(0, 0));
            if (d.isValid()) return d;
            cannotConvert(*this, "a date");
        }
        default:
            cannotConvert(*this, "a date");
    }
}

QByteArray Value::toBytes() const {
    switch (type()) {
        case ValueType::Null:
            return {};
        case ValueType::Bytes:
            return std::get<QByteArray>(v_);
        case ValueType::Text:
            return std::get<QString>(v_).toUtf8();
        default:
            cannotConvert(*this, "bytes");
    }
}

}  // namespace db

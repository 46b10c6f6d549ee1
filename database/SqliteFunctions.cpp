// The ORA_* SQL functions of the SQLite backend and the registration of the
// plant's program units. Each function gives Oracle's result for the values
// SQLite hands over: a text "yyyy-mm-dd hh:mm:ss" is a date, an empty text is
// NULL, numbers keep 15 significant digits through + - / as Oracle's decimal
// arithmetic would.
#include "database/DatabaseError.h"
#include "database/OracleDialect.h"
#include "database/SqliteConnection.h"
#include "database/oracle/OracleFunctions.h"

#include <sqlite3.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>

namespace db {
namespace {

using oracle::Number;

// Texts returned by the text functions carry this subtype so that a result
// column of them is read as text even when it looks like a date.
constexpr unsigned int kPlainTextSubtype = 'T';

// Converts one SQLite argument into a Value as Oracle would see it. An empty text becomes NULL,
// because Oracle has no empty string. A text in the stored date form becomes a DateTime, unless it
// carries kPlainTextSubtype. That subtype is set by setText on the results of TO_CHAR, SUBSTR and
// the like, so a TO_CHAR result that happens to read as a date stays a text when it is passed to
// the next function.
Value toValue(sqlite3_value* v) {
    switch (sqlite3_value_type(v)) {
        case SQLITE_INTEGER:
            return Value::integer(sqlite3_value_int64(v));
        case SQLITE_FLOAT:
            return Value::real(sqlite3_value_double(v));
        case SQLITE_TEXT: {
            const QString t = QString::fromUtf8(
                reinterpret_cast<const char*>(sqlite3_value_text(v)), sqlite3_value_bytes(v));
            if (t.isEmpty()) return Value();
            if (sqlite3_value_subtype(v) != kPlainTextSubtype) {
                const QDateTime d = Value::fromIsoText(t);
                if (d.isValid()) return Value::dateTime(d);
            }
            return Value::text(t);
        }
        case SQLITE_BLOB:
            return Value::bytes(QByteArray(static_cast<const char*>(sqlite3_value_blob(v)),
                                           sqlite3_value_bytes(v)));
        default:
            return Value();
    }
}

// An empty result is turned into NULL, as Oracle does. SQLITE_TRANSIENT makes SQLite copy the
// bytes, because `utf8` is freed when this function returns. When `plain` is false, no subtype is
// set, so the text can be read back as a date.
void setText(sqlite3_context* ctx, const QString& t, bool plain = true) {
    if (t.isEmpty()) {
        sqlite3_result_null(ctx);
        return;
    }
    const QByteArray utf8 = t.toUtf8();
    sqlite3_result_text(ctx, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
    if (plain) sqlite3_result_subtype(ctx, kPlainTextSubtype);
}

// Writes a Value back as an SQLite result. Dates and texts go out without the plain subtype, so a
// date stays a date when it reaches the next ORA_* call. Bytes are copied with SQLITE_TRANSIENT.
void setResult(sqlite3_context* ctx, const Value& v) {
    switch (v.type()) {
        case ValueType::Null:
            sqlite3_result_null(ctx);
            break;
        case ValueType::Text:
            setText(ctx, *v.asTextPtr(), false);
            break;
        case ValueType::Integer:
            sqlite3_result_int64(ctx, *v.asIntegerPtr());
            break;
        case ValueType::Float:
            sqlite3_result_double(ctx, *v.asFloatPtr());
            break;
        case ValueType::DateTime:
            setText(ctx, Value::isoText(*v.asDateTimePtr()), false);
            break;
        case ValueType::Bytes: {
            const QByteArray& b = *v.asBytesPtr();
            sqlite3_result_blob(ctx, b.constData(), static_cast<int>(b.size()), SQLITE_TRANSIENT);
            break;
        }
    }
}

void setNumber(sqlite3_context* ctx, const Number& n) {
    if (const auto* i = std::get_if<std::int64_t>(&n))
        sqlite3_result_int64(ctx, *i);
    else
        sqlite3_result_double(ctx, std::get<double>(n));
}

// std::invalid_argument is caught by callFunction and becomes the calling statement's error
// message.
[[noreturn]] void invalidNumber(const char* function, const Value& v) {
    throw std::invalid_argument(QStringLiteral("%1: invalid number '%2'")
                                    .arg(QLatin1String(function), v.toText())
                                    .toStdString());
}

// Oracle converts a text operand to a number where a number is needed, and
// fails when the text is not one (SQLite would silently take 0).
Number toNumber(const char* function, const Value& v) {
    // A text is trimmed and tried as an integer first, so "42" stays an exact integer. It is then
    // tried as a double, so " 3.5 " gives 3.5, while "abc" throws. QString's conversions use the C
    // locale, so only '.' is accepted as the decimal point. Dates, bytes and NULL reach the
    // default case and throw; callers test for NULL before calling.
    switch (v.type()) {
        case ValueType::Integer:
            return *v.asIntegerPtr();
        case ValueType::Float:
            return *v.asFloatPtr();
        case ValueType::Text: {
            bool ok = false;
            const QString t = v.asTextPtr()->trimmed();
            const qlonglong i = t.toLongLong(&ok);
            if (ok) return static_cast<std::int64_t>(i);
            const double d = t.toDouble(&ok);
            if (ok) return d;
            invalidNumber(function, v);
        }
        default:
            invalidNumber(function, v);
    }
}

// An integer argument (places, length, position): Oracle truncates a fraction.
std::int64_t wholeArgument(const char* function, const Value& v) {
    // Truncation turns 2.9 into 2. If the truncated value still comes back as a double rather than
    // an integer, it is refused as out of range.
    const Number n = oracle::truncNumber(toNumber(function, v));
    if (const auto* i = std::get_if<std::int64_t>(&n)) return *i;
    throw std::invalid_argument(QStringLiteral("%1: argument out of range '%2'")
                                    .arg(QLatin1String(function), v.toText())
                                    .toStdString());
}

double asDouble(const Number& n) {
    if (const auto* i = std::get_if<std::int64_t>(&n)) return static_cast<double>(*i);
    return std::get<double>(n);
}

// Keeps 15 significant digits, the precision a double holds exactly, so that
// 0.1 + 0.2 gives 0.3 as Oracle's decimal NUMBER does.
Number decimalResult(double d) {
    // An infinite or NaN sum, difference or quotient fails the statement instead of being stored.
    if (!std::isfinite(d)) throw std::invalid_argument("numeric overflow");
    char buf[40];
    // Printing with 15 significant digits and reading the text back rounds away binary noise. For
    // example, 0.1 + 0.2 is 0.30000000000000004 as a double; it prints as "0.3" and is read back
    // as 0.3.
    std::snprintf(buf, sizeof buf, "%.15g", d);
    const double r = std::strtod(buf, nullptr);
    // A whole result is returned as an integer, so 0.5 + 0.5 gives the integer 1. The 9e15 bound
    // stays below 2^53, the range in which a double holds every integer exactly.
    if (r == std::trunc(r) && std::fabs(r) < 9.0e15) return static_cast<std::int64_t>(r);
    return r;
}

// Date arithmetic is done on the clock reading alone, as Oracle's DATE has no
// time zone: a day is always 86400 s, also across a daylight-saving change of
// the local zone. The result keeps the reading (stored as the same text).
QDateTime wallClock(const QDateTime& d) {
    // Rebuilding the value with the same date and time in UTC means addSecs and secsTo never see a
    // daylight-saving jump. Adding one day to 01:30 gives 01:30 on the next day.
    return QDateTime(d.date(), d.time(), Qt::UTC);
}

QDateTime addDays(const QDateTime& d, double days) {
    // Days are converted to whole seconds, rounded to the nearest one. For example, 0.5 gives
    // 43200, and 1/24 gives 3600 rather than a truncated 3599.
    const auto seconds = static_cast<qint64>(std::llround(days * 86400.0));
    return wallClock(d).addSecs(seconds);
}

double daysBetween(const QDateTime& from, const QDateTime& to) {
    // For example, 36 hours apart gives 54000 s... rather, 129600 s / 86400 = 1.5 days.
    return static_cast<double>(wallClock(from).secsTo(wallClock(to))) / 86400.0;
}

// A session value that was never set, or that was set to NULL, yields `fallback`.
QString sessionText(SqliteConnection* c, const char* name, const char* fallback) {
    const Value v = c->sessionValue(QLatin1String(name));
    return v.isNull() ? QLatin1String(fallback) : v.toText();
}

// The first character is the decimal mark and the second is the group separator. A setting shorter
// than two characters leaves `nls` as default-constructed.
oracle::NumericCharacters sessionNumericCharacters(SqliteConnection* c) {
    const QString s = sessionText(c, "NLS_NUMERIC_CHARACTERS", ".,");
    oracle::NumericCharacters nls;
    if (s.size() >= 2) {
        nls.decimal = s[0];
        nls.group = s[1];
    }
    return nls;
}

QString sessionDateFormat(SqliteConnection* c) {
    return sessionText(c, "NLS_DATE_FORMAT", "DD/MM/YYYY HH24:MI:SS");
}

using Body = void (*)(sqlite3_context*, SqliteConnection*, const std::vector<Value>&);

// One ORA_* function. SQLite registers it once for each argument count from minArgs to maxArgs.
// `deterministic` lets SQLite reuse results and lets an index use the function.
struct FunctionDef {
    const char* name;
    int minArgs;
    int maxArgs;
    Body body;
    bool deterministic;
};

// Either NULL operand gives NULL. Date + number and number + date both add that many days
// (fractions included), and date + date is refused. Two integers are added exactly unless the sum
// overflows int64; an overflow or any fractional operand goes through decimalResult. For example,
// 1 + 2 gives the integer 3, and 0.1 + 0.2 gives 0.3.
void oraAdd(sqlite3_context* ctx, SqliteConnection*, const std::vector<Value>& a) {
    if (a[0].isNull() || a[1].isNull()) return sqlite3_result_null(ctx);
    const bool d0 = a[0].type() == ValueType::DateTime, d1 = a[1].type() == ValueType::DateTime;
    if (d0 && d1) throw std::invalid_argument("a date cannot be added to a date");
    if (d0)
        return setResult(
            ctx, Value::dateTime(addDays(*a[0].asDateTimePtr(), asDouble(toNumber("+", a[1])))));
    if (d1)
        return setResult(
            ctx, Value::dateTime(addDays(*a[1].asDateTimePtr(), asDouble(toNumber("+", a[0])))));
    const Number x = toNumber("+", a[0]), y = toNumber("+", a[1]);
    if (const auto* i = std::get_if<std::int64_t>(&x)) {
        if (const auto* j = std::get_if<std::int64_t>(&y)) {
            std::int64_t r;
            if (!__builtin_add_overflow(*i, *j, &r)) return sqlite3_result_int64(ctx, r);
        }
    }
    setNumber(ctx, decimalResult(asDouble(x) + asDouble(y)));
}

void oraSub(sqlite3_context* ctx, SqliteConnection*, const std::vector<Value>& a) {
    if (a[0].isNull() || a[1].isNull()) return sqlite3_result_null(ctx);
    const bool d0 = a[0].type() == ValueType::DateTime, d1 = a[1].type() == ValueType::DateTime;
    if (d0 && d1) {
        // Date − date gives a[0] minus a[1] in days, so the later date first gives a positive
        // number. Twelve hours apart gives 0.5.
        const double days = daysBetween(*a[1].asDateTimePtr(), *a[0].asDateTimePtr());
        return setNumber(ctx, decimalResult(days));
    }
    // Number − date has no meaning in Oracle, so it fails. Date − number moves the date back that
    // many days.
    if (d1) throw std::invalid_argument("a date cannot be subtracted from a number");
    if (d0)
        return setResult(
            ctx, Value::dateTime(addDays(*a[0].asDateTimePtr(), -asDouble(toNumber("-", a[1])))));
    const Number x = toNumber("-", a[0]), y = toNumber("-", a[1]);
    if (const auto* i = std::get_if<std::int64_t>(&x)) {
        if (const auto* j = std::get_if<std::int64_t>(&y)) {
            std::int64_t r;
            if (!__builtin_sub_overflow(*i, *j, &r)) return sqlite3_result_int64(ctx, r);
        }
    }
    setNumber(ctx, decimalResult(asDouble(x) - asDouble(y)));
}

void oraDiv(sqlite3_context* ctx, SqliteConnection*, const std::vector<Value>& a) {
    if (a[0].isNull() || a[1].isNull()) return sqlite3_result_null(ctx);
    const Number x = toNumber("/", a[0]), y = toNumber("/", a[1]);
    // The divisor is tested as a double, so 0 and 0.0 are both refused.
    if (asDouble(y) == 0) throw std::invalid_argument("divisor is equal to zero");
    if (const auto* i = std::get_if<std::int64_t>(&x)) {
        if (const auto* j = std::get_if<std::int64_t>(&y)) {
            // Integers divide exactly only when nothing is left over. For example, 6/3 gives the
            // integer 2, while 7/2 goes through doubles and gives 3.5. A divisor of -1 also goes
            // through doubles, which keeps INT64_MIN / -1 out of integer division.
            if (*j != -1 && *i % *j == 0) return sqlite3_result_int64(ctx, *i / *j);
        }
    }
    setNumber(ctx, decimalResult(asDouble(x) / asDouble(y)));
}

// Callers have already returned NULL for a NULL format, so the fallback applies only when the
// argument is absent.
QString formatArg(const std::vector<Value>& a, size_t i, const char* fallback) {
    return a.size() > i && !a[i].isNull() ? a[i].toText() : QLatin1String(fallback);
}

// A date is cut to the unit its format names; without a format, "DD" is used. A number is cut to
// `places` decimals; without a second argument, 0 is used.
void oraTrunc(sqlite3_context* ctx, SqliteConnection*, const std::vector<Value>& a) {
    if (a[0].isNull() || (a.size() > 1 && a[1].isNull())) return sqlite3_result_null(ctx);
    if (a[0].type() == ValueType::DateTime)
        return setResult(
            ctx, Value::dateTime(oracle::truncDate(*a[0].asDateTimePtr(), formatArg(a, 1, "DD"))));
    const std::int64_t places = a.size() > 1 ? wholeArgument("TRUNC", a[1]) : 0;
    setNumber(ctx, oracle::truncNumber(toNumber("TRUNC", a[0]), places));
}

void oraRound(sqlite3_context* ctx, SqliteConnection*, const std::vector<Value>& a) {
    if (a[0].isNull() || (a.size() > 1 && a[1].isNull())) return sqlite3_result_null(ctx);
    if (a[0].type() == ValueType::DateTime)
        return setResult(
            ctx, Value::dateTime(oracle::roundDate(*a[0].asDateTimePtr(), formatArg(a, 1, "DD"))));
    const std::int64_t places = a.size() > 1 ? wholeArgument("ROUND", a[1]) : 0;
    setNumber(ctx, oracle::roundNumber(toNumber("ROUND", a[0]), places));
}

// Without a format, a date is printed with the session's NLS_DATE_FORMAT. A text with no format is
// returned unchanged as plain text. A text with a format must convert to a number. The third
// argument, if present and not NULL, overrides the session's numeric characters.
void oraToChar(sqlite3_context* ctx, SqliteConnection* c, const std::vector<Value>& a) {
    if (a[0].isNull()) return sqlite3_result_null(ctx);
    if (a.size() > 1 && a[1].isNull()) return sqlite3_result_null(ctx);
    if (a[0].type() == ValueType::DateTime) {
        const QString fmt = a.size() > 1 ? a[1].toText() : sessionDateFormat(c);
        return setText(ctx, oracle::toCharDate(*a[0].asDateTimePtr(), fmt));
    }
    if (a[0].type() == ValueType::Text && a.size() == 1) return setText(ctx, *a[0].asTextPtr());
    if (a[0].type() == ValueType::Bytes)
        throw std::invalid_argument("TO_CHAR: cannot convert bytes");
    const oracle::NumericCharacters nls = a.size() > 2 && !a[2].isNull()
                                              ? oracle::parseNlsNumericCharacters(a[2].toText())
                                              : sessionNumericCharacters(c);
    const Number n = toNumber("TO_CHAR", a[0]);
    setText(ctx, a.size() > 1 ? oracle::toCharNumber(n, a[1].toText(), nls)
                              : oracle::toCharNumber(n, nls));
}

void oraToDate(sqlite3_context* ctx, SqliteConnection* c, const std::vector<Value>& a) {
    if (a[0].isNull() || (a.size() > 1 && a[1].isNull())) return sqlite3_result_null(ctx);
    // A value that is already a date is returned unchanged, and its format is not used. Any other
    // value is parsed as text with the given format, or with the session's NLS_DATE_FORMAT when no
    // format is given.
    if (a[0].type() == ValueType::DateTime) return setResult(ctx, a[0]);
    const QString fmt = a.size() > 1 ? a[1].toText() : sessionDateFormat(c);
    setResult(ctx, Value::dateTime(oracle::toDate(a[0].toText(), fmt)));
}

// The implicit conversion the text functions apply. A number is formatted as TO_CHAR would format
// it without a format, using the session's numeric characters. A date uses the session's date
// format. Because the result depends on session settings, these functions are registered as
// non-deterministic.
QString textOf(SqliteConnection* c, const Value& v) {
    if (v.type() == ValueType::Integer || v.type() == ValueType::Float)
        return oracle::toCharNumber(toNumber("TO_CHAR", v), sessionNumericCharacters(c));
    if (v.type() == ValueType::DateTime)
        return oracle::toCharDate(*v.asDateTimePtr(), sessionDateFormat(c));
    return v.toText();
}

// The oracle helpers return nullopt where Oracle's result is NULL.
void setOptional(sqlite3_context* ctx, const std::optional<QString>& t) {
    if (!t) return sqlite3_result_null(ctx);
    setText(ctx, *t);
}

// Any NULL argument gives NULL. The length is truncated to a whole number. Without a third
// argument, the padding is a single space.
void pad(sqlite3_context* ctx, SqliteConnection* c, const std::vector<Value>& a, bool right) {
    for (const auto& v : a)
        if (v.isNull()) return sqlite3_result_null(ctx);
    const QString text = textOf(c, a[0]);
    const std::int64_t length = wholeArgument(right ? "RPAD" : "LPAD", a[1]);
    const QString with = a.size() > 2 ? textOf(c, a[2]) : QStringLiteral(" ");
    setOptional(ctx, right ? oracle::rpad(text, length, with) : oracle::lpad(text, length, with));
}

void oraRpad(sqlite3_context* ctx, SqliteConnection* c, const std::vector<Value>& a) {
    pad(ctx, c, a, true);
}
void oraLpad(sqlite3_context* ctx, SqliteConnection* c, const std::vector<Value>& a) {
    pad(ctx, c, a, false);
}

void oraSubstr(sqlite3_context* ctx, SqliteConnection* c, const std::vector<Value>& a) {
    for (const auto& v : a)
        if (v.isNull()) return sqlite3_result_null(ctx);
    // The position and the optional length are each truncated to whole numbers before they reach
    // oracle::substr.
    const auto pos = wholeArgument("SUBSTR", a[1]);
    std::optional<std::int64_t> len;
    if (a.size() > 2) len = wholeArgument("SUBSTR", a[2]);
    setOptional(ctx, oracle::substr(textOf(c, a[0]), pos, len));
}

void oraTrim(sqlite3_context* ctx, SqliteConnection* c, const std::vector<Value>& a) {
    // Only the one-argument forms are registered, so these functions trim blanks only.
    if (a[0].isNull()) return sqlite3_result_null(ctx);
    setOptional(ctx, oracle::trim(textOf(c, a[0])));
}
void oraLtrim(sqlite3_context* ctx, SqliteConnection* c, const std::vector<Value>& a) {
    if (a[0].isNull()) return sqlite3_result_null(ctx);
    setOptional(ctx, oracle::ltrim(textOf(c, a[0])));
}
void oraRtrim(sqlite3_context* ctx, SqliteConnection* c, const std::vector<Value>& a) {
    if (a[0].isNull()) return sqlite3_result_null(ctx);
    setOptional(ctx, oracle::rtrim(textOf(c, a[0])));
}
void oraUpper(sqlite3_context* ctx, SqliteConnection* c, const std::vector<Value>& a) {
    if (a[0].isNull()) return sqlite3_result_null(ctx);
    setText(ctx, oracle::upper(textOf(c, a[0])));
}
void oraLower(sqlite3_context* ctx, SqliteConnection* c, const std::vector<Value>& a) {
    if (a[0].isNull()) return sqlite3_result_null(ctx);
    setText(ctx, oracle::lower(textOf(c, a[0])));
}

// Oracle's ||: NULL operands count as empty texts; an empty result is NULL.
void oraConcat(sqlite3_context* ctx, SqliteConnection* c, const std::vector<Value>& a) {
    // The result is NULL when every operand is NULL or becomes an empty text. Numbers and dates
    // are converted by textOf, so they follow the session's NLS settings.
    QString text;
    for (const Value& v : a)
        if (!v.isNull()) text += textOf(c, v);
    setText(ctx, text);
}

void oraSysdate(sqlite3_context* ctx, SqliteConnection*, const std::vector<Value>&) {
    // The current local time is kept as a clock reading, like other dates. It is registered as
    // non-deterministic, so SQLite does not reuse an earlier result.
    setResult(ctx, Value::dateTime(QDateTime::currentDateTime()));
}
void oraUser(sqlite3_context* ctx, SqliteConnection* c, const std::vector<Value>&) {
    setText(ctx, c->userName(), false);
}
void oraNextval(sqlite3_context* ctx, SqliteConnection* c, const std::vector<Value>& a) {
    // The sequence name arrives as text. The value is drawn through the connection, which keeps
    // track of what it has drawn so that a rollback can restore it.
    sqlite3_result_int64(ctx, c->nextSequenceValue(a[0].toText()));
}
void oraCurrval(sqlite3_context* ctx, SqliteConnection* c, const std::vector<Value>& a) {
    sqlite3_result_int64(ctx, c->currentSequenceValue(a[0].toText()));
}

// Five entries are deterministic: ADD, SUB, DIV, TRUNC and ROUND. The rest read session state or
// the clock, or draw sequence values. ORA_CONCAT takes any number of arguments.
const FunctionDef kFunctions[] = {
    {"ORA_ADD", 2, 2, oraAdd, true},          {"ORA_SUB", 2, 2, oraSub, true},
    {"ORA_DIV", 2, 2, oraDiv, true},          {"ORA_TRUNC", 1, 2, oraTrunc, true},
    {"ORA_ROUND", 1, 2, oraRound, true},      {"ORA_TO_CHAR", 1, 3, oraToChar, false},
    {"ORA_TO_DATE", 1, 2, oraToDate, false},  {"ORA_RPAD", 2, 3, oraRpad, false},
    {"ORA_LPAD", 2, 3, oraLpad, false},       {"ORA_SUBSTR", 2, 3, oraSubstr, false},
    {"ORA_TRIM", 1, 1, oraTrim, false},       {"ORA_LTRIM", 1, 1, oraLtrim, false},
    {"ORA_RTRIM", 1, 1, oraRtrim, false},     {"ORA_UPPER", 1, 1, oraUpper, false},
    {"ORA_LOWER", 1, 1, oraLower, false},     {"ORA_SYSDATE", 0, 0, oraSysdate, false},
    {"ORA_USER", 0, 0, oraUser, false},       {"ORA_NEXTVAL", 1, 1, oraNextval, false},
    {"ORA_CURRVAL", 1, 1, oraCurrval, false}, {"ORA_CONCAT", -1, -1, oraConcat, false},
};

// The user data of one registration. SQLite owns it and frees it through the destructor passed
// with it. `def` points into kFunctions, which lives for the whole program.
struct Binding {
    const FunctionDef* def;
    SqliteConnection* connection;
};

std::vector<Value> arguments(int argc, sqlite3_value** argv) {
    std::vector<Value> args;
    args.reserve(static_cast<size_t>(argc));
    for (int i = 0; i < argc; ++i) args.push_back(toValue(argv[i]));
    return args;
}

// A length of -1 tells SQLite to read the message up to its terminating NUL.
void reportError(sqlite3_context* ctx, const char* what) {
    sqlite3_result_error(ctx, what, -1);
}

// A failure of the database inside a function (a sequence's NEXTVAL waiting
// for the file's lock, a read-only or full file) fails the calling statement
// with the same result code, so that it keeps its kind.
void reportError(sqlite3_context* ctx, const DatabaseError& e, const char* what) {
    // sqlite3_result_error sets SQLITE_ERROR. The switch then replaces it with a more specific
    // code where one applies, so the caller's fail() gives the error the same kind. Kinds not
    // listed keep SQLITE_ERROR.
    sqlite3_result_error(ctx, what, -1);
    switch (e.kind()) {
        case DatabaseError::Kind::LockTimeout:
            sqlite3_result_error_code(ctx, SQLITE_BUSY);
            break;
        case DatabaseError::Kind::ReadOnly:
            sqlite3_result_error_code(ctx, SQLITE_READONLY);
            break;
        case DatabaseError::Kind::Full:
            sqlite3_result_error_code(ctx, SQLITE_FULL);
            break;
        case DatabaseError::Kind::Io:
            sqlite3_result_error_code(ctx, SQLITE_IOERR);
            break;
        case DatabaseError::Kind::Constraint:
            sqlite3_result_error_code(ctx, SQLITE_CONSTRAINT);
            break;
        default:
            break;
    }
}

// No exception may cross SQLite's C frames, so each one is turned into the statement's error here.
// DatabaseError is caught first so that its kind survives.
void callFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    const auto* b = static_cast<const Binding*>(sqlite3_user_data(ctx));
    try {
        b->def->body(ctx, b->connection, arguments(argc, argv));
    } catch (const DatabaseError& e) {
        reportError(ctx, e, e.what());
    } catch (const std::exception& e) {
        reportError(ctx, e.what());
    }
}

// One registered unit, under its SQLite name and with its argument count.
struct UnitEntry {
    QString sqliteName;
    int argCount;
    SqliteProgramUnit unit;
};

// Function-local statics are built on first use, so registration also works from other static
// initialisers. The mutex guards the list against registration and connection opening at the same
// time.
std::mutex& unitsMutex() {
    static std::mutex m;
    return m;
}
std::vector<UnitEntry>& units() {
    static std::vector<UnitEntry> list;
    return list;
}

// Each binding holds its own copy of the unit, so registering a new unit under the same name later
// does not change connections that are already open.
struct UnitBinding {
    SqliteProgramUnit unit;
    SqliteConnection* connection;
};

void callUnit(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    const auto* b = static_cast<const UnitBinding*>(sqlite3_user_data(ctx));
    try {
        setResult(ctx, b->unit(*b->connection, arguments(argc, argv)));
    } catch (const DatabaseError& e) {
        reportError(ctx, e, e.message().toUtf8().constData());
    } catch (const std::exception& e) {
        reportError(ctx, e.what());
    }
}

// LIKE as Oracle does it: upper and lower case differ ('a' LIKE 'A' is
// false). Replaces SQLite's like(pattern, text[, escape]), which folds case;
// deterministic, so that an index may use it.
bool likeMatches(QStringView pattern, QStringView text, std::optional<QChar> escape) {
    // Matches with backtracking. `starP` is the position of the last % seen and `starT` is the
    // text position it has covered. For example, pattern "A%C" on "ABXC": A matches, % is
    // recorded, C fails against B and then X, and each failure lets % take one more character; C
    // then matches C and the pattern is used up.
    qsizetype p = 0, t = 0, starP = -1, starT = 0;
    while (t < text.size()) {
        if (p < pattern.size()) {
            const QChar c = pattern[p];
            // An escape character followed by a character matches that character literally, even %
            // or _. A mismatch falls through to backtracking. An escape character at the very end
            // of the pattern is compared as an ordinary character.
            if (escape && c == *escape && p + 1 < pattern.size()) {
                if (pattern[p + 1] == text[t]) {
                    p += 2;
                    ++t;
                    continue;
                }
            } else if (c == u'%') {
                starP = p++;
                starT = t;
                continue;
            } else if (c == u'_' || c == text[t]) {
                ++p;
                ++t;
                continue;
            }
        }
        if (starP < 0) return false;
        p = starP + 1;  // let the last % take one more character
        t = ++starT;
    }
    while (p < pattern.size() && pattern[p] == u'%') ++p;
    return p == pattern.size();
}

// A pattern that is a plain text followed by '%' only (or none): the
// text's UTF-8 bytes begin with (or equal) the pattern's, compared without
// converting either. A day's figures test tens of thousands of rows against
// 'Gerado Lote Entrada%' and 'ERROR%'.
std::optional<bool> plainPrefixMatch(sqlite3_value* pattern, sqlite3_value* text) {
    // Trailing %s are stripped from the pattern. For example, 'ERROR%' leaves 5 fixed bytes. If a
    // % or _ remains, there is no fast answer and nullopt is returned. A pattern of only %s leaves
    // 0 bytes, so it matches every non-NULL text. Comparing bytes is case-sensitive, like
    // likeMatches.
    const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(pattern));
    const int pn = sqlite3_value_bytes(pattern);
    int fixed = pn;
    while (fixed > 0 && p[fixed - 1] == '%') --fixed;
    if (std::memchr(p, '%', static_cast<size_t>(fixed)) ||
        std::memchr(p, '_', static_cast<size_t>(fixed)))
        return std::nullopt;
    const auto* t = reinterpret_cast<const char*>(sqlite3_value_text(text));
    const int tn = sqlite3_value_bytes(text);
    if (fixed == pn) return tn == pn && std::memcmp(t, p, static_cast<size_t>(pn)) == 0;
    return tn >= fixed && std::memcmp(t, p, static_cast<size_t>(fixed)) == 0;
}

void caseSensitiveLike(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    // Any NULL operand gives NULL, as LIKE does.
    for (int i = 0; i < argc; ++i)
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL) return sqlite3_result_null(ctx);
    // like(pattern, text): SQLite passes the pattern first.
    if (argc == 2)
        if (const std::optional<bool> m = plainPrefixMatch(argv[0], argv[1]))
            return sqlite3_result_int(ctx, *m ? 1 : 0);
    const auto text = [&](int i) {
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(argv[i])),
                                 sqlite3_value_bytes(argv[i]));
    };
    std::optional<QChar> escape;
    if (argc == 3) {
        const QString e = text(2);
        if (e.size() != 1) return reportError(ctx, "ESCAPE expression must be a single character");
        escape = e[0];
    }
    sqlite3_result_int(ctx, likeMatches(text(0), text(1), escape) ? 1 : 0);
}

}  // namespace

// Registers for 2 and 3 arguments, replacing SQLite's built-in like so that every LIKE on this
// connection is case-sensitive. A failed registration fails the connection with the Connect kind.
void registerOracleFunctions(sqlite3* db, SqliteConnection* connection) {
    for (int n : {2, 3}) {
        if (sqlite3_create_function_v2(
                db, "like", n, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                caseSensitiveLike, nullptr, nullptr, nullptr) != SQLITE_OK)
            throw DatabaseError(DatabaseError::Kind::Connect,
                                QStringLiteral("cannot register function like"));
    }
    for (const FunctionDef& def : kFunctions) {
        // minArgs -1: any number of arguments.
        for (int n = def.minArgs; n <= def.maxArgs; n = n < 0 ? def.maxArgs + 1 : n + 1) {
            auto* binding = new Binding{&def, connection};
            const int flags = SQLITE_UTF8 | (def.deterministic ? SQLITE_DETERMINISTIC : 0);
            if (sqlite3_create_function_v2(
                    db, def.name, n, flags, binding, callFunction, nullptr, nullptr,
                    [](void* p) { delete static_cast<Binding*>(p); }) != SQLITE_OK)
                throw DatabaseError(
                    DatabaseError::Kind::Connect,
                    QStringLiteral("cannot register function %1").arg(QLatin1String(def.name)));
        }
    }
}

// The name is split on dots and mapped to its SQLite object name. The same name with the same
// argCount replaces the earlier unit; a different argCount adds an entry, because SQLite tells
// functions apart by name and argument count. Only connections opened afterwards see the change.
void registerSqliteProgramUnit(const QString& qualifiedName, int argCount, SqliteProgramUnit unit) {
    std::lock_guard lock(unitsMutex());
    const QString name = sqliteObjectName(qualifiedName.split(u'.'));
    for (auto& e : units()) {
        if (e.sqliteName == name && e.argCount == argCount) {
            e.unit = std::move(unit);
            return;
        }
    }
    units().push_back({name, argCount, std::move(unit)});
}

void registerProgramUnits(sqlite3* db, SqliteConnection* connection) {
    // The lock is held for the whole loop, so a registration made meanwhile waits until this
    // connection has its full set.
    std::lock_guard lock(unitsMutex());
    for (const UnitEntry& e : units()) {
        auto* binding = new UnitBinding{e.unit, connection};
        if (sqlite3_create_function_v2(db, e.sqliteName.toUtf8().constData(), e.argCount,
                                       SQLITE_UTF8, binding, callUnit, nullptr, nullptr,
                                       [](void* p) { delete static_cast<UnitBinding*>(p); }) !=
            SQLITE_OK)
            throw DatabaseError(
                DatabaseError::Kind::Connect,
                QStringLiteral("cannot register program unit %1").arg(e.sqliteName));
    }
}

}  // namespace db

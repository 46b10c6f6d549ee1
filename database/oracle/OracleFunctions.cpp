// TRUNC/ROUND of numbers and Oracle's character functions. Lengths and
// positions count Unicode characters (code points), as Oracle does for
// VARCHAR2 in an AL32UTF8 database, so a character outside the BMP is never
// split.

#include "database/oracle/OracleDecimal.h"
#include "database/oracle/OracleFunctions.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace db::oracle {

namespace {

using detail::Decimal;

// The longest VARCHAR2 Oracle can return (MAX_STRING_SIZE = EXTENDED); a pad
// length above it is refused rather than allocated.
constexpr std::int64_t kMaxPadLength = 32767;

std::optional<QString> nullIfEmpty(QString text) {
    if (text.isEmpty()) return std::nullopt;
    return text;
}

std::u32string codePoints(QStringView text) {
    return text.toString().toStdU32String();
}

std::optional<QString> pad(QStringView text, std::int64_t length, QStringView padding, bool left,
                           const char* function) {
    if (text.isEmpty() || padding.isEmpty() || length < 1) return std::nullopt;
    if (length > kMaxPadLength) {
        throw std::invalid_argument(std::string(function) + ": length " + std::to_string(length) +
                                    " is over " + std::to_string(kMaxPadLength));
    }
    const std::u32string points = codePoints(text);
    const auto wanted = std::size_t(length);
    if (points.size() >= wanted) return QString::fromStdU32String(points.substr(0, wanted));
    const std::u32string padPoints = codePoints(padding);
    std::u32string fill;
    fill.reserve(wanted - points.size());
    for (std::size_t i = 0; fill.size() < wanted - points.size(); ++i) {
        fill.push_back(padPoints[i % padPoints.size()]);
    }
    const QString filler = QString::fromStdU32String(fill);
    return left ? filler + text.toString() : text.toString() + filler;
}

bool isBlank(QChar c) {
    return c == u' ';
}

}  // namespace

Number truncNumber(const Number& value, std::int64_t places) {
    if (const auto* integer = std::get_if<std::int64_t>(&value); integer && places >= 0) {
        return *integer;
    }
    return Decimal::fromNumber(value, "TRUNC").truncated(places).toNumber("TRUNC");
}

Number roundNumber(const Number& value, std::int64_t places) {
    if (const auto* integer = std::get_if<std::int64_t>(&value); integer && places >= 0) {
        return *integer;
    }
    return Decimal::fromNumber(value, "ROUND").rounded(places).toNumber("ROUND");
}

std::optional<QString> rpad(QStringView text, std::int64_t length, QStringView padding) {
    return pad(text, length, padding, false, "RPAD");
}

std::optional<QString> lpad(QStringView text, std::int64_t length, QStringView padding) {
    return pad(text, length, padding, true, "LPAD");
}

std::optional<QString> substr(QStringView text, std::int64_t position,
                              std::optional<std::int64_t> length) {
    if (length && *length < 1) return std::nullopt;
    const std::u32string points = codePoints(text);
    const auto size = std::int64_t(points.size());
    std::int64_t start = position == 0 ? 1 : position;
    if (start < 0) start += size + 1;
    if (start < 1 || start > size) return std::nullopt;
    const std::int64_t available = size - start + 1;
    const std::int64_t count = length ? std::min(*length, available) : available;
    return nullIfEmpty(
        QString::fromStdU32String(points.substr(std::size_t(start - 1), std::size_t(count))));
}

std::optional<QString> trim(QStringView text) {
    const auto first = std::find_if_not(text.begin(), text.end(), isBlank);
    const auto last = std::find_if_not(text.rbegin(), text.rend(), isBlank).base();
    if (first >= last) return std::nullopt;
    return QStringView(first, last).toString();
}

std::optional<QString> ltrim(QStringView text) {
    const auto first = std::find_if_not(text.begin(), text.end(), isBlank);
    return nullIfEmpty(QStringView(first, text.end()).toString());
}

std::optional<QString> rtrim(QStringView text) {
    const auto last = std::find_if_not(text.rbegin(), text.rend(), isBlank).base();
    return nullIfEmpty(QStringView(text.begin(), last).toString());
}

QString upper(QStringView text) {
    return text.toString().toUpper();
}

QString lower(QStringView text) {
    return text.toString().toLower();
}

}  // namespace db::oracle

// Oracle's built-in functions, as plain C++: the number and date formats of
// TO_CHAR and TO_DATE, TRUNC and ROUND of dates and numbers, RPAD, LPAD,
// SUBSTR and TRIM, with Oracle's results (an empty text is NULL, decimal
// rounding half away from zero, SUBSTR position 0 meaning 1).
//
// The SQLite backend registers these as SQL functions so that statements
// written for Oracle give Oracle's results on the embedded database; the
// PostgreSQL backend installs SQL functions with the same results.
//
// All functions are pure and safe to call from any thread. A NULL result is
// std::nullopt; callers pass NULL arguments through without calling (TO_CHAR
// with a NULL or '' format is NULL). A bad format or argument throws
// std::invalid_argument whose message names the function and the offending
// input; so do NaN and infinite doubles, which an Oracle NUMBER cannot hold.
//
// Dates are whole-second local times (Qt::LocalTime) handled by their calendar
// fields, so no time zone or DST shift enters a result; the calendar is the
// proleptic Gregorian one of QDate (Oracle switches to Julian before 1582).
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>
#include <variant>

namespace db::oracle {

// An Oracle NUMBER as the backends hand it over: an exact integer or a double.
using Number = std::variant<std::int64_t, double>;

// NLS_NUMERIC_CHARACTERS: decimal character first, group character second.
struct NumericCharacters {
    QChar decimal = u'.';
    QChar group = u',';
};

// Parses the third argument of TO_CHAR, e.g. "NLS_NUMERIC_CHARACTERS=',.'"
// (spaces and case as Oracle accepts them). Throws on any other text.
NumericCharacters parseNlsNumericCharacters(QStringView nlsParameter);

// TO_CHAR(number): Oracle's minimal text form ("TM9"): 12, -3.5, .5, -.25,
// with nls.decimal as the decimal character; when that text would be longer
// than 64 characters, the scientific "TME" form instead (1E+100, 1.5E-70).
QString toCharNumber(const Number& value, NumericCharacters nls = {});

// TO_CHAR(number, format). Elements: 9 0 . , D G $ EEEE, FM (first), S (first
// or last), MI and PR (last), X/x (hexadecimal, after optional 0s and FM), and
// the whole-format models TM, TM9, TME. B, V, L, C, U and RN throw.
// The value is rounded (decimal, half away from zero) to the format's fraction
// digits. The result has one character per position plus a leading sign
// position (blank when positive) unless FM, S, MI or PR is present; FM also
// drops trailing zeros in '9' positions after the decimal character.
// A zero integer part prints no digit where the format has fraction digits and
// no 0 before the decimal character ('9.99' gives "  .50" for 0.5, and
// "  .00" for 0), but "0" in an integer-only format ('9999' gives "    0").
// Too many integer digits give '#' over the whole width. An empty format
// ('', which is NULL in Oracle) gives an empty text, to be returned as NULL.
QString toCharNumber(const Number& value, QStringView format, NumericCharacters nls = {});

// TO_CHAR(date, format) with Oracle's date format elements: SYYYY YYYY Y,YYY
// YYY YY Y RRRR RR IYYY IYY IY I CC SCC, Q, MM MON MONTH (English names, case
// following the element's case as Oracle does: MON -> JAN, Mon -> Jan, mon ->
// jan; MONTH and DAY blank-padded to 9 unless FM), WW IW W, DDD DD D DY DAY
// (D = 1 on Sunday), J, HH HH12 HH24 MI SS SSSSS, AM PM A.M. P.M., AD BC A.D.
// B.C., FM (toggles: no padding, no leading zeros), FX (no effect on output),
// punctuation - / , . ; : and spaces, and "quoted text". Unknown elements
// throw. A format of nothing but FM/FX gives an empty text, which callers
// return as NULL.
QString toCharDate(const QDateTime& value, QStringView format);

// TO_DATE(text, format): the same elements for parsing, except Q, WW, IW, W,
// CC, SCC and the ISO years, which Oracle refuses in input formats. Outside FX,
// a punctuation character of the format matches any run of non-alphanumeric
// characters, numbers may have fewer digits, month names are accepted for MM,
// MON and MONTH alike, and the text may end early. Missing parts default as
// Oracle does (year: current year, month: current month, day 1, time
// 00:00:00); YY/YYY/Y take the missing digits from the current year, RR picks
// the century nearest the current year. An empty text (NULL in Oracle) gives a
// null QDateTime. Throws, naming the text and format, when they disagree or
// the date is not valid.
QDateTime toDate(QStringView text, QStringView format);

// TRUNC(date[, format]) and ROUND(date[, format]); formats DD (default), DDD,
// J, MM MON MONTH RM, YYYY YYY YY Y YEAR SYYYY SYEAR, IYYY IYY IY I, CC SCC,
// Q, HH HH12 HH24, MI, DAY DY D (start of week, Sunday under AMERICA), IW (ISO
// week, Monday), WW (weekday of January 1st), W (weekday of the 1st). ROUND
// goes up from noon (days), the 16th (months), the 16th of the quarter's
// second month (Q), July 1st (years), the 51st year (centuries), half a period
// (weeks, ISO years), 30 minutes (HH) and 30 seconds (MI).
QDateTime truncDate(const QDateTime& value, QStringView format = u"DD");
QDateTime roundDate(const QDateTime& value, QStringView format = u"DD");

// TRUNC(number[, places]) and ROUND(number[, places]) with decimal results
// (ROUND(1.005, 2) = 1.01, ROUND(-2.5) = -3); places may be negative.
// The result is an integer whenever it has no fraction and fits 64 bits.
Number truncNumber(const Number& value, std::int64_t places = 0);
Number roundNumber(const Number& value, std::int64_t places = 0);

// RPAD/LPAD(text, length[, pad]): length in characters; a longer text is cut
// to length; length < 1, or an empty pad, gives NULL; an empty text is NULL.
// A length over 32767 (Oracle's longest VARCHAR2) throws.
std::optional<QString> rpad(QStringView text, std::int64_t length, QStringView pad = u" ");
std::optional<QString> lpad(QStringView text, std::int64_t length, QStringView pad = u" ");

// SUBSTR(text, position[, length]): position 0 counts as 1, a negative
// position counts from the end; length < 1 gives NULL; an empty result is NULL.
std::optional<QString> substr(QStringView text, std::int64_t position,
                              std::optional<std::int64_t> length = std::nullopt);

// TRIM/LTRIM/RTRIM(text) of blanks (U+0020 only, as Oracle); an empty result
// is NULL.
std::optional<QString> trim(QStringView text);
std::optional<QString> ltrim(QStringView text);
std::optional<QString> rtrim(QStringView text);

// UPPER/LOWER with full Unicode case mapping ('ímpar' -> 'ÍMPAR').
QString upper(QStringView text);
QString lower(QStringView text);

}  // namespace db::oracle

// TO_CHAR(date, format) and TRUNC/ROUND of dates. Dates are handled by
// their calendar fields, never through epoch seconds, so a local-time DST
// shift cannot move a result.

#include "database/oracle/DateElements.h"
#include "database/oracle/OracleFunctions.h"

#include <QTime>

#include <array>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <utility>

namespace db::oracle {

namespace {

using namespace detail;

// MONTH and DAY are padded to their longest English name.
constexpr qsizetype kMonthWidth = 9;
constexpr qsizetype kDayWidth = 9;

// Oracle spells names in the case of the element: MON -> JAN, Mon -> Jan,
// mon -> jan. The first two letters decide.
QString applyCase(QStringView upperName, QStringView written) {
    QChar first;
    QChar second;
    for (const QChar c : written) {
        if (!c.isLetter()) continue;
        if (first.isNull()) {
            first = c;
        } else {
            second = c;
            break;
        }
    }
    if (first.isLower()) return upperName.toString().toLower();
    if (!second.isNull() && second.isLower()) {
        return upperName.first(1).toString() + upperName.sliced(1).toString().toLower();
    }
    return upperName.toString();
}

QString number(qint64 value, qsizetype width, bool fillMode) {
    const QString digits = QString::number(value);
    return fillMode ? digits : digits.rightJustified(width, u'0');
}

QString formatElement(Element element, QStringView written, const QDateTime& value, bool fm) {
    const QDate date = value.date();
    const QTime time = value.time();
    const int year = date.year();
    const int absYear = std::abs(year);
    const QString sign = year < 0 ? QStringLiteral("-") : (fm ? QString() : QStringLiteral(" "));
    switch (element) {
        case Element::SYYYY:
            return sign + number(absYear, 4, fm);
        case Element::YYYY:
        case Element::RRRR:
            return number(absYear, 4, fm);
        case Element::YCommaYYY:
            return QString::number(absYear / 1000) + u',' + number(absYear % 1000, 3, false);
        case Element::YYY:
            return number(absYear % 1000, 3, fm);
        case Element::YY:
        case Element::RR:
            return number(absYear % 100, 2, fm);
        case Element::Y:
            return number(absYear % 10, 1, fm);
        case Element::IYYY:
            return number(isoYearOf(date), 4, fm);
        case Element::IYY:
            return number(isoYearOf(date) % 1000, 3, fm);
        case Element::IY:
            return number(isoYearOf(date) % 100, 2, fm);
        case Element::I:
            return number(isoYearOf(date) % 10, 1, fm);
        case Element::CC:
            return number((absYear + 99) / 100, 2, fm);
        case Element::SCC:
            return sign + number((absYear + 99) / 100, 2, fm);
        case Element::Q:
            return number((date.month() - 1) / 3 + 1, 1, fm);
        case Element::MM:
            return number(date.month(), 2, fm);
        case Element::MONTH: {
            const QString name = applyCase(kMonths[date.month() - 1], written);
            return fm ? name : name.leftJustified(kMonthWidth);
        }
        case Element::MON:
            return applyCase(kMonths[date.month() - 1].first(3), written);
        case Element::WW:
            return number((date.dayOfYear() - 1) / 7 + 1, 2, fm);
        case Element::IW:
            return number(date.weekNumber(), 2, fm);
        case Element::W:
            return number((date.day() - 1) / 7 + 1, 1, fm);
        case Element::DDD:
            return number(date.dayOfYear(), 3, fm);
        case Element::DD:
            return number(date.day(), 2, fm);
        case Element::D:
            return number(sundayBasedWeekday(date), 1, fm);
        case Element::DAY: {
            const QString name = applyCase(kDays[sundayBasedWeekday(date) - 1], written);
            return fm ? name : name.leftJustified(kDayWidth);
        }
        case Element::DY:
            return applyCase(kDays[sundayBasedWeekday(date) - 1].first(3), written);
        case Element::J:
            return number(date.toJulianDay(), 7, fm);
        case Element::HH:
        case Element::HH12:
            return number(time.hour() % 12 == 0 ? 12 : time.hour() % 12, 2, fm);
        case Element::HH24:
            return number(time.hour(), 2, fm);
        case Element::MI:
            return number(time.minute(), 2, fm);
        case Element::SS:
            return number(time.second(), 2, fm);
        case Element::SSSSS:
            return number(time.msecsSinceStartOfDay() / 1000, 5, fm);
        case Element::AM:
        case Element::PM:
            return applyCase(time.hour() < 12 ? u"AM" : u"PM", written);
        case Element::AMDots:
        case Element::PMDots:
            return applyCase(time.hour() < 12 ? u"A.M." : u"P.M.", written);
        case Element::AD:
        case Element::BC:
            return applyCase(year > 0 ? u"AD" : u"BC", written);
        case Element::ADDots:
        case Element::BCDots:
            return applyCase(year > 0 ? u"A.D." : u"B.C.", written);
        case Element::FM:
        case Element::FX:
            break;
    }
    return {};
}

enum class Unit {
    Century,
    Year,
    IsoYear,
    Quarter,
    Month,
    WeekOfYear,
    IsoWeek,
    WeekOfMonth,
    Day,
    StartOfWeek,
    Hour,
    Minute
};

Unit unitOf(QStringView format, const char* function) {
    static const std::array<std::pair<QStringView, Unit>, 31> units{{
        {u"CC", Unit::Century},      {u"SCC", Unit::Century},    {u"SYYYY", Unit::Year},
        {u"YYYY", Unit::Year},       {u"YEAR", Unit::Year},      {u"SYEAR", Unit::Year},
        {u"YYY", Unit::Year},        {u"YY", Unit::Year},        {u"Y", Unit::Year},
        {u"IYYY", Unit::IsoYear},    {u"IYY", Unit::IsoYear},    {u"IY", Unit::IsoYear},
        {u"I", Unit::IsoYear},       {u"Q", Unit::Quarter},      {u"MONTH", Unit::Month},
        {u"MON", Unit::Month},       {u"MM", Unit::Month},       {u"RM", Unit::Month},
        {u"WW", Unit::WeekOfYear},   {u"IW", Unit::IsoWeek},     {u"W", Unit::WeekOfMonth},
        {u"DDD", Unit::Day},         {u"DD", Unit::Day},         {u"J", Unit::Day},
        {u"DAY", Unit::StartOfWeek}, {u"DY", Unit::StartOfWeek}, {u"D", Unit::StartOfWeek},
        {u"HH", Unit::Hour},         {u"HH12", Unit::Hour},      {u"HH24", Unit::Hour},
        {u"MI", Unit::Minute},
    }};
    const QStringView trimmed = format.trimmed();
    for (const auto& [name, unit] : units) {
        if (trimmed.compare(name, Qt::CaseInsensitive) == 0) return unit;
    }
    throw std::invalid_argument(std::string(function) + ": invalid date format '" +
                                format.toString().toStdString() + "'");
}

void checkValid(const QDateTime& value, const char* function) {
    if (!value.isValid()) throw std::invalid_argument(std::string(function) + ": invalid date");
}

// The date and time of day (seconds, may exceed one day) as a local QDateTime.
QDateTime makeDateTime(QDate date, qint64 secondsOfDay) {
    date = date.addDays(secondsOfDay / 86400);
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(int(secondsOfDay % 86400 * 1000)));
}

qint64 secondsOfDay(const QDateTime& value) {
    return value.time().msecsSinceStartOfDay() / 1000;
}

QDate truncatedDay(QDate d, Unit unit) {
    switch (unit) {
        case Unit::Century:
            return QDate(centuryStart(d.year()), 1, 1);
        case Unit::Year:
            return QDate(d.year(), 1, 1);
        case Unit::IsoYear:
            return isoYearStart(isoYearOf(d));
        case Unit::Quarter:
            return QDate(d.year(), (d.month() - 1) / 3 * 3 + 1, 1);
        case Unit::Month:
            return QDate(d.year(), d.month(), 1);
        case Unit::WeekOfYear:
            return d.addDays(-((d.dayOfYear() - 1) % 7));
        case Unit::IsoWeek:
            return d.addDays(1 - d.dayOfWeek());
        case Unit::WeekOfMonth:
            return d.addDays(-((d.day() - 1) % 7));
        case Unit::StartOfWeek:
            return d.addDays(-(d.dayOfWeek() % 7));
        default:
            return d;
    }
}

QDate addYears(QDate d, int years) {
    // Century starts can cross year 0, which does not exist.
    int year = d.year() + years;
    if (d.year() < 0 && year >= 0) ++year;
    return QDate(year, d.month(), d.day());
}

}  // namespace

QString toCharDate(const QDateTime& value, QStringView format) {
    checkValid(value, "TO_CHAR");
    QString result;
    bool fm = false;
    for (const Token& token : tokenize(format, "TO_CHAR")) {
        if (!token.isElement) {
            result += token.text;
        } else if (token.element == Element::FM) {
            fm = !fm;
        } else if (token.element != Element::FX) {
            result += formatElement(token.element, token.text, value, fm);
        }
    }
    return result;
}

QDateTime truncDate(const QDateTime& value, QStringView format) {
    checkValid(value, "TRUNC");
    const Unit unit = unitOf(format, "TRUNC");
    const QDate date = value.date();
    const qint64 seconds = secondsOfDay(value);
    switch (unit) {
        case Unit::Hour:
            return makeDateTime(date, seconds / 3600 * 3600);
        case Unit::Minute:
            return makeDateTime(date, seconds / 60 * 60);
        default:
            return makeDateTime(truncatedDay(date, unit), 0);
    }
}

QDateTime roundDate(const QDateTime& value, QStringView format) {
    checkValid(value, "ROUND");
    const Unit unit = unitOf(format, "ROUND");
    const QDate date = value.date();
    const qint64 seconds = secondsOfDay(value);
    const QDate start = truncatedDay(date, unit);
    // Seconds since the start of the truncated period.
    const qint64 elapsed = start.daysTo(date) * 86400 + seconds;
    switch (unit) {
        case Unit::Century:
            return makeDateTime(date.year() - start.year() >= 50 ? addYears(start, 100) : start, 0);
        case Unit::Year:  // rounds up from July 1
            return makeDateTime(date.month() >= 7 ? start.addYears(1) : start, 0);
        case Unit::IsoYear: {
            const QDate next = isoYearStart(isoYearOf(date) + 1);
            return makeDateTime(2 * elapsed >= start.daysTo(next) * 86400 ? next : start, 0);
        }
        case Unit::Quarter: {  // rounds up from the 16th day of the quarter's second month
            const int inQuarter = (date.month() - 1) % 3;
            const bool up = inQuarter == 2 || (inQuarter == 1 && date.day() >= 16);
            return makeDateTime(up ? start.addMonths(3) : start, 0);
        }
        case Unit::Month:  // rounds up from the 16th
            return makeDateTime(date.day() >= 16 ? start.addMonths(1) : start, 0);
        case Unit::WeekOfYear:
        case Unit::IsoWeek:
        case Unit::WeekOfMonth:
        case Unit::StartOfWeek:  // rounds up from half a week (3.5 days) in
            return makeDateTime(2 * elapsed >= 7 * 86400 ? start.addDays(7) : start, 0);
        case Unit::Day:
            return makeDateTime(date, seconds >= 12 * 3600 ? 86400 : 0);
        case Unit::Hour:
            return makeDateTime(date, (seconds + 1800) / 3600 * 3600);
        case Unit::Minute:
            return makeDateTime(date, (seconds + 30) / 60 * 60);
    }
    return value;
}

}  // namespace db::oracle

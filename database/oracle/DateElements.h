// Date format model elements shared by TO_CHAR(date) and TO_DATE inside the
// oracle_functions library: the element names, the tokenizer, English month
// and day names, and calendar helpers (weeks start on Sunday for D, DAY and
// DY, as under NLS_TERRITORY AMERICA; ISO weeks on Monday).
//
// Constants and pure functions only: safe on any thread.
#pragma once

#include <QDate>
#include <QString>
#include <QStringView>

#include <array>
#include <vector>

namespace db::oracle::detail {

// clang-format off
enum class Element {
    SYYYY, YYYY, YCommaYYY, YYY, YY, Y, IYYY, IYY, IY, I, RRRR, RR, CC, SCC,
    Q, MM, MONTH, MON, WW, IW, W, DDD, DD, D, DAY, DY, J,
    HH, HH12, HH24, MI, SS, SSSSS,
    AM, PM, AMDots, PMDots, AD, BC, ADDots, BCDots, FM, FX
};
// clang-format on

// Punctuation allowed between elements without quotes.
constexpr QStringView kPunctuation = u" -/,.;:";

constexpr std::array<QStringView, 12> kMonths{u"JANUARY",   u"FEBRUARY", u"MARCH",    u"APRIL",
                                              u"MAY",       u"JUNE",     u"JULY",     u"AUGUST",
                                              u"SEPTEMBER", u"OCTOBER",  u"NOVEMBER", u"DECEMBER"};
// Index 0 is Sunday, matching D = 1 for Sunday.
constexpr std::array<QStringView, 7> kDays{u"SUNDAY",   u"MONDAY", u"TUESDAY", u"WEDNESDAY",
                                           u"THURSDAY", u"FRIDAY", u"SATURDAY"};

struct Token {
    bool isElement = false;
    Element element = Element::FM;
    QString text;  // the element as written (for its letter case) or the literal
};

// Splits a format into elements (longest name first: MONTH before MON, DDD
// before DD), punctuation and "quoted text". Throws std::invalid_argument
// naming `function` for an unknown element or an unterminated quote.
std::vector<Token> tokenize(QStringView format, const char* function);

int isoYearOf(QDate date);
// Monday of ISO week 1 of an ISO year: the week that holds January 4.
QDate isoYearStart(int isoYear);
// 1 on Sunday .. 7 on Saturday.
int sundayBasedWeekday(QDate date);
// First year of the century holding `year` (2001 for 2024).
int centuryStart(int year);

}  // namespace db::oracle::detail

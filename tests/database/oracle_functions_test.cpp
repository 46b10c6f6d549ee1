// Oracle function semantics: each table holds the result Oracle gives for the
// call, so a case failing here means the SQLite backend would answer a
// statement differently from Oracle (and from the PostgreSQL compat functions,
// which are checked against the same values).

#include "database/oracle/OracleFunctions.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QTime>

#include <cstdio>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

using db::oracle::Number;
using db::oracle::NumericCharacters;

// Converts to std::string so gtest prints the QString as readable text in its failure messages.
std::string str(const QString& text) {
    return text.toStdString();
}
// Quotes a present value and prints NULL for an absent one, so a comparison tells an empty result
// from a NULL one.
std::string str(const std::optional<QString>& text) {
    return text ? '\'' + text->toStdString() + '\'' : std::string("NULL");
}

// Builds a local date-time. The time parts default to zero, so at(y, m, d) is midnight.
QDateTime at(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second));
}

// Prints the alternative held as well as the value. Comparing two describe() strings therefore
// fails when the value is right but held as the wrong type. %.17g gives enough significant digits
// to tell any two doubles apart. A Number that is not an int64 is read as a double.
std::string describe(const Number& n) {
    if (const auto* i = std::get_if<std::int64_t>(&n)) return "int " + std::to_string(*i);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "double %.17g", std::get<double>(n));
    return buffer;
}

// Runs `call` and expects std::invalid_argument whose message names the
// function and holds `fragment` (the offending input).
template <typename Call>
void expectInvalid(Call call, const std::string& function, const std::string& fragment) {
    // ADD_FAILURE is non-fatal, so a table loop that calls this keeps checking its remaining
    // inputs after one is wrongly accepted. Any exception other than std::invalid_argument escapes
    // and fails the test.
    try {
        call();
        ADD_FAILURE() << function << " accepted " << fragment;
    } catch (const std::invalid_argument& e) {
        const std::string message = e.what();
        // rfind with position 0 is a prefix test: the message must start with the function name
        // and a colon, for example "TO_CHAR:".
        EXPECT_EQ(message.rfind(function + ":", 0), 0u) << message;
        // The offending input may appear anywhere in the message.
        EXPECT_NE(message.find(fragment), std::string::npos) << message;
    }
}

// ---- TO_CHAR(number, format) -------------------------------------------------

struct NumberFormatCase {
    // Either alternative may be given, so each case also exercises the int64 or double path of the
    // formatter.
    Number value;
    const char16_t* format;
    // An empty string here pairs with the NULL-format case and is compared through str(), which
    // prints NULL as the word NULL.
    const char* expected;
    // Cases that omit this use the default, under which G prints ',' and D prints '.'. The 3148.5
    // case checks this.
    NumericCharacters nls = {};
};

// Width rule: the result has one character per format position plus one
// leading sign position (blank when positive) unless FM, S, MI or PR is
// present; PR takes two ('<' '>' or blanks). A zero integer part prints no
// digit when the format has fraction digits and no '0' before the decimal
// character: Oracle's own examples are TO_CHAR(0,'99.99') = '   .00' and
// TO_CHAR(0,'9999') = '    0', so TO_CHAR(0,'9.99') = '  .00' (two blanks: the
// sign position and the '9').
TEST(OracleToCharNumber, FormatModels) {
    // Decimal first, group second. The 1234.5 cases show D becoming ',' and G becoming '.' under
    // these settings.
    const NumericCharacters commaDecimal{u',', u'.'};
    // The width rule can be checked against these rows. 1.005 with '9.99' gives 4 positions plus
    // the sign position, so 5 characters: " 1.01". That 1.01 needs decimal rounding, because the
    // double nearest 1.005 lies just below it. Overflow fills the whole width: 1234 with '99' has
    // 2 positions plus sign, so "###", and FM drops the sign position, so "##". 9.99 with '9.9'
    // rounds to 10.0, which needs two integer digits, so 3+1 gives "####".
    const std::vector<NumberFormatCase> cases = {
        // Zero and values below one.
        {0.0, u"9.99", "  .00"},
        {std::int64_t{0}, u"99.99", "   .00"},
        {std::int64_t{0}, u"9999", "    0"},
        {std::int64_t{0}, u"90.99", "  0.00"},
        {0.4, u"999", "   0"},
        {0.5, u"9.99", "  .50"},
        {-0.5, u"9.99", " -.50"},
        {-0.2, u"99.90", "  -.20"},
        {-0.001, u"9.99", "  .00"},  // rounds to zero, which has no sign
        // Rounding is decimal, half away from zero.
        {1.005, u"9.99", " 1.01"},
        {2.5, u"9", " 3"},
        {-2.5, u"9", "-3"},
        {123.456, u"999.999", " 123.456"},
        {-123.456, u"999.999", "-123.456"},
        {-1234, u"9999", "-1234"},
        // Overflow: '#' over the width.
        {std::int64_t{1234}, u"99", "###"},
        {std::int64_t{1234}, u"FM99", "##"},
        {9.99, u"9.9", "####"},
        {12345.567, u"9,999", "######"},
        {std::int64_t{124}, u"$99", "####"},
        // FM: no padding; trailing zeros in '9' positions after the point go.
        {0.5, u"FM9.99", ".5"},
        {0.0, u"FM9.99", "0."},
        {std::int64_t{1}, u"FM9.99", "1."},
        {std::int64_t{12923}, u"FM99999.99", "12923."},
        {1.5, u"FM9.90", "1.50"},
        {0.3, u"FM00.99", "00.3"},
        {std::int64_t{555}, u"FM999.009", "555.00"},
        {-1.5, u"FM9.99", "-1.5"},
        // Group separators print only after a digit; '0' forces zeros.
        {std::int64_t{12}, u"9,999", "    12"},
        {std::int64_t{1485}, u"9,999", " 1,485"},
        {std::int64_t{1234567}, u"9,999,999", " 1,234,567"},
        {std::int64_t{12}, u"0,000", " 0,012"},
        {std::int64_t{12}, u"9990999.9", "    0012.0"},
        {3148.5, u"9G999D999", " 3,148.500"},
        {1234.5, u"FM999G990D00", "1.234,50", commaDecimal},
        {1234.5, u"999G990D00", "   1.234,50", commaDecimal},
        {1234.5, u"9,999.00", " 1,234.50", commaDecimal},  // ',' and '.' ignore NLS
        // Sign elements.
        {std::int64_t{12}, u"S99", "+12"},
        {std::int64_t{-7}, u"S99", " -7"},
        {std::int64_t{12}, u"99S", "12+"},
        {std::int64_t{-7}, u"99S", " 7-"},
        {std::int64_t{-12}, u"999MI", " 12-"},
        {std::int64_t{12}, u"999mi", " 12 "},
        {std::int64_t{485}, u"FM999MI", "485"},
        {std::int64_t{-12}, u"999PR", " <12>"},
        {std::int64_t{12}, u"999PR", "  12 "},
        {std::int64_t{7}, u"FM9999PR", "7"},
        {std::int64_t{-7}, u"FM9999PR", "<7>"},
        {std::int64_t{12}, u"$99", " $12"},
        {std::int64_t{-7}, u"$99", " -$7"},
        {std::int64_t{124}, u"FM$99", "###"},
        // EEEE: one digit before the point, a blank and the sign position first.
        {123.456, u"9.9EEEE", "  1.2E+02"},
        {std::int64_t{-125}, u"9.9EEEE", " -1.3E+02"},
        {std::int64_t{999}, u"9.9EEEE", "  1.0E+03"},
        {0.00123, u"9.9EEEE", "  1.2E-03"},
        {0.0, u"9.9EEEE", "  0.0E+00"},
        {1e123, u"9.9EEEE", "  1.0E+123"},
        {123.456, u"FM9.9EEEE", "1.2E+02"},
        // Hexadecimal, rounded to an integer.
        {std::int64_t{123}, u"XX", " 7B"},
        {std::int64_t{123}, u"xx", " 7b"},
        {std::int64_t{255}, u"XXXX", "   FF"},
        {std::int64_t{123}, u"0XXX", " 007B"},
        {std::int64_t{123}, u"FM0XXX", "007B"},
        {123.5, u"XX", " 7C"},
        {std::int64_t{9234}, u"xx", "###"},
        // Text minimum forms.
        {123.456, u"TM", "123.456"},
        {0.5, u"tm9", ".5"},
        {std::int64_t{1500}, u"TME", "1.5E+03"},
        {std::int64_t{1}, u"", ""},  // a NULL format: NULL
        // 64-bit integers keep every digit.
        {std::numeric_limits<std::int64_t>::max(), u"9999999999999999999", " 9223372036854775807"},
    };
    // The trailing message names the value, its type and the format, so a failing row can be found
    // without an index.
    for (const auto& c : cases) {
        EXPECT_EQ(str(db::oracle::toCharNumber(c.value, c.format, c.nls)), c.expected)
            << describe(c.value) << " with '" << str(QString::fromUtf16(c.format)) << "'";
    }
}

// The one-argument overload gives the text-minimum form: no padding, no leading zero before the
// point, and no trailing zeros.
TEST(OracleToCharNumber, MinimalText) {
    const std::vector<std::pair<Number, const char*>> cases = {
        {std::int64_t{12}, "12"},
        {-3.5, "-3.5"},
        {0.5, ".5"},
        {-0.25, "-.25"},
        {0.0, "0"},
        {-0.0, "0"},
        {0.1, ".1"},  // the shortest decimal form of the double, not its binary value
        {1e20, "100000000000000000000"},
        {1.5e-10, ".00000000015"},
        {1e100, "1E+100"},  // over 64 characters: scientific
        {std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
    };
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(str(db::oracle::toCharNumber(value)), expected) << describe(value);
    }
    // Only the decimal character of the NLS setting shows here, because the minimal form has no
    // group separators.
    EXPECT_EQ(str(db::oracle::toCharNumber(1.5, NumericCharacters{u',', u'.'})), "1,5");
}

TEST(OracleToCharNumber, RejectsBadModels) {
    // These are invalid models: repeated or misplaced decimal, group or sign elements, unknown
    // letters, EEEE not at the end, a doubled '$', and FM with nothing to format.
    for (const char16_t* format :
         {u"99X9", u"9.9.9", u"9D9.9", u"9.9,9", u",999", u"MI999", u"99MI9", u"S99S", u"99PRMI",
          u"abc", u"B999", u"9EEEE9", u"9,9EEEE", u"$$99", u"FM"}) {
        // Built before the lambda, because the lambda captures by reference and is run only inside
        // expectInvalid. The message must quote the whole model.
        const QString text = QString::fromUtf16(format);
        expectInvalid([&] { db::oracle::toCharNumber(std::int64_t{1}, text); }, "TO_CHAR",
                      "'" + str(text) + "'");
    }
    // Hexadecimal formatting of a negative value is rejected, and the message carries the value.
    expectInvalid([] { db::oracle::toCharNumber(std::int64_t{-1}, u"XX"); }, "TO_CHAR", "-1");
    // NaN has no decimal form; the message must contain "NaN".
    expectInvalid([] { db::oracle::toCharNumber(std::numeric_limits<double>::quiet_NaN()); },
                  "TO_CHAR", "NaN");
}

// The keyword is matched case-insensitively, and blanks around it and the '=' are skipped. The
// first quoted character becomes the decimal character, the second the group separator.
TEST(OracleToCharNumber, NlsNumericCharacters) {
    const auto nls = db::oracle::parseNlsNumericCharacters(u"NLS_NUMERIC_CHARACTERS=',.'");
    EXPECT_EQ(nls.decimal, u',');
    EXPECT_EQ(nls.group, u'.');
    // A blank is accepted as the group separator.
    const auto spaced = db::oracle::parseNlsNumericCharacters(u" nls_numeric_characters = '. ' ");
    EXPECT_EQ(spaced.decimal, u'.');
    EXPECT_EQ(spaced.group, u' ');
    // Rejected inputs: another parameter, equal characters, a digit, a single character, and a
    // sign character. Each error is reported under TO_CHAR with the input text.
    for (const char16_t* bad :
         {u"NLS_CURRENCY='$'", u"NLS_NUMERIC_CHARACTERS='..'", u"NLS_NUMERIC_CHARACTERS='1.'",
          u"NLS_NUMERIC_CHARACTERS=','", u"NLS_NUMERIC_CHARACTERS='-,'"}) {
        const QString text = QString::fromUtf16(bad);
        expectInvalid([&] { db::oracle::parseNlsNumericCharacters(text); }, "TO_CHAR", str(text));
    }
}

// ---- ROUND / TRUNC of numbers --------------------------------------------------

TEST(OracleNumberRounding, DecimalHalfAwayFromZero) {
    // round selects ROUND or TRUNC. expected is compared through describe(), so the result type is
    // checked as well. 2.5 rounds to int 3, while ROUND(1.005, 2) stays a double.
    struct Case {
        bool round;
        Number value;
        std::int64_t places;
        Number expected;
    };
    // ROUND(maxInt, -1) carries past the last digit to ...810, which int64 cannot hold, so the
    // result must be a double.
    const std::int64_t maxInt = std::numeric_limits<std::int64_t>::max();
    // places may be negative, rounding left of the point: 1234.5678 at -2 gives 1200. Huge place
    // counts leave the value alone (positive) or reach zero (negative).
    const std::vector<Case> cases = {
        {true, 1.005, 2, 1.01},
        {true, 2.675, 2, 2.68},
        {true, 1.45, 1, 1.5},
        {true, 2.5, 0, std::int64_t{3}},
        {true, -2.5, 0, std::int64_t{-3}},
        {true, 0.5, 0, std::int64_t{1}},
        {true, -0.4, 0, std::int64_t{0}},
        {true, 9.995, 2, std::int64_t{10}},  // the carry leaves no fraction: an integer
        {true, 1234.5678, -2, std::int64_t{1200}},
        {true, std::int64_t{1250}, -2, std::int64_t{1300}},
        {true, std::int64_t{-1250}, -2, std::int64_t{-1300}},
        {true, std::int64_t{42}, 3, std::int64_t{42}},
        {true, maxInt, -1, 9223372036854775810.0},  // past int64: a double
        {true, 1e300, 0, 1e300},
        {true, 5e-324, 2, std::int64_t{0}},
        {true, 1.23456789, 1000000, 1.23456789},
        {true, 123.0, -1000000, std::int64_t{0}},
        {false, -1.99, 0, std::int64_t{-1}},
        {false, 1.999, 2, 1.99},
        {false, 123.456, -1, std::int64_t{120}},
        {false, std::int64_t{129}, -1, std::int64_t{120}},
        {false, std::int64_t{-129}, -1, std::int64_t{-120}},
        {false, 0.29, 1, 0.2},
    };
    // The message rebuilds the call, for example ROUND(double 1.005, 2).
    for (const auto& c : cases) {
        const Number got = c.round ? db::oracle::roundNumber(c.value, c.places)
                                   : db::oracle::truncNumber(c.value, c.places);
        EXPECT_EQ(describe(got), describe(c.expected))
            << (c.round ? "ROUND(" : "TRUNC(") << describe(c.value) << ", " << c.places << ")";
    }
    // Called with the value alone, relying on a default place count. The message must say
    // "infinite".
    expectInvalid([] { db::oracle::roundNumber(std::numeric_limits<double>::infinity()); }, "ROUND",
                  "infinite");
}

// ---- TO_CHAR(date, format) -------------------------------------------------------

TEST(OracleToCharDate, FormatElements) {
    // One instant serves every element. SSSSS is seconds past midnight: 14*3600 + 7*60 + 9 =
    // 50829. HH with AM prints 02 PM for hour 14.
    const QDateTime tuesday = at(2024, 3, 5, 14, 7, 9);
    const std::vector<std::pair<const char16_t*, const char*>> cases = {
        {u"DD/MM/YYYY HH24:MI:SS", "05/03/2024 14:07:09"},
        {u"HH24:MI", "14:07"},
        {u"Mon", "Mar"},
        {u"MON", "MAR"},
        {u"mon", "mar"},
        {u"Month", "March    "},
        {u"MONTH", "MARCH    "},
        {u"FMMonth", "March"},
        {u"FMDD", "5"},
        {u"FMDD/MM", "5/3"},     // FM stays on...
        {u"FMDD/FMMM", "5/03"},  // ...until the next FM turns it off
        {u"DD-MON-YY", "05-MAR-24"},
        {u"Day", "Tuesday  "},
        {u"DY", "TUE"},
        {u"dy", "tue"},
        {u"D", "3"},  // Sunday is 1
        {u"HH:MI AM", "02:07 PM"},
        {u"hh12 a.m.", "02 p.m."},
        {u"DDD Q WW W IW", "065 1 10 1 10"},
        {u"J", "2460375"},
        {u"SSSSS", "50829"},
        {u"YYYY\"-Q\"Q", "2024-Q1"},
        {u"YYY YY Y RRRR RR", "024 24 4 2024 24"},
        {u"CC AD", "21 AD"},
        {u"Y,YYY", "2,024"},
        {u"FXDD.MM.YYYY;", "05.03.2024;"},
    };
    for (const auto& [format, expected] : cases) {
        EXPECT_EQ(str(db::oracle::toCharDate(tuesday, format)), expected)
            << str(QString::fromUtf16(format));
    }
    // Hour 0 prints as 12 in the 12-hour form, with AM.
    EXPECT_EQ(str(db::oracle::toCharDate(at(2024, 3, 5, 0, 30), u"HH12:MI AM")), "12:30 AM");
    // A year below 1000 is zero-padded to four digits by YYYY. FM removes the padding, giving 824.
    EXPECT_EQ(str(db::oracle::toCharDate(at(824, 3, 5), u"YYYY FMYYYY")), "0824 824");
    // Rejected date models: an unknown element, an unterminated quoted literal, and characters
    // that are not accepted as separators.
    for (const char16_t* bad : {u"DD/MM/YYYY T", u"YYYY\"open", u"*", u"DD_MM"}) {
        const QString text = QString::fromUtf16(bad);
        expectInvalid([&] { db::oracle::toCharDate(tuesday, text); }, "TO_CHAR", str(text));
    }
}

// ---- TO_DATE -----------------------------------------------------------------------

TEST(OracleToDate, ReadsTextLikeOracle) {
    // RR results depend on the current year, so the expected values are built from it at run time.
    const int currentYear = QDate::currentDate().year();
    // RR maps a two-digit year to the nearest century only while the current year is in the first
    // half of its century. In the second half the expectations below would be wrong, so the test
    // stops.
    ASSERT_LT(currentYear % 100, 50) << "the RR cases below assume a year xx00-xx49";
    // Century base, for example 2000 for any year 2000-2049. RR 24 then gives 2024, RR 99 gives
    // 1999 (century - 1), and YY 99 gives 2099.
    const int century = currentYear / 100 * 100;
    // The reader is lenient unless FX is given. Blanks around the text are ignored, any
    // punctuation matches any separator, and numbers may be shorter than their element. A month
    // name is accepted where MM is expected. Text that ends before the model leaves the time at
    // midnight.
    const std::vector<std::tuple<const char16_t*, const char16_t*, QDateTime>> cases = {
        {u"05/03/2024 14:07:09", u"DD/MM/YYYY HH24:MI:SS", at(2024, 3, 5, 14, 7, 9)},
        {u"05/03/2024", u"DD/MM/YYYY HH24:MI:SS", at(2024, 3, 5)},  // missing time: midnight
        {u"  05/03/2024  ", u"DD/MM/YYYY", at(2024, 3, 5)},
        {u"5-3-2024", u"DD/MM/YYYY", at(2024, 3, 5)},  // any punctuation, short numbers
        {u"20240305", u"YYYYMMDD", at(2024, 3, 5)},
        {u"05-MAR-2024", u"DD-MON-YYYY", at(2024, 3, 5)},
        {u"05 march 2024", u"DD MON YYYY", at(2024, 3, 5)},
        {u"05/Mar/2024", u"DD/MM/YYYY", at(2024, 3, 5)},
        {u"Tue 05/03/2024", u"DY DD/MM/YYYY", at(2024, 3, 5)},
        {u"05/03/2024 12:30 AM", u"DD/MM/YYYY HH12:MI AM", at(2024, 3, 5, 0, 30)},
        {u"05/03/2024 02:07 p.m.", u"DD/MM/YYYY HH:MI AM", at(2024, 3, 5, 14, 7)},
        {u"01/01/24", u"DD/MM/YYYY", at(24, 1, 1)},  // YYYY takes the year as written
        {u"01/01/24", u"DD/MM/RR", at(century + 24, 1, 1)},
        {u"01/01/99", u"DD/MM/RR", at(century - 1, 1, 1)},
        {u"01/01/99", u"DD/MM/YY", at(century + 99, 1, 1)},
        {u"01/01/1999", u"DD/MM/RR", at(1999, 1, 1)},
        {u"2024-065", u"YYYY-DDD", at(2024, 3, 5)},
        {u"2460375", u"J", at(2024, 3, 5)},
        {u"05/03/2024 50829", u"DD/MM/YYYY SSSSS", at(2024, 3, 5, 14, 7, 9)},
        {u"05/03/2024", u"FXDD/MM/YYYY", at(2024, 3, 5)},
        {u"05/03/2024 at 10", u"DD/MM/YYYY \"at\" HH24", at(2024, 3, 5, 10)},
    };
    // Each result is compared as a whole QDateTime, so a stray time part fails too.
    for (const auto& [text, format, expected] : cases) {
        EXPECT_EQ(db::oracle::toDate(text, format), expected)
            << str(QString::fromUtf16(text)) << " with " << str(QString::fromUtf16(format));
    }
    // An empty text yields an invalid QDateTime, which stands for NULL.
    EXPECT_FALSE(db::oracle::toDate(u"", u"DD/MM/YYYY").isValid()) << "'' is NULL";
}

// With no date elements in the model, the date becomes the first day of the current month.
TEST(OracleToDate, MissingDatePartsDefaultToFirstOfCurrentMonth) {
    // The current date is read before and after the call, so the test still passes when the call
    // crosses a month boundary.
    const QDate before = QDate::currentDate();
    const QDateTime got = db::oracle::toDate(u"14:07", u"HH24:MI");
    const QDate after = QDate::currentDate();
    EXPECT_EQ(got.time(), QTime(14, 7));
    EXPECT_TRUE(got.date() == QDate(before.year(), before.month(), 1) ||
                got.date() == QDate(after.year(), after.month(), 1))
        << str(got.toString(Qt::ISODate));
}

// Each case pairs invalid text with a fragment of the expected reason.
TEST(OracleToDate, RejectsMismatches) {
    const std::vector<std::tuple<const char16_t*, const char16_t*, const char*>> cases = {
        {u"31/02/2024", u"DD/MM/YYYY", "not valid for the month"},
        {u"05/13/2024", u"DD/MM/YYYY", "not a valid month"},
        {u"32/01/2024", u"DD/MM/YYYY", "day of month"},
        {u"25:00", u"HH24:MI", "between 0 and 23"},
        {u"13:00", u"HH:MI", "between 1 and 12"},
        {u"10:60", u"HH24:MI", "minutes"},
        {u"05/03/2024 extra", u"DD/MM/YYYY", "format ends"},
        {u"ab/03/2024", u"DD/MM/YYYY", "number was expected"},
        {u"050305", u"DDMMDD", "appears twice"},
        {u"01/01/0000", u"DD/MM/YYYY", "year"},
        {u"Mon 05/03/2024", u"DY DD/MM/YYYY", "day of the week"},
        {u"5/3/2024", u"FXDD/MM/YYYY", "length"},
        {u"05-03-2024", u"FXDD/MM/YYYY", "literal"},
        {u"2024 1", u"YYYY Q", "cannot appear"},
        {u"14:00 PM", u"HH24:MI AM", "meridian"},
    };
    // The call is made twice because each expectInvalid checks one fragment: once for the input
    // text, once for the reason.
    for (const auto& [text, format, reason] : cases) {
        // Converted once so both messages are checked against the same text.
        const QString t = QString::fromUtf16(text);
        expectInvalid([&] { db::oracle::toDate(t, format); }, "TO_DATE", str(t));
        expectInvalid([&] { db::oracle::toDate(t, format); }, "TO_DATE", reason);
    }
}

// ---- TRUNC / ROUND of dates --------------------------------------------------------

TEST(OracleDateRounding, TruncAndRound) {
    // round selects ROUND or TRUNC. value and expected are full date-times, so the time part of
    // the result is checked too.
    struct Case {
        bool round;
        QDateTime value;
        const char16_t* format;
        QDateTime expected;
    };
    // Truncating this Friday to DAY goes back to the preceding Sunday, and to IW back to Monday.
    const QDateTime friday = at(2024, 5, 17, 15, 45, 40);
    // ROUND splits each unit at its middle. MM rounds up from the 16th, and 15th 23:59:59 stays. Q
    // rounds up from the 16th of the quarter's middle month. YYYY rounds up from July. CC rounds
    // up from year 51 of the century: 2051 gives 2101, 2050 gives 2001.
    const std::vector<Case> cases = {
        {false, friday, u"DD", at(2024, 5, 17)},
        {false, friday, u"MM", at(2024, 5, 1)},
        {false, friday, u"mon", at(2024, 5, 1)},
        {false, friday, u"Q", at(2024, 4, 1)},
        {false, friday, u"YYYY", at(2024, 1, 1)},
        {false, friday, u"HH24", at(2024, 5, 17, 15)},
        {false, friday, u"MI", at(2024, 5, 17, 15, 45)},
        {false, friday, u"DAY", at(2024, 5, 12)},  // Sunday
        {false, friday, u"IW", at(2024, 5, 13)},   // Monday
        {false, friday, u"WW", at(2024, 5, 13)},   // the weekday of January 1st
        {false, friday, u"W", at(2024, 5, 15)},    // the weekday of the 1st of the month
        {false, friday, u"CC", at(2001, 1, 1)},
        {false, at(2021, 1, 2), u"IYYY", at(2019, 12, 30)},   // ISO year 2020
        {true, at(2024, 5, 17, 12), u"DD", at(2024, 5, 18)},  // noon rounds up
        {true, at(2024, 5, 17, 11, 59, 59), u"DD", at(2024, 5, 17)},
        {true, at(2024, 5, 16), u"MM", at(2024, 6, 1)},
        {true, at(2024, 5, 15, 23, 59, 59), u"MM", at(2024, 5, 1)},
        {true, at(2024, 12, 16), u"MONTH", at(2025, 1, 1)},
        {true, at(2024, 7, 1), u"YYYY", at(2025, 1, 1)},
        {true, at(2024, 6, 30, 23, 59, 59), u"YEAR", at(2024, 1, 1)},
        {true, at(2024, 5, 16), u"Q", at(2024, 7, 1)},
        {true, at(2024, 5, 15), u"Q", at(2024, 4, 1)},
        {true, at(2024, 6, 1), u"Q", at(2024, 7, 1)},
        {true, at(2024, 5, 17, 15, 30), u"HH", at(2024, 5, 17, 16)},
        {true, at(2024, 5, 17, 15, 29, 59), u"HH", at(2024, 5, 17, 15)},
        {true, at(2024, 5, 17, 23, 30), u"HH24", at(2024, 5, 18)},
        {true, at(2024, 5, 17, 15, 45, 30), u"MI", at(2024, 5, 17, 15, 46)},
        {true, at(2024, 5, 17, 15, 45, 29), u"MI", at(2024, 5, 17, 15, 45)},
        {true, at(2024, 5, 15, 12), u"DAY", at(2024, 5, 19)},  // half a week past Sunday
        {true, at(2024, 5, 15, 11, 59, 59), u"D", at(2024, 5, 12)},
        {true, at(2051, 1, 1), u"CC", at(2101, 1, 1)},
        {true, at(2050, 12, 31), u"CC", at(2001, 1, 1)},
    };
    // The message shows the call and, in ISO form, what came back.
    for (const auto& c : cases) {
        const QDateTime got = c.round ? db::oracle::roundDate(c.value, c.format)
                                      : db::oracle::truncDate(c.value, c.format);
        EXPECT_EQ(got, c.expected)
            << (c.round ? "ROUND(" : "TRUNC(") << str(c.value.toString(Qt::ISODate)) << ", "
            << str(QString::fromUtf16(c.format)) << ") gave " << str(got.toString(Qt::ISODate));
    }
    // With no format, TRUNC keeps the date and drops the time, as with DD.
    EXPECT_EQ(db::oracle::truncDate(friday), at(2024, 5, 17));
    // With no format, ROUND goes to the nearest day, so noon goes forward.
    EXPECT_EQ(db::oracle::roundDate(at(2024, 5, 17, 12)), at(2024, 5, 18));
    // Unknown units are rejected, and the message quotes the format.
    expectInvalid([&] { db::oracle::truncDate(friday, u"XX"); }, "TRUNC", "'XX'");
    // SS is rejected as a ROUND unit even though it is a valid TO_CHAR element.
    expectInvalid([&] { db::oracle::roundDate(friday, u"SS"); }, "ROUND", "'SS'");
}

// ---- Character functions ---------------------------------------------------------

TEST(OracleCharacterFunctions, EmptyResultsAreNull) {
    using db::oracle::substr;
    // An empty optional stands for SQL NULL.
    const std::optional<QString> null;
    // Three characters but four UTF-16 units. substr(smiley, 2, 1) returns the whole surrogate
    // pair, and rpad to 4 adds exactly one '.', so lengths and positions count code points.
    const QString smiley = QString::fromUtf8(
        "a\xF0\x9F\x98\x80"
        "b");  // a, U+1F600, b
    // Results are computed when the table is built. Empty results are NULL, never ''. A negative
    // position counts from the end, and one reaching before the start gives NULL. rpad and lpad
    // cut to the length when it is shorter than the text.
    const std::vector<std::pair<std::optional<QString>, std::optional<QString>>> cases = {
        {substr(u"abc", 0, 2), u"ab"_s},  // position 0 counts as 1
        {substr(u"abc", 1, 2), u"ab"_s},
        {substr(u"abc", 2), u"bc"_s},
        {substr(u"abc", -2), u"bc"_s},
        {substr(u"abc", -2, 1), u"b"_s},
        {substr(u"abc", 2, 100), u"bc"_s},
        {substr(u"abc", -4), null},
        {substr(u"abc", 4), null},
        {substr(u"abc", 1, 0), null},
        {substr(u"abc", 1, -1), null},
        {substr(u"", 1), null},
        {substr(smiley, 2, 1), QString::fromUtf8("\xF0\x9F\x98\x80")},
        {db::oracle::rpad(u"abc", 2), u"ab"_s},
        {db::oracle::rpad(u"abc", 5), u"abc  "_s},
        {db::oracle::rpad(u"abc", 7, u"xy"), u"abcxyxy"_s},
        {db::oracle::rpad(u"abc", 0), null},
        {db::oracle::rpad(u"", 3), null},
        {db::oracle::rpad(u"abc", 5, u""), null},
        {db::oracle::rpad(smiley, 4, u"."), smiley + u'.'},
        {db::oracle::lpad(u"abc", 5, u"*"), u"**abc"_s},
        {db::oracle::lpad(u"abc", 2), u"ab"_s},
        {db::oracle::lpad(u"7", 3, u"0"), u"007"_s},
        {db::oracle::trim(u"  "), null},
        {db::oracle::trim(u""), null},
        {db::oracle::trim(u" a b "), u"a b"_s},
        {db::oracle::trim(u"\ta\t"), u"\ta\t"_s},  // only blanks are trimmed
        {db::oracle::ltrim(u"  a "), u"a "_s},
        {db::oracle::ltrim(u"   "), null},
        {db::oracle::rtrim(u" a  "), u" a"_s},
        {db::oracle::rtrim(u" "), null},
    };
    // Pairs hold computed values, so the index is the only way to tell which case failed.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(str(cases[i].first), str(cases[i].second)) << "case " << i;
    }
    // A very large pad length is rejected, and the message carries the number.
    expectInvalid([] { db::oracle::rpad(u"a", 1'000'000); }, "RPAD", "1000000");
}

TEST(OracleCharacterFunctions, FullCaseMapping) {
    // Full mapping can change length: ß becomes SS.
    EXPECT_EQ(db::oracle::upper(u"ímpar straße"), u"ÍMPAR STRASSE"_s);
    EXPECT_EQ(db::oracle::lower(u"ÍMPAR"), u"ímpar"_s);
}

}  // namespace

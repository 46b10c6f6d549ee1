// TO_DATE(text, format).

#include "database/oracle/DateElements.h"
#include "database/oracle/OracleFunctions.h"

#include <QTime>

#include <array>
#include <optional>
#include <stdexcept>
#include <string>

namespace db::oracle {

namespace {

using namespace detail;

// Parses `text` against the tokens of a format, Oracle's way: outside FX,
// punctuation in the format matches any run of non-alphanumeric characters,
// numbers may have fewer digits than their element, month names are accepted
// for MM/MON/MONTH alike, and the text may end early (missing parts default).
class DateParser {
public:
    // The parser keeps views, not copies, of both strings, so the text and the format must stay
    // alive until parse returns.
    DateParser(QStringView text, QStringView format) : text_(text), format_(format) {}

    // Walks the format tokens once, consuming text at pos_ and storing each element's value in its
    // optional member; assemble then validates the collected values and combines them with
    // defaults. Errors throw std::invalid_argument through fail.
    QDateTime parse() {
        const auto tokens = tokenize(format_, "TO_DATE");
        for (const Token& token : tokens) {
            // FM and FX toggle rather than set, so a second FM or FX in the format switches that
            // mode back off for the tokens after it; neither consumes any text.
            if (token.isElement && token.element == Element::FM) {
                fm_ = !fm_;
                continue;
            }
            if (token.isElement && token.element == Element::FX) {
                fx_ = !fx_;
                continue;
            }
            // Outside FX, blanks before each element or literal are ignored; under FX a blank in
            // the text must be matched by a literal token.
            if (!fx_) skipSpaces();
            // Running out of text ends the loop early, so later elements stay unset and assemble
            // defaults them: "2024" with 'YYYY-MM-DD' gives the 1st of the current month in 2024.
            if (atEnd()) break;
            if (token.isElement) {
                parseElement(token.element);
            } else {
                matchLiteral(token.text);
            }
        }
        skipSpaces();
        // Trailing blanks are allowed, but any other leftover text is an error, e.g. "2024-01-05
        // 10" with 'YYYY-MM-DD'.
        if (!atEnd()) {
            fail(QStringLiteral("the format ends before '%1'").arg(text_.sliced(pos_)));
        }
        return assemble();
    }

private:
    // Indexes into seen_, one slot per kind of value, so that each is filled at most once; HH,
    // HH12 and HH24 share Hour, and D, DAY and DY share Weekday. FieldCount sizes the array.
    enum Field {
        Year,
        Month,
        Day,
        DayOfYear,
        Julian,
        Weekday,
        Hour,
        Minute,
        Second,
        SecondsOfDay,
        Meridian,
        Era,
        FieldCount
    };

    // The message quotes the whole text and format plus the reason; the function never returns.
    [[noreturn]] void fail(const QString& reason) const {
        throw std::invalid_argument("TO_DATE: cannot read '" + text_.toString().toStdString() +
                                    "' with format '" + format_.toString().toStdString() +
                                    "': " + reason.toStdString());
    }

    bool atEnd() const { return pos_ >= text_.size(); }
    void skipSpaces() {
        while (!atEnd() && text_[pos_].isSpace()) ++pos_;
    }

    // A second element for an already filled field fails, e.g. 'YYYY' and 'RR' in one format both
    // claim Year.
    void claim(Field field) {
        if (seen_[field]) fail(QStringLiteral("a format code appears twice"));
        seen_[field] = true;
    }

    void matchLiteral(const QString& literal) {
        // Outside FX, a single punctuation character from kPunctuation consumes any run, possibly
        // empty, of non-letter, non-digit characters, so '/' matches "-", " - " or nothing at all.
        if (literal.size() == 1 && kPunctuation.contains(literal[0]) && !fx_) {
            while (!atEnd() && !text_[pos_].isLetterOrNumber()) ++pos_;
            return;
        }
        // Any other literal must appear exactly at pos_; case is ignored only outside FX.
        const auto cs = fx_ ? Qt::CaseSensitive : Qt::CaseInsensitive;
        if (!text_.sliced(pos_).startsWith(literal, cs)) {
            fail(QStringLiteral("literal '%1' not found").arg(literal));
        }
        pos_ += literal.size();
    }

    // Reads up to `maxDigits` digits (exactly that many under FX without FM).
    qint64 readNumber(qsizetype maxDigits, bool allowSign = false) {
        // A sign is read only for SYYYY. A sign with no digit after it still fails below because
        // no digits were counted.
        bool negative = false;
        if (allowSign && !atEnd() && (text_[pos_] == u'-' || text_[pos_] == u'+')) {
            negative = text_[pos_] == u'-';
            ++pos_;
        }
        qsizetype count = 0;
        qint64 value = 0;
        // Digits are taken greedily up to maxDigits, so with 'DDMM' the text "0512" gives day 05
        // and month 12.
        while (count < maxDigits && !atEnd() && text_[pos_].isDigit()) {
            value = value * 10 + text_[pos_].digitValue();
            ++pos_;
            ++count;
        }
        if (count == 0)
            fail(QStringLiteral("a number was expected at '%1'").arg(text_.sliced(pos_)));
        // Under FX without FM the digit count must equal the element's width: DD accepts "05" but
        // rejects "5".
        if (fx_ && !fm_ && count != maxDigits) {
            fail(QStringLiteral("the number does not have the length of its format element"));
        }
        // Kept so setShortYear can tell whether a year was written with more digits than its
        // element.
        lastDigits_ = count;
        return negative ? -value : value;
    }

    // Index of the name that `text` starts with: full names, then (or only)
    // their first three letters.
    std::optional<int> readName(const QStringView* names, int count, bool full, bool abbreviated) {
        // Every full name is tried before any abbreviation, so "JUNE" matches the full name
        // instead of "JUN" with a stray "E"; the first matching entry in array order wins. Returns
        // the 0-based index.
        const QStringView rest = text_.sliced(pos_);
        for (const bool useFull : {true, false}) {
            if ((useFull && !full) || (!useFull && !abbreviated)) continue;
            for (int i = 0; i < count; ++i) {
                const QStringView name = useFull ? names[i] : names[i].first(3);
                if (rest.startsWith(name, Qt::CaseInsensitive)) {
                    pos_ += name.size();
                    return i;
                }
            }
        }
        return std::nullopt;
    }

    void readMonthName(bool full, bool abbreviated) {
        const auto index = readName(kMonths.data(), 12, full, abbreviated);
        if (!index) fail(QStringLiteral("not a valid month"));
        // Month names are 0-based in the array, while months are numbered 1 to 12.
        month_ = *index + 1;
    }

    // The first word is tried before the second; returns true when it matched and false for the
    // second, and fails when neither starts the text.
    bool readWord(QStringView a, QStringView b) {
        for (const QStringView word : {a, b}) {
            if (text_.sliced(pos_).startsWith(word, Qt::CaseInsensitive)) {
                pos_ += word.size();
                return word == a;
            }
        }
        fail(QStringLiteral("%1 or %2 required").arg(a, b));
    }

    // A year read for YYY, YY, Y (digits 3, 2, 1) or RR/RRRR (rr): a year
    // written with more digits than the element is taken as it is.
    void setShortYear(qint64 value, int digits, bool rr) {
        // Depends on lastDigits_ from the readNumber call just made. With RR in 2024: "30" gives
        // 2030 and "75" gives 1975; in 2060, "30" gives 2130 and "75" gives 2075. A four-digit
        // "1999" is kept as 1999.
        const int current = QDate::currentDate().year();
        if (lastDigits_ > digits) {
            year_ = value;
        } else if (rr) {
            // 00-49 and 50-99 go to the century that keeps the year nearest
            // the current one.
            const int century = current / 100 * 100;
            const bool currentLow = current % 100 < 50;
            if (value < 50) {
                year_ = currentLow ? century + value : century + 100 + value;
            } else {
                year_ = currentLow ? century - 100 + value : century + value;
            }
        } else {
            // The missing leading digits come from the current year.
            int modulus = 1;
            for (int i = 0; i < digits; ++i) modulus *= 10;
            // Keeps the current year's leading digits: YY "24" in 2031 gives 2000 + 24 = 2024, and
            // Y "5" gives 2030 + 5 = 2035.
            year_ = current / modulus * modulus + value;
        }
    }

    void parseElement(Element element) {
        // Outside FX, short year elements accept up to four digits and month elements accept names
        // in either form.
        const bool loose = !fx_;
        switch (element) {
            case Element::SYYYY:
                claim(Year);
                year_ = readNumber(4, true);
                break;
            case Element::YYYY:
                claim(Year);
                year_ = readNumber(4);
                break;
            case Element::YCommaYYY: {
                claim(Year);
                const qint64 thousands = readNumber(1);
                // "2,024" reads 2, skips the comma, then reads 024, giving 2 * 1000 + 24 = 2024.
                if (!atEnd() && text_[pos_] == u',') ++pos_;
                const qint64 rest = readNumber(3);
                year_ = thousands * 1000 + rest;
                break;
            }
            case Element::RRRR:
                claim(Year);
                setShortYear(readNumber(4), 2, true);
                break;
            case Element::RR:
                claim(Year);
                setShortYear(readNumber(loose ? 4 : 2), 2, true);
                break;
            case Element::YYY:
                claim(Year);
                setShortYear(readNumber(loose ? 4 : 3), 3, false);
                break;
            case Element::YY:
                claim(Year);
                setShortYear(readNumber(loose ? 4 : 2), 2, false);
                break;
            case Element::Y:
                claim(Year);
                setShortYear(readNumber(loose ? 4 : 1), 1, false);
                break;
            case Element::MM:
                claim(Month);
                // The loop's atEnd check comes before this, so pos_ is in range; a non-digit
                // switches MM to a month name.
                if (loose && !text_[pos_].isDigit()) {
                    readMonthName(true, true);
                } else {
                    month_ = readNumber(2);
                }
                break;
            case Element::MON:
                claim(Month);
                // Under FX, MON accepts only the abbreviation, and MONTH below accepts only the
                // full name.
                readMonthName(loose, true);
                break;
            case Element::MONTH:
                claim(Month);
                readMonthName(true, loose);
                break;
            case Element::DD:
                claim(Day);
                day_ = readNumber(2);
                break;
            case Element::DDD:
                claim(DayOfYear);
                dayOfYear_ = readNumber(3);
                break;
            case Element::D:
                claim(Weekday);
                weekday_ = readNumber(1);
                // The value is only range-checked here; assemble compares it with the date.
                if (*weekday_ < 1 || *weekday_ > 7)
                    fail(QStringLiteral("not a valid day of the week"));
                break;
            case Element::DAY:
            case Element::DY: {
                claim(Weekday);
                // Under FX, DAY needs full names and DY needs abbreviations; outside FX both forms
                // work for both elements.
                const bool full = loose || element == Element::DAY;
                const bool abbreviated = loose || element == Element::DY;
                const auto index = readName(kDays.data(), 7, full, abbreviated);
                if (!index) fail(QStringLiteral("not a valid day of the week"));
                // kDays index plus one, so the array's order must match the numbering of
                // sundayBasedWeekday used in assemble.
                weekday_ = *index + 1;
                break;
            }
            case Element::J:
                claim(Julian);
                julian_ = readNumber(7);
                break;
            case Element::HH:
            case Element::HH12:
                claim(Hour);
                hour12_ = readNumber(2);
                break;
            case Element::HH24:
                claim(Hour);
                hour24_ = readNumber(2);
                break;
            case Element::MI:
                claim(Minute);
                minute_ = readNumber(2);
                break;
            case Element::SS:
                claim(Second);
                second_ = readNumber(2);
                break;
            case Element::SSSSS:
                claim(SecondsOfDay);
                secondsOfDay_ = readNumber(5);
                break;
            case Element::AM:
            case Element::PM:
            case Element::AMDots:
            case Element::PMDots:
                claim(Meridian);
                // Either spelling is accepted whatever the element was.
                if (text_.sliced(pos_).startsWith(u"A.", Qt::CaseInsensitive) ||
                    text_.sliced(pos_).startsWith(u"P.", Qt::CaseInsensitive)) {
                    // pm_ is true only when the P form matched, so an A form records false; both
                    // forms also pass under FX.
                    pm_ = !readWord(u"A.M.", u"P.M.");
                } else {
                    pm_ = !readWord(u"AM", u"PM");
                }
                break;
            case Element::AD:
            case Element::BC:
            case Element::ADDots:
            case Element::BCDots:
                claim(Era);
                if (text_.sliced(pos_).startsWith(u"A.", Qt::CaseInsensitive) ||
                    text_.sliced(pos_).startsWith(u"B.", Qt::CaseInsensitive)) {
                    bc_ = !readWord(u"A.D.", u"B.C.");
                } else {
                    bc_ = !readWord(u"AD", u"BC");
                }
                break;
            default:
                // Any other element, such as a text-only one, fails.
                fail(QStringLiteral("this format code cannot appear in a date input format"));
        }
    }

    // Chooses the date from J, DDD, or year/month/day, in that priority, then adds the time from
    // SSSSS or from hour, minute and second.
    QDateTime assemble() const {
        QDate date;
        const QDate today = QDate::currentDate();
        if (julian_) {
            if (seen_[Year] || seen_[Month] || seen_[Day] || seen_[DayOfYear]) {
                fail(QStringLiteral("J cannot be combined with other date elements"));
            }
            if (*julian_ < 1 || *julian_ > 5373484) {
                fail(QStringLiteral("a Julian date must be between 1 and 5373484"));
            }
            date = QDate::fromJulianDay(*julian_);
        } else {
            qint64 year = year_.value_or(today.year());
            // BC negates the year; QDate numbers years before 1 as negative and has no year 0,
            // which is why 0 is rejected.
            if (bc_ && *bc_) year = -year;
            if (year == 0 || year < -4713 || year > 9999) {
                fail(QStringLiteral("the year must be between -4713 and +9999, and not 0"));
            }
            if (dayOfYear_) {
                if (seen_[Month] || seen_[Day]) {
                    fail(QStringLiteral("DDD cannot be combined with a month or day"));
                }
                // Day of year 60 in 2024 is 1 January plus 59 days, which is 29 February because
                // 2024 is a leap year.
                const int days = QDate(int(year), 1, 1).daysInYear();
                if (*dayOfYear_ < 1 || *dayOfYear_ > days) {
                    fail(QStringLiteral("the day of year must be between 1 and %1").arg(days));
                }
                date = QDate(int(year), 1, 1).addDays(*dayOfYear_ - 1);
            } else {
                // A missing month defaults to the current month, and a missing day defaults to 1.
                const qint64 month = month_.value_or(today.month());
                const qint64 day = day_.value_or(1);
                if (month < 1 || month > 12) fail(QStringLiteral("not a valid month"));
                if (day < 1 || day > 31) {
                    fail(QStringLiteral("the day of month must be between 1 and the last day"));
                }
                date = QDate(int(year), int(month), int(day));
                // Day 31 passes the range check above, but QDate rejects it for months such as
                // February, leaving an invalid date.
                if (!date.isValid()) fail(QStringLiteral("the date is not valid for the month"));
            }
        }
        if (weekday_ && *weekday_ != sundayBasedWeekday(date)) {
            fail(QStringLiteral("the day of the week does not match the date"));
        }
        qint64 seconds = 0;
        if (secondsOfDay_) {
            if (seen_[Hour] || seen_[Minute] || seen_[Second]) {
                fail(QStringLiteral("SSSSS cannot be combined with hours, minutes or seconds"));
            }
            if (*secondsOfDay_ > 86399) fail(QStringLiteral("seconds in day must be 0 to 86399"));
            seconds = *secondsOfDay_;
        } else {
            qint64 hour = 0;
            if (hour24_) {
                // Any meridian indicator, AM as well as PM, conflicts with HH24.
                if (pm_) fail(QStringLiteral("HH24 cannot be used with a meridian indicator"));
                if (*hour24_ > 23) fail(QStringLiteral("the hour must be between 0 and 23"));
                hour = *hour24_;
            } else if (hour12_) {
                if (*hour12_ < 1 || *hour12_ > 12) {
                    fail(QStringLiteral("the hour must be between 1 and 12"));
                }
                // 12 AM maps to 0, 12 PM to 12 and 3 PM to 15; without an indicator the hour is
                // taken as AM.
                hour = *hour12_ % 12 + (pm_.value_or(false) ? 12 : 0);
            }
            const qint64 minute = minute_.value_or(0);
            const qint64 second = second_.value_or(0);
            if (minute > 59) fail(QStringLiteral("minutes must be between 0 and 59"));
            if (second > 59) fail(QStringLiteral("seconds must be between 0 and 59"));
            seconds = hour * 3600 + minute * 60 + second;
        }
        // At most 86399 seconds reach this line, so 86399000 milliseconds fits in an int.
        return QDateTime(date, QTime::fromMSecsSinceStartOfDay(int(seconds * 1000)));
    }

    QStringView text_;
    QStringView format_;
    // The cursor into text_; every read advances it past what it consumed.
    qsizetype pos_ = 0;
    bool fm_ = false;
    bool fx_ = false;
    qsizetype lastDigits_ = 0;
    // Unset optionals mean their element never appeared, which is how assemble picks defaults and
    // detects combinations.
    std::array<bool, FieldCount> seen_{};
    std::optional<qint64> year_, month_, day_, dayOfYear_, julian_, weekday_;
    std::optional<qint64> hour12_, hour24_, minute_, second_, secondsOfDay_;
    std::optional<bool> pm_, bc_;
};

}  // namespace

QDateTime toDate(QStringView text, QStringView format) {
    // Empty text gives a default-constructed QDateTime without the format being read, so even a
    // bad format does not throw here.
    if (text.isEmpty()) return {};
    return DateParser(text, format).parse();
}

}  // namespace db::oracle

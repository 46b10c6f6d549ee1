// The tokenizer and calendar helpers of Oracle date format models.

#include "database/oracle/DateElements.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace db::oracle::detail {

namespace {

struct ElementName {
    QStringView name;
    Element element;
};

// Longest names first, so that "MONTH" wins over "MON" and "DDD" over "DD".
// clang-format off
constexpr std::array kElementNames{
    ElementName{u"SSSSS", Element::SSSSS}, ElementName{u"SYYYY", Element::SYYYY},
    ElementName{u"Y,YYY", Element::YCommaYYY}, ElementName{u"MONTH", Element::MONTH},
    ElementName{u"YYYY", Element::YYYY}, ElementName{u"IYYY", Element::IYYY},
    ElementName{u"RRRR", Element::RRRR}, ElementName{u"HH24", Element::HH24},
    ElementName{u"HH12", Element::HH12}, ElementName{u"A.M.", Element::AMDots},
    ElementName{u"P.M.", Element::PMDots}, ElementName{u"A.D.", Element::ADDots},
    ElementName{u"B.C.", Element::BCDots}, ElementName{u"YYY", Element::YYY},
    ElementName{u"IYY", Element::IYY}, ElementName{u"SCC", Element::SCC},
    ElementName{u"MON", Element::MON}, ElementName{u"DDD", Element::DDD},
    ElementName{u"DAY", Element::DAY}, ElementName{u"YY", Element::YY},
    ElementName{u"IY", Element::IY}, ElementName{u"RR", Element::RR},
    ElementName{u"CC", Element::CC}, ElementName{u"MM", Element::MM},
    ElementName{u"WW", Element::WW}, ElementName{u"IW", Element::IW},
    ElementName{u"DD", Element::DD}, ElementName{u"DY", Element::DY},
    ElementName{u"HH", Element::HH}, ElementName{u"MI", Element::MI},
    ElementName{u"SS", Element::SS}, ElementName{u"AM", Element::AM},
    ElementName{u"PM", Element::PM}, ElementName{u"AD", Element::AD},
    ElementName{u"BC", Element::BC}, ElementName{u"FM", Element::FM},
    ElementName{u"FX", Element::FX}, ElementName{u"Y", Element::Y},
    ElementName{u"I", Element::I}, ElementName{u"Q", Element::Q},
    ElementName{u"W", Element::W}, ElementName{u"D", Element::D},
    ElementName{u"J", Element::J},
};
// clang-format on

[[noreturn]] void throwBadFormat(const char* function, QStringView format, const QString& reason) {
    throw std::invalid_argument(std::string(function) + ": invalid date format model '" +
                                format.toString().toStdString() + "': " + reason.toStdString());
}

}  // namespace

std::vector<Token> tokenize(QStringView format, const char* function) {
    std::vector<Token> tokens;
    qsizetype i = 0;
    while (i < format.size()) {
        const QChar c = format[i];
        if (c == u'"') {
            const qsizetype close = format.indexOf(u'"', i + 1);
            if (close < 0) throwBadFormat(function, format, QStringLiteral("unterminated quote"));
            tokens.push_back({false, Element::FM, format.sliced(i + 1, close - i - 1).toString()});
            i = close + 1;
            continue;
        }
        if (kPunctuation.contains(c)) {
            tokens.push_back({false, Element::FM, QString(c)});
            ++i;
            continue;
        }
        const auto found =
            std::find_if(kElementNames.begin(), kElementNames.end(), [&](const ElementName& e) {
                return format.sliced(i).startsWith(e.name, Qt::CaseInsensitive);
            });
        if (found == kElementNames.end()) {
            throwBadFormat(function, format,
                           QStringLiteral("unknown element at '%1'").arg(format.sliced(i)));
        }
        tokens.push_back({true, found->element, format.sliced(i, found->name.size()).toString()});
        i += found->name.size();
    }
    return tokens;
}

int isoYearOf(QDate date) {
    int year = 0;
    date.weekNumber(&year);
    return year;
}

QDate isoYearStart(int isoYear) {
    const QDate jan4(isoYear, 1, 4);
    return jan4.addDays(1 - jan4.dayOfWeek());
}

int sundayBasedWeekday(QDate date) {
    return date.dayOfWeek() % 7 + 1;
}

int centuryStart(int year) {
    return year > 0 ? (year - 1) / 100 * 100 + 1 : -((-year - 1) / 100 * 100 + 100);
}

}  // namespace db::oracle::detail

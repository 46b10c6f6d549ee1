// TO_CHAR of numbers: the minimal text form and Oracle's number format models.

#include "database/oracle/OracleDecimal.h"
#include "database/oracle/OracleFunctions.h"

#include <QRegularExpression>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace db::oracle {

namespace {

using detail::Decimal;

// Passed to Decimal::fromNumber so its errors name the SQL function.
constexpr const char* kToChar = "TO_CHAR";

// TO_CHAR(number) switches to scientific notation past this many characters.
constexpr qsizetype kMinimalTextLimit = 64;

[[noreturn]] void throwBadFormat(QStringView format, const char* reason) {
    throw std::invalid_argument(std::string("TO_CHAR: invalid number format model '") +
                                format.toString().toStdString() + "': " + reason);
}

// Decimal digit strings contain only ASCII characters, so a Latin-1 conversion is exact.
QString latin(const std::string& text) {
    return QString::fromLatin1(text);
}

// "E+02", "E-123": Oracle writes at least two exponent digits.
QString exponentText(std::int64_t exponent, QChar letter) {
    // Exponent 5 becomes "E+05", -3 becomes "E-03" and 123 becomes "E+123".
    QString digits = QString::number(exponent < 0 ? -exponent : exponent);
    if (digits.size() < 2) digits.prepend(u'0');
    return QString(letter) + QChar(exponent < 0 ? u'-' : u'+') + digits;
}

// The TME form: every significant digit, one before the point ("1.5E+03").
QString scientificMinimal(const Decimal& value, QChar decimal, QChar letter) {
    if (value.isZero()) return u'0' + exponentText(0, letter);
    QString text = value.negative ? QStringLiteral("-") : QString();
    text += QChar::fromLatin1(value.digits.front());
    // Digits "15" with pointPosition 4, meaning 1500, give "1.5E+03"; a single digit gets no
    // decimal character.
    if (value.digits.size() > 1) text += decimal + latin(value.digits.substr(1));
    return text + exponentText(value.pointPosition - 1, letter);
}

QString minimalText(const Decimal& value, QChar decimal) {
    if (value.isZero()) return QStringLiteral("0");
    QString text = value.negative ? QStringLiteral("-") : QString();
    // Integer digits are empty below 1, so 0.5 prints as ".5" and -0.5 as "-.5".
    text += latin(value.integerDigits());
    if (const auto scale = value.scale(); scale > 0) {
        text += decimal + latin(value.fractionDigits(scale));
    }
    // Past 64 characters, e.g. 1E70 with its 71 integer digits, the scientific form is used
    // instead.
    if (text.size() > kMinimalTextLimit) return scientificMinimal(value, decimal, u'E');
    return text;
}

// Decimal digits of a non-negative integer, in base 16.
std::string toHex(std::string decimal, bool lowerCase) {
    const char* alphabet = lowerCase ? "0123456789abcdef" : "0123456789ABCDEF";
    std::string hex;
    while (!decimal.empty()) {
        // Long division of the decimal digit string by 16.
        std::string quotient;
        int remainder = 0;
        for (const char c : decimal) {
            const int current = remainder * 10 + (c - '0');
            // Leading zeros of the quotient are not written, so the string shrinks to empty and
            // the loop ends.
            if (!quotient.empty() || current / 16 != 0) {
                quotient.push_back(static_cast<char>('0' + current / 16));
            }
            remainder = current % 16;
        }
        hex.insert(hex.begin(), alphabet[remainder]);
        decimal = std::move(quotient);
    }
    return hex.empty() ? "0" : hex;
}

// Default puts a minus, or a blank outside FM, before the number; PR wraps negatives in angle
// brackets.
enum class Sign { Default, LeadingS, TrailingS, TrailingMI, TrailingPR };

// One output position: a digit position, or a group separator when isDigit is false.
struct Slot {
    bool isDigit = true;
    bool zero = false;  // a '0' digit position: forces a zero where no digit is
    QChar separator;    // the group character of a separator slot
};

// A parsed fixed-point or EEEE number format model.
struct Model {
    // FM drops padding blanks, blank sign positions and trailing zeros in '9' fraction positions.
    bool fillMode = false;
    Sign sign = Sign::Default;
    bool dollar = false;
    bool scientific = false;
    bool hasDecimal = false;
    QChar decimal;
    // Holds digit and separator slots in model order; fractionSlots holds only digits, since
    // parseModel rejects separators after the decimal.
    std::vector<Slot> integerSlots;
    std::vector<Slot> fractionSlots;

    // Only digit slots count, so '9,999' has four integer digit positions.
    qsizetype integerDigitCount() const {
        return std::count_if(integerSlots.begin(), integerSlots.end(),
                             [](const Slot& s) { return s.isDigit; });
    }
    qsizetype fractionDigitCount() const { return qsizetype(fractionSlots.size()); }

    // Characters of the output: every slot, plus the sign position(s).
    qsizetype width() const {
        // '99.99' without FM has 4 slots + 1 decimal + 1 sign position = 6; this width is also the
        // length of the '#' overflow text.
        qsizetype w = qsizetype(integerSlots.size() + fractionSlots.size()) + (hasDecimal ? 1 : 0) +
                      (dollar ? 1 : 0);
        switch (sign) {
            case Sign::Default:
                return w + (fillMode ? 0 : 1);
            case Sign::TrailingPR:
                return w + 2;
            default:
                return w + 1;
        }
    }
};

Model parseModel(QStringView format, qsizetype start, bool fillMode, NumericCharacters nls) {
    Model model;
    model.fillMode = fillMode;
    // Upper-cased so element letters match in either case; i indexes this copy.
    const QString upper = format.toString().toUpper();
    const qsizetype n = upper.size();
    qsizetype i = start;
    if (i < n && upper[i] == u'S') {
        model.sign = Sign::LeadingS;
        ++i;
    }
    // A trailing sign must be the model's only sign and must end it: '999MI' is accepted, while
    // 'MI999' and 'S999MI' fail.
    auto setTrailingSign = [&](Sign sign, qsizetype length) {
        if (model.sign != Sign::Default) throwBadFormat(format, "more than one sign element");
        if (i + length != n) throwBadFormat(format, "S, MI and PR must come last (or S first)");
        model.sign = sign;
        i += length;
    };
    bool anyDigit = false;
    while (i < n) {
        const QChar c = upper[i];
        // After EEEE only S, MI or PR may follow; letting M and P through sends them to the MI and
        // PR branches.
        if (model.scientific && c != u'S' && c != u'M' && c != u'P') {
            throwBadFormat(format, "EEEE must end the digits");
        }
        if (c == u'9' || c == u'0') {
            Slot slot;
            slot.zero = c == u'0';
            (model.hasDecimal ? model.fractionSlots : model.integerSlots).push_back(slot);
            anyDigit = true;
            ++i;
        } else if (c == u',' || c == u'G') {
            if (model.hasDecimal) throwBadFormat(format, "group separator after the decimal");
            // ',999' fails because no digit position precedes the separator.
            if (!anyDigit) throwBadFormat(format, "group separator before any digit");
            Slot slot;
            slot.isDigit = false;
            // ',' always writes a comma, while G writes the NLS group character; '.' and D work
            // the same way for the decimal.
            slot.separator = c == u',' ? QChar(u',') : nls.group;
            model.integerSlots.push_back(slot);
            ++i;
        } else if (c == u'.' || c == u'D') {
            if (model.hasDecimal) throwBadFormat(format, "more than one decimal character");
            model.hasDecimal = true;
            model.decimal = c == u'.' ? QChar(u'.') : nls.decimal;
            ++i;
        } else if (c == u'$') {
            if (model.dollar) throwBadFormat(format, "more than one $");
            model.dollar = true;
            ++i;
        } else if (upper.mid(i, 4) == u"EEEE") {
            model.scientific = true;
            i += 4;
        } else if (c == u'S') {
            setTrailingSign(Sign::TrailingS, 1);
        } else if (upper.mid(i, 2) == u"MI") {
            setTrailingSign(Sign::TrailingMI, 2);
        } else if (upper.mid(i, 2) == u"PR") {
            setTrailingSign(Sign::TrailingPR, 2);
        } else if (QStringView(u"BVLCUR").contains(c)) {
            throwBadFormat(format, "element not supported by this implementation");
        } else {
            throwBadFormat(format, "unknown element");
        }
    }
    if (!anyDigit) throwBadFormat(format, "no digit position");
    if (model.scientific && std::any_of(model.integerSlots.begin(), model.integerSlots.end(),
                                        [](const Slot& s) { return !s.isDigit; })) {
        throwBadFormat(format, "group separators cannot be used with EEEE");
    }
    return model;
}

// Digits, separators and decimal of a fixed-point model. `padding` receives
// the number of leading blank positions (skipped leading digits/separators).
QString fixedCore(const Model& model, const Decimal& value, qsizetype& padding) {
    const std::string integer = value.integerDigits();
    const qsizetype digitCount = model.integerDigitCount();
    // The index among digit positions where the value's own digits begin: 42 in '9999' starts at
    // position 2.
    const qsizetype firstValueDigit = digitCount - qsizetype(integer.size());
    qsizetype firstPrinted = firstValueDigit;
    // A '0' position prints zeros from there to the right.
    qsizetype k = 0;
    for (const Slot& slot : model.integerSlots) {
        if (!slot.isDigit) continue;
        if (slot.zero) {
            // The first '0' position forces printing from there: 5 in '9099' prints positions 1 to
            // 3 as "005".
            firstPrinted = std::min(firstPrinted, k);
            break;
        }
        ++k;
    }
    // A zero integer part shows as 0 only when the model has no fraction
    // digits ('9999' -> "0"); otherwise the point leads (' .50').
    if (integer.empty() && model.fractionDigitCount() == 0) {
        // Without this, zero in '9999' would print no digit at all.
        firstPrinted = std::min(firstPrinted, digitCount - 1);
    }
    QString core;
    padding = 0;
    bool started = false;
    k = 0;
    // Skipped digit positions and any separators before the first printed digit become padding
    // blanks: 42 in '9,999' gives "42" with padding 3.
    for (const Slot& slot : model.integerSlots) {
        if (!slot.isDigit) {
            if (started) {
                core += slot.separator;
            } else {
                ++padding;
            }
            continue;
        }
        if (k >= firstPrinted) {
            started = true;
            core += k >= firstValueDigit
                        ? QChar::fromLatin1(integer[std::size_t(k - firstValueDigit)])
                        : QChar(u'0');
        } else {
            ++padding;
        }
        ++k;
    }
    if (model.hasDecimal) core += model.decimal;
    // The value is already rounded to this many places, and fractionDigits pads with zeros, e.g.
    // 1.5 in '9.99' gives "50".
    std::string fraction = value.fractionDigits(model.fractionDigitCount());
    if (model.fillMode) {
        // FM drops trailing zeros that sit in '9' positions; '0' keeps them.
        auto j = fraction.size();
        while (j > 0 && !model.fractionSlots[j - 1].zero && fraction[j - 1] == '0') --j;
        fraction.resize(j);
    }
    core += latin(fraction);
    if (model.fillMode && value.isZero() && digitCount > 0 &&
        std::none_of(core.begin(), core.end(), [](QChar c) { return c.isDigit(); })) {
        // Zero with every digit dropped still shows one: FM9.99 gives "0.".
        core.prepend(u'0');
    }
    return core;
}

QString scientificCore(const Model& model, const Decimal& value) {
    const qsizetype fractionCount = model.fractionDigitCount();
    std::string mantissa;
    std::int64_t exponent = 0;
    if (!value.isZero()) {
        // Rounding may carry into a new digit: 9.96 with '9.9EEEE' becomes digits "1" with
        // pointPosition 2, giving "1.0E+01".
        const Decimal r = value.roundedSignificant(1 + fractionCount);
        mantissa = r.digits;
        exponent = r.pointPosition - 1;
    }
    // Pads the mantissa to one digit plus one digit per fraction position; zero becomes all '0'
    // with exponent 0.
    mantissa.resize(std::size_t(1 + fractionCount), '0');
    QString core = QChar::fromLatin1(mantissa.front());
    // Without a decimal position there are no fraction slots, so only the single leading digit is
    // written.
    if (model.hasDecimal) core += model.decimal + latin(mantissa.substr(1));
    return core + exponentText(exponent, u'E');
}

QString render(const Model& model, const Number& number) {
    Decimal value = Decimal::fromNumber(number, kToChar);
    qsizetype padding = 0;
    QString core;
    if (model.scientific) {
        core = scientificCore(model, value);
        // Oracle writes EEEE results with one blank before the sign position.
        padding = 1;
    } else {
        // Rounded before the overflow check because a carry can add an integer digit: 9.99 in
        // '9.9' becomes 10.0 and overflows.
        value = value.rounded(model.fractionDigitCount());
        if (qsizetype(value.integerDigits().size()) > model.integerDigitCount()) {
            // Too many integer digits fill the whole field with '#' even under FM: 123 in '99'
            // gives "###".
            return QString(model.width(), u'#');
        }
        core = fixedCore(model, value, padding);
    }
    // Zero has no sign, even when a negative value rounded to it.
    const bool negative = value.negative && !value.isZero();
    const bool fill = model.fillMode;
    QString prefix;
    QString suffix;
    switch (model.sign) {
        case Sign::Default:
            prefix = negative ? QStringLiteral("-") : (fill ? QString() : QStringLiteral(" "));
            break;
        case Sign::LeadingS:
            prefix = negative ? QStringLiteral("-") : QStringLiteral("+");
            break;
        case Sign::TrailingS:
            suffix = negative ? QStringLiteral("-") : QStringLiteral("+");
            break;
        case Sign::TrailingMI:
            suffix = negative ? QStringLiteral("-") : (fill ? QString() : QStringLiteral(" "));
            break;
        case Sign::TrailingPR:
            prefix = negative ? QStringLiteral("<") : (fill ? QString() : QStringLiteral(" "));
            suffix = negative ? QStringLiteral(">") : (fill ? QString() : QStringLiteral(" "));
            break;
    }
    // Padding blanks come before the sign, so the sign sits next to the first printed character.
    QString text = fill ? QString() : QString(padding, u' ');
    text += prefix;
    if (model.dollar) text += u'$';
    return text + core + suffix;
}

QString renderHex(QStringView format, QStringView xs, qsizetype zeros, bool fillMode,
                  const Number& number) {
    // Rounded to an integer first, so 2.5 is written as 3 and -0.4 is accepted as 0.
    const Decimal value = Decimal::fromNumber(number, kToChar).rounded(0);
    if (value.negative) {
        throw std::invalid_argument(
            "TO_CHAR: hexadecimal format '" + format.toString().toStdString() +
            "' needs a value of 0 or more, not " + minimalText(value, u'.').toStdString());
    }
    const qsizetype width = zeros + xs.size();
    // Letter case follows the X positions, which are all the same character.
    const QString hex = latin(toHex(value.integerDigits(), xs.front() == u'x'));
    // A value with more hex digits than positions gives '#' across the width, plus one for the
    // sign blank outside FM.
    if (hex.size() > width) return QString(width + (fillMode ? 0 : 1), u'#');
    QString text = fillMode ? QString() : QStringLiteral(" ");
    // With 255, 'XX' gives " FF", 'XXX' gives "  FF", '0XXX' gives " 00FF" and 'FMXXX' gives "FF".
    if (zeros > 0) return text + hex.rightJustified(width, u'0');
    return text + (fillMode ? hex : hex.rightJustified(width, u' '));
}

}  // namespace

NumericCharacters parseNlsNumericCharacters(QStringView nlsParameter) {
    static const QRegularExpression pattern(
        QStringLiteral(R"(^\s*NLS_NUMERIC_CHARACTERS\s*=\s*(?:'(.)(.)'|(.)(.))\s*$)"),
        QRegularExpression::CaseInsensitiveOption);
    const auto match = pattern.match(nlsParameter.toString());
    // Declared to return NumericCharacters so it can be used in return statements, although it
    // always throws.
    auto fail = [&](const char* reason) -> NumericCharacters {
        throw std::invalid_argument("TO_CHAR: invalid NLS parameter '" +
                                    nlsParameter.toString().toStdString() + "': " + reason);
    };
    if (!match.hasMatch()) return fail("expected NLS_NUMERIC_CHARACTERS='dg'");
    // Group 1 is non-empty only for the quoted form, so "NLS_NUMERIC_CHARACTERS=',.'" and the
    // unquoted ",." both give decimal ',' and group '.'.
    const bool quoted = match.capturedLength(1) > 0;
    NumericCharacters nls;
    nls.decimal = match.capturedView(quoted ? 1 : 3).front();
    nls.group = match.capturedView(quoted ? 2 : 4).front();
    for (const QChar c : {nls.decimal, nls.group}) {
        // These characters would be indistinguishable from digits and sign output.
        if (c.isDigit() || QStringView(u"+-<>").contains(c)) {
            return fail("digits and + - < > cannot be numeric characters");
        }
    }
    if (nls.decimal == nls.group) return fail("decimal and group characters must differ");
    return nls;
}

// Only the decimal character is used; the minimal form never writes group separators.
QString toCharNumber(const Number& value, NumericCharacters nls) {
    return minimalText(Decimal::fromNumber(value, kToChar), nls.decimal);
}

QString toCharNumber(const Number& value, QStringView format, NumericCharacters nls) {
    // '' is NULL in Oracle, and so is TO_CHAR with a NULL format.
    if (format.isEmpty()) return {};
    qsizetype start = 0;
    bool fillMode = false;
    // A leading FM is recorded and skipped; it has no effect on TM, TM9 or TME.
    if (format.size() >= 2 && format.first(2).compare(u"FM", Qt::CaseInsensitive) == 0) {
        fillMode = true;
        start = 2;
    }
    const QStringView rest = format.sliced(start);
    if (rest.compare(u"TM", Qt::CaseInsensitive) == 0 ||
        rest.compare(u"TM9", Qt::CaseInsensitive) == 0) {
        return toCharNumber(value, nls);
    }
    if (rest.compare(u"TME", Qt::CaseInsensitive) == 0) {
        // The exponent letter follows the case of the final letter of TME.
        return scientificMinimal(Decimal::fromNumber(value, kToChar), nls.decimal,
                                 rest[2] == u'e' ? u'e' : u'E');
    }
    // Hexadecimal: only zeros may come before the X positions.
    qsizetype zeros = 0;
    while (zeros < rest.size() && rest[zeros] == u'0') ++zeros;
    const QStringView xs = rest.sliced(zeros);
    // The X run must be uniform; 'Xx' or an X after other digits falls through to parseModel,
    // which rejects it as an unknown element.
    if (!xs.isEmpty() && std::all_of(xs.begin(), xs.end(), [&](QChar c) { return c == xs[0]; }) &&
        (xs[0] == u'X' || xs[0] == u'x')) {
        return renderHex(format, xs, zeros, fillMode, value);
    }
    // Receives the whole format with a start offset, so error messages quote the format including
    // FM.
    return render(parseModel(format, start, fillMode, nls), value);
}

}  // namespace db::oracle

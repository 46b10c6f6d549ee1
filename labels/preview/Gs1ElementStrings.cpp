/*
 * Converts GS1 element strings, raw with GS separators or written in parentheses, into the
 * bracketed form the barcode library takes, and back into the readable form. Raw parsing reads an
 * AI's length and whether its data has a predefined total length from the AI's first two digits. A
 * variable-length element instead ends at the next GS. Parenthesised parsing splits at the
 * parentheses and completes the check digit of (00), (01) and (02). Nothing is shared between
 * calls.
 */
#include "labels/preview/Gs1ElementStrings.h"

namespace labels::preview {

namespace {

// Number of digits of the AIs that start with these two digits; 0: none known.
int aiLength(int firstTwo) {
    switch (firstTwo) {
        case 23:
        case 24:
        case 25:
        case 40:
        case 41:
        case 42:
        case 71:
            return 3;
        case 31:
        case 32:
        case 33:
        case 34:
        case 35:
        case 36:
        case 39:
        case 43:
        case 70:
        case 72:
        case 80:
        case 81:
        case 82:
            return 4;
        default:
            break;
    }
    // The remaining two-digit AIs are 00–04, 10–22, 30, 37 and 90–99. Any other prefix is unknown
    // and yields 0.
    if ((firstTwo >= 0 && firstTwo <= 4) || (firstTwo >= 10 && firstTwo <= 22) || firstTwo == 30 ||
        firstTwo == 37 || firstTwo >= 90)
        return 2;
    return 0;
}

// Total length (AI and data) of the element strings with a predefined
// length; 0 for variable-length ones (which end with FNC1 or the data).
int predefinedLength(int firstTwo) {
    // These lengths include the AI: 01 gives 16, that is 2 digits plus 14, and 31xx gives 10, that
    // is 4 plus 6.
    switch (firstTwo) {
        case 0:
            return 20;
        case 1:
        case 2:
        case 3:
            return 16;
        case 4:
            return 18;
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
        case 16:
        case 17:
        case 18:
        case 19:
            return 8;
        case 20:
            return 4;
        case 31:
        case 32:
        case 33:
        case 34:
        case 35:
        case 36:
            return 10;
        case 41:
            return 16;
        default:
            return 0;
    }
}

bool allDigits(const QString& s) {
    for (const QChar c : s)
        if (!c.isDigit()) return false;
    // An empty string does not count as all digits.
    return !s.isEmpty();
}

}  // namespace

int gs1CheckDigit(const QString& digits) {
    int sum = 0;
    const qsizetype n = digits.size();
    // Weights alternate 3 and 1, starting from the rightmost digit. For "12": 2×3 + 1×1 = 7,
    // giving check digit 3. The outer % 10 turns a sum that is a multiple of ten into 0.
    for (qsizetype i = 0; i < n; ++i) sum += digits[n - 1 - i].digitValue() * (i % 2 == 0 ? 3 : 1);
    return (10 - sum % 10) % 10;
}

std::optional<QString> bracketRawElementStrings(const QString& raw, QString* error) {
    QString out;
    qsizetype i = 0;
    const qsizetype n = raw.size();
    while (i < n) {
        // GS characters between elements are skipped, including leading and repeated ones.
        if (raw[i] == QLatin1Char(kGroupSeparator)) {
            ++i;
            continue;
        }
        const QString two = raw.mid(i, 2);
        // Fewer than two remaining characters, or non-digits, give -1 and so the error below.
        const int firstTwo = allDigits(two) && two.size() == 2 ? two.toInt() : -1;
        const int length = firstTwo >= 0 ? aiLength(firstTwo) : 0;
        // The whole AI must be present and numeric. The error quotes up to eight characters from
        // where parsing stopped.
        if (length == 0 || !allDigits(raw.mid(i, length)) || raw.mid(i, length).size() < length) {
            if (error)
                *error =
                    QStringLiteral("no GS1 application identifier at \"%1\"").arg(raw.mid(i, 8));
            return std::nullopt;
        }
        const QString ai = raw.mid(i, length);
        i += length;
        qsizetype end;
        if (const int fixed = predefinedLength(firstTwo)) {
            // For "0107890001010005", the AI is "01" and the fixed length is 16, so the data runs
            // 14 characters past the AI.
            end = i + (fixed - length);
            if (end > n) {
                if (error) *error = QStringLiteral("GS1 (%1) cut short").arg(ai);
                return std::nullopt;
            }
        } else {
            // A variable-length element ends at the next GS or at the end. The GS itself is
            // skipped at the top of the loop.
            end = raw.indexOf(QLatin1Char(kGroupSeparator), i);
            if (end < 0) end = n;
        }
        out += QLatin1Char('[') + ai + QLatin1Char(']') + raw.mid(i, end - i);
        i = end;
    }
    // Input that is empty, or holds only GS characters, is an error.
    if (out.isEmpty()) {
        if (error) *error = QStringLiteral("no GS1 element string");
        return std::nullopt;
    }
    return out;
}

std::optional<QString> bracketParenthesisedElementStrings(const QString& text) {
    QString compact;
    for (const QChar c : text)
        if (c != QLatin1Char(' ')) compact += c;
    if (!compact.startsWith(QLatin1Char('('))) return std::nullopt;
    QString out;
    qsizetype i = 0;
    while (i < compact.size()) {
        // `i` always sits on a '(', because the text starts with one and each step moves to the
        // next '(' or to the end.
        const qsizetype close = compact.indexOf(QLatin1Char(')'), i + 1);
        if (close < 0) return std::nullopt;
        const QString ai = compact.mid(i + 1, close - i - 1);
        // An empty or non-numeric AI rejects the whole text.
        if (!allDigits(ai)) return std::nullopt;
        qsizetype next = compact.indexOf(QLatin1Char('('), close + 1);
        if (next < 0) next = compact.size();
        QString data = compact.mid(close + 1, next - close - 1);
        // Only (00) at 17 digits and (01) or (02) at 13 digits get a computed last digit. Any
        // other length is kept as given.
        const int expected = ai == u"00" ? 18 : (ai == u"01" || ai == u"02") ? 14 : 0;
        if (expected && data.size() == expected - 1 && allDigits(data))
            data += QString::number(gs1CheckDigit(data));
        out += QLatin1Char('[') + ai + QLatin1Char(']') + data;
        i = next;
    }
    return out;
}

// Every bracket is swapped, including any inside the data.
QString readableElementStrings(const QString& bracketed) {
    QString out = bracketed;
    out.replace(QLatin1Char('['), QLatin1Char('('));
    out.replace(QLatin1Char(']'), QLatin1Char(')'));
    return out;
}

}  // namespace labels::preview

/*
 * Validates the GS1 data that filled values bring into the ZPL barcode fields of a template.
 * checkGs1Barcodes finds each ^BC field and uses filledFieldData to rebuild that field's data,
 * with every character tagged by the placed value it came from. Mode D fields then go to
 * checkParenthesised, and Code 128 fields that start with FNC1 go to checkRawGs1. Element data is
 * judged by gs1ElementProblem, which takes each AI's rules from formatOf and its check digit from
 * checkDigitOf; isValidGtin uses the same check digit. The first problem found is thrown as
 * Gs1DataError, so later fields are not checked.
 */
#include "labels/Gs1BarcodeData.h"

#include <QStringList>

namespace labels {

namespace {

// The format of an element string's data, as the GS1 General Specifications
// give it: numeric or alphanumeric (the 82-character set), a fixed length or
// a maximum, a check digit in the last position, a date YYMMDD.
struct AiFormat {
    bool numeric = false;
    int minLength = 1;
    // The defaults allow 1 to 90 characters of the GS1 set, with no check digit and no date.
    int maxLength = 90;
    bool checkDigit = false;
    bool date = false;
};

// Only fixed-length numeric formats can carry a check digit, which is what lets shortOfCheck in
// gs1ElementProblem compare the data against minLength.
AiFormat fixedDigits(int length, bool checkDigit = false) {
    return {true, length, length, checkDigit, false};
}
AiFormat upToDigits(int length) {
    return {true, 1, length, false, false};
}
AiFormat upToCharacters(int length) {
    return {false, 1, length, false, false};
}

// An empty string counts as all digits, so callers that need data must test for emptiness first,
// as gs1ElementProblem does.
bool allDigits(const QString& s) {
    for (const QChar c : s)
        if (c < u'0' || c > u'9') return false;
    return true;
}

// The formats of the identifiers case and pallet labels use; any other one
// is held to the character set and the longest data GS1 allows.
AiFormat formatOf(const QString& ai) {
    const QStringList checkedThirteen{"410", "411", "412", "413", "414", "415", "416", "417"};
    const QStringList dates{"11", "12", "13", "15", "16", "17"};
    if (ai == u"00") return fixedDigits(18, true);
    if (ai == u"01" || ai == u"02") return fixedDigits(14, true);
    if (ai == u"10" || ai == u"21" || ai == u"22" || ai == u"243" || ai == u"254" || ai == u"420")
        return upToCharacters(20);
    if (dates.contains(ai)) return {true, 6, 6, false, true};
    if (ai == u"20") return fixedDigits(2);
    if (ai == u"30" || ai == u"37") return upToDigits(8);
    // Measures: 310n to 369n, n the decimals.
    if (ai.size() == 4 && ai[0] == u'3' && ai[1] >= u'1' && ai[1] <= u'6') return fixedDigits(6);
    if (ai == u"240" || ai == u"241" || ai == u"250" || ai == u"251" || ai == u"400" ||
        ai == u"401" || ai == u"403" || ai == u"90")
        return upToCharacters(30);
    if (ai == u"235") return upToCharacters(28);
    if (ai == u"242") return upToDigits(6);
    if (ai == u"402") return fixedDigits(17, true);
    if (checkedThirteen.contains(ai)) return fixedDigits(13, true);
    if (ai == u"422" || ai == u"424" || ai == u"426") return fixedDigits(3);
    if (ai == u"423" || ai == u"425") return upToDigits(15);
    if (ai == u"7003") return fixedDigits(10);
    // Any AI not listed here, well-formed or not, gets 1 to 90 GS1 characters and no check digit.
    return upToCharacters(90);
}

// Weights the body's digits 3, 1, 3, … starting from its rightmost digit, then returns the digit
// that brings the sum to a multiple of 10. For example, body "12" gives 2×3 + 1×1 = 7, so the
// check digit is 3. Callers make sure the body holds only digits.
int checkDigitOf(const QString& body) {
    int sum = 0;
    const qsizetype n = body.size();
    for (qsizetype i = 0; i < n; ++i) sum += body[n - 1 - i].digitValue() * (i % 2 == 0 ? 3 : 1);
    // The outer % 10 turns a sum that already ends in 0 into check digit 0 instead of 10.
    return (10 - sum % 10) % 10;
}

// The GS1 AI encodable character set 82.
bool isGs1Character(QChar c) {
    if ((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'))
        return true;
    // This is the punctuation allowed besides ASCII letters and digits. Space, '#', '$', '@', '^',
    // '~' and non-ASCII characters are refused.
    return QStringView(u"!\"%&'()*+,-./:;<=>?_").contains(c);
}

QString quoted(const QString& s) {
    return u'"' + s + u'"';
}

// These are ZPL's two command prefixes; either one ends a field's data.
bool isCommandChar(QChar c) {
    return c == u'^' || c == u'~';
}

// One character of a field's data: from the template, or from value `value`.
struct DataChar {
    QChar c;
    // -1 marks a template character; any other value is the index into `placed`.
    int value = -1;
};

// The field data from `from` to its end as the printer gets it, each
// character tagged with where it came from.
std::vector<DataChar> filledFieldData(const QString& t, qsizetype from,
                                      const std::vector<PlacedValue>& placed) {
    std::vector<DataChar> out;
    size_t next = 0;
    while (next < placed.size() && placed[next].start < from) ++next;
    for (qsizetype i = from; i < t.size();) {
        // A value replaces the template span [start, end) with all of its characters, even ^ or ~,
        // and the scan then resumes at the end of that span.
        if (next < placed.size() && placed[next].start == i) {
            for (const QChar c : placed[next].value) out.push_back({c, static_cast<int>(next)});
            i = placed[next].end;
            ++next;
            continue;
        }
        // The first ^ or ~ written by the template, such as the one in ^FS, ends the field data.
        if (isCommandChar(t[i])) break;
        out.push_back({t[i], -1});
        ++i;
    }
    return out;
}

QString valueText(const std::vector<PlacedValue>& placed, int index) {
    return quoted(placed[static_cast<size_t>(index)].value);
}

// Mode D field data: "(AI)data(AI)data...", blanks of the template dropped.
void checkParenthesised(const std::vector<DataChar>& data, const std::vector<PlacedValue>& placed) {
    size_t i = 0;
    const auto skipBlanks = [&] {
        while (i < data.size() && data[i].value < 0 && data[i].c == u' ') ++i;
    };
    skipBlanks();
    // If only blanks follow the ^FD, or nothing at all, there is nothing to check.
    if (i == data.size()) return;
    while (i < data.size()) {
        // A value standing where a "(" should open the next element would add data that no element
        // covers.
        if (data[i].value >= 0)
            throw Gs1DataError(QStringLiteral("o valor %1 de %2 está fora de um elemento do "
                                              "código de barras")
                                   .arg(valueText(placed, data[i].value),
                                        placed[static_cast<size_t>(data[i].value)].column));
        if (data[i].c != u'(') return;  // not element strings: the printer's own business
        ++i;
        QString ai;
        // The AI runs up to the template's own ')'. A ')' that comes from a value does not close
        // it.
        for (; i < data.size() && !(data[i].value < 0 && data[i].c == u')'); ++i) {
            if (data[i].value >= 0)
                throw Gs1DataError(
                    QStringLiteral("o valor %1 de %2 faria parte de um identificador (AI)")
                        .arg(valueText(placed, data[i].value),
                             placed[static_cast<size_t>(data[i].value)].column));
            ai += data[i].c;
        }
        // If the data ended inside the AI, i moves one past the end, and the loops below simply
        // stop.
        ++i;  // ')'
        QString elementData;
        int firstValue = -1;
        for (; i < data.size() && !(data[i].value < 0 && data[i].c == u'('); ++i) {
            // Template blanks are dropped, so "(01) 789…" is read as "(01)789…".
            if (data[i].value < 0 && data[i].c == u' ') continue;
            if (data[i].value >= 0) {
                if (firstValue < 0) firstValue = data[i].value;
                if (data[i].c == u'(' || data[i].c == u')')
                    throw Gs1DataError(
                        QStringLiteral("o valor %1 de %2 traz parênteses no elemento (%3)")
                            .arg(valueText(placed, data[i].value),
                                 placed[static_cast<size_t>(data[i].value)].column, ai));
            }
            elementData += data[i].c;
        }
        // When an element holds at least one value, the whole element is checked, including digits
        // the template wrote itself.
        if (firstValue < 0) continue;  // the template's own text
        // true because mode D adds the check digit: a 13-digit (01) passes without its 14th digit,
        // while 14 digits must carry a correct one.
        const QString problem = gs1ElementProblem(ai, elementData, true);
        if (!problem.isEmpty())
            throw Gs1DataError(problem + QStringLiteral(" (valor de %1)")
                                             .arg(placed[static_cast<size_t>(firstValue)].column));
        skipBlanks();
    }
}

// A Code 128 field with an FNC1 start: values bring no ZPL invocation (">")
// and only characters of the GS1 set.
void checkRawGs1(const std::vector<DataChar>& data, const std::vector<PlacedValue>& placed) {
    for (const DataChar& d : data) {
        // Template characters, including the >8 itself, are not checked.
        if (d.value < 0) continue;
        // '>' is part of the GS1 set (it appears in "<=>"), so it has to be refused separately.
        if (d.c == u'>' || !isGs1Character(d.c))
            throw Gs1DataError(
                QStringLiteral("o valor %1 de %2 traz o caractere \"%3\", que o código de "
                               "barras GS1 não aceita de um dado")
                    .arg(valueText(placed, d.value), placed[static_cast<size_t>(d.value)].column,
                         QString(d.c)));
    }
}

}  // namespace

// For example, in "4006381333931" the first 12 digits weigh to 89, so the check digit is 1 and the
// string passes.
bool isValidGtin(const QString& digits) {
    const qsizetype n = digits.size();
    if ((n != 8 && n != 12 && n != 13 && n != 14) || !allDigits(digits)) return false;
    return checkDigitOf(digits.left(n - 1)) == digits[n - 1].digitValue();
}

QString gs1ElementProblem(const QString& ai, const QString& data, bool checkDigitAdded) {
    // This lookup runs before the AI itself is checked; for a malformed AI the result is just the
    // default format.
    const AiFormat f = formatOf(ai);
    const QString element = u'(' + ai + u')';
    // The AI must be 2 to 4 digits, so "0A" or "12345" is refused before its data is looked at.
    if (!allDigits(ai) || ai.size() < 2 || ai.size() > 4)
        return QStringLiteral("o identificador %1 não é um identificador (AI) GS1").arg(element);
    if (data.isEmpty()) return QStringLiteral("o elemento %1 está vazio").arg(element);
    // Parentheses are tested first, then digits, then the character set. A value carrying "(" is
    // therefore reported for its parentheses, even in a numeric element.
    for (const QChar c : data)
        if (c == u'(' || c == u')')
            return QStringLiteral("o elemento %1 recebeu %2, que traz parênteses")
                .arg(element, quoted(data));
    if (f.numeric && !allDigits(data))
        return QStringLiteral("o elemento %1 aceita só dígitos e recebeu %2")
            .arg(element, quoted(data));
    for (const QChar c : data)
        if (!isGs1Character(c))
            return QStringLiteral(
                       "o elemento %1 recebeu %2, com o caractere \"%3\" que o GS1 não "
                       "aceita")
                .arg(element, quoted(data), QString(c));
    // For example, (01) with 13 digits. Only fixed-length formats with a check digit qualify, and
    // for them both the length test and the check-digit test are skipped.
    const bool shortOfCheck = checkDigitAdded && f.checkDigit && data.size() == f.minLength - 1;
    if (!shortOfCheck && (data.size() < f.minLength || data.size() > f.maxLength)) {
        // When the bounds are equal, the message asks for an exact length. Otherwise the data is
        // non-empty by this point, so the only possible failure is being too long.
        if (f.minLength == f.maxLength)
            return QStringLiteral("o elemento %1 pede %2 %3 e recebeu %4")
                .arg(element)
                .arg(f.maxLength)
                .arg(f.numeric ? QStringLiteral("dígitos") : QStringLiteral("caracteres"),
                     quoted(data));
        return QStringLiteral("o elemento %1 aceita até %2 %3 e recebeu %4")
            .arg(element)
            .arg(f.maxLength)
            .arg(f.numeric ? QStringLiteral("dígitos") : QStringLiteral("caracteres"),
                 quoted(data));
    }
    // data.back() is a digit here, because every check-digit format is numeric and its data was
    // already tested for digits.
    if (f.checkDigit && !shortOfCheck &&
        checkDigitOf(data.left(data.size() - 1)) != data.back().digitValue())
        return QStringLiteral("o dígito verificador de %1 no elemento %2 não confere")
            .arg(quoted(data), element);
    if (f.date) {
        // Only the month (01 to 12) and the upper limit of the day (31) are tested. Any year
        // passes, day 00 passes, and "250231" is accepted.
        const int month = data.mid(2, 2).toInt(), day = data.mid(4, 2).toInt();
        if (month < 1 || month > 12 || day > 31)
            return QStringLiteral("o elemento %1 recebeu %2, que não é uma data AAMMDD")
                .arg(element, quoted(data));
    }
    return {};
}

void checkGs1Barcodes(const QString& t, const std::vector<PlacedValue>& placed) {
    qsizetype at = 0;
    for (;;) {
        // The search ignores case, so ^bc also counts. `at` moves past each ^BC, so every ^BC is
        // visited once.
        const qsizetype bc = t.indexOf(QLatin1String("^BC"), at, Qt::CaseInsensitive);
        if (bc < 0) return;
        at = bc + 3;
        qsizetype end = at;
        while (end < t.size() && !isCommandChar(t[end])) ++end;
        // The parameters run up to the next ^ or ~. For example, "^BCN,100,Y,N,N,D" gives
        // params[5] = "D", which means mode D.
        const QStringList params = t.mid(at, end - at).split(u',');
        const bool modeD =
            params.size() >= 6 && params[5].trimmed().compare(u"D", Qt::CaseInsensitive) == 0;
        // The barcode's data: the next ^FD (or ^FV) before the field ends.
        const qsizetype fs = t.indexOf(QLatin1String("^FS"), end, Qt::CaseInsensitive);
        qsizetype fd = t.indexOf(QLatin1String("^FD"), end, Qt::CaseInsensitive);
        const qsizetype fv = t.indexOf(QLatin1String("^FV"), end, Qt::CaseInsensitive);
        // Whichever of ^FD and ^FV comes first holds the data.
        if (fv >= 0 && (fd < 0 || fv < fd)) fd = fv;
        // A ^FS before any data means this barcode is skipped, and the search continues after its
        // ^BC.
        if (fd < 0 || (fs >= 0 && fs < fd)) continue;
        // +3 skips the "^FD" or "^FV" itself.
        const std::vector<DataChar> data = filledFieldData(t, fd + 3, placed);
        if (modeD) {
            checkParenthesised(data, placed);
            continue;
        }
        // FNC1 in the template's own start of the data: GS1-128 as raw element strings.
        QString start;
        for (const DataChar& d : data) {
            // Only the template's own leading characters before the first value decide FNC1, and
            // at most four of them are read.
            if (d.value >= 0 || start.size() == 4) break;
            start += d.c;
        }
        // >8 marks FNC1 when it stands at the start or comes after another two-character
        // invocation, as in ">;>8". Code 128 fields without it are not checked.
        if (start.startsWith(QLatin1String(">8")) || start.mid(2).startsWith(QLatin1String(">8")))
            checkRawGs1(data, placed);
    }
}

}  // namespace labels

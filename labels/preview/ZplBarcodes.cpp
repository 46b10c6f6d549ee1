// ZPL's barcode fields through libzint. The library gives the modules; the
// bars are drawn here at the printer's dots per module (^BY), so a picture
// measures as the printed label does. Interleaved 2 of 5 takes ^BY's
// wide-to-narrow ratio; Code 128 field data keeps ZPL's invocation codes
// (">;" start code C, ">8" FNC1 and the others), and a start followed by FNC1
// makes it GS1-128, as the printer makes it.
#include "labels/preview/BarcodeSymbol.h"
#include "labels/preview/Gs1ElementStrings.h"
#include "labels/preview/ZplFields.h"

#include <zint.h>

#include <algorithm>
#include <cmath>

namespace labels::preview {

namespace {

// Returns parameter `i` with surrounding spaces trimmed, or an empty array when the command gave
// fewer parameters, so callers can treat "absent" and "blank" alike.
QByteArray param(const QList<QByteArray>& p, int i) {
    return i < p.size() ? p[i].trimmed() : QByteArray();
}
// Upper-cases the parameter and returns its first character, so "yes" and "Y" both give 'Y'; an
// absent or blank parameter gives `fallback`.
char letterParam(const QList<QByteArray>& p, int i, char fallback) {
    const QByteArray v = param(p, i).toUpper();
    return v.isEmpty() ? fallback : v[0];
}
// Any text that does not parse as a whole integer gives `fallback`: "12a", "" and an absent
// parameter all do.
int intParam(const QList<QByteArray>& p, int i, int fallback) {
    bool ok = false;
    const int v = param(p, i).toInt(&ok);
    return ok ? v : fallback;
}

// ASCII-only upper-casing; bytes outside 'a'-'z' pass through unchanged.
char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

// An empty array counts as not a number, so the ~d check below needs three actual digits.
bool isNumber(const QByteArray& s) {
    return !s.isEmpty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Code 128 field data in ZPL's form: the decoded characters, FNC1 as GS.
struct Code128Text {
    // The decoded characters. A later FNC1 appears here as kGroupSeparator, so the GS1 parser can
    // split the element strings on it.
    QString text;
    // Set when FNC1 comes before any data character; code128() then reads the text as GS1-128.
    bool leadingFnc1 = false;
    QStringList warnings;
};

// Reads in subset B until an invocation code changes it. Example: ">;123456" switches to C and
// takes the pairs "12", "34" and "56", giving "123456"; ">8" as the first code sets leadingFnc1
// and adds no character.
Code128Text decodeCode128(const QString& data) {
    Code128Text out;
    char subset = 'B';
    bool started = false;  // a data character or FNC1 has been seen
    qsizetype i = 0;
    // Only the first FNC1 of the field, seen before any data, is the GS1 marker; every later one
    // becomes a group separator in the text.
    const auto fnc1 = [&] {
        if (!started)
            out.leadingFnc1 = true;
        else
            out.text += QLatin1Char(kGroupSeparator);
        started = true;
    };
    while (i < data.size()) {
        const QChar c = data[i];
        // Only a '>' with a character after it is an invocation code; a '>' at the very end falls
        // through and is read as data.
        if (c == QLatin1Char('>') && i + 1 < data.size()) {
            const char code = data[i + 1].toLatin1();
            i += 2;
            switch (code) {
                // These three codes stand for the characters '^', '>' and '~' themselves, and
                // count as data.
                case '<':
                    out.text += QLatin1Char('^');
                    started = true;
                    break;
                case '0':
                    out.text += QLatin1Char('>');
                    started = true;
                    break;
                case '=':
                    out.text += QLatin1Char('~');
                    started = true;
                    break;
                case '8':
                    fnc1();
                    break;
                // Start codes and switch codes are treated alike. The subset only governs how the
                // following field data is read here; it is not passed to the encoder.
                case '9':
                case '7':
                    subset = 'A';
                    break;
                case ':':
                case '6':
                    subset = 'B';
                    break;
                case ';':
                case '5':
                    subset = 'C';
                    break;
                // An unknown code is dropped together with its '>', and a warning is recorded.
                default:
                    out.warnings << QStringLiteral("Code 128 invocation code >%1 not drawn")
                                        .arg(QLatin1Char(code));
            }
            continue;
        }
        // Subset B copies each character as it is.
        if (subset == 'B') {
            out.text += c;
            started = true;
            ++i;
            continue;
        }
        // Subsets A and C take pairs of digits: a non-digit first is
        // skipped, a non-digit second drops the pair, and an unpaired digit
        // before a code change or the end is dropped.
        if (!c.isDigit()) {
            ++i;
            continue;
        }
        // If the digit has no digit partner: when a non-'>' character follows, both are skipped.
        // When a '>' follows, or the data ends, only the digit is skipped, so the invocation code
        // is still read. Example: "1>5" drops the '1' and then reads ">5".
        if (i + 1 >= data.size() || !data[i + 1].isDigit()) {
            i += (i + 1 < data.size() && data[i + 1] != QLatin1Char('>')) ? 2 : 1;
            continue;
        }
        // The two digits as a number from 0 to 99.
        const int value = data.mid(i, 2).toInt();
        i += 2;
        started = true;
        // Subset C keeps the digit pair as text. Subset A maps the value to a character: below 64
        // it adds 32, so "33" gives 'A'; from 64 it subtracts 64, so "77" gives 13, a carriage
        // return.
        if (subset == 'C')
            out.text += data.mid(i - 2, 2);
        else
            out.text += QChar(value < 64 ? value + 32 : value - 64);
    }
    return out;
}

// An empty `text` adds nothing, so callers can pass libzint's error or warning without checking it
// first.
void addWarning(BuiltField& out, const QString& what, const QString& text) {
    if (!text.isEmpty()) out.warnings << what + QStringLiteral(": ") + text;
}

// A GS1-128 symbol from bracketed element strings; invalid GS1 data (a wrong
// check digit, a bad date) is still drawn as the printer would, with a warning.
BarcodeModules gs1Symbol(int symbology, const QString& bracketed, BuiltField& out, const char* what,
                         int option3 = 0) {
    // The first attempt is strict GS1. On an error, the error is recorded as a warning and the
    // data is encoded again with GS1NOCHECK_MODE. If the second attempt also fails, `m` keeps its
    // error and the caller sees an empty symbol.
    SymbolRequest r;
    r.symbology = symbology;
    r.data = bracketed.toLatin1();
    r.inputMode = GS1_MODE;
    r.option3 = option3;
    BarcodeModules m = encodeSymbol(r);
    if (!m.error.isEmpty()) {
        addWarning(out, QString::fromLatin1(what), m.error);
        r.inputMode = GS1_MODE | GS1NOCHECK_MODE;
        m = encodeSymbol(r);
    }
    addWarning(out, QString::fromLatin1(what), m.warning);
    return m;
}

// Bars of a linear symbol: each run of modules `unit` dots wide; runs longer
// than one module are `wide` dots when `wide` > 0 (ratio symbologies).
void addBars(LabelItem& item, const BarcodeModules& m, double unit, double wide, double top,
             double height, double* width) {
    // Reads only row 0 and walks runs of equal modules. Only dark runs become rectangles, but
    // light runs still advance `x`, so the returned width covers spaces too.
    double x = 0;
    int c = 0;
    while (c < m.columns) {
        int run = 1;
        while (c + run < m.columns && m.at(0, c + run) == m.at(0, c)) ++run;
        // Example with unit 2 and wide 5: a one-module run is 2 dots and a three-module run is
        // 5*3/3 = 5 dots. With wide 0, that three-module run would be 6 dots.
        const double w = wide > 0 ? (run == 1 ? unit : wide * run / 3.0) : unit * run;
        if (m.at(0, c)) item.rects.emplace_back(x, top, w, height);
        x += w;
        c += run;
    }
    *width = x;
}

// Draws every row of a 2D symbol. Each horizontal run of dark modules becomes one rectangle,
// `unit` dots square per module, which keeps the number of rectangles low.
void addModules(LabelItem& item, const BarcodeModules& m, double unit, double top) {
    for (int r = 0; r < m.rows; ++r) {
        int c = 0;
        while (c < m.columns) {
            if (!m.at(r, c)) {
                ++c;
                continue;
            }
            int run = 1;
            while (c + run < m.columns && m.at(r, c + run)) ++run;
            item.rects.emplace_back(c * unit, top + r * unit, run * unit, unit);
            c += run;
        }
    }
}

// A linear symbol with its interpretation line (below, or above with
// `above`), in the barcode frame.
BuiltField linear(const BarcodeModules& m, const BarDefaults& bar, double wide, int height,
                  bool readable, bool above, const QString& text, bool typeset, BuiltField out) {
    // The text size follows ^BY. Module width 2 gives a 20-dot line and a 4-dot gap; module width
    // 1 gives 11 and 2.
    const double textHeight = std::max(10, bar.moduleWidth * 9 + 2);
    const double gap = std::max(2, bar.moduleWidth * 2);
    // With `typeset`, the bars end at y = 0, the bottom-left origin. Otherwise they start at 0, or
    // below the text and gap when the line is printed above.
    const double barsTop = typeset ? -height : (readable && above ? textHeight + gap : 0);
    double width = 0;
    addBars(out.item, m, bar.moduleWidth, wide, barsTop, height, &width);
    QRectF cell(0, barsTop, width, height);
    if (readable && !text.isEmpty()) {
        // Font A, with its width set to 0.6 of its height.
        FontSpec font{'A', textHeight, textHeight * 0.6};
        BuiltField t = buildText(text, font, TextBlock{}, false);
        const double textTop = above ? barsTop - gap - textHeight : barsTop + height + gap;
        // A line wider than the bars is narrowed to their width, as the
        // printer sizes it.
        const double squeeze = std::min(1.0, width / t.cell.width());
        const double textWidth = t.cell.width() * squeeze;
        const double x = (width - textWidth) / 2;
        // QTransform composes left first, so each run is scaled horizontally and then moved to the
        // centred position above or below the bars.
        QTransform place = QTransform::fromScale(squeeze, 1);
        place *= QTransform::fromTranslate(x, textTop);
        for (TextRun& run : t.item.text) {
            run.transform *= place;
            out.item.text.push_back(std::move(run));
        }
        // The cell grows to include the interpretation line, so the field's box covers both bars
        // and text.
        cell = cell.united(QRectF(x, textTop, textWidth, textHeight));
    }
    out.cell = cell;
    return out;
}

// Parameters of ^BC: 0 orientation, 1 height, 2 interpretation line, 3 line above, 4 UCC check
// digit, 5 mode.
BuiltField code128(const BarcodeField& f, bool typeset) {
    BuiltField out;
    const int height = intParam(f.params, 1, f.bar.height);
    const bool readable = letterParam(f.params, 2, 'Y') == 'Y';
    const bool above = letterParam(f.params, 3, 'N') == 'Y';
    if (letterParam(f.params, 4, 'N') == 'Y')
        out.warnings << QStringLiteral("^BC UCC check digit not drawn");
    const char mode = letterParam(f.params, 5, 'N');

    std::optional<QString> gs1;
    QString plain;
    // Mode D first tries element strings in parentheses, then the raw form. If both fail, a
    // warning is recorded and `plain` stays empty.
    if (mode == 'D') {
        gs1 = bracketParenthesisedElementStrings(f.text);
        QString error;
        if (!gs1) gs1 = bracketRawElementStrings(f.text.trimmed(), &error);
        if (!gs1) addWarning(out, QStringLiteral("^BC UCC/EAN data"), error);
    } else if (mode == 'U') {
        QString digits;
        for (const QChar c : f.text)
            if (c.isDigit()) digits += c;
        digits = digits.left(19).leftJustified(19, QLatin1Char('0'));
        gs1 =
            QStringLiteral("[%1]%2%3")
                .arg(digits.left(2), digits.mid(2), QString::number(gs1CheckDigit(digits.mid(2))));
    } else if (mode == 'N') {
        Code128Text decoded = decodeCode128(f.text);
        out.warnings << decoded.warnings;
        plain = decoded.text;
        if (decoded.leadingFnc1) {
            QString error;
            gs1 = bracketRawElementStrings(decoded.text, &error);
            if (!gs1) addWarning(out, QStringLiteral("^BC GS1 data"), error);
        }
    } else {
        plain = f.text;
    }
    BarcodeModules m;
    QString text;
    if (gs1) {
        m = gs1Symbol(BARCODE_GS1_128, *gs1, out, "^BC GS1-128");
        text = readableElementStrings(*gs1);
    } else {
        // A group separator left in plain data is removed, with a warning, before encoding as
        // ordinary Code 128.
        if (plain.contains(QLatin1Char(kGroupSeparator))) {
            out.warnings << QStringLiteral(
                "^BC FNC1 after the first character not drawn (libzint 2.11 cannot place it)");
            plain.remove(QLatin1Char(kGroupSeparator));
        }
        SymbolRequest r;
        r.symbology = BARCODE_CODE128;
        r.data = plain.toLatin1();
        m = encodeSymbol(r);
        addWarning(out, QStringLiteral("^BC"), m.warning);
        text = plain;
    }
    // Covers every branch above: whichever request failed, its error becomes the warning.
    if (m.empty()) {
        addWarning(out, QStringLiteral("^BC not drawn"), m.error);
        return out;
    }
    // Code 128 passes `wide` = 0, so each module is exactly moduleWidth dots.
    return linear(m, f.bar, 0, height, readable, above, text, typeset, out);
}

BuiltField interleaved2of5(const BarcodeField& f, bool typeset) {
    BuiltField out;
    QByteArray digits;
    // Digits are taken from the bytes, not the decoded text. The count is compared with the
    // trimmed data so that surrounding spaces cause no warning.
    for (const char c : f.data)
        if (c >= '0' && c <= '9') digits += c;
    if (digits.size() != f.data.trimmed().size())
        out.warnings << QStringLiteral("^B2 data other than digits left out");
    SymbolRequest r;
    r.symbology = BARCODE_C25INTER;
    r.data = digits;
    // Parameter 4 set to Y asks libzint for the check digit. The interpretation line is libzint's
    // own text for the symbol.
    r.option2 = letterParam(f.params, 4, 'N') == 'Y' ? 1 : 0;
    const BarcodeModules m = encodeSymbol(r);
    if (m.empty()) {
        addWarning(out, QStringLiteral("^B2 not drawn"), m.error);
        return out;
    }
    // Example: moduleWidth 3 with ratio 2.5 gives round(7.5) = 8 dots for each wide element.
    const double ratio = std::clamp(f.bar.ratio, 2.0, 3.0);
    const double wide = std::round(f.bar.moduleWidth * ratio);
    return linear(m, f.bar, wide, intParam(f.params, 1, f.bar.height),
                  letterParam(f.params, 2, 'Y') == 'Y', letterParam(f.params, 3, 'N') == 'Y',
                  m.readable, typeset, out);
}

// ^BE data: non-digits are dropped, a 13th digit is checked against the computed check digit, and
// anything after the 13th digit is ignored.
BuiltField ean13(const BarcodeField& f, bool typeset) {
    BuiltField out;
    QByteArray digits;
    for (const char c : f.data)
        if (c >= '0' && c <= '9') digits += c;
    // The printer takes 12 digits (left-padded with zeros) and adds the check digit.
    if (digits.size() > 12) {
        const QByteArray given = digits.mid(12, 1);
        digits = digits.left(12);
        const QByteArray check = QByteArray::number(gs1CheckDigit(QString::fromLatin1(digits)));
        if (given != check)
            out.warnings << QStringLiteral("^BE check digit %1 replaced by %2")
                                .arg(QString::fromLatin1(given), QString::fromLatin1(check));
    }
    // A short number is padded on the left, so "12345" becomes "000000012345".
    digits = digits.rightJustified(12, '0');
    SymbolRequest r;
    r.symbology = BARCODE_EANX;
    r.data = digits;
    const BarcodeModules m = encodeSymbol(r);
    if (m.empty()) {
        addWarning(out, QStringLiteral("^BE not drawn"), m.error);
        return out;
    }
    return linear(m, f.bar, 0, intParam(f.params, 1, f.bar.height),
                  letterParam(f.params, 2, 'Y') == 'Y', letterParam(f.params, 3, 'N') == 'Y',
                  m.readable, typeset, out);
}

// ECC 200 sizes (rows x columns) in zint's order of option_2 values 1-30.
constexpr int kDataMatrixSizes[][2] = {
    {10, 10}, {12, 12}, {14, 14}, {16, 16}, {18, 18},   {20, 20},   {22, 22},   {24, 24},
    {26, 26}, {32, 32}, {36, 36}, {40, 40}, {44, 44},   {48, 48},   {52, 52},   {64, 64},
    {72, 72}, {80, 80}, {88, 88}, {96, 96}, {104, 104}, {120, 120}, {132, 132}, {144, 144},
    {8, 18},  {8, 32},  {12, 26}, {12, 36}, {16, 36},   {16, 48}};

BuiltField dataMatrix(const BarcodeField& f, bool typeset) {
    BuiltField out;
    // ^BX parameters: 1 module size, 2 quality, 3 columns, 4 rows, 6 escape character, 7 aspect
    // ratio.
    const int quality = intParam(f.params, 2, 0);
    if (quality != 200)
        out.warnings << QStringLiteral("^BX quality %1 drawn as ECC 200").arg(quality);
    const QByteArray escape = param(f.params, 6);
    // The escape character defaults to '~' when parameter 6 is blank.
    const char esc = escape.isEmpty() ? '~' : escape[0];

    // Escape sequences: FNC1 (first: GS1 Data Matrix; later: GS), a byte by
    // its decimal value, a control character by its letter, the escape itself.
    QByteArray data;
    bool gs1 = false;
    const QByteArray& in = f.data;
    for (qsizetype i = 0; i < in.size(); ++i) {
        // An escape character as the last byte has no code after it and is kept as data.
        if (in[i] != esc || i + 1 >= in.size()) {
            data += in[i];
            continue;
        }
        const char code = in[i + 1];
        // FNC1 before any decoded byte marks the symbol as GS1 Data Matrix; a later one becomes a
        // group separator.
        if (code == '1') {
            if (data.isEmpty())
                gs1 = true;
            else
                data += kGroupSeparator;
            ++i;
        } else if ((code == 'd' || code == 'D') && i + 4 < in.size() &&
                   isNumber(in.mid(i + 2, 3)) && in.mid(i + 2, 3).toInt() <= 255) {
            data += static_cast<char>(in.mid(i + 2, 3).toInt());
            i += 4;
        } else if (code == esc) {
            data += esc;
            ++i;
        } else if (code >= '@' && code <= '_') {
            data += static_cast<char>(code - '@');
            ++i;
        } else {
            out.warnings << QStringLiteral("^BX escape %1 kept as text")
                                .arg(QString::fromLatin1(QByteArray{esc, code}));
            data += in[i];
        }
    }
    int option2 = 0;
    const int columns = intParam(f.params, 3, 0), rows = intParam(f.params, 4, 0);
    if (columns > 0 || rows > 0) {
        // Parameter 3 is columns and parameter 4 is rows, while the table holds rows first. A
        // match stores the 1-based index that zint takes as option_2.
        for (int s = 0; s < 30; ++s)
            if (kDataMatrixSizes[s][0] == rows && kDataMatrixSizes[s][1] == columns)
                option2 = s + 1;
        if (!option2)
            out.warnings << QStringLiteral(
                                "^BX size %1 x %2 is no ECC 200 size: chosen by the data")
                                .arg(columns)
                                .arg(rows);
    }
    // Aspect 2 lets libzint choose any shape. Every other value, including an absent one, asks for
    // a square symbol.
    const int option3 = intParam(f.params, 7, 1) == 2 ? 0 : DM_SQUARE;
    BarcodeModules m;
    // If the GS1 data cannot be bracketed or encoded, `m` stays empty, and the plain encoding
    // below draws the bytes with their group separators.
    if (gs1) {
        QString error;
        const auto bracketed = bracketRawElementStrings(QString::fromLatin1(data), &error);
        if (!bracketed)
            addWarning(out, QStringLiteral("^BX GS1 data"), error);
        else
            m = gs1Symbol(BARCODE_DATAMATRIX, *bracketed, out, "^BX GS1", option3);
    }
    if (m.empty()) {
        SymbolRequest r;
        r.symbology = BARCODE_DATAMATRIX;
        r.data = data;
        r.option2 = option2;
        r.option3 = option3;
        m = encodeSymbol(r);
        // A fixed size too small for the data is recorded as a warning, and the size is then
        // chosen from the data.
        if (m.empty() && option2) {
            addWarning(out, QStringLiteral("^BX size"), m.error);
            r.option2 = 0;
            m = encodeSymbol(r);
        }
        addWarning(out, QStringLiteral("^BX"), m.warning);
    }
    if (m.empty()) {
        addWarning(out, QStringLiteral("^BX not drawn"), m.error);
        return out;
    }
    // Without a module size, the symbol is scaled to the ^BY bar height. Example: height 100 with
    // a 22-row symbol gives 4 dots per module, never less than 1.
    int unit = intParam(f.params, 1, 0);
    if (unit <= 0) unit = std::max(1, f.bar.height / std::max(1, m.rows));
    // With `typeset`, the symbol's bottom-left corner sits at the origin.
    const double top = typeset ? -m.rows * unit : 0;
    addModules(out.item, m, unit, top);
    out.cell = QRectF(0, top, m.columns * unit, m.rows * unit);
    return out;
}

// ^BQ parameters: 1 model, 2 magnification. The default magnification follows resolution: 2 dots
// per module at 203 dpi, 3 at 300 dpi and 6 at 600 dpi.
BuiltField qrCode(const BarcodeField& f, bool typeset) {
    BuiltField out;
    if (intParam(f.params, 1, 2) == 1)
        out.warnings << QStringLiteral("^BQ model 1 drawn as model 2");
    const int byDpi = f.dpi >= 600 ? 6 : f.dpi >= 300 ? 3 : 2;
    const int unit = std::clamp(intParam(f.params, 2, byDpi), 1, 100);
    // Field data: error correction (H, Q, M, L), input mode (A automatic,
    // M manual with a character mode N, A, B + 4-digit count, K), a comma,
    // then the data.
    const QByteArray& in = f.data;
    int level = 2;
    QByteArray data = in;
    const int comma = static_cast<int>(in.indexOf(','));
    // The prefix is recognised only when the comma is the 2nd or 3rd byte and the first byte is a
    // level letter. The level maps L, M, Q, H to libzint's option_1 values 1 to 4; without a
    // prefix, level 2 (M) is used.
    if (comma >= 1 && comma <= 2 && QByteArray("HQML").contains(upper(in[0]))) {
        const char l = upper(in[0]);
        level = l == 'L' ? 1 : l == 'M' ? 2 : l == 'Q' ? 3 : 4;
        // With the comma at index 1 there is no mode letter, and the input is treated as
        // automatic.
        const char inputMode = comma == 2 ? upper(in[1]) : 'A';
        data = in.mid(comma + 1);
        // In manual mode, the character-mode letter is skipped, and for B its four-digit count
        // too. Example: "B0005hello" leaves "hello".
        if (inputMode == 'M' && !data.isEmpty()) {
            const char kind = upper(data[0]);
            data = data.mid(kind == 'B' ? 5 : 1);
        } else if (inputMode != 'A') {
            out.warnings << QStringLiteral("^BQ input mode %1 read as automatic")
                                .arg(QLatin1Char(inputMode));
        }
    } else {
        out.warnings << QStringLiteral(
            "^BQ field data without \"<level><mode>,\": all of it encoded");
    }
    SymbolRequest r;
    r.symbology = BARCODE_QRCODE;
    r.data = data;
    r.option1 = level;
    const BarcodeModules m = encodeSymbol(r);
    addWarning(out, QStringLiteral("^BQ"), m.warning);
    if (m.empty()) {
        addWarning(out, QStringLiteral("^BQ not drawn"), m.error);
        return out;
    }
    const double top = typeset ? -m.rows * unit : 0;
    addModules(out.item, m, unit, top);
    out.cell = QRectF(0, top, m.columns * unit, m.rows * unit);
    return out;
}

}  // namespace

// Parameter 0 is the orientation for every symbology; a blank one leaves the ^FW value the caller
// passed in. Any command other than the first four is drawn as a QR code.
BuiltField buildBarcode(const BarcodeField& f, bool typeset, char& orientation) {
    orientation = letterParam(f.params, 0, orientation);
    if (f.command == "BC") return code128(f, typeset);
    if (f.command == "B2") return interleaved2of5(f, typeset);
    if (f.command == "BE") return ean13(f, typeset);
    if (f.command == "BX") return dataMatrix(f, typeset);
    return qrCode(f, typeset);
}

}  // namespace labels::preview

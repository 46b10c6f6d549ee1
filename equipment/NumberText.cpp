#include "equipment/NumberText.h"

#include <QLocale>

#include <charconv>
#include <cmath>
#include <string>

namespace equipment {

QChar hostDecimalSeparator() {
    const QString point = QLocale().decimalPoint();
    return point.isEmpty() ? QChar(u'.') : point.at(0);
}

bool textToFloat(QStringView text, QChar sep, double& out) {
    qsizetype i = 0, n = text.size();
    while (i < n && text[i] == u' ') ++i;
    while (n > i && text[n - 1] == u' ') --n;
    std::string c;  // the number in C notation, read without the process locale
    c.reserve(static_cast<size_t>(n - i) + 1);
    if (i < n && (text[i] == u'+' || text[i] == u'-'))
        c.push_back(static_cast<char>(text[i++].unicode()));
    int digits = 0;
    auto takeDigits = [&] {
        int k = 0;
        while (i < n && text[i] >= u'0' && text[i] <= u'9')
            c.push_back(static_cast<char>(text[i++].unicode())), ++k;
        return k;
    };
    digits += takeDigits();
    if (i < n && text[i] == sep) {
        c.push_back('.');
        ++i;
        digits += takeDigits();
    }
    if (digits == 0) return false;
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        c.push_back('e');
        ++i;
        if (i < n && (text[i] == u'+' || text[i] == u'-'))
            c.push_back(static_cast<char>(text[i++].unicode()));
        if (takeDigits() == 0) return false;
    }
    if (i != n) return false;
    // from_chars reads the C notation whatever LC_NUMERIC says (strtod would
    // want "," under a Brazilian locale). It takes no leading "+".
    const char* first = c.data();
    const char* last = c.data() + c.size();
    if (first != last && *first == '+') ++first;
    double v = 0;
    const auto [end, error] = std::from_chars(first, last, v);
    if (error != std::errc() || end != last || !std::isfinite(v)) return false;
    out = v;
    return true;
}

QString floatToText(double value, QChar sep) {
    if (std::isnan(value)) return QStringLiteral("NAN");
    if (std::isinf(value)) return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    if (value == 0) return QStringLiteral("0");
    QString t;
    const int exponent = static_cast<int>(std::floor(std::log10(std::fabs(value))));
    if (exponent < -4 || exponent >= 15) {
        t = QString::number(value, 'E', 14);  // d.ddddE+xx
        const qsizetype e = t.indexOf(u'E');
        QString mantissa = t.left(e), exp = t.mid(e + 1);
        while (mantissa.endsWith(u'0')) mantissa.chop(1);
        if (mantissa.endsWith(u'.')) mantissa.chop(1);
        const int ev = exp.toInt();
        t = mantissa + u'E' + (ev < 0 ? QStringLiteral("-") : QString()) +
            QString::number(std::abs(ev));
    } else {
        t = QString::number(value, 'g', 15);
    }
    if (sep != u'.') t.replace(u'.', sep);
    return t;
}

QString SomenteNumeros(QStringView text) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text)
        if (c >= u'0' && c <= u'9') out.append(c);
    return out;
}

double TextoParaReal(QStringView text, double fallback, QChar sep) {
    if (sep != u',') return fallback;
    QString t = text.toString();
    t.remove(u'.');
    double v = 0;
    return textToFloat(t, sep, v) ? v : fallback;
}

QString trimControl(QStringView text) {
    qsizetype b = 0, e = text.size();
    while (b < e && text[b].unicode() <= 0x20) ++b;
    while (e > b && text[e - 1].unicode() <= 0x20) --e;
    return text.sliced(b, e - b).toString();
}

}  // namespace equipment

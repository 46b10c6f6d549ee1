#include "equipment/LogText.h"

namespace equipment {
namespace {

bool isControl(char16_t c) {
    return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

}  // namespace

QString escapeDeviceText(QStringView text, qsizetype maxChars) {
    QString out;
    out.reserve(std::min(text.size(), maxChars) + 8);
    qsizetype used = 0;
    for (; used < text.size(); ++used) {
        const char16_t c = text[used].unicode();
        QString piece;
        if (c == u'\\')
            piece = QStringLiteral("\\\\");
        else if (c == u'\r')
            piece = QStringLiteral("\\r");
        else if (c == u'\n')
            piece = QStringLiteral("\\n");
        else if (c == u'\t')
            piece = QStringLiteral("\\t");
        else if (isControl(c))
            piece = c <= 0xFF ? QStringLiteral("\\x%1").arg(uint(c), 2, 16, QLatin1Char('0'))
                              : QStringLiteral("\\u{%1}").arg(uint(c), 4, 16, QLatin1Char('0'));
        else
            piece = QChar(c);
        if (out.size() + piece.size() > maxChars) break;
        out += piece;
    }
    if (used < text.size()) out += QStringLiteral("…(+%1)").arg(text.size() - used);
    return out;
}

}  // namespace equipment

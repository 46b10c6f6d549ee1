#include "capture/ThousandsFormat.h"

#include <cmath>

namespace capture {

QString formatThousands2(double value, QChar groupSeparator, QChar decimalSeparator) {
    // Round half away from zero to cents, then group the integer part by three.
    const double cents = std::round(std::fabs(value) * 100.0);
    const bool negative = value < 0 && cents > 0;
    const auto whole = static_cast<qint64>(cents / 100.0);
    const int fraction = static_cast<int>(cents - static_cast<double>(whole) * 100.0);
    const QString digits = QString::number(whole);
    QString grouped;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) grouped += groupSeparator;
        grouped += digits[i];
    }
    return (negative ? QStringLiteral("-") : QString()) + grouped + decimalSeparator +
           QStringLiteral("%1").arg(fraction, 2, 10, QLatin1Char('0'));
}

}  // namespace capture

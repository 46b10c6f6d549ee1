// A number as "#,##0.00" with the caller's separators: the figure of the
// composed ERROR_0022 text. Pure; any thread.
#pragma once

#include <QChar>
#include <QString>

namespace capture {

// Rounded half away from zero to two decimals, the integer part grouped by
// three: formatThousands2(1234567.125, ',', '.') is "1,234,567.13".
QString formatThousands2(double value, QChar groupSeparator, QChar decimalSeparator);

}  // namespace capture

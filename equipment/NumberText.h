// Number texts as the station's platform reads and writes them: the decimal
// separator is the host's (the default QLocale's, "," on a Brazilian
// station), no group separators are accepted, blanks around a number are.
// Also the small text routines of the equipment code (SomenteNumeros,
// TextoParaReal).
//
// Pure functions; safe from any thread (the default QLocale is read, not set).
#pragma once

#include <QChar>
#include <QString>
#include <QStringView>

namespace equipment {

// The host's decimal separator: the first character of the default QLocale's decimal point.
QChar hostDecimalSeparator();

// Reads [blanks][sign]digits[sep digits][(e|E)[sign]digits][blanks], with at
// least one digit before the exponent. False (out untouched) for anything else.
bool textToFloat(QStringView text, QChar decimalSeparator, double& out);

// General format with up to 15 significant digits, no trailing zeros, the
// given decimal separator ("1,25", "0,5", "3", "1E-5").
QString floatToText(double value, QChar decimalSeparator);

// The characters "0" to "9" of the text, in order.
QString SomenteNumeros(QStringView text);

// With a "," separator: the text without any "." read as a number; otherwise,
// or when it is not a number, the default.
double TextoParaReal(QStringView text, double fallback,
                     QChar decimalSeparator = hostDecimalSeparator());

// Leading and trailing characters up to U+0020 removed (blanks and control characters).
QString trimControl(QStringView text);

}  // namespace equipment

// The GS1 data that values bring into a template layout's barcodes. A GS1-128
// field (ZPL's Code 128 in UCC/EAN mode D, "^BC...,D") carries the element
// strings its template writes as "(AI)data"; values may only fill the data of
// those elements, each in its AI's format (length, digits or the GS1
// character set, check digit, date), so a value can neither add an element
// ("7890100101003(3102)099999") nor carry a false one. A Code 128 field
// started with FNC1 (">8" in its data) takes no ">" from a value, which would
// start a ZPL invocation (another FNC1, a code change).
//
// Pure functions; safe from any thread.
#pragma once

#include "labels/ZplTemplate.h"

#include <QString>

#include <stdexcept>
#include <vector>

namespace labels {

// A value that does not fit the barcode it fills; text() says which element,
// which value and why, in the operator's words.
class Gs1DataError : public std::runtime_error {
public:
    explicit Gs1DataError(const QString& text) : std::runtime_error(text.toStdString()) {}
    QString text() const { return QString::fromStdString(what()); }
};

// Why `data` cannot be the data of the element string `ai`; empty when it can.
// `checkDigitAdded`: a fixed-length numeric element with a check digit may
// come one digit short (the printer adds the check digit, as mode D does).
QString gs1ElementProblem(const QString& ai, const QString& data, bool checkDigitAdded = false);

// Whether `digits` is a GTIN: 8, 12, 13 or 14 digits with a valid check digit.
bool isValidGtin(const QString& digits);

// Checks every GS1 barcode field of the template as filled by `placed`
// (fillZplTemplate's record). Throws Gs1DataError at the first problem.
void checkGs1Barcodes(const QString& zplTemplate, const std::vector<PlacedValue>& placed);

}  // namespace labels

// A decimal view of an Oracle NUMBER, used inside the oracle_functions library
// by TO_CHAR, ROUND and TRUNC. Oracle computes in decimal, so a double is taken
// at its shortest round-trip decimal form (1.005 is "1.005", not the binary
// value just below it) and rounded digit by digit, half away from zero.
//
// A plain value type: no shared state, safe on any thread.
#pragma once

#include "database/oracle/OracleFunctions.h"

#include <cstdint>
#include <string>

namespace db::oracle::detail {

struct Decimal {
    bool negative = false;
    // Significant digits without leading or trailing zeros; empty for zero.
    std::string digits;
    // Position of the decimal point: the value is 0.<digits> x 10^pointPosition.
    std::int64_t pointPosition = 0;

    // Throws std::invalid_argument naming `function` for NaN and infinities,
    // which an Oracle NUMBER cannot hold.
    static Decimal fromNumber(const Number& value, const char* function);

    bool isZero() const { return digits.empty(); }

    // Rounded (half away from zero) or truncated to `places` digits after the
    // point; `places` may be negative.
    Decimal rounded(std::int64_t places) const;
    Decimal truncated(std::int64_t places) const;

    // Rounded to `count` significant digits (count >= 1).
    Decimal roundedSignificant(std::int64_t count) const;

    // Digits before the point, without leading zeros ("" for |value| < 1).
    std::string integerDigits() const;
    // Exactly `count` digits after the point, padded with zeros (no rounding:
    // round first).
    std::string fractionDigits(std::int64_t count) const;
    // Number of digits after the point that the value really has.
    std::int64_t scale() const;

    // An int64 when the value has no fraction and fits, a double otherwise.
    // Throws std::invalid_argument naming `function` past the double range.
    Number toNumber(const char* function) const;

private:
    void normalize();
};

}  // namespace db::oracle::detail

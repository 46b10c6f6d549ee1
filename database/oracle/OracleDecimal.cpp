/*
 * Holds an exact decimal value as a string of significant digits, a sign flag and pointPosition,
 * the number of digits before the decimal point, so the value is 0.d1d2... times 10 to the power
 * of pointPosition: 1500 is "15" with 4, and 0.05 is "5" with -1. fromNumber builds this from an
 * int64 or a double, rounded, truncated and roundedSignificant cut it, integerDigits and
 * fractionDigits render it, and toNumber converts back. Every change ends in normalize, which
 * removes leading and trailing zeros and makes zero an empty digit string with point 0 and no
 * sign.
 */
#include "database/oracle/OracleDecimal.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>
#include <string>
#include <system_error>

namespace db::oracle::detail {

namespace {

// Further than this from the point, every double and int64 has no digits, so
// larger place counts behave like this one and the arithmetic cannot overflow.
constexpr std::int64_t kPlacesLimit = 1000;

// Keeps keep arithmetic in range; rounded(5000) behaves exactly like rounded(1000).
std::int64_t clampPlaces(std::int64_t places) {
    return std::clamp(places, -kPlacesLimit, kPlacesLimit);
}

}  // namespace

Decimal Decimal::fromNumber(const Number& value, const char* function) {
    Decimal result;
    char buffer[64];
    if (const auto* integer = std::get_if<std::int64_t>(&value)) {
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, *integer).ptr;
        std::string text(buffer, end);
        // The sign is split off the printed text, so even the most negative int64 converts without
        // overflow.
        if (text.front() == '-') {
            result.negative = true;
            text.erase(0, 1);
        }
        // 1200 prints "1200" with point 4, and normalize then reduces it to "12" with point 4.
        result.pointPosition = static_cast<std::int64_t>(text.size());
        result.digits = std::move(text);
        result.normalize();
        return result;
    }
    const double real = std::get<double>(value);
    if (!std::isfinite(real)) {
        throw std::invalid_argument(std::string(function) + ": a number cannot be NaN or infinite");
    }
    // Shortest round-trip form, e.g. "-1.005e+00" or "5e-324".
    const auto end =
        std::to_chars(buffer, buffer + sizeof buffer, real, std::chars_format::scientific).ptr;
    std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
    if (text.front() == '-') {
        result.negative = true;
        text.remove_prefix(1);
    }
    const auto ePos = text.find('e');
    int exponent = 0;
    // from_chars does not accept a leading '+', so it is skipped before the exponent digits.
    std::from_chars(text.data() + ePos + (text[ePos + 1] == '+' ? 2 : 1), text.data() + text.size(),
                    exponent);
    for (const char c : text.substr(0, ePos)) {
        if (c != '.') result.digits.push_back(c);
    }
    // The scientific form has one digit before the point, so 0.1, printed "1e-01", gets
    // pointPosition 0.
    result.pointPosition = exponent + 1;
    result.normalize();
    return result;
}

void Decimal::normalize() {
    const auto first = digits.find_first_not_of('0');
    if (first == std::string::npos) {
        digits.clear();
        negative = false;
        pointPosition = 0;
        return;
    }
    digits.erase(0, first);
    // Removing leading zeros moves the point left, while trailing zeros are dropped without moving
    // it: "0120" with point 3 becomes "12" with point 2.
    pointPosition -= static_cast<std::int64_t>(first);
    digits.erase(digits.find_last_not_of('0') + 1);
}

// places counts digits kept after the point, and a negative count rounds to tens, hundreds and so
// on. Halves round away from zero: 2.345, "2345" with point 1, rounded(2) keeps three digits, sees
// '5' and gives 2.35.
Decimal Decimal::rounded(std::int64_t places) const {
    const std::int64_t keep = pointPosition + clampPlaces(places);
    if (keep >= static_cast<std::int64_t>(digits.size())) return *this;
    // The first digit lies beyond the next place to keep, e.g. 0.004 rounded to one place, so the
    // result is zero.
    if (keep < 0) return Decimal{};
    Decimal result = *this;
    const bool up = digits[static_cast<std::size_t>(keep)] >= '5';
    result.digits.resize(static_cast<std::size_t>(keep));
    if (up) {
        // Propagate the carry; all nines become a one in a new leading place.
        auto i = result.digits.size();
        while (i > 0 && result.digits[i - 1] == '9') result.digits[--i] = '0';
        // keep 0 can land here: 0.6 rounded(0) empties the digits and rounds up to 1.
        if (i == 0) {
            result.digits.insert(result.digits.begin(), '1');
            ++result.pointPosition;
        } else {
            ++result.digits[i - 1];
        }
    }
    result.normalize();
    return result;
}

Decimal Decimal::truncated(std::int64_t places) const {
    const std::int64_t keep = pointPosition + clampPlaces(places);
    if (keep >= static_cast<std::int64_t>(digits.size())) return *this;
    // Truncation cuts toward zero, so keeping no digits at all, as for 0.9 with 0 places, gives
    // zero.
    if (keep <= 0) return Decimal{};
    Decimal result = *this;
    result.digits.resize(static_cast<std::size_t>(keep));
    result.normalize();
    return result;
}

Decimal Decimal::roundedSignificant(std::int64_t count) const {
    if (isZero()) return *this;
    // 1234.5 with two significant digits rounds at places 2 - 4 = -2, giving 1200.
    return rounded(count - pointPosition);
}

std::string Decimal::integerDigits() const {
    if (pointPosition <= 0 || isZero()) return {};
    const auto size = static_cast<std::int64_t>(digits.size());
    std::string result = digits.substr(0, static_cast<std::size_t>(std::min(size, pointPosition)));
    // Missing places up to the point become zeros: "12" with point 4 gives "1200"; values below 1
    // give an empty string.
    if (pointPosition > size) result.append(static_cast<std::size_t>(pointPosition - size), '0');
    return result;
}

std::string Decimal::fractionDigits(std::int64_t count) const {
    std::string result;
    result.reserve(static_cast<std::size_t>(std::max<std::int64_t>(count, 0)));
    for (std::int64_t i = 0; i < count; ++i) {
        // Digit i after the point is digits[pointPosition + i] when in range.
        const std::int64_t index = pointPosition + i;
        // Positions before the first digit give '0', so 0.05 with two places yields "05"; a
        // negative count yields an empty string.
        const bool inRange = index >= 0 && index < static_cast<std::int64_t>(digits.size());
        result.push_back(inRange ? digits[static_cast<std::size_t>(index)] : '0');
    }
    return result;
}

std::int64_t Decimal::scale() const {
    // 12.345 has 5 - 2 = 3 fraction digits; integers have scale 0.
    return std::max<std::int64_t>(0, static_cast<std::int64_t>(digits.size()) - pointPosition);
}

Number Decimal::toNumber(const char* function) const {
    if (isZero()) return std::int64_t{0};
    // Integers with up to 19 digits are tried as int64; values above its range fail from_chars and
    // fall back to double.
    if (scale() == 0 && pointPosition <= 19) {
        const std::string text = (negative ? "-" : "") + integerDigits();
        std::int64_t integer = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), integer);
        if (error == std::errc{} && end == text.data() + text.size()) return integer;
    }
    // d.ddd e(pointPosition - 1) reads back as the nearest double.
    std::string text = negative ? "-" : "";
    text += digits.front();
    if (digits.size() > 1) text += '.' + digits.substr(1);
    text += 'e' + std::to_string(pointPosition - 1);
    double real = 0;
    // A failed from_chars conversion throws instead of returning an approximate double.
    if (std::from_chars(text.data(), text.data() + text.size(), real).ec != std::errc{}) {
        throw std::invalid_argument(std::string(function) + ": result " + text +
                                    " is out of the range of a number");
    }
    return real;
}

}  // namespace db::oracle::detail

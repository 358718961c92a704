#include "console/number_format.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>
#include <system_error>

namespace vantorel {

namespace {

constexpr int SHOWN_DIGITS = 7;
// Sixteen significant digits of the widened value: far more than the 8th
// digit needs, and exactly what the rounding below was designed on.
constexpr int EXPANDED_DIGITS = 16;
// Beyond 7 digits before the point, or more than 7 places between the point
// and the last digit, the plain form would show digits that are not there.
constexpr int LONGEST_PLAIN = 7;

// The magnitude as 0.d1...dn times 10 to the power p, rounded to 7 digits,
// without trailing zeros.
struct DecimalDigits {
    std::string digits;
    int p = 1;
};

DecimalDigits roundedDigits(double magnitude) {
    if (magnitude == 0.0) {
        return {"0", 1};
    }
    // "d.ddddddddddddddde+XX": to_chars does not depend on the locale's point.
    std::array<char, 64> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), magnitude,
                                      std::chars_format::scientific, EXPANDED_DIGITS - 1);
    std::string expanded;
    const char* cursor = buffer.data();
    for (; cursor != result.ptr && *cursor != 'e'; ++cursor) {
        if (*cursor >= '0' && *cursor <= '9') {
            expanded += *cursor;
        }
    }
    int exponent = 0;
    if (cursor != result.ptr) {
        ++cursor;  // 'e'
        if (*cursor == '+') {
            ++cursor;
        }
        std::from_chars(cursor, result.ptr, exponent);
    }

    DecimalDigits out{expanded.substr(0, SHOWN_DIGITS), exponent + 1};
    // The 8th digit alone decides; the digits after it are not looked at.
    if (expanded[SHOWN_DIGITS] >= '5') {
        int index = SHOWN_DIGITS - 1;
        while (index >= 0 && out.digits[static_cast<std::size_t>(index)] == '9') {
            out.digits[static_cast<std::size_t>(index)] = '0';
            --index;
        }
        if (index < 0) {
            out.digits = "1";
            ++out.p;
        } else {
            ++out.digits[static_cast<std::size_t>(index)];
        }
    }
    const std::size_t last = out.digits.find_last_not_of('0');
    out.digits.erase(last + 1);
    return out;
}

std::string scientificForm(const DecimalDigits& d) {
    std::string text(1, d.digits[0]);
    if (d.digits.size() > 1) {
        text += '.';
        text += d.digits.substr(1);
    }
    const int exponent = d.p - 1;
    text += 'E';
    text += exponent < 0 ? '-' : '+';
    std::string magnitude = std::to_string(std::abs(exponent));
    if (magnitude.size() < 2) {
        magnitude.insert(0, 1, '0');
    }
    return text + magnitude;
}

std::string fixedForm(const DecimalDigits& d) {
    const auto n = static_cast<int>(d.digits.size());
    if (d.p >= 1) {
        if (n <= d.p) {
            return d.digits + std::string(static_cast<std::size_t>(d.p - n), '0');
        }
        const auto split = static_cast<std::size_t>(d.p);
        return d.digits.substr(0, split) + '.' + d.digits.substr(split);
    }
    return '.' + std::string(static_cast<std::size_t>(-d.p), '0') + d.digits;
}

}  // namespace

std::string formatForPrint(float value) {
    // A negative zero keeps the blank sign place of zero.
    const bool negative = std::signbit(value) && value != 0.0F;
    std::string text(1, negative ? '-' : ' ');
    if (std::isnan(value)) {
        return " NaN ";
    }
    if (std::isinf(value)) {
        return text + "INF ";
    }
    const DecimalDigits d = roundedDigits(std::fabs(static_cast<double>(value)));
    const int n = static_cast<int>(d.digits.size());
    if (d.p > LONGEST_PLAIN || d.p - n < -LONGEST_PLAIN) {
        text += scientificForm(d);
    } else {
        text += fixedForm(d);
    }
    return text + ' ';
}

std::string formatNumberText(float value) {
    std::string text = formatForPrint(value);
    text.pop_back();
    if (text.front() == ' ') {
        text.erase(0, 1);
    }
    return text;
}

}  // namespace vantorel

#include "console/item_scanner.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <system_error>

#include "console/run_time_error.hpp"

namespace vantorel {

namespace {

constexpr int END_OF_LINE = -1;
constexpr std::uint32_t LARGEST_RADIX_VALUE = 0xFFFF;
constexpr std::uint32_t RADIX_SIGN_BIT = 0x8000;
constexpr double RADIX_WRAP = 65536.0;
// Exponents are only counted this far: anything beyond lies far outside
// double precision either way, and the count must not overflow itself.
constexpr std::int64_t EXPONENT_LIMIT = 1'000'000'000'000'000;
// Powers of ten of the first significant digit that are sure to overflow
// double precision, or to underflow it to zero; only between them is the
// conversion asked.
constexpr std::int64_t SURE_OVERFLOW = 400;
constexpr std::int64_t SURE_UNDERFLOW = -400;
constexpr double SMALLEST_INTEGER = -32768.0;
constexpr double LARGEST_INTEGER = 32767.0;

// Item separators of a typed line: space, tab and line feed.
bool isItemBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n';
}

// Inside a number a carriage return is passed over too.
bool isNumberBlank(char c) {
    return isItemBlank(c) || c == '\r';
}

bool isDigit(int c) {
    return c >= '0' && c <= '9';
}

std::size_t skipItemBlanks(std::string_view line, std::size_t pos) {
    while (pos < line.size() && isItemBlank(line[pos])) {
        ++pos;
    }
    return pos;
}

// Walks a number's characters, passing over the blanks between them.
class NumberCursor {
public:
    NumberCursor(std::string_view line, std::size_t start) : text_(line), index_(start) {}

    int peek() {
        while (index_ < text_.size() && isNumberBlank(text_[index_])) {
            ++index_;
        }
        return index_ < text_.size() ? static_cast<unsigned char>(text_[index_]) : END_OF_LINE;
    }
    // The next character as it stands, blanks included.
    int peekRaw() const {
        return index_ < text_.size() ? static_cast<unsigned char>(text_[index_]) : END_OF_LINE;
    }
    void advance() { ++index_; }
    std::size_t position() const { return index_; }

private:
    std::string_view text_;
    std::size_t index_;
};

int hexDigitValue(int c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

int octalDigitValue(int c) {
    return c >= '0' && c <= '7' ? c - '0' : -1;
}

struct NumberValue {
    double value = 0.0;
    std::optional<ErrorNumber> error;
};

// After "&": &H hexadecimal, &O octal, or octal digits at once.
NumberValue readRadix(NumberCursor& cursor) {
    cursor.advance();  // '&'
    int base = 8;
    const int marker = cursor.peekRaw();
    if (marker == 'H' || marker == 'h') {
        base = 16;
        cursor.advance();
    } else if (marker == 'O' || marker == 'o') {
        cursor.advance();
    }
    std::uint32_t value = 0;
    bool tooLong = false;
    for (;;) {
        const int c = cursor.peekRaw();
        const int digit = base == 16 ? hexDigitValue(c) : octalDigitValue(c);
        if (digit < 0) {
            break;
        }
        cursor.advance();
        if (!tooLong) {
            value = value * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(digit);
            tooLong = value > LARGEST_RADIX_VALUE;
        }
    }
    if (tooLong) {
        return {0.0, ErrorNumber::OVERFLOW};
    }
    double result = value;
    if ((value & RADIX_SIGN_BIT) != 0) {
        result -= RADIX_WRAP;
    }
    return {result, std::nullopt};
}

// A sign before the number: true for '-'.
bool readSign(NumberCursor& cursor) {
    const int c = cursor.peek();
    if (c != '+' && c != '-') {
        return false;
    }
    cursor.advance();
    return c == '-';
}

// The digits of a decimal number as written, integer and fraction together.
struct DecimalDigits {
    std::string digits;  // leading zeros dropped
    std::int64_t fractionDigits = 0;
};

DecimalDigits readDigits(NumberCursor& cursor) {
    DecimalDigits read;
    bool seenPoint = false;
    for (int c = cursor.peek();; c = cursor.peek()) {
        if (isDigit(c)) {
            if (!read.digits.empty() || c != '0') {
                read.digits += static_cast<char>(c);
            }
            if (seenPoint) {
                ++read.fractionDigits;
            }
        } else if (c == '.' && !seenPoint) {
            seenPoint = true;
        } else {
            return read;
        }
        cursor.advance();
    }
}

// E or D, a sign, digits; 0 when no exponent follows. A huge exponent stops
// growing at the limit, where the value is sure to be out of range anyway.
std::int64_t readExponent(NumberCursor& cursor) {
    const int letter = cursor.peek();
    if (letter != 'E' && letter != 'e' && letter != 'D' && letter != 'd') {
        return 0;
    }
    cursor.advance();
    const bool negative = readSign(cursor);
    std::int64_t exponent = 0;
    for (int c = cursor.peek(); isDigit(c); c = cursor.peek()) {
        if (exponent < EXPONENT_LIMIT) {
            exponent = exponent * 10 + (c - '0');
        }
        cursor.advance();
    }
    return negative ? -exponent : exponent;
}

// The double nearest to the digits as written with the point and exponent.
NumberValue nearestDouble(bool negative, const DecimalDigits& read, std::int64_t exponent) {
    const std::string& digits = read.digits;
    if (digits.empty()) {
        return {0.0, std::nullopt};
    }
    // The power of ten of the first significant digit: .0005 has digits "5",
    // four fraction places and so -4.
    const auto leadingExponent =
        static_cast<std::int64_t>(digits.size()) - 1 - read.fractionDigits + exponent;
    if (leadingExponent > SURE_OVERFLOW) {
        return {0.0, ErrorNumber::OVERFLOW};
    }
    if (leadingExponent < SURE_UNDERFLOW) {
        return {0.0, std::nullopt};
    }
    std::string text = negative ? "-" : "";
    text += digits[0];
    text += '.';
    text.append(digits, 1);
    text += 'e';
    text += std::to_string(leadingExponent);
    double value = 0.0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec == std::errc::result_out_of_range) {
        return leadingExponent > 0 ? NumberValue{0.0, ErrorNumber::OVERFLOW}
                                   : NumberValue{0.0, std::nullopt};
    }
    return {value, std::nullopt};
}

// The decimal digits are gathered as written and converted once, so that the
// value is the double nearest to the typed number rather than the sum of
// rounded steps.
NumberValue readDecimal(NumberCursor& cursor) {
    const bool negative = readSign(cursor);
    const DecimalDigits digits = readDigits(cursor);
    const std::int64_t exponent = readExponent(cursor);
    return nearestDouble(negative, digits, exponent);
}

// The suffix letter must agree with the value it follows.
std::optional<ErrorNumber> checkTypeLetter(NumberCursor& cursor, double value) {
    const int c = cursor.peek();
    if (c == '!' || c == '#') {
        cursor.advance();
        return std::nullopt;
    }
    if (c != '%' && c != '&') {
        return std::nullopt;
    }
    cursor.advance();
    const bool whole = std::trunc(value) == value;
    const bool fits = c == '&' || (value >= SMALLEST_INTEGER && value <= LARGEST_INTEGER);
    if (whole && fits) {
        return std::nullopt;
    }
    return ErrorNumber::TYPE_MISMATCH;
}

// Single precision overflows from the first double that rounds to infinity:
// halfway above the largest float, where rounding to even goes up.
bool overflowsSingle(double value) {
    const double largest = std::numeric_limits<float>::max();
    const double halfStep = std::ldexp(
        1.0, std::numeric_limits<float>::max_exponent - std::numeric_limits<float>::digits - 1);
    return std::fabs(value) >= largest + halfStep;
}

ScannedItem scanNumber(std::string_view line, std::size_t start) {
    NumberCursor cursor(line, skipItemBlanks(line, start));
    NumberValue read = cursor.peekRaw() == '&' ? readRadix(cursor) : readDecimal(cursor);
    ScannedItem item;
    if (!read.error) {
        read.error = checkTypeLetter(cursor, read.value);
    } else {
        checkTypeLetter(cursor, 0.0);  // the letter still belongs to the item
    }
    if (!read.error && overflowsSingle(read.value)) {
        read.error = ErrorNumber::OVERFLOW;
    }
    if (!read.error) {
        // There is no negative zero among the program's numbers: -0 is 0.
        item.number = static_cast<float>(read.value) + 0.0F;
    }
    item.error = read.error;
    item.end = skipItemBlanks(line, cursor.position());
    return item;
}

ScannedItem scanText(std::string_view line, std::size_t start) {
    ScannedItem item;
    std::size_t pos = skipItemBlanks(line, start);
    if (pos < line.size() && line[pos] == '"') {
        const std::size_t close = line.find('"', pos + 1);
        if (close == std::string_view::npos) {
            item.text = line.substr(pos + 1);
            item.end = line.size();
        } else {
            item.text = line.substr(pos + 1, close - pos - 1);
            item.end = skipItemBlanks(line, close + 1);
        }
        return item;
    }
    std::size_t comma = line.find(',', pos);
    if (comma == std::string_view::npos) {
        comma = line.size();
    }
    std::string_view text = line.substr(pos, comma - pos);
    const std::size_t last = text.find_last_not_of(' ');
    text = last == std::string_view::npos ? std::string_view{} : text.substr(0, last + 1);
    item.text = text;
    item.end = comma;
    return item;
}

}  // namespace

ScannedItem scanItem(std::string_view line, std::size_t start, ItemKind kind) {
    if (start > line.size()) {
        start = line.size();
    }
    return kind == ItemKind::NUMBER ? scanNumber(line, start) : scanText(line, start);
}

bool acceptsAsOneItem(std::string_view line, const ScannedItem& item) {
    return !item.error && item.end >= line.size();
}

}  // namespace vantorel

/*
 * Checks how one item, a number or a text, is read from a typed line, and whether the line as a
 * whole is acceptable. Every case passes through one test body, which calls scanItem from a start
 * position and hands the result to acceptsAsOneItem. Small builder functions keep the table short
 * by filling in the fields that a kind of item does not use. Throughout the table a line is
 * accepted exactly when the scan raised no error and ended at the line's last character.
 */
#include "console/item_scanner.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "console/run_time_error.hpp"
#include "support/case_names.hpp"

namespace vantorel {
namespace {

struct ScanCase {
    const char* name;
    // A view without storage of its own. The string literals in the table outlive the tests; a
    // temporary string here would leave it dangling.
    std::string_view line;
    ItemKind kind;
    float number;           // NUMBER items
    std::string_view text;  // TEXT items
    std::optional<ErrorNumber> error;
    // Index just after the last character taken, counting blanks skipped behind the item. In "  42
    // " it is 6, the full length; in "Y,N" it is 1, because the comma is not taken.
    std::size_t end;
    bool accepted;
    // Comes last and has a default, so that number() and text() can leave it out of their brace
    // lists.
    std::size_t start = 0;
};

// The error comes last because most numbers raise none. Cases that do expect an error pass 0 as
// their value, since a failed item delivers zero.
ScanCase number(const char* name, std::string_view line, float value, std::size_t end,
                bool accepted, std::optional<ErrorNumber> error = std::nullopt) {
    return {name, line, ItemKind::NUMBER, value, "", error, end, accepted};
}

// Takes no error argument: a text case always expects none, even when the line is not accepted.
ScanCase text(const char* name, std::string_view line, std::string_view value, std::size_t end,
              bool accepted) {
    return {name, line, ItemKind::TEXT, 0.0F, value, std::nullopt, end, accepted};
}

// Works on its own copy of the case, so it can wrap either builder. The expected end still counts
// from the beginning of the line, not from start.
ScanCase from(std::size_t start, ScanCase c) {
    c.start = start;
    return c;
}

// The upper limit for rounding: 3.4028235E38 lies closer to this value than to the next step and
// is read as it, while 3.4028236E38 rounds beyond it and overflows.
constexpr float LARGEST_FLOAT = std::numeric_limits<float>::max();

std::string describe(const ScanCase& c) {
    // The prefix keeps the texts distinct, because names such as "empty" and "blanks_around" occur
    // among both numbers and texts.
    return std::string(c.kind == ItemKind::NUMBER ? "number " : "text ") + c.name;
}

class ScanItem : public ::testing::TestWithParam<ScanCase> {};

TEST_P(ScanItem, ReadsTheItemAndJudgesTheLine) {
    const ScanCase& c = GetParam();
    const ScannedItem item = scanItem(c.line, c.start, c.kind);
    if (c.kind == ItemKind::NUMBER) {
        // Compares exactly, without a tolerance, so a result one rounding step off fails. Equality
        // cannot tell -0 from 0, which is why the sign is checked separately.
        EXPECT_EQ(item.number, c.number);
        // Zero is always the plain zero, however it was typed.
        EXPECT_EQ(std::signbit(item.number), c.number < 0.0F);
    } else {
        EXPECT_EQ(item.text, c.text);
    }
    EXPECT_EQ(item.error, c.error);
    // Checked for failed items too: an overflowing number must still be read to its end, as in
    // "1D400% ", where the type letter and the blank are taken as well.
    EXPECT_EQ(item.end, c.end);
    EXPECT_EQ(acceptsAsOneItem(c.line, item), c.accepted);
}

// Blanks inside a decimal number are skipped, so "1 500" is 1500, but they end radix digits: "&H1
// 0" gives 1 and stops before the 0. Radix values wrap at 16 bits, so &H8000, 32768 unsigned,
// becomes -32768. A value too small for single precision becomes 0 without an error, while one too
// large is an overflow. With % the value must be whole and not below -32768; 40000 is already too
// large. In texts, quotes protect commas and blanks, and a missing closing quote lets the text run
// to the end of the line.
INSTANTIATE_TEST_SUITE_P(
    ItemScanner, ScanItem,
    ::testing::Values(
        // Numbers typed at a prompt.
        number("blank_inside_number", "1 500", 1500.0F, 5, true),
        number("exponent_letter_e", "1.5E2", 150.0F, 5, true),
        number("exponent_letter_d", "1.5d2", 150.0F, 5, true),
        number("minus_zero", "-0", 0.0F, 2, true),
        number("too_large", "1E39", 0.0F, 4, false, ErrorNumber::OVERFLOW),
        number("too_small", "1E-50", 0.0F, 5, true),
        number("minus_too_small", "-1E-50", 0.0F, 6, true),
        number("minus_too_small_for_single_only", "-1E-46", 0.0F, 6, true),
        number("letters", "abc", 0.0F, 0, false),
        number("number_then_letters", "12abc", 12.0F, 2, false),
        number("two_numbers", "1,2", 1.0F, 1, false), number("empty", "", 0.0F, 0, true),
        number("blanks_only", "   ", 0.0F, 3, true),
        number("tab_and_line_feed_are_blanks", " \t\n", 0.0F, 3, true),
        number("blanks_around", "  42  ", 42.0F, 6, true), number("lone_plus", "+", 0.0F, 1, true),
        number("lone_minus", "-", 0.0F, 1, true), number("lone_point", ".", 0.0F, 1, true),
        number("minus_point_five", "-.5", -0.5F, 3, true), number("plus_sign", "+7", 7.0F, 2, true),
        number("blank_after_sign", "- 5", -5.0F, 3, true),
        number("leading_zeros", "007", 7.0F, 3, true),
        number("second_point_ends_number", "1.2.3", 1.2F, 3, false),
        number("sign_after_digits_ends_number", "1 -5", 1.0F, 2, false),
        number("blanks_around_exponent", "2 E 3", 2000.0F, 5, true),
        number("negative_exponent", "25e-1", 2.5F, 5, true),
        number("exponent_without_digits", "1E", 1.0F, 2, true),
        number("exponent_without_mantissa", "E5", 0.0F, 2, true),
        number("carriage_return_inside", "1\r5", 15.0F, 3, true),
        number("zero_with_huge_exponent", "0E99999", 0.0F, 7, true),
        number("huge_exponent", "1E999999999999", 0.0F, 14, false, ErrorNumber::OVERFLOW),
        number("huge_negative_exponent", "1E-999999999999", 0.0F, 15, true),
        number("too_large_for_double", "1D400", 0.0F, 5, false, ErrorNumber::OVERFLOW),
        number("forty_one_digits", "10000000000000000000000000000000000000000", 0.0F, 41, false,
               ErrorNumber::OVERFLOW),
        // Read exactly, then rounded once from double to single precision.
        number("tenth", "0.1", 0.1F, 3, true),
        number("many_fraction_digits", "123456.789", 123456.789F, 10, true),
        number("smallest_subnormal", "1.401298E-45", std::numeric_limits<float>::denorm_min(), 12,
               true),
        number("largest_printed_float", "3.402823E+38", 3.402823E+38F, 12, true),
        number("rounds_down_to_largest_float", "3.4028235E38", LARGEST_FLOAT, 12, true),
        number("rounds_up_past_largest_float", "3.4028236E38", 0.0F, 12, false,
               ErrorNumber::OVERFLOW),
        // Radix forms are 16-bit two's complement; longer values overflow.
        number("hexadecimal", "&H10", 16.0F, 4, true),
        number("hexadecimal_all_ones", "&HFFFF", -1.0F, 6, true),
        number("hexadecimal_lower_case", "&hff", 255.0F, 4, true),
        number("hexadecimal_sign_bit", "&H8000", -32768.0F, 6, true),
        number("hexadecimal_leading_zeros", "&H0000FFFF", -1.0F, 10, true),
        number("hexadecimal_seventeen_bits", "&H10000", 0.0F, 7, false, ErrorNumber::OVERFLOW),
        number("octal", "&O17", 15.0F, 4, true), number("octal_bare", "&17", 15.0F, 3, true),
        number("octal_all_ones", "&O177777", -1.0F, 8, true),
        number("octal_seventeen_bits", "&200000", 0.0F, 7, false, ErrorNumber::OVERFLOW),
        number("octal_without_digits", "&O8", 0.0F, 2, false),
        number("radix_digits_end_at_blank", "&H1 0", 1.0F, 4, false),
        // Type letters.
        number("integer_letter", "12%", 12.0F, 3, true),
        number("integer_letter_on_fraction", "1.5%", 0.0F, 4, false, ErrorNumber::TYPE_MISMATCH),
        number("integer_letter_too_large", "40000%", 0.0F, 6, false, ErrorNumber::TYPE_MISMATCH),
        number("integer_letter_smallest", "-32768%", -32768.0F, 7, true),
        number("integer_letter_below_smallest", "-32769%", 0.0F, 7, false,
               ErrorNumber::TYPE_MISMATCH),
        number("integer_letter_on_radix", "&HFFFF%", -1.0F, 7, true),
        number("long_letter", "5&", 5.0F, 2, true),
        number("long_letter_on_fraction", "2.5&", 0.0F, 4, false, ErrorNumber::TYPE_MISMATCH),
        number("single_letter", "1.5!", 1.5F, 4, true),
        number("double_letter", "1.5#", 1.5F, 4, true),
        number("type_letter_after_blank", "12 % ", 12.0F, 5, true),
        number("type_letter_then_more", "12%3", 12.0F, 3, false),
        number("double_letter_too_large", "1E39#", 0.0F, 5, false, ErrorNumber::OVERFLOW),
        // An item that failed still takes its type letter.
        number("type_letter_after_overflow", "1D400% ", 0.0F, 7, false, ErrorNumber::OVERFLOW),
        number("type_letter_after_radix_overflow", "&H10000%", 0.0F, 8, false,
               ErrorNumber::OVERFLOW),
        // A later item of the same line.
        from(2, number("second_of_two", "1, 2", 2.0F, 4, true)),
        from(9, number("start_past_the_end", "12", 0.0F, 2, true)),

        // Texts.
        text("blanks_around", "  y  ", "y", 5, true), text("quoted", "\"Y\"", "Y", 3, true),
        text("comma_means_two_items", "Y,N", "Y", 1, false),
        text("blank_before_comma", "y ,n", "y", 2, false), text("lone_comma", ",", "", 0, false),
        text("empty", "", "", 0, true), text("blanks_only", "   ", "", 3, true),
        text("trailing_tab_stays", "a\t", "a\t", 2, true),
        text("leading_tab_skipped", "\ty", "y", 2, true),
        text("inner_blanks_stay", "Yes  please", "Yes  please", 11, true),
        text("case_kept", "MiXeD", "MiXeD", 5, true), text("quote_inside", "a\"b", "a\"b", 3, true),
        text("quoted_comma_and_blanks", "\"a, b\"", "a, b", 6, true),
        text("quoted_then_blanks", "\"Y\"  ", "Y", 5, true),
        text("quoted_then_more", "\"Y\" N", "Y", 4, false),
        text("quoted_empty", "\"\"", "", 2, true),
        text("unclosed_quote", "\"no end, here ", "no end, here ", 14, true),
        from(2, text("second_text", "a,b ", "b", 4, true))),
    testing::CaseNames{});

}  // namespace
}  // namespace vantorel

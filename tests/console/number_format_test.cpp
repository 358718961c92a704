/*
 * Checks two ways of turning a float into text against tables of exact results. formatForPrint
 * puts a space or a minus sign before the digits and a space after them; formatNumberText gives
 * the digits without that padding. Each table row goes through a single equality check in its
 * suite. Together the rows pin down rounding to seven significant digits, the dropped zero before
 * the point, and the limits where plain notation gives way to an exponent.
 */
#include "console/number_format.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "support/case_names.hpp"

namespace vantorel {
namespace {

// One row of either table. The literal is rounded to the nearest float before the formatter gets
// it, so the expected text must fit that float and not the decimal written in the row.
struct PrintCase {
    // Keep it unique within its table and made of letters, digits and underscores, as GoogleTest
    // requires of parameter names.
    const char* name;
    float value;
    // Compared whole, so the spaces at both ends count.
    const char* text;
};

class FormatForPrint : public ::testing::TestWithParam<PrintCase> {};

TEST_P(FormatForPrint, GivesTheScreenText) {
    EXPECT_EQ(formatForPrint(GetParam().value), GetParam().text);
}

// 12345678 shows the steps: seven digits are kept, the eighth, 8, rounds 1.234567 up to 1.234568,
// and the exponent gets a sign and two digits. The largest float, 3.4028234...E+38, rounds down on
// its eighth digit, 4. Negative zero expects the text of zero, so a set sign bit alone must not
// print a minus.
INSTANTIATE_TEST_SUITE_P(
    NumberFormat, FormatForPrint,
    ::testing::Values(
        PrintCase{"one", 1.0F, " 1 "}, PrintCase{"zero", 0.0F, " 0 "},
        PrintCase{"minus_two", -2.0F, "-2 "}, PrintCase{"half", 0.5F, " .5 "},
        PrintCase{"one_and_a_half", 1.5F, " 1.5 "},
        PrintCase{"eighteen_hundred", 1800.0F, " 1800 "},
        PrintCase{"seven_digits", 1234567.0F, " 1234567 "},
        PrintCase{"eight_digits", 12345678.0F, " 1.234568E+07 "},
        PrintCase{"ten_to_minus_7", 0.0000001F, " .0000001 "},
        PrintCase{"ten_to_minus_8", 0.00000001F, " 1E-08 "},
        // The floats nearest these are 0.0099999998 and 0.000099999997: the 8th
        // digit carries out of the first.
        PrintCase{"nearest_hundredth", 0.01F, " .01 "},
        PrintCase{"nearest_ten_thousandth", 0.0001F, " .0001 "},
        PrintCase{"nearest_tenth", 0.1F, " .1 "}, PrintCase{"negative_zero", -0.0F, " 0 "},
        // Seven places after the point are still plain; eight are not.
        PrintCase{"one_and_a_half_ten_to_minus_7", 1.5E-07F, " 1.5E-07 "},
        PrintCase{"four_digits_seven_places", 0.0001234F, " .0001234 "},
        PrintCase{"four_digits_nine_places", 0.000001234F, " 1.234E-06 "},
        // Seven digits before the point are plain; eight are not.
        PrintCase{"largest_plain_integer", 9999999.0F, " 9999999 "},
        PrintCase{"ten_million", 10000000.0F, " 1E+07 "},
        // 9999999.5 is no float: it is stored as 10000000.
        PrintCase{"nearest_9999999_5", 9999999.5F, " 1E+07 "},
        // The float nearest 99999995 is 99999992: no carry.
        PrintCase{"nearest_99999995", 99999995.0F, " 9.999999E+07 "},
        // The float nearest 1E+15 is 999999986991104: 9999999|8 carries out.
        PrintCase{"nearest_ten_to_15", 1E+15F, " 1E+15 "},
        // A tie in the 8th digit rounds up, whatever the 7th.
        PrintCase{"tie_after_odd_digit", 12345675.0F, " 1.234568E+07 "},
        PrintCase{"tie_after_even_digit", 12345665.0F, " 1.234567E+07 "},
        PrintCase{"tie_in_fixed_form", 1234567.5F, " 1234568 "},
        PrintCase{"two_thirds", 2.0F / 3.0F, " .6666667 "},
        PrintCase{"digits_beyond_the_seventh_dropped", 123.456F, " 123.456 "},
        PrintCase{"ten_to_20", 1E+20F, " 1E+20 "},
        PrintCase{"three_point_four_e38", 3.4E38F, " 3.4E+38 "},
        PrintCase{"largest_float", std::numeric_limits<float>::max(), " 3.402823E+38 "},
        PrintCase{"smallest_normal", 1.17549435E-38F, " 1.175494E-38 "},
        PrintCase{"smallest_subnormal", std::numeric_limits<float>::denorm_min(), " 1.401298E-45 "},
        PrintCase{"hundred", 100.0F, " 100 "}, PrintCase{"two_hundred", 200.0F, " 200 "},
        PrintCase{"quarter", 0.25F, " .25 "}, PrintCase{"minus_half", -0.5F, "-.5 "},
        PrintCase{"minus_eight_digits", -12345678.0F, "-1.234568E+07 "},
        PrintCase{"minus_small", -1.5E-07F, "-1.5E-07 "},
        // Never produced by the program; shown so rather than as digits.
        PrintCase{"infinity", std::numeric_limits<float>::infinity(), " INF "},
        PrintCase{"minus_infinity", -std::numeric_limits<float>::infinity(), "-INF "},
        PrintCase{"not_a_number", std::numeric_limits<float>::quiet_NaN(), " NaN "}),
    testing::CaseNames{});

// A class of its own, because GoogleTest runs every TEST_P of a fixture with every table
// instantiated for it: sharing FormatForPrint would send each table through both formatters.
class FormatNumberText : public ::testing::TestWithParam<PrintCase> {};

TEST_P(FormatNumberText, GivesTheSetupFileText) {
    EXPECT_EQ(formatNumberText(GetParam().value), GetParam().text);
}

// The limits are those of the padded form: .0000001 and 1234567 stay plain, 1E-08 and 1.234568E+07
// do not. A positive number starts with its first digit or the point, with no sign column.
INSTANTIATE_TEST_SUITE_P(
    NumberFormat, FormatNumberText,
    ::testing::Values(PrintCase{"half", 0.5F, ".5"}, PrintCase{"one", 1.0F, "1"},
                      PrintCase{"fifteen", 15.0F, "15"}, PrintCase{"hundred", 100.0F, "100"},
                      PrintCase{"two_hundred", 200.0F, "200"},
                      PrintCase{"one_and_a_quarter", 1.25F, "1.25"},
                      PrintCase{"ten_thousandth", 0.0001F, ".0001"},
                      PrintCase{"ten_to_minus_7", 0.0000001F, ".0000001"},
                      PrintCase{"ten_to_minus_8", 0.00000001F, "1E-08"},
                      PrintCase{"seven_digits", 1234567.0F, "1234567"},
                      PrintCase{"eight_digits", 12345678.0F, "1.234568E+07"},
                      PrintCase{"minus_two", -2.0F, "-2"}, PrintCase{"zero", 0.0F, "0"},
                      PrintCase{"negative_zero", -0.0F, "0"},
                      PrintCase{"minus_half", -0.5F, "-.5"}),
    testing::CaseNames{});

}  // namespace
}  // namespace vantorel

/*
 * Runs quotedText over a table of inputs, comparing each result with the exact quoted form.
 * Printable text and valid UTF-8 must pass unchanged between single quotes, while control
 * characters, quotes, backslashes and malformed bytes must come out as backslash escapes.
 */
#include "platform/quoted_text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "support/case_names.hpp"

namespace vantorel {
namespace {

struct QuotedCase {
    const char* name;
    // A view carries its length, so with the `sv` literal the NUL case keeps all four bytes; made
    // from a plain literal it would end at the NUL.
    std::string_view text;
    std::string_view quoted;
};

std::string describe(const QuotedCase& c) {
    return c.name;
}

using namespace std::string_view_literals;

// Some literals are split because a hex escape takes every hex digit after it: "\x9b" followed
// directly by "31" would be one escape. The neighbouring cases mark the borders: C2 9B is U+009B,
// a control, but C2 A0 is U+00A0 and stays; F4 8F BF BF is U+10FFFF, and F4 90 80 80 lies just
// past it.
const QuotedCase QUOTED_CASES[] = {
    {"plain text as it is", "--window", "'--window'"},
    {"empty", "", "''"},
    {"blanks and signs as they are", "a b,c:1@2 [::1]:9010", "'a b,c:1@2 [::1]:9010'"},
    {"a line break stays in one line", "a\nb", "'a\\nb'"},
    {"carriage return and tab by name", "a\rb\tc", "'a\\rb\\tc'"},
    {"an OSC title sequence", "--\x1b]0;pwned\a", "'--\\x1b]0;pwned\\x07'"},
    {"NUL and DEL", "a\0b\x7f"sv, "'a\\x00b\\x7f'"},
    {"a quote and a backslash", "it's a\\b", "'it\\'s a\\\\b'"},
    {"UTF-8 as it is", "caf\xc3\xa9 \xe2\x96\x88 \xf0\x9f\x92\xa1",
     "'caf\xc3\xa9 \xe2\x96\x88 \xf0\x9f\x92\xa1'"},
    {"a C1 control in UTF-8",
     "a\xc2\x9b"
     "31mb",
     "'a\\xc2\\x9b31mb'"},
    {"the first character past C1", "\xc2\xa0", "'\xc2\xa0'"},
    {"a lone 8-bit CSI",
     "\x9b"
     "2J",
     "'\\x9b2J'"},
    {"bytes that are not UTF-8", "\xff\xfe", "'\\xff\\xfe'"},
    {"a truncated sequence", "\xe2\x96", "'\\xe2\\x96'"},
    {"a sequence cut by ASCII", "\xe2x", "'\\xe2x'"},
    {"an overlong slash", "\xc0\xaf", "'\\xc0\\xaf'"},
    {"an overlong of three bytes", "\xe0\x80\xaf", "'\\xe0\\x80\\xaf'"},
    {"a surrogate", "\xed\xa0\x80", "'\\xed\\xa0\\x80'"},
    {"the last code point", "\xf4\x8f\xbf\xbf", "'\xf4\x8f\xbf\xbf'"},
    {"beyond the last code point", "\xf4\x90\x80\x80", "'\\xf4\\x90\\x80\\x80'"},
};

class QuotedText : public ::testing::TestWithParam<QuotedCase> {};

TEST_P(QuotedText, ShowsOnlyItself) {
    EXPECT_EQ(quotedText(GetParam().text), GetParam().quoted);
}

INSTANTIATE_TEST_SUITE_P(Cases, QuotedText, ::testing::ValuesIn(QUOTED_CASES),
                         testing::CaseNames{});

}  // namespace
}  // namespace vantorel

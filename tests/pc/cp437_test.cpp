/*
 * Checks the conversion between code page 437 bytes and Unicode in both directions, and from there
 * to UTF-8. Tables of known characters fix the single conversions first. The sweep over the Basic
 * Multilingual Plane then builds its expected answers from cp437ToUnicode itself, so it proves
 * only that the two directions agree and leans on those tables for the right characters. The last
 * tests cover appendUtf8 and the conversion of whole strings.
 */
#include "pc/cp437.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace vantorel {
namespace {

TEST(Cp437, KnownCharacters) {
    struct Case {
        // An int and not a byte, because a std::uint8_t is printed as a character and would make
        // the failure message unreadable.
        int code;
        char32_t unicode;
    };
    const Case cases[] = {
        {1, U'\u263A'},   {2, U'\u263B'},   {3, U'\u2665'},   {7, U'\u2022'},   {10, U'\u25D9'},
        {13, U'\u266A'},  {16, U'\u25BA'},  {17, U'\u25C4'},  {27, U'\u2190'},  {31, U'\u25BC'},
        {32, U' '},       {65, U'A'},       {126, U'~'},      {127, U'\u2302'}, {128, U'\u00C7'},
        {156, U'\u00A3'}, {158, U'\u20A7'}, {169, U'\u2310'}, {176, U'\u2591'}, {186, U'\u2551'},
        {201, U'\u2554'}, {219, U'\u2588'}, {224, U'\u03B1'}, {225, U'\u00DF'}, {227, U'\u03C0'},
        {230, U'\u00B5'}, {236, U'\u221E'}, {240, U'\u2261'}, {249, U'\u2219'}, {250, U'\u00B7'},
        {254, U'\u25A0'},
    };
    for (const Case& c : cases) {
        const auto code = static_cast<std::uint8_t>(c.code);
        EXPECT_EQ(cp437ToUnicode(code), c.unicode) << "code " << c.code;
        EXPECT_EQ(unicodeToCp437(c.unicode), std::optional<std::uint8_t>(code)) << c.code;
    }
}

// Codes 0 and 32 both give a plain space, so the way back has to choose one, and it chooses 32.
// Code 255 is the no-break space and keeps a code of its own.
TEST(Cp437, CodesZeroAndTwoFiftyFiveShowAsSpaces) {
    EXPECT_EQ(cp437ToUnicode(0), U' ');
    EXPECT_EQ(cp437ToUnicode(255), U'\u00A0');
    EXPECT_EQ(unicodeToCp437(U' '), std::optional<std::uint8_t>(32));
    EXPECT_EQ(unicodeToCp437(U'\u00A0'), std::optional<std::uint8_t>(255));
}

TEST(Cp437, EveryCodeRoundTrips) {
    // Code 0 is left out because it cannot come back: it shows as a space, which returns 32.
    for (int code = 1; code <= 254; ++code) {
        const auto byte = static_cast<std::uint8_t>(code);
        EXPECT_EQ(unicodeToCp437(cp437ToUnicode(byte)), std::optional<std::uint8_t>(byte))
            << "code " << code;
    }
}

// Codes 1 to 31 stand for pictures, not for control characters: code 27 is the left arrow U+2190,
// so U+001B has no code. The last value lies beyond U+10FFFF, the end of Unicode, and must also
// come back as nullopt.
TEST(Cp437, ControlCharactersAndStrangersHaveNoCode) {
    const char32_t none[] = {
        U'\0',     U'\a',     U'\b',     U'\t',         U'\n',
        U'\r',     U'\x1B',   U'\x1F',   U'\x7F',       U'\u0080',
        U'\u009F', U'\u00A4', U'\u0100', U'\u20AC',     U'\u2026',
        U'\u3042', U'\uFFFD', U'\uFFFF', U'\U0001F600', static_cast<char32_t>(0x110000),
    };
    for (const char32_t ch : none) {
        EXPECT_EQ(unicodeToCp437(ch), std::nullopt) << "U+" << std::hex << std::uint32_t{ch};
    }
}

// These go one way only. The Greek beta U+03B2 takes code 225, yet 225 converts back to U+00DF, as
// KnownCharacters expects.
TEST(Cp437, LookAlikesTakeTheCodeThatDrawsThem) {
    struct Case {
        char32_t unicode;
        int code;
    };
    const Case cases[] = {
        {U'\u03B2', 225}, {U'\u03BC', 230}, {U'\u2126', 234}, {U'\u2205', 237}, {U'\u03D5', 237},
        {U'\u2208', 238}, {U'\u2211', 228}, {U'\u25B6', 16},  {U'\u25C0', 17},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(unicodeToCp437(c.unicode), std::optional<std::uint8_t>(c.code))
            << "U+" << std::hex << std::uint32_t{c.unicode};
    }
}

// The fast lookup gives what a plain search of the code table gives, for every
// character of the Basic Multilingual Plane.
TEST(Cp437, LookupAgreesWithTheCodeTable) {
    // These have to be listed by hand, because cp437ToUnicode gives one character for a code and
    // so cannot reveal a second one that shares it.
    const std::map<char32_t, std::uint8_t> lookAlikes = {
        {U'\u03B2', 225}, {U'\u03BC', 230}, {U'\u2126', 234}, {U'\u2205', 237}, {U'\u03D5', 237},
        {U'\u2208', 238}, {U'\u2211', 228}, {U'\u25B6', 16},  {U'\u25C0', 17},
    };
    std::map<char32_t, std::uint8_t> expected = lookAlikes;
    // emplace keeps an entry that is already there, so the order matters. Starting at 0 would give
    // the space code 0 in place of 32.
    for (int code = 1; code <= 255; ++code) {
        expected.emplace(cp437ToUnicode(static_cast<std::uint8_t>(code)),
                         static_cast<std::uint8_t>(code));
    }
    for (char32_t ch = 0; ch < 0x10000; ++ch) {
        const auto it = expected.find(ch);
        const std::optional<std::uint8_t> want =
            it == expected.end() ? std::nullopt : std::optional<std::uint8_t>(it->second);
        // An assertion, so that a broken lookup stops at the first wrong character instead of
        // reporting up to 65,536 of them.
        ASSERT_EQ(unicodeToCp437(ch), want) << "U+" << std::hex << std::uint32_t{ch};
    }
}

TEST(Cp437, AppendUtf8) {
    struct Case {
        char32_t ch;
        std::string bytes;
    };
    // The rows sit on both sides of each change in length: U+007F takes one byte and U+0080 two,
    // U+07FF two and U+0800 three, U+FFFF three and U+10000 four. Surrogates and values past
    // U+10FFFF become the replacement character U+FFFD.
    const Case cases[] = {
        {U'A', "A"},
        {U'\x7F', "\x7F"},
        {U'\u0080', "\xC2\x80"},
        {U'\u00A3', "\xC2\xA3"},
        {U'\u07FF', "\xDF\xBF"},
        {U'\u0800', "\xE0\xA0\x80"},
        {U'\u2588', "\xE2\x96\x88"},
        {U'\uFFFF', "\xEF\xBF\xBF"},
        {U'\U00010000', "\xF0\x90\x80\x80"},
        {U'\U0010FFFF', "\xF4\x8F\xBF\xBF"},
        {static_cast<char32_t>(0xD800), "\xEF\xBF\xBD"},
        {static_cast<char32_t>(0xDFFF), "\xEF\xBF\xBD"},
        {static_cast<char32_t>(0x110000), "\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) {
        // The text already there must survive, which shows that the bytes are added and not
        // assigned.
        std::string out = "x";
        appendUtf8(out, c.ch);
        EXPECT_EQ(out, "x" + c.bytes) << "U+" << std::hex << std::uint32_t{c.ch};
    }
    std::string nul;
    appendUtf8(nul, U'\0');
    // Built by count, since a literal holding just a zero would make an empty string.
    EXPECT_EQ(nul, std::string(1, '\0'));
}

TEST(Cp437, Cp437ToUtf8) {
    struct Case {
        std::string cp437;
        std::string utf8;
    };
    // The explicit length of 3 keeps the zero byte, where a plain literal would end. The literals
    // before the digit 5 are split because a hex escape swallows every hex digit that follows it.
    const Case cases[] = {
        {"", ""},
        {"Hello", "Hello"},
        {"\x01\x02", "\xE2\x98\xBA\xE2\x98\xBB"},
        {std::string("A\0B", 3), "A B"},
        {"\xDB\xDB", "\xE2\x96\x88\xE2\x96\x88"},
        {"\x9C"
         "5",
         "\xC2\xA3"
         "5"},
        {"\xFF", "\xC2\xA0"},
        {"\x0D\x0A\x1B", "\xE2\x99\xAA\xE2\x97\x99\xE2\x86\x90"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cp437ToUtf8(c.cp437), c.utf8);
    }
}

}  // namespace
}  // namespace vantorel

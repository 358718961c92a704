#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantorel {

// Unicode character shown for a code page 437 code. Codes 1..31 and 127 are the
// screen font's glyphs (☺ ☻ ♥ ... ⌂), never control characters; 0 and 255 show as a
// space (U+0020 / U+00A0).
char32_t cp437ToUnicode(std::uint8_t code);

// The code page 437 code of a Unicode character, if it has one: ASCII 32..126 map to
// themselves, the glyph characters U+263A etc. to 1..31, U+2302 to 127, U+00A0 to 255,
// and accented letters, box drawing, Greek and maths signs to 128..254. A few
// look-alikes the PC font draws with another character's glyph are accepted too
// (Greek beta and mu, the ohm sign, ▶ ◀, ...). Control characters U+0000..U+001F and
// U+007F give nothing: the key decoders turn control bytes into keys themselves, and
// U+0020 gives 32, never 0.
std::optional<std::uint8_t> unicodeToCp437(char32_t ch);

// Appends the UTF-8 form of ch. A value that is no Unicode scalar value (a surrogate,
// or above U+10FFFF) is written as U+FFFD.
void appendUtf8(std::string& out, char32_t ch);

// The UTF-8 text of a code page 437 byte string.
std::string cp437ToUtf8(std::string_view cp437);

}  // namespace vantorel

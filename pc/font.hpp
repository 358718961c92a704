#pragma once

#include <array>
#include <cstdint>

namespace vantorel {

// One 8x8 glyph per code page 437 character: row 0 is the top, bit 7 the leftmost pixel.
using Glyph = std::array<std::uint8_t, 8>;

// The screen font, indexed by character code. Codes 1..31 and 127 are pictures
// (☺ ☻ ♥ ... ⌂), as on the PC screen; 0, 32 and 255 are blank.
extern const std::array<Glyph, 256> FONT_8X8;

// The full block, all 64 pixels set: the program draws its solid bars with it.
constexpr std::uint8_t BLOCK_CHAR = 219;

}  // namespace vantorel

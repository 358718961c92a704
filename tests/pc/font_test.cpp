#include "pc/font.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>

namespace vantorel {
namespace {

bool isBlank(const Glyph& glyph) {
    for (const std::uint8_t row : glyph) {
        if (row != 0) {
            return false;
        }
    }
    return true;
}

TEST(Font, BlockCharSetsAllSixtyFourPixels) {
    for (std::size_t row = 0; row < 8; ++row) {
        EXPECT_EQ(FONT_8X8[BLOCK_CHAR][row], 0xFF) << "row " << row;
    }
}

TEST(Font, CodesZeroSpaceAndTwoFiftyFiveAreBlank) {
    for (const int code : {0, 32, 255}) {
        EXPECT_TRUE(isBlank(FONT_8X8[code])) << "code " << code;
    }
}

// Rows as Uni2-VGA8 draws them. The Greek and maths rows guard the places where the
// font's own Unicode table points at the wrong bitmap.
TEST(Font, RowsOfKnownGlyphs) {
    struct Case {
        int code;
        int row;
        std::uint8_t bits;
    };
    const Case cases[] = {
        {'A', 0, 0x38}, {'A', 3, 0xFE}, {'A', 7, 0x00}, {'g', 7, 0xF8}, {'0', 3, 0xD6},
        {1, 0, 0x7E},   {1, 2, 0xA5},   {3, 1, 0xFE},   {127, 6, 0xFE}, {179, 0, 0x18},
        {196, 4, 0xFF}, {176, 0, 0x22}, {224, 2, 0x76}, {224, 3, 0xDC}, {227, 2, 0xFE},
        {227, 3, 0x6C}, {228, 0, 0xFE}, {228, 3, 0x30}, {229, 2, 0x7E}, {234, 6, 0xEE},
        {237, 0, 0x06}, {241, 2, 0x7E}, {244, 1, 0x1B}, {245, 5, 0xD8}, {16, 3, 0xFE},
        {17, 0, 0x02},  {30, 4, 0xFF},  {31, 1, 0xFF},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FONT_8X8[c.code][static_cast<std::size_t>(c.row)], c.bits)
            << "code " << c.code << " row " << c.row;
    }
}

TEST(Font, EveryVisibleCodeHasItsOwnGlyph) {
    std::map<Glyph, int> owner;
    for (int code = 1; code <= 254; ++code) {
        if (code == 32) {
            continue;
        }
        const Glyph& glyph = FONT_8X8[code];
        EXPECT_FALSE(isBlank(glyph)) << "code " << code;
        const auto [it, inserted] = owner.emplace(glyph, code);
        EXPECT_TRUE(inserted) << "codes " << it->second << " and " << code << " look alike";
    }
}

// ₧ ⌐ ∞ ∩ ≡ are not in the font file; they are drawn by the generator.
TEST(Font, DrawnSignsAreVisibleAndDistinct) {
    const std::array<int, 5> drawn = {0x9E, 0xA9, 0xEC, 0xEF, 0xF0};
    std::set<Glyph> seen;
    for (const int code : drawn) {
        EXPECT_FALSE(isBlank(FONT_8X8[code])) << "code " << code;
        EXPECT_TRUE(seen.insert(FONT_8X8[code]).second) << "code " << code;
    }
    // ⌐ is ¬ turned round.
    EXPECT_EQ(FONT_8X8[0xA9][3], 0xFE);
    EXPECT_EQ(FONT_8X8[0xA9][4], 0xC0);
    EXPECT_EQ(FONT_8X8[0xAA][4], 0x06);
}

// Box pieces must meet their neighbours: each arm reaches the cell edge at the place
// where the matching arm of the next cell starts. Arms are given as up, down, left,
// right: 0 none, 1 single line, 2 double line.
TEST(Font, BoxDrawingArmsMeetAtTheCellEdges) {
    struct Piece {
        int code;
        const char* arms;
    };
    const Piece pieces[] = {
        {179, "1100"}, {180, "1110"}, {181, "1120"}, {182, "2210"}, {183, "0210"}, {184, "0120"},
        {185, "2220"}, {186, "2200"}, {187, "0220"}, {188, "2020"}, {189, "2010"}, {190, "1020"},
        {191, "0110"}, {192, "1001"}, {193, "1011"}, {194, "0111"}, {195, "1101"}, {196, "0011"},
        {197, "1111"}, {198, "1102"}, {199, "2201"}, {200, "2002"}, {201, "0202"}, {202, "2022"},
        {203, "0222"}, {204, "2202"}, {205, "0022"}, {206, "2222"}, {207, "1022"}, {208, "2011"},
        {209, "0122"}, {210, "0211"}, {211, "2001"}, {212, "1002"}, {213, "0102"}, {214, "0201"},
        {215, "2211"}, {216, "1122"}, {217, "1010"}, {218, "0101"},
    };
    // A vertical arm seen in the top or bottom row; a horizontal arm as the rows it
    // occupies in the leftmost or rightmost column.
    const std::array<std::uint8_t, 3> vertical = {0x00, 0x18, 0x36};
    const std::array<std::uint8_t, 3> horizontal = {0x00, 0x10, 0x14};  // bit r: row r set

    for (const Piece& p : pieces) {
        const Glyph& glyph = FONT_8X8[p.code];
        const auto arm = [&](int i) { return static_cast<std::size_t>(p.arms[i] - '0'); };
        std::uint8_t leftColumn = 0;
        std::uint8_t rightColumn = 0;
        for (std::size_t row = 0; row < 8; ++row) {
            leftColumn |= ((glyph[row] >> 7) & 1U) << row;
            rightColumn |= (glyph[row] & 1U) << row;
        }
        EXPECT_EQ(glyph[0], vertical[arm(0)]) << "code " << p.code << " up";
        EXPECT_EQ(glyph[7], vertical[arm(1)]) << "code " << p.code << " down";
        EXPECT_EQ(leftColumn, horizontal[arm(2)]) << "code " << p.code << " left";
        EXPECT_EQ(rightColumn, horizontal[arm(3)]) << "code " << p.code << " right";
    }
}

}  // namespace
}  // namespace vantorel

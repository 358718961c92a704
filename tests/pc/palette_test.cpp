/*
 * Checks the arithmetic on colours packed as 0xRRGGBB and the choice of the nearest of the sixteen
 * CGA colours. The distance is the sum of the squared channel differences, with no square root,
 * and a tie goes to the lower colour number. The light and dim ink sets are checked at the end, by
 * background colour.
 */
#include "pc/palette.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "support/case_names.hpp"

namespace vantorel {
namespace {

TEST(Palette, ChannelsAndTheColourOfThem) {
    struct Case {
        std::uint32_t rgb;
        std::array<int, 3> channels;
    };
    const Case cases[] = {{0x000000, {0, 0, 0}},    {0xFFFFFF, {255, 255, 255}},
                          {0xAA5500, {170, 85, 0}}, {0x643219, {100, 50, 25}},
                          {0x0000FF, {0, 0, 255}},  {0x00FF00, {0, 255, 0}},
                          {0xFF0000, {255, 0, 0}},  {0x123456, {0x12, 0x34, 0x56}}};
    for (const Case& c : cases) {
        EXPECT_EQ(redOf(c.rgb), c.channels[0]) << std::hex << c.rgb;
        EXPECT_EQ(greenOf(c.rgb), c.channels[1]) << std::hex << c.rgb;
        EXPECT_EQ(blueOf(c.rgb), c.channels[2]) << std::hex << c.rgb;
        // Putting the channels together again must give the same number, so rgbOf is the inverse
        // of the three readers.
        EXPECT_EQ(rgbOf(redOf(c.rgb), greenOf(c.rgb), blueOf(c.rgb)), c.rgb) << std::hex << c.rgb;
    }
}

// For example 0x643219 is (100, 50, 25) and dark grey is (85, 85, 85); the differences 15, 35 and
// 60 are squared and added up.
struct NearestCase {
    const char* name;
    std::uint32_t rgb;
    ColorNumber nearest;
    int distance;  // to that colour
};

class NearestCga : public ::testing::TestWithParam<NearestCase> {};

TEST_P(NearestCga, IsTheColourOfLeastDistance) {
    const NearestCase& c = GetParam();
    EXPECT_EQ(nearestCgaColor(c.rgb), c.nearest);
    EXPECT_EQ(rgbDistance(c.rgb, CGA_RGB.at(c.nearest)), c.distance);
    EXPECT_EQ(rgbDistance(CGA_RGB.at(c.nearest), c.rgb), c.distance) << "either way round";
}

// Pure red shows why the nearest colour can be the darker one: 0xAA0000 differs in one channel by
// 85, while 0xFF5555 differs by 85 in two. The names become part of the test names.
INSTANTIATE_TEST_SUITE_P(
    Palette, NearestCga,
    ::testing::Values(NearestCase{"black", 0x000000, 0, 0}, NearestCase{"white", 0xFFFFFF, 15, 0},
                      NearestCase{"brown", 0xAA5500, 6, 0},
                      NearestCase{"dark_orange_is_dark_grey", 0x643219, 8,
                                  15 * 15 + 35 * 35 + 60 * 60},
                      NearestCase{"pure_red_is_red", 0xFF0000, 4, 85 * 85},
                      NearestCase{"pure_blue_is_blue", 0x0000FF, 1, 85 * 85},
                      NearestCase{"near_black", 0x101010, 0, 3 * 16 * 16},
                      // As near to 0 as to 1: the lower number.
                      NearestCase{"between_black_and_blue", 0x000055, 0, 85 * 85},
                      NearestCase{"mid_grey_is_light_grey", 0x808080, 7, 3 * 42 * 42}),
    testing::CaseNames{});

// This also shows that no colour stands in the table twice, since a second copy would lose the tie
// to the first.
TEST(Palette, EveryCgaColourIsItsOwnNearest) {
    for (std::size_t color = 0; color < CGA_RGB.size(); ++color) {
        EXPECT_EQ(nearestCgaColor(CGA_RGB.at(color)), color);
    }
}

TEST(Palette, BrightBackgroundsTakeTheLightSet) {
    for (int color = 0; color < 16; ++color) {
        const auto background = static_cast<ColorNumber>(color);
        // The border lies between 7 and 8: backgrounds 0 to 7 take DIM_SET, 8 to 15 LIGHT_SET.
        EXPECT_EQ(takesLightSet(background), color >= 8) << color;
        EXPECT_EQ(inkSetFor(background), color >= 8 ? LIGHT_SET : DIM_SET) << color;
    }
}

}  // namespace
}  // namespace vantorel

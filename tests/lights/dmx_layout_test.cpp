/*
 * Checks the conversion between a screen colour and the channel values of a layout in both
 * directions, and the reading of layouts from text. Tables of expected values fix the way out; the
 * way back is checked with a few values and then by sending the whole CGA palette through many
 * layouts and expecting the same colours again. Since levels are scaled and rounded on the way
 * out, the two directions have to be changed together. The last test covers the text form: which
 * layouts are accepted, how many channels they take and what a refusal says.
 */
#include "lights/dmx_layout.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/palette.hpp"

namespace vantorel {
namespace {

using Channels = std::vector<std::uint8_t>;

// dmxLayout returns the layout itself and has no string for a refusal, so the letters passed here
// are ones the parser accepts.
Channels channelsOf(std::uint32_t rgb, std::string_view letters) {
    return dmxChannelsOf(rgb, dmxLayout(letters));
}

// With an intensity channel the colour goes out at full scale, so that a
// fixture's colour x intensity is the palette's colour.
TEST(DmxChannels, AreRedGreenBlueAtFullScaleThenTheLargestOfThem) {
    struct Case {
        ColorNumber color;
        Channels channels;
    };
    // Each level is divided by the largest of the three and brought to 255, and the largest
    // becomes the intensity. Colour 6 is 0xAA5500: red 170 goes to 255, green to 85 x 255 / 170 =
    // 127.5, rounded to 128, and the intensity is 170. Black has no largest level to divide by and
    // gives four zeros.
    const std::vector<Case> cases = {
        {0, {0, 0, 0, 0}},        {1, {0, 0, 255, 170}},     {4, {255, 0, 0, 170}},
        {5, {255, 0, 255, 170}},  {6, {255, 128, 0, 170}},   {7, {255, 255, 255, 170}},
        {8, {255, 255, 255, 85}}, {9, {85, 85, 255, 255}},   {11, {85, 255, 255, 255}},
        {12, {255, 85, 85, 255}}, {14, {255, 255, 85, 255}}, {15, {255, 255, 255, 255}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(channelsOf(CGA_RGB.at(c.color), DMX_DEFAULT_LAYOUT), c.channels)
            << "colour " << int{c.color};
    }
}

TEST(DmxChannels, CarryTheColourTheIntensityScales) {
    const DmxLayout rgbi = dmxLayout(DMX_DEFAULT_LAYOUT);
    // Each colour level is multiplied by the intensity, divided by 255 and rounded: 170 x 170 /
    // 255 = 113.3 gives 0x71, and 200, 100 and 50 at 128 give 100, 50 and 25. At intensity 0 the
    // result is black whatever the colour channels hold.
    EXPECT_EQ(colorOfChannels({255, 85, 85, 255}, rgbi), 0xFF5555U);
    EXPECT_EQ(colorOfChannels({170, 0, 170, 170}, rgbi), 0x710071U);
    EXPECT_EQ(colorOfChannels({255, 255, 255, 0}, rgbi), 0x000000U);
    EXPECT_EQ(colorOfChannels({200, 100, 50, 128}, rgbi), 0x643219U);
}

// The letters of before mean what they meant; the new ones add cyan taken
// out of green and blue, emitters the screen has no light for at 0, any
// constant, and 16-bit pairs.
TEST(DmxChannels, FollowTheLayout) {
    struct Case {
        std::string layout;
        std::uint32_t rgb;
        Channels channels;
    };
    // White is taken out first, as the smallest of the three levels: 0xFF5555 leaves red 170 and
    // white 85. Amber then takes what red and green still share: 0xFFFF55 gives white 85 and amber
    // 170. With an intensity channel the colour is scaled to 255 before that, so 0xAAAAAA becomes
    // white 255 at intensity 170. A 16-bit pair repeats the byte, 170 as 170, 170, so that full
    // scale is 255, 255.
    const std::vector<Case> cases = {
        {"irgb", 0xAA00AA, {170, 255, 0, 255}},
        {"irgb", 0x55FFFF, {255, 85, 255, 255}},
        {"rgb", 0xAA00AA, {170, 0, 170}},
        {"rgbw", 0xAA00AA, {170, 0, 170, 0}},
        {"rgbw", 0xAAAAAA, {0, 0, 0, 170}},
        {"rgbw", 0xFF5555, {170, 0, 0, 85}},
        {"rgbwi", 0xAAAAAA, {0, 0, 0, 255, 170}},
        {"rgbwi", 0xAA5500, {255, 128, 0, 0, 170}},
        {"rgba", 0xFFFF55, {0, 0, 85, 255}},
        {"rgbwa", 0xFFFF55, {0, 0, 0, 85, 170}},
        {"i", 0xAA00AA, {170}},
        {"i", 0x000000, {0}},
        {"rgbo", 0xAA00AA, {170, 0, 170, 255}},
        {"rgbo", 0x000000, {0, 0, 0, 255}},
        {"zirgbo", 0xFF5555, {0, 255, 255, 85, 85, 255}},
        {"rr", 0xAA0000, {170, 170}},
        {"rgbc", 0x55FFFF, {85, 0, 0, 255}},
        {"rgbwc", 0x55FFFF, {0, 0, 0, 85, 170}},
        {"rgbwac", 0xFFFF55, {0, 0, 0, 85, 170, 0}},
        {"rgbwaculn", 0xFFFFFF, {0, 0, 0, 255, 0, 0, 0, 0, 0}},
        {"rgb128", 0xAA00AA, {170, 0, 170, 128}},
        {"0rgb255", 0x0000AA, {0, 0, 0, 170, 255}},
        {"128,128,0i", 0x00AA00, {128, 128, 0, 170}},
        {"IRGB", 0xAA00AA, {170, 170, 255, 255, 0, 0, 255, 255}},
        {"Iz", 0xFFFFFF, {255, 255, 0}},
        {"rgbOZ", 0x000000, {0, 0, 0, 255, 255, 0, 0}},
        {std::string(40, 'i'), 0x555555, Channels(40, 85)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(channelsOf(c.rgb, c.layout), c.channels) << c.layout << " " << c.rgb;
    }
}

TEST(DmxChannels, ALampThatTakesColourOutOfWhiteFiltersWhatTheColourLacks) {
    // Built from roles because the layout letters have none for filters; the letter c is a cyan
    // emitter that adds light.
    const DmxLayout cmy{{{DmxRole::INTENSITY},
                         {DmxRole::CYAN_FILTER},
                         {DmxRole::MAGENTA_FILTER},
                         {DmxRole::YELLOW_FILTER}},
                        "cmy"};
    // A filter gets 255 minus the full-scale level of the colour it holds back. 0xAA00AA scales to
    // 255, 0, 255, so only magenta closes, at 255; 0xFFFF55 needs yellow at 255 - 85 = 170. Grey
    // scales to white, leaves the filters open and lowers only the intensity.
    EXPECT_EQ(dmxChannelsOf(0xAA00AA, cmy), (Channels{170, 0, 255, 0}));
    EXPECT_EQ(dmxChannelsOf(0xFFFF55, cmy), (Channels{255, 0, 0, 170}));
    EXPECT_EQ(dmxChannelsOf(0xAAAAAA, cmy), (Channels{170, 0, 0, 0}));
    for (const std::uint32_t rgb : CGA_RGB) {
        EXPECT_EQ(colorOfChannels(dmxChannelsOf(rgb, cmy), cmy), rgb) << rgb;
    }
}

// What a follower reads back is the colour the leader showed, whatever the
// layout; a dimmer alone carries white at the colour's largest level.
TEST(DmxChannels, ReadBackAsTheColourSent) {
    // The rounding has to cancel out: brown's green goes out as 128 at intensity 170 and comes
    // back as 128 x 170 / 255 = 85.3, so 85. Letters that occur twice, as in rgbrgbi, must not add
    // up, and constants, o, z, u and l must not change the colour.
    for (const std::string layout :
         {"rgbi", "irgb", "rgb", "rgbw", "rgbwi", "rgbwai", "rgbo", "zbgri", "rgba", "rgbwac",
          "RGBI", "IRGBWA", "rgbrgbi", "128,0iRGBul"}) {
        for (const std::uint32_t rgb : CGA_RGB) {
            EXPECT_EQ(colorOfChannels(channelsOf(rgb, layout), dmxLayout(layout)), rgb)
                << layout << " " << rgb;
        }
    }
    EXPECT_EQ(colorOfChannels({170}, dmxLayout("i")), 0xAAAAAAU);
    EXPECT_EQ(colorOfChannels({255, 170}, dmxLayout("oi")), 0xAAAAAAU);
    EXPECT_EQ(colorOfChannels({}, dmxLayout("rgbi")), 0x000000U);  // a frame too short
    // A 16-bit pair is read whole: 0x8000 is half of 65535, rounded up.
    EXPECT_EQ(colorOfChannels({128, 0}, dmxLayout("I")), 0x808080U);
    // 0x7FFF is one step below the value above and lands on the other side of the rounding, 127
    // and not 128, so the low byte does count.
    EXPECT_EQ(colorOfChannels({127, 255}, dmxLayout("I")), 0x7F7F7FU);
}

TEST(DmxLayouts, AreReadFromLettersNumbersAndCommas) {
    struct Case {
        std::string letters;
        std::optional<std::size_t> channels;
    };
    // A run of digits is one number and one channel, so r1g2 has four channels and 007 has one. A
    // comma may stand only between two numbers: at either end, doubled or between letters it is
    // refused.
    const std::vector<Case> cases = {
        {"rgbi", 4}, {"RGBI", 8},   {"255", 1},  {"0,0,0", 3}, {"r1g2", 4},  {"rgb,", {}},
        {",1", {}},  {"1,,2", {}},  {"r,g", {}}, {"256", {}},  {"1000", {}}, {"rgb-", {}},
        {"", {}},    {"RGB x", {}}, {"007", 1},  {"OZ", 4},
    };
    for (const Case& c : cases) {
        std::string why;
        const std::optional<DmxLayout> layout = parseDmxLayout(c.letters, why);
        ASSERT_EQ(layout.has_value(), c.channels.has_value()) << c.letters << ": " << why;
        EXPECT_EQ(why.empty(), layout.has_value()) << c.letters;
        if (layout) {
            EXPECT_EQ(layout->channels.size(), *c.channels) << c.letters;
            EXPECT_EQ(layout->name, c.letters);
        }
    }
    const DmxLayout pair = dmxLayout("I7");
    // A pair becomes two channels of the same role, high byte first, the second one marked true.
    // The 7 is kept as the value of a constant channel.
    EXPECT_EQ(pair.channels, (std::vector<DmxChannel>{{DmxRole::INTENSITY, false},
                                                      {DmxRole::INTENSITY, true},
                                                      {DmxRole::CONSTANT, false, 7}}));
    std::string why;
    static_cast<void>(parseDmxLayout("rgb300", why));
    EXPECT_EQ(why, "a number in the layout 'rgb300' is above 255");
    // A layout over 512 channels is refused here already, before any patch gives it a first
    // channel.
    static_cast<void>(parseDmxLayout(std::string(513, 'z'), why));
    EXPECT_EQ(why,
              "the layout '" + std::string(513, 'z') + "' has more channels than a universe (512)");
}

}  // namespace
}  // namespace vantorel

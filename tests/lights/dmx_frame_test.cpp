#include "lights/dmx_frame.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/strobe_run.hpp"
#include "lights/lights.hpp"
#include "pc/screen_model.hpp"
#include "support/console_fixture.hpp"

namespace vantorel {
namespace {

using Channels = std::array<std::uint8_t, DMX_PATCH_CHANNELS>;

TEST(DmxChannels, AreRedGreenBlueThenTheLargestOfThem) {
    struct Case {
        ColorNumber color;
        Channels channels;
    };
    const std::vector<Case> cases = {
        {0, {0, 0, 0, 0}},         {1, {0, 0, 170, 170}},      {4, {170, 0, 0, 170}},
        {5, {170, 0, 170, 170}},   {6, {170, 85, 0, 170}},     {7, {170, 170, 170, 170}},
        {8, {85, 85, 85, 85}},     {9, {85, 85, 255, 255}},    {12, {255, 85, 85, 255}},
        {14, {255, 255, 85, 255}}, {15, {255, 255, 255, 255}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dmxChannelsOf(CGA_RGB.at(c.color)), c.channels) << "colour " << int{c.color};
    }
}

TEST(DmxChannels, CarryTheColourTheIntensityScales) {
    EXPECT_EQ(colorOfChannels({255, 85, 85, 255}), 0xFF5555U);
    EXPECT_EQ(colorOfChannels({170, 0, 170, 170}), 0x710071U);
    EXPECT_EQ(colorOfChannels({255, 255, 255, 0}), 0x000000U);
    EXPECT_EQ(colorOfChannels({200, 100, 50, 128}), 0x643219U);
}

TEST(DmxPatch, ReadsUniverseAndFirstChannel) {
    struct Case {
        std::string text;
        std::optional<DmxPatch> patch;
    };
    const std::vector<Case> cases = {
        {"1", DmxPatch{1, 1}},   {"7@100", DmxPatch{7, 100}}, {"0@509", DmxPatch{0, 509}},
        {"2@510", std::nullopt}, {"2@0", std::nullopt},       {"2@", std::nullopt},
        {"@4", std::nullopt},    {"x", std::nullopt},         {"-1", std::nullopt},
        {"1@+3", std::nullopt},  {"1@3x", std::nullopt},      {"99999999999", std::nullopt},
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_EQ(parseDmxPatch(c.text, why), c.patch) << c.text;
        EXPECT_EQ(why.empty(), c.patch.has_value()) << c.text;
    }
    std::string why;
    static_cast<void>(parseDmxPatch("1@510", why));
    EXPECT_EQ(why, "channel 510 leaves no room for the four channels of a colour (1 to 509)");
}

TEST(DmxFrame, HoldsEveryPatchOfItsUniverse) {
    const std::vector<DmxPatch> patches = {{1, 5}, {2, 1}, {1, 1}};
    EXPECT_EQ(universeFrame(patches, 1, 0xFF5555),
              (std::vector<std::uint8_t>{255, 85, 85, 255, 255, 85, 85, 255}));
    EXPECT_EQ(universeFrame(patches, 2, 0x0000AA), (std::vector<std::uint8_t>{0, 0, 170, 170}));
    EXPECT_EQ(universeFrame({{3, 509}}, 3, 0xFFFFFF).size(), 512U);
    EXPECT_EQ(universeFrame({{3, 3}}, 3, 0x00AA00),
              (std::vector<std::uint8_t>{0, 0, 0, 170, 0, 170}));
    EXPECT_EQ(patchedUniverses(patches), (std::vector<unsigned>{1, 2}));
}

TEST(DmxServer, ReadsHostAndPort) {
    std::string why;
    const auto full = parseDmxServer("lights.local:9011", why);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->host, "lights.local");
    EXPECT_EQ(full->port, 9011);
    const auto hostOnly = parseDmxServer("10.0.0.2", why);
    ASSERT_TRUE(hostOnly);
    EXPECT_EQ(hostOnly->port, 9010);
    for (const char* wrong : {":9010", "host:", "host:0", "host:65536", "host:x"}) {
        EXPECT_FALSE(parseDmxServer(wrong, why)) << wrong;
    }
}

// An IPv6 address is written in brackets; its colons are not the port's.
TEST(DmxServer, ReadsAnIpv6AddressInBrackets) {
    struct Case {
        std::string text;
        std::optional<std::pair<std::string, std::uint16_t>> server;
        std::string named;
    };
    const std::vector<Case> cases = {
        {"[::1]:9011", std::pair{"::1", 9011}, "[::1]:9011"},
        {"[::1]", std::pair{"::1", 9010}, "[::1]:9010"},
        {"[fe80::1%eth0]:9", std::pair{"fe80::1%eth0", 9}, "[fe80::1%eth0]:9"},
        {"lights:9011", std::pair{"lights", 9011}, "lights:9011"},
        {"::1", std::nullopt, ""},
        {"[::1", std::nullopt, ""},
        {"[::1]9010", std::nullopt, ""},
        {"[::1]:", std::nullopt, ""},
        {"[]:9010", std::nullopt, ""},
    };
    for (const Case& c : cases) {
        std::string why;
        const std::optional<DmxServer> server = parseDmxServer(c.text, why);
        ASSERT_EQ(server.has_value(), c.server.has_value()) << c.text << ": " << why;
        EXPECT_EQ(why.empty(), c.server.has_value()) << c.text;
        if (server) {
            EXPECT_EQ(server->host, c.server->first) << c.text;
            EXPECT_EQ(server->port, c.server->second) << c.text;
            EXPECT_EQ(serverName(*server), c.named) << c.text;
        }
    }
    std::string why;
    static_cast<void>(parseDmxServer("::1", why));
    EXPECT_EQ(why, "'::1' is not HOST:PORT (an IPv6 address goes in brackets)");
}

// The lights get every background change, in the order of the schedule,
// each colour once: the black of start-up, the light behind the menu, each
// flash and rest of a run (its clear keeps the palette), the light again.
TEST(Lights, FollowEveryBackgroundChange) {
    testing::TestApp t("1,14,5\r\n");
    Lights lights{std::in_place_type<RecordedLights>};
    t.display.sendBackgroundTo(lights);
    t.memory().type("y\r");
    t.app.startUp();
    t.app.showMainMenu();
    t.memory().holdPolls(2);
    t.memory().press(characterKey(' '));
    t.app.runStrobe(SPEED_PRESETS[4].flashCount, SPEED_PRESETS[4].restCount);
    t.app.showMainMenu();
    const std::vector<std::uint32_t> expected = {CGA_RGB[0],  CGA_RGB[5], CGA_RGB[14], CGA_RGB[0],
                                                 CGA_RGB[14], CGA_RGB[0], CGA_RGB[5]};
    EXPECT_EQ(std::get<RecordedLights>(lights).shown(), expected);
}

TEST(Lights, SeeAnyColourAFollowerSets) {
    testing::TestConsole t;
    Lights lights{std::in_place_type<RecordedLights>};
    t.display.sendBackgroundTo(lights);
    t.display.setScreenMode(ScreenMode::GRAPHICS_40);
    t.display.setBackgroundRgb(0x643219);
    EXPECT_EQ(t.screen().backgroundRgb(), 0x643219U);
    EXPECT_EQ(t.screen().background, 8);  // the nearest CGA colour, dark grey
    t.display.setColor(1);
    EXPECT_EQ(t.screen().backgroundRgb(), CGA_RGB[1]);
    EXPECT_EQ(std::get<RecordedLights>(lights).shown(),
              (std::vector<std::uint32_t>{0, 0x643219, CGA_RGB[1]}));
}

}  // namespace
}  // namespace vantorel

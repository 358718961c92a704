/*
 * Checks how patch text becomes a universe, a first channel and a layout, how patches and one
 * colour become a frame of channel values for each universe, and how server addresses are read.
 * The parsers return an optional and write the reason for a refusal into a string; several tests
 * compare that line word for word, so a change of wording has to be made here too. The last two
 * tests attach recording lights to a display and compare the colours that screen changes send.
 * Channels count from 1 in patches, while the frames are vectors that count from 0.
 */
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

using Channels = std::vector<std::uint8_t>;

// The layout comes from dmxLayout, so the parser's result is compared with that function's and not
// with a channel list written out by hand.
DmxPatch patchOf(unsigned universe, int first, std::string_view letters) {
    return DmxPatch{universe, first, dmxLayout(letters)};
}

TEST(DmxPatch, ReadsUniverseAndFirstChannel) {
    struct Case {
        std::string text;
        std::optional<DmxPatch> patch;
    };
    // A patch without a layout takes four channels, so it may start at 509 (509 to 512) but not at
    // 510. With a layout its own channel count decides: rgb fits at 510, a single i at 512, and
    // RGB, two channels a letter, needs six and fits at 507. Thirty-two channels from 481 end
    // exactly at 512; from 482 they run one over. A layout of 512 letters fills the universe and
    // 513 are refused.
    const std::vector<Case> cases = {
        {"1", DmxPatch{1, 1}},
        {"7@100", DmxPatch{7, 100}},
        {"0@509", DmxPatch{0, 509}},
        {"2@510", std::nullopt},
        {"2@0", std::nullopt},
        {"2@", std::nullopt},
        {"@4", std::nullopt},
        {"x", std::nullopt},
        {"-1", std::nullopt},
        {"1@+3", std::nullopt},
        {"1@3x", std::nullopt},
        {"99999999999", std::nullopt},
        {"1:irgb", patchOf(1, 1, "irgb")},
        {"2@510:rgb", patchOf(2, 510, "rgb")},
        {"2@512:i", patchOf(2, 512, "i")},
        {"1@1:rgbwaoz", patchOf(1, 1, "rgbwaoz")},
        {"2@511:rgb", std::nullopt},
        {"1:", std::nullopt},
        {"1:rgbx", std::nullopt},
        {"1@510:RGB", std::nullopt},
        {"1@507:RGB", patchOf(1, 507, "RGB")},
        {"1:" + std::string(33, 'r'), patchOf(1, 1, std::string(33, 'r'))},
        {"1@1:" + std::string(512, 'z'), patchOf(1, 1, std::string(512, 'z'))},
        {"1:" + std::string(513, 'z'), std::nullopt},
        {"1@481:" + std::string(32, 'r'), patchOf(1, 481, std::string(32, 'r'))},
        {"1@482:" + std::string(32, 'r'), std::nullopt},
        {"1@510:128,128,7", patchOf(1, 510, "128,128,7")},
        {":rgb", std::nullopt},
        {"1@:rgb", std::nullopt},
    };
    for (const Case& c : cases) {
        // A new string for each case, because the check below wants it empty after a success and
        // nothing from an earlier refusal may count.
        std::string why;
        EXPECT_EQ(parseDmxPatch(c.text, why), c.patch) << c.text;
        EXPECT_EQ(why.empty(), c.patch.has_value()) << c.text;
    }
    std::string why;
    static_cast<void>(parseDmxPatch("1@510", why));
    EXPECT_EQ(why, "channel 510 leaves no room for the four channels of a colour (1 to 509)");
    // The same string is used for one refusal after another, so each must replace the line before
    // it and not add to it. The range at the end of a line follows from the layout: 512 - 3 + 1 =
    // 510 for rgb, 512 - 6 + 1 = 507 for RGB.
    const std::pair<std::string, std::string> refusals[] = {
        {"2@511:rgb", "channel 511 leaves no room for the 3 channels of 'rgb' (1 to 510)"},
        {"2@0:i", "channel 0 is not a channel (CHANNEL is 1 to 512)"},
        {"1:",
         "the layout after ':' is empty (letters r g b i w a c u l n o z, uppercase for a "
         "16-bit pair, or a number from 0 to 255)"},
        {"1:rgbx",
         "'x' in the layout 'rgbx' is not one of letters r g b i w a c u l n o z, uppercase for "
         "a 16-bit pair, or a number from 0 to 255"},
        {"1@508:RGB", "channel 508 leaves no room for the 6 channels of 'RGB' (1 to 507)"},
        {"1@x:rgb", "'1@x:rgb' is not UNIVERSE[@CHANNEL][:LAYOUT]"},
    };
    for (const auto& [text, line] : refusals) {
        static_cast<void>(parseDmxPatch(text, why));
        EXPECT_EQ(why, line) << text;
    }
}

// The frames of every universe in the order first patched, each with every
// patch of its universe.
TEST(DmxFrame, HoldsEveryPatchOfItsUniverse) {
    // Universe 1 is patched at channel 5 before channel 1, yet its frame runs from channel 1 to
    // channel 8, the last one a patch uses. Both patches carry the same four values: 0x0000AA goes
    // out as blue at 255 with intensity 170.
    const std::vector<DmxPatch> patches = {{1, 5}, {2, 1}, {1, 1}};
    EXPECT_EQ(
        universeFrames(patches, 0xFF5555),
        (DmxUniverseFrames{{1, {255, 85, 85, 255, 255, 85, 85, 255}}, {2, {255, 85, 85, 255}}}));
    EXPECT_EQ(universeFrames(patches, 0x0000AA),
              (DmxUniverseFrames{{1, {0, 0, 255, 170, 0, 0, 255, 170}}, {2, {0, 0, 255, 170}}}));
    // A frame is as long as its last patched channel: 509 + 4 - 1 = 512. Channels before the first
    // patch are still there and hold 0, as the next check shows with a patch at 3.
    EXPECT_EQ(universeFrames({{3, 509}}, 0xFFFFFF).front().second.size(), 512U);
    EXPECT_EQ(universeFrames({{3, 3}}, 0x00AA00), (DmxUniverseFrames{{3, {0, 0, 0, 255, 0, 170}}}));
    // Universe 1 has two patches but is listed once.
    EXPECT_EQ(patchedUniverses(patches), (std::vector<unsigned>{1, 2}));
}

// A thousand universes, patched out of order and some twice: each frame in
// the order first patched, with all of its patches.
TEST(DmxFrame, ManyUniversesEachGetTheirOwnFrame) {
    std::vector<DmxPatch> patches;
    // Counting down puts universe 1024 at index 0 and universe u at index 1024 - u, which the
    // checks below use. The loop ends when the unsigned counter reaches 0, before it could wrap
    // round.
    for (unsigned universe = 1024; universe >= 1; --universe) {
        patches.push_back({universe, 1});
    }
    // This patch comes after all the others but has to join the frame universe 512 already has, at
    // index 512. Its channels 9 to 12 make that frame 12 long, with 5 to 8 at 0 between the two
    // patches.
    patches.push_back({512, 9});
    const DmxUniverseFrames frames = universeFrames(patches, 0xFFFFFF);
    ASSERT_EQ(frames.size(), 1024U);
    EXPECT_EQ(frames.front().first, 1024U);
    EXPECT_EQ(frames.back().first, 1U);
    EXPECT_EQ(frames[1024 - 512].first, 512U);
    EXPECT_EQ(frames[1024 - 512].second,
              (Channels{255, 255, 255, 255, 0, 0, 0, 0, 255, 255, 255, 255}));
    EXPECT_EQ(frames.back().second, (Channels{255, 255, 255, 255}));
    const DmxUniverseFrames dark = blackoutFrames(patches);
    ASSERT_EQ(dark.size(), 1024U);
    EXPECT_EQ(dark[1024 - 512].second, Channels(12, 0));
}

// Each patch its own layout; the blackout sets every channel of every layout
// to 0, the open ones included, up to the universe's last channel.
TEST(DmxFrame, HoldsEachLayoutAndGoesDarkAtTheBlackout) {
    // The patches take channels 1 to 4, 6 to 9 and 512. Channels 5 and 10 belong to none, which is
    // why the ten values below hold a 0 in the fifth and the tenth place.
    const std::vector<DmxPatch> patches = {patchOf(1, 1, "irgb"), patchOf(1, 6, "rgbo"),
                                           patchOf(1, 512, "i")};
    const std::vector<std::uint8_t> magenta = universeFrames(patches, 0xAA00AA).front().second;
    ASSERT_EQ(magenta.size(), 512U);
    EXPECT_EQ(Channels(magenta.begin(), magenta.begin() + 10),
              (Channels{170, 255, 0, 255, 0, 170, 0, 170, 255, 0}));
    EXPECT_EQ(magenta.back(), 170);
    EXPECT_EQ(universeFrames(patches, 0).front().second[8], 255);  // black with the shutter open
    EXPECT_EQ(blackoutFrames(patches), (DmxUniverseFrames{{1, Channels(512, 0)}}));
    // In an ordinary frame o is 255 and the constant 128; the blackout sets both to 0. The two
    // zeros before them are the channels ahead of the patch.
    EXPECT_EQ(blackoutFrames({patchOf(2, 3, "o128")}), (DmxUniverseFrames{{2, {0, 0, 0, 0}}}));
}

// A follower told when its patch reads past what the universe carries.
TEST(DmxFrame, TooShortForThePatchIsToldInOneLine) {
    // The patch reads channels 100, 101 and 102, so only its last channel matters: 101 channels
    // are one short and get the notice, 102 are enough and give none.
    EXPECT_EQ(shortFrameNotice(24, patchOf(1, 100, "rgb")),
              "vantorel: universe 1 carried 24 channels, but the patch reads channels 100 to 102; "
              "what is not there counts as 0");
    EXPECT_EQ(shortFrameNotice(101, patchOf(1, 100, "rgb")),
              "vantorel: universe 1 carried 101 channels, but the patch reads channels 100 to "
              "102; what is not there counts as 0");
    EXPECT_EQ(shortFrameNotice(102, patchOf(1, 100, "rgb")), std::nullopt);
    EXPECT_EQ(shortFrameNotice(512, patchOf(1, 1, "rgbi")), std::nullopt);
}

// A host without a port gets 9010. An empty host, an empty port, a port that is no number and the
// values just outside 1 to 65535 are refused.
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
    // An empty server stands for a refusal. The host is kept without its brackets, and named is
    // what serverName makes of it: the brackets come back and the port is written even when the
    // text left it out.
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
        // Has to stop the test on a mismatch, since the checks below read c.server whenever the
        // parser returned a server.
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
    // Of the three numbers, 14 comes back below as the colour of the flashes and 5 as the light
    // behind the menu.
    testing::TestApp t("1,14,5\r\n");
    Lights lights{std::in_place_type<RecordedLights>};
    // The expected list begins with the black of start-up, so the lights are attached before
    // startUp runs.
    t.display.sendBackgroundTo(lights);
    t.memory().type("y\r");
    t.app.startUp();
    t.app.showMainMenu();
    // The key has to be in place before runStrobe is called, because the test gets control back
    // only when that returns.
    t.memory().holdPolls(2);
    t.memory().press(characterKey(' '));
    t.app.runStrobe(SPEED_PRESETS[4].flashCount, SPEED_PRESETS[4].restCount);
    t.app.showMainMenu();
    // Call by call: startUp sends 0, the first menu 5, the run 14, 0, 14, 0 for two flashes with
    // their rests, and the second menu 5 again.
    const std::vector<std::uint32_t> expected = {CGA_RGB[0],  CGA_RGB[5], CGA_RGB[14], CGA_RGB[0],
                                                 CGA_RGB[14], CGA_RGB[0], CGA_RGB[5]};
    EXPECT_EQ(std::get<RecordedLights>(lights).sent(), expected);
}

TEST(Lights, SeeAnyColourAFollowerSets) {
    testing::TestConsole t;
    Lights lights{std::in_place_type<RecordedLights>};
    t.display.sendBackgroundTo(lights);
    t.display.setScreenMode(ScreenMode::GRAPHICS_40);
    // The screen keeps two values for this colour: the exact RGB, which is also what the lights
    // get, and the number of the nearest palette colour.
    t.display.setBackgroundRgb(0x643219);
    EXPECT_EQ(t.screen().backgroundRgb(), 0x643219U);
    EXPECT_EQ(t.screen().background, 8);  // the nearest CGA colour, dark grey
    // A palette colour set afterwards replaces the free one, so backgroundRgb must go back to the
    // palette's value.
    t.display.setColor(1);
    EXPECT_EQ(t.screen().backgroundRgb(), CGA_RGB[1]);
    EXPECT_EQ(std::get<RecordedLights>(lights).sent(),
              (std::vector<std::uint32_t>{0, 0x643219, CGA_RGB[1]}));
}

}  // namespace
}  // namespace vantorel

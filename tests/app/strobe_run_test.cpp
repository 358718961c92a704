#include "app/strobe_run.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lights/lights.hpp"
#include "support/case_names.hpp"
#include "support/console_fixture.hpp"

namespace vantorel {
namespace {

using testing::Phase;
using testing::TestApp;

// A colour-monitor app at the main menu, ready for a run.
struct StrobeApp : TestApp {
    explicit StrobeApp(const std::string& setup = "1,15,5\r\n") : TestApp(setup) {
        // The answer has to be queued before startUp() asks for it. The monochrome test needs the
        // other answer, so it builds a plain TestApp.
        memory().type("y\r");
        app.startUp();
        app.showMainMenu();
    }
    // Runs with the key pressed after `cycles` polls have found nothing.
    void runFor(int cycles, float flash, float rest, KeyPress stopKey = characterKey(' ')) {
        // Each empty poll lets one cycle run, so the key found after them ends the run at exactly
        // `cycles`. With 0 the first poll finds the key and nothing flashes.
        memory().holdPolls(cycles);
        memory().press(stopKey);
        // Drops the phases of the menu or of an earlier run, so that phases() holds this run
        // alone.
        clearPhases();
        app.runStrobe(flash, rest);
    }
};

// A flash or rest of zero steps still has its entry, so the result has two phases per cycle
// whatever the counts are.
std::vector<Phase> steadyPhases(int cycles, ColorNumber color, StepCount flash, StepCount rest) {
    std::vector<Phase> phases;
    for (int i = 0; i < cycles; ++i) {
        phases.push_back({color, flash});
        phases.push_back({0, rest});
    }
    return phases;
}

struct PresetCase {
    int key;
    float speedFactor;
    StepCount flash;
    StepCount rest;
};

std::string describe(const PresetCase& c) {
    return "key " + std::to_string(c.key) + " speed factor " + testing::numberText(c.speedFactor);
}

class PresetPhases : public ::testing::TestWithParam<PresetCase> {};

TEST_P(PresetPhases, AreTheScaledWholeCounts) {
    const PresetCase& c = GetParam();
    StrobeApp t;
    t.app.settings().speedFactor = c.speedFactor;
    const SpeedPreset& preset = SPEED_PRESETS.at(static_cast<std::size_t>(c.key));
    t.runFor(2, preset.flashCount, preset.restCount);
    EXPECT_EQ(t.phases(), steadyPhases(2, 15, c.flash, c.rest));
}

// Scaled counts lose their fraction: preset 0 rests 9 counts at factor 1, and at 0.5 the product
// 4.5 leaves 4.
INSTANTIATE_TEST_SUITE_P(StrobeRun, PresetPhases,
                         ::testing::Values(PresetCase{0, 0.5F, 0, 4}, PresetCase{0, 1, 0, 9},
                                           PresetCase{0, 4, 0, 36}, PresetCase{4, 0.5F, 5, 50},
                                           PresetCase{4, 1, 10, 100}, PresetCase{4, 4, 40, 400},
                                           PresetCase{9, 0.5F, 90, 900},
                                           PresetCase{9, 1, 180, 1800}, PresetCase{9, 4, 720, 7200},
                                           PresetCase{1, 0.5F, 1, 15}),
                         testing::CaseNames{});

TEST(StrobeRun, PresetKeysStartRunsAndTheStoppingKeyIsNotAMenuKey) {
    StrobeApp t;
    t.memory().type("4");
    t.memory().holdPolls(1);
    t.memory().type("5");  // stops the run; must not start another
    t.clearPhases();
    t.app.waitForCommand();
    EXPECT_EQ(t.strobeRuns(), 1);
    EXPECT_EQ(t.phases(), steadyPhases(1, 15, 10, 100));
    // Had the 5 stayed in the queue, this call would start a second run instead of throwing.
    EXPECT_THROW(t.app.waitForCommand(), ProgramEnd);  // nothing was left for the menu
}

// What the screen showed during the runs: each colour and how long it
// stayed, the waits in which it did not change taken together.
std::vector<MemoryHost::Wait> colorsOnScreen(const std::vector<MemoryHost::Wait>& waits) {
    std::vector<MemoryHost::Wait> onScreen;
    for (const MemoryHost::Wait& wait : waits) {
        if (!onScreen.empty() && onScreen.back().background == wait.background) {
            onScreen.back().length += wait.length;
        } else {
            onScreen.push_back(wait);
        }
    }
    return onScreen;
}

TEST(StrobeRun, PresetZeroUnderTheFlashHoldShowsEachColourForAtLeastTheHold) {
    StrobeApp t;
    t.display.setFlashHold(REFRESH_60_HZ);
    const SpeedPreset& preset = SPEED_PRESETS.at(0);
    // 60 cycles of 9 ms: about 16 flashes and 16 rests of a hold each.
    t.runFor(60, preset.flashCount, preset.restCount);
    const std::vector<MemoryHost::Wait> onScreen = colorsOnScreen(t.memory().waits());
    ASSERT_GE(onScreen.size(), 30U);
    EXPECT_EQ(onScreen.front().background, 15) << "the first flash is shown at once";
    // The last colour too keeps its hold at the end of the run.
    for (std::size_t i = 0; i < onScreen.size(); ++i) {
        EXPECT_EQ(onScreen[i].background, i % 2 == 0 ? 15 : 0) << "colour " << i;
        EXPECT_GE(onScreen[i].length, REFRESH_60_HZ) << "colour " << i;
    }
}

// Lights that hold follow the screen's hold, the larger of the two for both:
// the fixture gets exactly the colours the screen shows, each for at least
// the DMX hold. Lights that do not hold get every change as it comes.
TEST(StrobeRun, LightsUnderTheDmxHoldShowTheScreensSequence) {
    constexpr std::chrono::milliseconds DMX_HOLD{25};
    const SpeedPreset& preset = SPEED_PRESETS.at(0);
    for (const bool lightsHold : {true, false}) {
        StrobeApp t;
        Lights lights{std::in_place_type<RecordedLights>};
        t.display.sendBackgroundTo(lights);
        t.display.setFlashHold(REFRESH_60_HZ);
        t.display.setLightsHold(lightsHold ? DMX_HOLD : std::chrono::milliseconds{0});
        t.runFor(60, preset.flashCount, preset.restCount);
        const std::vector<MemoryHost::Wait> onScreen = colorsOnScreen(t.memory().waits());
        std::vector<std::uint32_t> screen;
        for (std::size_t i = 0; i < onScreen.size(); ++i) {
            screen.push_back(CGA_RGB.at(onScreen[i].background));
            EXPECT_GE(onScreen[i].length, lightsHold ? HostDuration{DMX_HOLD} : REFRESH_60_HZ)
                << "colour " << i;
        }
        // The lights' first colour is the menu's light.
        std::vector<std::uint32_t> sent = std::get<RecordedLights>(lights).sent();
        ASSERT_GE(sent.size(), 3U);
        sent.erase(sent.begin());
        if (lightsHold) {
            ASSERT_GE(screen.size(), 15U);  // 540 ms of cycles, about 21 colours
            ASSERT_GE(sent.size(), screen.size());
            EXPECT_EQ(std::vector<std::uint32_t>(sent.begin(), sent.begin() + screen.size()),
                      screen);
        } else {
            EXPECT_EQ(sent.size(), 2U * 60U) << "every flash and rest";
        }
    }
}

// A key stops a run wherever the schedule is: inside a flash's hold, inside
// a rest's, with a rest held back. Whatever was on the screen and the lights
// then keeps its hold before the menu's light comes: preset 4 under a DMX
// hold of 150 ms (a flash of 10 ms held 150, the next flash at 110 ms left
// out) stopped after one to four cycles, and preset 0 under the screen's.
TEST(StrobeRun, TheLastColourOfARunKeepsItsHold) {
    struct StopCase {
        int preset;
        std::chrono::milliseconds lightsHold;
        int cycles;
    };
    for (const StopCase c : {StopCase{4, std::chrono::milliseconds{150}, 1},
                             StopCase{4, std::chrono::milliseconds{150}, 2},
                             StopCase{4, std::chrono::milliseconds{150}, 3},
                             StopCase{4, std::chrono::milliseconds{150}, 4},
                             StopCase{0, std::chrono::milliseconds{0}, 7},
                             StopCase{0, std::chrono::milliseconds{0}, 8}}) {
        StrobeApp t;
        Lights lights{std::in_place_type<RecordedLights>};
        t.display.sendBackgroundTo(lights);
        t.display.setFlashHold(REFRESH_60_HZ);
        t.display.setLightsHold(c.lightsHold);
        const SpeedPreset& preset = SPEED_PRESETS.at(static_cast<std::size_t>(c.preset));
        t.runFor(c.cycles, preset.flashCount, preset.restCount);
        const std::vector<MemoryHost::Wait> onScreen = colorsOnScreen(t.memory().waits());
        ASSERT_FALSE(onScreen.empty());
        const HostDuration hold = std::max<HostDuration>(REFRESH_60_HZ, c.lightsHold);
        EXPECT_GE(onScreen.back().length, hold)
            << "preset " << c.preset << ", " << c.cycles << " cycles: the last colour";
        // The lights' last colour of the run was the screen's, then the
        // cleared screen's black.
        std::vector<std::uint32_t> sent = std::get<RecordedLights>(lights).sent();
        ASSERT_GE(sent.size(), 2U);
        EXPECT_EQ(sent.back(), 0U);
        if (onScreen.back().background != 0) {
            EXPECT_EQ(sent[sent.size() - 2], CGA_RGB.at(onScreen.back().background));
        }
    }
}

struct RainbowCase {
    const char* name;
    float flashColor;
    std::vector<ColorNumber> colors;
};

class Rainbows : public ::testing::TestWithParam<RainbowCase> {};

// The key is polled once for each pass through the list, not once for each flash: two cycles of
// the six-colour rainbow give 2 * 6 * 2 = 24 phases. The second run must begin at the first colour
// again, not where the first run stopped.
TEST_P(Rainbows, TwoCyclesShowTheListTwiceAndANewRunStartsItAgain) {
    StrobeApp t;
    t.app.settings().flashColor = GetParam().flashColor;
    for (int run = 0; run < 2; ++run) {
        t.runFor(2, 3, 30);
        std::vector<Phase> expected;
        for (int cycle = 0; cycle < 2; ++cycle) {
            for (const ColorNumber color : GetParam().colors) {
                expected.push_back({color, 3});
                expected.push_back({0, 30});
            }
        }
        EXPECT_EQ(t.phases(), expected) << "run " << run;
    }
}

INSTANTIATE_TEST_SUITE_P(StrobeRun, Rainbows,
                         ::testing::Values(RainbowCase{"rainbow", 100, {11, 13, 15, 10, 12, 14}},
                                           RainbowCase{"bright_rainbow", 200, {10, 11, 14, 15}}),
                         testing::CaseNames{});

struct SteadyColorCase {
    float flashColor;
    ColorNumber color;
};

std::string describe(const SteadyColorCase& c) {
    return "color " + testing::numberText(c.flashColor);
}

class SteadyColors : public ::testing::TestWithParam<SteadyColorCase> {};

TEST_P(SteadyColors, RoundHalfToEvenThenModSixteen) {
    StrobeApp t;
    t.app.settings().flashColor = GetParam().flashColor;
    t.runFor(1, 10, 100);
    EXPECT_EQ(t.phases(), steadyPhases(1, GetParam().color, 10, 100));
}

// 7.5 and 8.5 both round to the even 8. 100.5 rounds to 100, and 100 mod 16 is 4: it does not
// become the rainbow that exactly 100 selects, so the rainbow is chosen on the unrounded value.
INSTANTIATE_TEST_SUITE_P(StrobeRun, SteadyColors,
                         ::testing::Values(SteadyColorCase{7.5F, 8}, SteadyColorCase{8.5F, 8},
                                           SteadyColorCase{100.5F, 4}, SteadyColorCase{20, 4},
                                           SteadyColorCase{0, 0}, SteadyColorCase{255, 15}),
                         testing::CaseNames{});

TEST(StrobeRun, AFlashColourBeyondTheDisplaysRangeIsRefused) {
    StrobeApp t;
    // 300 fits in sixteen bits but lies above 255, which the colour cases accept.
    t.app.settings().flashColor = 300;
    try {
        t.runFor(1, 10, 100);
        FAIL() << "accepted";
    } catch (const RunTimeError& error) {
        EXPECT_EQ(error.number, ErrorNumber::ILLEGAL_FUNCTION_CALL);
    }
}

TEST(StrobeRun, AFlashColourBeyondSixteenBitsOverflows) {
    StrobeApp t;
    // 40000 is above 32767, the largest signed sixteen-bit number, so it gives a different error
    // from 300.
    t.app.settings().flashColor = 40000;
    try {
        t.runFor(1, 10, 100);
        FAIL() << "accepted";
    } catch (const RunTimeError& error) {
        EXPECT_EQ(error.number, ErrorNumber::OVERFLOW);
    }
}

TEST(StrobeRun, AKeyWaitingAtTheStartStopsBeforeAnyFlash) {
    StrobeApp t;
    ASSERT_EQ(t.screen().background, 5);
    t.runFor(0, 10, 100);
    EXPECT_TRUE(t.phases().empty());
    EXPECT_EQ(t.screen().background, 5);  // as the menu set it
    EXPECT_EQ(testing::screenSnapshot(t.screen()), "");
}

TEST(StrobeRun, AnExtendedKeyIsConsumedWhole) {
    StrobeApp t;
    t.runFor(1, 10, 100, extendedKey(scan::F1));
    EXPECT_EQ(t.memory().keysLeft(), 0U);
    EXPECT_EQ(t.screen().background, 0);
    t.memory().type("x");
    // An extended key has a second part, its scan code. Left behind, it would be returned here
    // ahead of the x.
    EXPECT_EQ(t.keyboard.waitKey(), "x");  // not the scan code of F1
}

TEST(StrobeRun, CtrlBreakDoesNotStopARun) {
    StrobeApp t;
    t.memory().holdPolls(1);
    // The two empty polls around the break give two cycles: the break neither ends the run after
    // the first nor adds a third.
    t.memory().press(BREAK_KEY);
    t.memory().holdPolls(1);
    t.memory().type(" ");
    t.clearPhases();
    t.app.runStrobe(10, 100);
    EXPECT_EQ(t.phases(), steadyPhases(2, 15, 10, 100));
}

TEST(StrobeRun, CountsBelowOneGiveNoStepsAndFractionsTheirWholePart) {
    StrobeApp t;
    t.app.settings().speedFactor = 0.5F;
    // Rounding half to even, as colours do, would turn 1.5 into 2; the expected 1 shows that
    // counts are cut instead.
    t.runFor(1, 3, 1);  // 1.5 counts 1, 0.5 counts none
    EXPECT_EQ(t.phases(), steadyPhases(1, 15, 1, 0));
    t.runFor(1, -5, 0);
    EXPECT_EQ(t.phases(), steadyPhases(1, 15, 0, 0));
}

TEST(StrobeRun, CountsBeyondSinglePrecisionWholeNumbersStillEnd) {
    StrobeApp t;
    // The counts become 180,000,000 and 1,800,000,000. Above 16,777,216 a float cannot hold every
    // whole number, so a float counter stepping by one would stick there and the run would never
    // end.
    t.app.settings().speedFactor = 1e6F;
    t.runFor(1, 180, 1800);
    EXPECT_EQ(t.phases(), steadyPhases(1, 15, 180000000, 1800000000));
}

TEST(StrobeRun, MonochromeMenuTextTurnsLightGreyAfterARun) {
    TestApp t;
    t.memory().type("n\r");
    t.app.startUp();
    t.app.showMainMenu();
    EXPECT_EQ(t.screen().paletteColor(3), 15);  // bright white before the first run
    t.memory().holdPolls(1);
    t.memory().type(" ");
    t.app.runStrobe(10, 100);
    // The menu is drawn again because its text colour is chosen when it is shown: the run left the
    // background at 0, which selects 7 instead of 15.
    t.app.showMainMenu();
    EXPECT_EQ(t.screen().background, 0);
    EXPECT_EQ(t.screen().paletteColor(3), 7);  // the dim set on black
}

TEST(StrobeRun, TheScreenIsClearedBeforeAndAfter) {
    StrobeApp t;
    t.runFor(1, 10, 100);
    EXPECT_EQ(testing::screenSnapshot(t.screen()), "");
    EXPECT_EQ(t.screen().row, 1);
    EXPECT_EQ(t.screen().column, 1);
}

}  // namespace
}  // namespace vantorel

/*
 * Plays scripted keystrokes into the app's menus and checks what they leave behind: the stored
 * settings, the text on the screen and the recorded phases of the strobe. The answers are queued
 * with type() before the menu method runs, because the method reads them during the call. A script
 * that runs dry raises INPUT_PAST_END, which one test uses to stop at a prompt. The table tests
 * first give the setting a known old value, so that keeping it can be told from falling back to a
 * default. The strobe tests clear the recorded phases just before the run they examine.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/case_names.hpp"
#include "support/console_fixture.hpp"

namespace vantorel {
namespace {

using testing::Phase;
using testing::TestApp;

// A colour-monitor app at the main menu.
struct MenuApp : TestApp {
    // The text holds speed factor 1, flash colour 15 and light colour 5, and tests below count on
    // them: the phase {15, 1500} needs the first two, the background 5 the third. The "y" must be
    // queued before startUp, which asks for it; LightSwitchTogglesBarAndOff answers "n" instead
    // and gets LIGHT_BAR.
    MenuApp() : TestApp("1,15,5\r\n") {
        memory().type("y\r");
        app.startUp();
        app.showMainMenu();
    }
};

// --- computer speed ---------------------------------------------------------

struct SpeedAnswer {
    const char* typed;
    // Compared exactly, which is sound here because 0.5 and the small whole numbers have exact
    // float values.
    float stored;
};

// The typed answer alone tells the cases apart, since none is listed twice in the table; a new
// case needs an answer of its own.
std::string describe(const SpeedAnswer& c) {
    return testing::spellBlanks(c.typed);
}

class ComputerSpeedAnswers : public ::testing::TestWithParam<SpeedAnswer> {};

TEST_P(ComputerSpeedAnswers, StoreTheirFactor) {
    MenuApp t;
    // Starts from 3, not from the fallback 1, so that answer 6 (keep) and a refused answer give
    // different results.
    t.app.settings().speedFactor = 3;
    t.memory().type(GetParam().typed);
    t.app.chooseComputerSpeed();
    EXPECT_EQ(t.app.settings().speedFactor, GetParam().stored);
}

// Answers 1 to 5 store 0.5, 1, 2, 3 and 4, and 6 keeps the old 3. Anything else, be it out of
// range, a fraction or empty, stores 1 without asking again, whereas the flash colour menu keeps
// the old value.
INSTANTIATE_TEST_SUITE_P(Menus, ComputerSpeedAnswers,
                         ::testing::Values(SpeedAnswer{"1\r", 0.5F}, SpeedAnswer{"2\r", 1},
                                           SpeedAnswer{"3\r", 2}, SpeedAnswer{"4\r", 3},
                                           SpeedAnswer{"5\r", 4}, SpeedAnswer{"6\r", 3},
                                           SpeedAnswer{"0\r", 1}, SpeedAnswer{"7\r", 1},
                                           SpeedAnswer{"2.5\r", 1}, SpeedAnswer{"-1\r", 1},
                                           SpeedAnswer{"\r", 1}),
                         testing::CaseNames{});

struct CurrentSettingCase {
    float speedFactor;
    const char* row;
};

std::string describe(const CurrentSettingCase& c) {
    return "speed factor " + testing::numberText(c.speedFactor);
}

class CurrentSetting : public ::testing::TestWithParam<CurrentSettingCase> {};

// The row shows the menu number belonging to the factor, rounded down: 0.5 + 1 = 1.5 gives 1, and
// 1.7 + 1 = 2.7 gives 2. A negative factor follows the same rule, -3 + 1 = -2.
TEST_P(CurrentSetting, IsTheFloorOfTheFactorPlusOne) {
    MenuApp t;
    t.app.settings().speedFactor = GetParam().speedFactor;
    t.memory().type("6\r");
    t.app.chooseComputerSpeed();
    // The 21 characters are the 16 of the label, two for the blank and the sign's place, the digit
    // and two trailing blanks. A minus takes the sign's place, so the row for -2 is just as long.
    EXPECT_EQ(rowText(t.screen(), 4).substr(0, 21), GetParam().row);
}

INSTANTIATE_TEST_SUITE_P(Menus, CurrentSetting,
                         ::testing::Values(CurrentSettingCase{0.5F, "Current Setting:  1  "},
                                           CurrentSettingCase{1, "Current Setting:  2  "},
                                           CurrentSettingCase{4, "Current Setting:  5  "},
                                           CurrentSettingCase{1.7F, "Current Setting:  2  "},
                                           CurrentSettingCase{0.2F, "Current Setting:  1  "},
                                           CurrentSettingCase{-3, "Current Setting: -2  "}),
                         testing::CaseNames{});

// The current setting reads 2 because the factor is 1 at this point; the 2 on the last row is the
// typed answer.
TEST(Menus, ComputerSpeedScreen) {
    MenuApp t;
    t.memory().type("2\r");
    t.app.chooseComputerSpeed();
    EXPECT_EQ(testing::screenSnapshot(t.screen()),
              "01|          CHOOSE COMPUTER SPEED\n"
              "02|\n"
              "03|\n"
              "04|Current Setting:  2\n"
              "05|\n"
              "06|\n"
              "07|Enter computer speed:\n"
              "08|\n"
              "09|1: Slow (8088, 286)\n"
              "10|2: Normal (386-16 MHz) (Default)\n"
              "11|3: Fast (386-33 MHz, 486SX)\n"
              "12|4: Very Fast (486, 486DX)\n"
              "13|5: Faster than above\n"
              "14|6: Keep same selection\n"
              "15|\n"
              "16|Number: 2\n");
    EXPECT_EQ(t.screen().background, 5);  // the menu stands on the light
}

// --- manual speed -----------------------------------------------------------

TEST(Menus, ManualSpeedAsksBothAndRunsWithTenTimesTheRest) {
    MenuApp t;
    // 1500.5 is just above the limit and is refused, then 1500 is taken for the flash; 2000 is
    // refused, then 7 is taken for the rest. Each refusal beeps once, hence the two beeps.
    t.memory().type("1500.5\r1500\r2000\r7\r");
    // The blank comes after one held poll, and the phases expected below are one flash and one
    // rest before it ends the run.
    t.memory().holdPolls(1);
    t.memory().type(" ");
    t.clearPhases();
    t.app.manualSpeed();
    EXPECT_EQ(t.memory().beeps(), 2);
    // With factor 1 the flash lasts the 1500 steps typed, in colour 15, and the rest 7 * 10 = 70
    // steps in colour 0.
    EXPECT_EQ(t.phases(), (std::vector<Phase>{{15, 1500}, {0, 70}}));
}

TEST(Menus, ManualSpeedScreenAfterRefusals) {
    MenuApp t;
    // 1501 is refused, 10 is taken, 1600 is refused, and no answer is left for the second rest
    // prompt. The error leaves the screen as it stood there, with each refused answer still shown
    // above the repeated prompt.
    t.memory().type("1501\r10\r1600\r");
    try {
        t.app.manualSpeed();
    } catch (const RunTimeError& error) {
        EXPECT_EQ(error.number,
                  ErrorNumber::INPUT_PAST_END);  // the script ended at the rest prompt
    }
    EXPECT_EQ(testing::screenSnapshot(t.screen()),
              "01|Higher numbers are slower:\n"
              "02|\n"
              "03|HOW LONG OF FLASH? (0-1500) 1501\n"
              "04|HOW LONG OF FLASH? (0-1500) 10\n"
              "05|HOW LONG OF REST? (0-1500) 1600\n"
              "06|HOW LONG OF REST? (0-1500)\n");
}

struct ManualCase {
    const char* typed;
    // The steps recorded in the phases, not the numbers typed; the rest already includes its
    // factor of ten.
    StepCount flash;
    StepCount rest;
};

std::string describe(const ManualCase& c) {
    return testing::spellBlanks(c.typed);
}

class ManualAnswers : public ::testing::TestWithParam<ManualCase> {};

TEST_P(ManualAnswers, GiveTheseCounts) {
    MenuApp t;
    t.memory().type(GetParam().typed);
    t.memory().holdPolls(1);
    t.memory().type(" ");
    t.clearPhases();
    t.app.manualSpeed();
    EXPECT_EQ(t.phases(), (std::vector<Phase>{{15, GetParam().flash}, {0, GetParam().rest}}));
}

// An empty or negative answer counts as 0 and is not asked again. The rest is multiplied before it
// becomes a whole count: 0.25 * 10 = 2.5 gives 2, where cutting 0.25 first would give 0. The flash
// of 2.5 also gives 2, so a half is not rounded up.
INSTANTIATE_TEST_SUITE_P(Menus, ManualAnswers,
                         ::testing::Values(ManualCase{"\r\r", 0, 0}, ManualCase{"-5\r-1\r", 0, 0},
                                           ManualCase{"2.5\r0.25\r", 2, 2},
                                           ManualCase{"1500\r1500\r", 1500, 15000}),
                         testing::CaseNames{});

TEST(Menus, ManualRestAtSpeedFourIsSixtyThousandSteps) {
    MenuApp t;
    t.app.settings().speedFactor = 4;
    t.memory().type("1500\r1500\r");
    t.memory().holdPolls(1);
    t.memory().type(" ");
    t.clearPhases();
    t.app.manualSpeed();
    // The speed factor stretches both phases: 1500 * 4 = 6000 and 1500 * 10 * 4 = 60000. The
    // latter does not fit a signed 16-bit count.
    EXPECT_EQ(t.phases(), (std::vector<Phase>{{15, 6000}, {0, 60000}}));
}

// --- colours ----------------------------------------------------------------

struct ColorAnswer {
    const char* typed;
    float stored;
};

std::string describe(const ColorAnswer& c) {
    return testing::spellBlanks(c.typed);
}

class FlashColorAnswers : public ::testing::TestWithParam<ColorAnswer> {};

TEST_P(FlashColorAnswers, StoreTheirColourOrKeepTheOld) {
    MenuApp t;
    // The old colour 6 differs from the menu's default 15, so a refused answer that stored the
    // default would show.
    t.app.settings().flashColor = 6;
    t.memory().type(GetParam().typed);
    t.app.chooseFlashColor();
    EXPECT_EQ(t.app.settings().flashColor, GetParam().stored);
}

// The menu number is not the colour stored: 2 stores 9, and 12 stores 15. The two rainbows are
// stored as 100 and 200, beyond the plain colours 0 to 15. Answer 18 and every invalid one keep
// the old 6.
INSTANTIATE_TEST_SUITE_P(
    Menus, FlashColorAnswers,
    ::testing::Values(ColorAnswer{"1\r", 1}, ColorAnswer{"2\r", 9}, ColorAnswer{"3\r", 3},
                      ColorAnswer{"4\r", 11}, ColorAnswer{"5\r", 2}, ColorAnswer{"6\r", 10},
                      ColorAnswer{"7\r", 5}, ColorAnswer{"8\r", 13}, ColorAnswer{"9\r", 6},
                      ColorAnswer{"10\r", 8}, ColorAnswer{"11\r", 7}, ColorAnswer{"12\r", 15},
                      ColorAnswer{"13\r", 14}, ColorAnswer{"14\r", 4}, ColorAnswer{"15\r", 12},
                      ColorAnswer{"16\r", 100}, ColorAnswer{"17\r", 200}, ColorAnswer{"18\r", 6},
                      ColorAnswer{"0\r", 6}, ColorAnswer{"19\r", 6}, ColorAnswer{"2.5\r", 6},
                      ColorAnswer{"-1\r", 6}, ColorAnswer{"\r", 6}),
    testing::CaseNames{});

class LightColorAnswers : public ::testing::TestWithParam<ColorAnswer> {};

TEST_P(LightColorAnswers, StoreTheirColourKeepOrFive) {
    MenuApp t;
    // The old colour 9 differs from 5, so that keeping it (answer 15) and an invalid answer (5)
    // can be told apart.
    t.app.settings().lightColor = 9;
    t.memory().type(GetParam().typed);
    t.app.chooseLightColor();
    EXPECT_EQ(t.app.settings().lightColor, GetParam().stored);
}

// This menu has one white where the flash menu has two, so the numbers after it are shifted by
// one: yellow is 12 here and 13 there, both storing 14. Invalid answers store 5 and do not keep
// the old colour.
INSTANTIATE_TEST_SUITE_P(
    Menus, LightColorAnswers,
    ::testing::Values(ColorAnswer{"1\r", 1}, ColorAnswer{"2\r", 9}, ColorAnswer{"3\r", 3},
                      ColorAnswer{"4\r", 11}, ColorAnswer{"5\r", 2}, ColorAnswer{"6\r", 10},
                      ColorAnswer{"7\r", 5}, ColorAnswer{"8\r", 13}, ColorAnswer{"9\r", 6},
                      ColorAnswer{"10\r", 8}, ColorAnswer{"11\r", 7}, ColorAnswer{"12\r", 14},
                      ColorAnswer{"13\r", 4}, ColorAnswer{"14\r", 12}, ColorAnswer{"15\r", 9},
                      ColorAnswer{"16\r", 0}, ColorAnswer{"0\r", 5}, ColorAnswer{"17\r", 5},
                      ColorAnswer{"2.5\r", 5}, ColorAnswer{"\r", 5}),
    testing::CaseNames{});

TEST(Menus, FlashColourScreen) {
    MenuApp t;
    t.memory().type("12\r");
    t.app.chooseFlashColor();
    EXPECT_EQ(testing::screenSnapshot(t.screen()),
              "01|CHOOSE THE COLOR OF THE FLASH:\n"
              "02|\n"
              "03|1: Dark Blue\n"
              "04|2: Medium Blue\n"
              "05|3: Dim Light Blue\n"
              "06|4: Bright Light Blue\n"
              "07|5: Dark Green\n"
              "08|6: Light Green\n"
              "09|7: Dark Purple\n"
              "10|8: Light Purple\n"
              "11|9: Orange-Brown\n"
              "12|10: Grey\n"
              "13|11: Dim White\n"
              "14|12: Bright White (Default)\n"
              "15|13: Yellow\n"
              "16|14: Red\n"
              "17|15: Pink\n"
              "18|16: Rainbow\n"
              "19|17: Bright Rainbow\n"
              "20|18: Keep Same Selection\n"
              "21|\n"
              "22|NUMBER: 12\n");
}

TEST(Menus, LightColourScreen) {
    MenuApp t;
    t.memory().type("16\r");
    t.app.chooseLightColor();
    EXPECT_EQ(testing::screenSnapshot(t.screen()),
              "01|CHOOSE THE COLOR OF THE LIGHT:\n"
              "02|\n"
              "03|1: Dark Blue\n"
              "04|2: Medium Blue\n"
              "05|3: Dim Light Blue\n"
              "06|4: Bright Light Blue\n"
              "07|5: Dark Green\n"
              "08|6: Light Green\n"
              "09|7: Dark Purple (Default)\n"
              "10|8: Light Purple\n"
              "11|9: Orange-Brown\n"
              "12|10: Grey\n"
              "13|11: White\n"
              "14|12: Yellow\n"
              "15|13: Red\n"
              "16|14: Pink\n"
              "17|15: Keep Same Selection\n"
              "18|16: No Light\n"
              "19|\n"
              "20|\n"
              "21|NUMBER: 16\n");
    // No light is stored as colour 0 while the light mode stays LIGHT_BACKGROUND, so the menu is
    // drawn on background 0.
    t.app.showMainMenu();
    EXPECT_EQ(t.screen().background, 0);
    EXPECT_EQ(t.app.settings().lightMode, LIGHT_BACKGROUND);
}

TEST(Menus, ARefusedColourAnswerIsAskedAgainBelowIt) {
    MenuApp t;
    // "abc" is no number, 1E39 exceeds the largest float of about 3.4E38, and 4 is accepted and
    // stores 11.
    t.memory().type("abc\r1E39\r4\r");
    t.app.chooseFlashColor();
    // Each refusal leaves an empty row, the error's message where the scan
    // failed with one, and the prompt again below; the window scrolls.
    EXPECT_EQ(testing::screenRows(t.screen(), 16, 24),
              (std::vector<std::string>{"NUMBER: abc", "", "Redo from start", "NUMBER: 1E39", "",
                                        "Overflow", "Redo from start", "NUMBER: 4", ""}));
    EXPECT_EQ(t.app.settings().flashColor, 11);
}

TEST(Menus, FlashSixteenMakesTheNextRunsRainbowRuns) {
    MenuApp t;
    t.memory().type("16\r");
    t.app.chooseFlashColor();
    t.memory().holdPolls(1);
    t.memory().type(" ");
    t.clearPhases();
    t.app.runStrobe(1, 1);
    // Asserted, not just expected, because the lines below index up to 10. A plain colour gives
    // two phases for the same single held poll, the rainbow twelve.
    ASSERT_EQ(t.phases().size(), 12U);
    EXPECT_EQ(t.phases()[0].background, 11);
    EXPECT_EQ(t.phases()[10].background, 14);
}

TEST(Menus, LightSwitchTogglesBarAndOff) {
    // Uses the bare TestApp, because MenuApp's "y" leads to LIGHT_BACKGROUND and not to the bar
    // this test toggles.
    TestApp t;
    t.memory().type("n\r");
    t.app.startUp();
    EXPECT_EQ(t.app.settings().lightMode, LIGHT_BAR);
    t.app.toggleLight();
    EXPECT_EQ(t.app.settings().lightMode, LIGHT_OFF);
    t.app.toggleLight();
    EXPECT_EQ(t.app.settings().lightMode, LIGHT_BAR);
}

}  // namespace
}  // namespace vantorel

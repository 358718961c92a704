/*
 * Drives the program with scripted input through start-up, the main menu and the closing screen,
 * and compares what stands on the in-memory screen. A test gives TestApp the setup line and queues
 * the typed answers before it calls anything that reads them. It then either calls startUp() and
 * showMainMenu() itself, in that order, or lets strobeToEnd() run the program to its end and looks
 * at the ending, the screen and the setup file. A script that runs out is an error inside a typed
 * line, but ends the program at a wait for a key.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/case_names.hpp"
#include "support/console_fixture.hpp"

namespace vantorel {
namespace {

using testing::TestApp;

// Built by appending, since the block character takes several bytes in UTF-8 and cannot be
// repeated as a single char. It has to stay above the menu tails that copy it: constants of one
// file are initialised in the order they are written.
const std::string BLOCKS_39 = [] {
    std::string bar;
    for (int i = 0; i < 39; ++i) {
        bar += "█";
    }
    return bar;
}();

std::string blocks(int count) {
    std::string bar;
    for (int i = 0; i < count; ++i) {
        bar += "█";
    }
    return bar;
}

// These are rows 1 to 15, the same on both kinds of monitor. Each tail adds nine rows, 16 to 24,
// to make the 24 rows the menu test compares; a row added here must be taken from every tail.
const std::vector<std::string> MENU_TOP = {
    "   Vantorel Version 2.30",
    "           by Quendrimalaxon",
    "",
    "0: Extra Fast          -----------",
    "1: Very Fast          |   Type    |",
    "2: Fast               |   Your    |",
    "3: Quick              | Selection |",
    "4: Normal 1            -----------",
    "5: Normal 2",
    "6: Slow",
    "7: Very Slow",
    "8: Extra Slow",
    "9: Too Slow       D: Save Setup to Disk",
    "M: Manual Speed   S: Set Computer Speed",
    "",
};

// Takes the rows by value, so the shared MENU_TOP is copied and stays as it is.
std::vector<std::string> withTail(std::vector<std::string> rows,
                                  const std::vector<std::string>& tail) {
    rows.insert(rows.end(), tail.begin(), tail.end());
    return rows;
}

TEST(StartUp, ShowsTheBarAndTheQuestionBeforeAnyAnswer) {
    TestApp t;
    // There is no Enter after the y, so startUp() runs out of script while it still reads the
    // line, and the screen stays as it was during the question.
    t.memory().type("y");  // typed but not yet accepted when we look
    try {
        t.app.startUp();
    } catch (const RunTimeError& error) {
        EXPECT_EQ(error.number, ErrorNumber::INPUT_PAST_END);  // the script ran out inside the line
    }
    EXPECT_EQ(t.screen().mode, ScreenMode::GRAPHICS_40);
    EXPECT_EQ(t.row(1), "Do you have a color monitor? (Y/N) y");
    // 15 blocks, the 8 characters of LIGHT ON and 16 blocks make 39, the width of the full rows
    // below.
    EXPECT_EQ(t.row(18), blocks(15) + "LIGHT ON" + blocks(16));
    for (int row = 19; row <= 23; ++row) {
        EXPECT_EQ(t.row(row), BLOCKS_39) << row;
    }
    EXPECT_EQ(t.row(24), "");
    EXPECT_EQ(t.screen().background, 0);
}

struct MonitorAnswer {
    const char* typed;
    float colorMonitor;
};

std::string describe(const MonitorAnswer& c) {
    return testing::spellBlanks(c.typed);
}

class MonitorQuestion : public ::testing::TestWithParam<MonitorAnswer> {};

TEST_P(MonitorQuestion, YesOnlyForAYInEitherCase) {
    // The file's flash colour is 12, not 7, so that the two outcomes differ: a colour monitor
    // keeps 12, any other answer puts 7 in its place.
    TestApp t("1,12,5\r\n");
    t.memory().type(GetParam().typed);
    t.app.startUp();
    EXPECT_EQ(t.app.settings().colorMonitor, GetParam().colorMonitor);
    EXPECT_EQ(t.app.settings().lightMode, GetParam().colorMonitor == 1 ? 1 : 2);
    EXPECT_EQ(t.app.settings().flashColor, GetParam().colorMonitor == 1 ? 12 : 7);
}

// Blanks around the answer and quotation marks are dropped before it is compared, so "  y  " and a
// quoted Y count as yes. The whole answer has to match: "yes" is a no, and so is an empty line.
INSTANTIATE_TEST_SUITE_P(MainMenu, MonitorQuestion,
                         ::testing::Values(MonitorAnswer{"y\r", 1}, MonitorAnswer{"Y\r", 1},
                                           MonitorAnswer{"  y  \r", 1}, MonitorAnswer{"\"Y\"\r", 1},
                                           MonitorAnswer{"yes\r", 0}, MonitorAnswer{"n\r", 0},
                                           MonitorAnswer{"\r", 0}, MonitorAnswer{"1\r", 0}),
                         testing::CaseNames{});

TEST(StartUp, TwoAnswersAreAskedAgain) {
    TestApp t;
    // The comma makes two answers where the question takes one, so nothing is accepted and the
    // question comes again below the notice; the y on the second line then counts.
    t.memory().type("Y,N\ry\r");
    t.app.startUp();
    EXPECT_EQ(t.row(1), "Do you have a color monitor? (Y/N) Y,N");
    EXPECT_EQ(t.row(2), "");
    EXPECT_EQ(t.row(3), "Redo from start");
    EXPECT_EQ(t.row(4), "Do you have a color monitor? (Y/N) y");
    EXPECT_EQ(t.app.settings().colorMonitor, 1);
}

struct MenuCase {
    const char* name;
    const char* answer;
    const char* toggles;  // L presses before the menu is looked at
    std::vector<std::string> tail;
    ColorNumber background;
};

class MainMenuScreen : public ::testing::TestWithParam<MenuCase> {};

TEST_P(MainMenuScreen, ShowsEveryLineAndTheLight) {
    const MenuCase& c = GetParam();
    TestApp t("1,15,5\r\n");
    t.memory().type(c.answer);
    t.app.startUp();
    // Only the number of characters matters here: "LL" calls toggleLight() twice, whatever the
    // letters are.
    for (const char* key = c.toggles; *key != '\0'; ++key) {
        t.app.toggleLight();
    }
    t.app.showMainMenu();
    EXPECT_EQ(testing::screenRows(t.screen(), 1, 24), withTail(MENU_TOP, c.tail))
        << testing::screenSnapshot(t.screen());
    EXPECT_EQ(t.screen().background, c.background);
}

const std::vector<std::string> COLOR_TAIL = {
    "F: Change Color Of Flash", "L: Change Color Of Light", "Q: Quit", "", "", "", "", "", ""};
const std::vector<std::string> MONO_BAR_TAIL = {
    "L: Light (ON/OFF)", "Q: Quit", blocks(15) + "LIGHT ON" + blocks(16),
    BLOCKS_39,           BLOCKS_39, BLOCKS_39,
    BLOCKS_39,           BLOCKS_39, ""};
const std::vector<std::string> MONO_OFF_TAIL = {
    "L: Light (ON/OFF)", "Q: Quit", "", "", "", "", "", "", ""};

// On a colour monitor the light is the background, 5 from the setup line. On a monochrome one the
// background stays 0 and the light is the bar in rows 18 to 23, which one toggle removes and a
// second brings back.
INSTANTIATE_TEST_SUITE_P(
    MainMenu, MainMenuScreen,
    ::testing::Values(MenuCase{"colour_light_background", "y\r", "", COLOR_TAIL, 5},
                      MenuCase{"mono_light_bar", "n\r", "", MONO_BAR_TAIL, 0},
                      MenuCase{"mono_light_off", "n\r", "L", MONO_OFF_TAIL, 0},
                      MenuCase{"mono_light_bar_again", "n\r", "LL", MONO_BAR_TAIL, 0}),
    testing::CaseNames{});

TEST(MainMenu, BlackLightOnAColourMonitorIsABlackMenu) {
    TestApp t("1,15,0\r\n");
    t.memory().type("y\r");
    t.app.startUp();
    t.app.showMainMenu();
    EXPECT_EQ(t.screen().background, 0);
    // The title shows that the menu was really drawn, as a background of 0 alone would also fit a
    // screen without it.
    EXPECT_EQ(t.row(1), "   Vantorel Version 2.30");
}

TEST(MainMenu, KeysThatNameNothingLeaveTheMenuUnredrawn) {
    TestApp t;
    t.memory().type("n\r");
    t.app.startUp();
    t.app.showMainMenu();
    // Counted as well as the picture, because a redraw of the same menu would leave the snapshot
    // equal.
    const int presentsBefore = t.memory().presents();
    const std::string before = testing::screenSnapshot(t.screen());
    // Both f and F are among these keys because the monitor was answered with n: the menu offers
    // the flash colour on a colour monitor only.
    t.memory().press({extendedKey(scan::F1), extendedKey(scan::UP), BREAK_KEY, characterKey(13),
                      characterKey(' '), characterKey(3), characterKey('f'), characterKey('F'),
                      characterKey('x')});
    EXPECT_THROW(t.app.waitForCommand(), ProgramEnd);  // the script's end ends the program
    EXPECT_EQ(testing::screenSnapshot(t.screen()), before);
    EXPECT_EQ(t.memory().presents(), presentsBefore);
    // With no key left, the program ended at the end of the script and not at one of the keys.
    EXPECT_EQ(t.memory().keysLeft(), 0U);
}

struct ClosingCase {
    const char* answer;
    const char* quitKey;
    ColorNumber barColor;
};

std::string describe(const ClosingCase& c) {
    return testing::spellBlanks(c.answer) + " then " + c.quitKey;
}

class ClosingScreen : public ::testing::TestWithParam<ClosingCase> {};

TEST_P(ClosingScreen, IsTheBarInTextModeWithTheCursorAtRowTen) {
    TestApp t;
    t.memory().type(GetParam().answer);
    t.memory().type(GetParam().quitKey);
    EXPECT_EQ(t.strobeToEnd(), EndingKind::NORMAL);
    EXPECT_EQ(t.screen().mode, ScreenMode::TEXT_80);
    EXPECT_EQ(t.screen().width, 80);
    for (int row = 1; row <= 25; ++row) {
        // The closing bar fills rows 18 to 23 with 79 blocks of the 80 columns and no longer
        // carries LIGHT ON; every other row must be empty.
        EXPECT_EQ(t.row(row), row >= 18 && row <= 23 ? blocks(79) : "") << row;
    }
    EXPECT_EQ(t.screen().cell(20, 5).attribute, (Attribute{GetParam().barColor, 0, false}));
    // The bar keeps its own colour, 15 or 7, while the attribute for what is written next must be
    // 7 on 0 in each case.
    EXPECT_EQ(t.screen().attribute, (Attribute{7, 0, false}));
    EXPECT_EQ(t.screen().row, 10);
    EXPECT_EQ(t.screen().column, 1);
}

INSTANTIATE_TEST_SUITE_P(MainMenu, ClosingScreen,
                         ::testing::Values(ClosingCase{"y\r", "q", 15}, ClosingCase{"y\r", "Q", 15},
                                           ClosingCase{"y\r", "\x1b", 15},
                                           ClosingCase{"n\r", "q", 7}),
                         testing::CaseNames{});

TEST(MainMenu, MissingSetupFileEndsTheProgramOnTheClearedScreen) {
    TestApp t("");
    EXPECT_EQ(t.strobeToEnd(), EndingKind::ERROR);
    // Stops the test here when there is no error, since the next line reads through the optional.
    ASSERT_TRUE(t.error.has_value());
    EXPECT_EQ(t.error->number, ErrorNumber::FILE_NOT_FOUND);
    // Nothing but the report and the final key wait stood on the screen.
    const DisplayState& seen = t.memory().screenAtLastWait();
    EXPECT_EQ(testing::screenRow(seen, 1), "");
    EXPECT_EQ(testing::screenRow(seen, 2).substr(0, 14), "File not found");
    // Rows 6 to 25 are 20 rows, all empty. Rows 3 to 5 are left unchecked, as is the rest of row 2
    // after the 14 characters of the message.
    EXPECT_EQ(testing::screenRows(seen, 6, 25), std::vector<std::string>(20));
    EXPECT_EQ(seen.mode, ScreenMode::GRAPHICS_40);
}

TEST(MainMenu, BadLightColourFromTheFileIsAnIllegalFunctionCallAtTheMenu) {
    TestApp t("1,15,256\r\n");
    t.memory().type("y\r");
    EXPECT_EQ(t.strobeToEnd(), EndingKind::ERROR);
    EXPECT_EQ(t.error->number, ErrorNumber::ILLEGAL_FUNCTION_CALL);
}

TEST(MainMenu, LightColourSixteenToTwoFiftyFiveActsModSixteen) {
    TestApp t("1,15,21\r\n");
    t.memory().type("y\r");
    t.app.startUp();
    t.app.showMainMenu();
    // 21 mod 16 is 5.
    EXPECT_EQ(t.screen().background, 5);
}

TEST(MainMenu, SaveOnAMonochromeMonitorWritesFlashSeven) {
    TestApp t("0.5,12,3\r\n");
    // The n and Enter answer the question, d saves and q quits. Of 0.5,12,3 the flash colour
    // becomes 7, the light colour stays 3, and the speed factor is written without its leading
    // zero.
    t.memory().type("n\rdq");
    EXPECT_EQ(t.strobeToEnd(), EndingKind::NORMAL);
    EXPECT_EQ(t.setupFileBytes(), ".5,7,3\r\n");
}

TEST(MainMenu, SaveShowsItsMessageAndComesBackToTheMenu) {
    TestApp t("1,15,5\r\n");
    t.memory().type("y\rD");
    EXPECT_EQ(t.strobeToEnd(), EndingKind::NORMAL);  // the script ends at the menu
    // The title has to follow the message directly in the transcript, which shows that the menu
    // was drawn again after the save.
    EXPECT_NE(t.memory().transcript().find("Writing setup to disk...\n   Vantorel"),
              std::string::npos);
    EXPECT_EQ(testing::screenRow(t.memory().screenAtLastWait(), 1), "   Vantorel Version 2.30");
    EXPECT_EQ(t.setupFileBytes(), "1,15,5\r\n");
}

}  // namespace
}  // namespace vantorel

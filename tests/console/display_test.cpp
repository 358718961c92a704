/*
 * Drives the console display through short call sequences and compares the resulting cells,
 * pixels, cursor, colours and transcript with expected values. Tables of cases feed the
 * parameterized suites for item placement, scrolling, refused arguments and palette choice, while
 * single tests cover the label row, mode switches and the hand-back at the end. Each test gets a
 * fresh console object, but within a test the calls build on one another, since mode, colour and
 * cursor persist until something changes them. Rows and columns count from 1, pixel coordinates
 * from 0.
 */
#include <gtest/gtest.h>

#include <string>

#include "console/run_time_error.hpp"
#include "pc/font.hpp"
#include "support/case_names.hpp"
#include "support/console_fixture.hpp"

namespace vantorel {
namespace {

using testing::Console40;
using testing::screenRow;
using testing::TestConsole;

// Joining the console to a gtest fixture lets TEST_F bodies use display, screen() and cursor() as
// their own members. The tests rely on its starting state: 40-column graphics with the cursor at
// row 1, column 1.
struct Graphics40 : ::testing::Test, Console40 {};

// --- the fit rule and pending wrap -----------------------------------------

struct FitCase {
    const char* name;
    int startColumn;
    std::size_t length;
    bool lineEnd;
    int endRow;
    // Can be 41 on a 40-column row. That column means the row is full and the move to the next row
    // is still owed, so it is a valid cursor position but holds no cell.
    int endColumn;
    int firstCharacterRow;
    int firstCharacterColumn;
};

class FitRule : public ::testing::TestWithParam<FitCase>, public Console40 {};

TEST_P(FitRule, PlacesTheItemAndTheCursor) {
    // Every case starts on row 5, so an end row of 6 or 7 shows directly how many rows the item
    // moved on.
    const FitCase& c = GetParam();
    display.locate(5, c.startColumn);
    display.printText(std::string(c.length, 'x'), c.lineEnd);
    EXPECT_EQ(cursor(), std::make_pair(c.endRow, c.endColumn));
    // An empty item prints no 'x', so its first-character position must not be looked up.
    if (c.length > 0) {
        EXPECT_EQ(screen().cell(c.firstCharacterRow, c.firstCharacterColumn).character, 'x');
    }
}

// The fit test is start + length - 1 <= 40. From column 30, 11 characters end at column 40 and
// stay, while 12 would end at 41 and move down whole. The 50-character text cannot fit any row, so
// it leaves row 5, puts 40 characters on row 6 and 10 on row 7, and the cursor stops at column 11.
INSTANTIATE_TEST_SUITE_P(
    Display, FitRule,
    ::testing::Values(
        // A 40-character line from column 1 with a line end leaves no empty row.
        FitCase{"full_row_line_end", 1, 40, true, 6, 1, 5, 1},
        // Without a line end it waits at the pending-wrap column.
        FitCase{"full_row_pending_wrap", 1, 40, false, 5, 41, 5, 1},
        // From column 30, 12 characters do not fit: they start on the next row.
        FitCase{"twelve_from_30", 30, 12, false, 6, 13, 6, 1},
        // 11 characters fill the row exactly and stay on it.
        FitCase{"eleven_from_30", 30, 11, false, 5, 41, 5, 30},
        // An empty item never moves the cursor.
        FitCase{"empty_item", 30, 0, false, 5, 30, 5, 30},
        // A text longer than a row starts in column 1 and wraps.
        FitCase{"longer_than_a_row", 10, 50, false, 7, 11, 6, 1}),
    testing::CaseNames{});

// The line end uses up the pending wrap instead of adding to it. The cursor goes from (1, 41) to
// (2, 1); doing both moves would leave an empty row and end on row 3.
TEST_F(Graphics40, PendingWrapThenEmptyLineEndMovesOneRow) {
    display.printText(std::string(40, 'a'), false);
    display.printText("", true);
    EXPECT_EQ(cursor(), std::make_pair(2, 1));
}

// The owed row change happens only when the next character arrives: 'b' lands in (2, 1) and the
// cursor moves on to (2, 2).
TEST_F(Graphics40, PendingWrapThenCharacterGoesToNextRow) {
    display.printText(std::string(40, 'a'), false);
    display.printText("b", false);
    EXPECT_EQ(screen().cell(2, 1).character, 'b');
    EXPECT_EQ(cursor(), std::make_pair(2, 2));
}

TEST_F(Graphics40, NumberContinuesTheLabelsRow) {
    display.printText("Current Setting: ", false);
    display.printNumber(2, true);
    // The label takes 17 columns and the number 3 more, because a printed number has a blank in
    // the sign's place before it and another blank after it. Hence the two blanks before the 2 and
    // the length of 20.
    EXPECT_EQ(rowText(screen(), 1).substr(0, 20), "Current Setting:  2 ");
    EXPECT_EQ(cursor(), std::make_pair(2, 1));
}

// --- scrolling --------------------------------------------------------------

struct ScrollCase {
    const char* name;
    // Both start rows must give the same result, although row 25 lies outside the area that
    // scrolls.
    int fromRow;
};

class Scrolling : public ::testing::TestWithParam<ScrollCase>, public Console40 {};

// Expects a line end on row 24 or 25 to move rows 2 to 24 up by one, blank row 24 and leave the
// cursor there. The pixel check reads y = 186, the third pixel line of row 24, which spans y = 184
// to 191.
TEST_P(Scrolling, LineEndAtTheBottomScrollsRowsOneTo24) {
    for (int row = 1; row <= 24; ++row) {
        display.locate(row, 1);
        // Printed without a line end, as a line end on row 24 would already scroll the screen
        // during the set-up.
        display.printText("row" + std::to_string(row), false);
    }
    display.locate(25, 1);
    display.printText("labels", false);
    // With an empty text, only the line end acts, so the row's own contents play no part in the
    // scroll.
    display.locate(GetParam().fromRow, 1);
    display.printText("", true);
    EXPECT_EQ(screenRow(screen(), 1), "row2");
    EXPECT_EQ(screenRow(screen(), 23), "row24");
    EXPECT_EQ(screenRow(screen(), 24), "");
    EXPECT_EQ(screenRow(screen(), 25), "labels");  // row 25 never scrolls
    EXPECT_EQ(cursor(), std::make_pair(24, 1));
    // The pixels moved with the characters: row 24 is blank, row 23 not.
    EXPECT_EQ(screen().pixel(8, 23 * 8 + 2), 0);
}

INSTANTIATE_TEST_SUITE_P(Display, Scrolling,
                         ::testing::Values(ScrollCase{"from_row_24", 24},
                                           ScrollCase{"from_row_25", 25}),
                         testing::CaseNames{});

// --- the label row ----------------------------------------------------------

TEST(DisplayLabels, RowShowsTheNumbersInBothWidths) {
    Console40 console;
    console.display.toggleKeyLabels();
    // Compares the whole row, trailing blanks included: five labels of 8 columns fill 40. The
    // 80-column mode has room for ten, and "10" takes one blank less to keep its 8 columns.
    EXPECT_EQ(rowText(console.screen(), 25), "1       2       3       4       5       ");
    // The labels stay switched on across a mode change and are drawn again for the new width.
    console.display.setScreenMode(ScreenMode::HIRES_80);
    EXPECT_EQ(rowText(console.screen(), 25),
              "1       2       3       4       5       6       7       8       9       10      ");
    console.display.hideKeyLabels();
    EXPECT_EQ(screenRow(console.screen(), 25), "");
}

// Clearing removes the printed text but not the label row, which has to reappear on row 25 because
// the labels are still switched on.
TEST_F(Graphics40, ClearScreenRedrawsTheLabels) {
    display.toggleKeyLabels();
    display.printText("text", true);
    display.clearScreen();
    EXPECT_EQ(screenRow(screen(), 1), "");
    EXPECT_EQ(screenRow(screen(), 25), "1       2       3       4       5");
}

// --- refusals ---------------------------------------------------------------

struct RefusalCase {
    const char* name;
    ScreenMode mode;
    bool labels;
    // Selects the call under test. Operations 0 and 1 read only a, so their cases leave b at 0.
    int operation;  // 0 setColor(a), 1 locate(a), 2 locate(a, b)
    int a;
    int b;
};

class Refusals : public ::testing::TestWithParam<RefusalCase>, public TestConsole {};

TEST_P(Refusals, AreIllegalFunctionCallsThatChangeNothing) {
    const RefusalCase& c = GetParam();
    // Passing through graphics first gives each case the same known mode before its own. For the
    // graphics cases the second call then changes nothing.
    display.setScreenMode(ScreenMode::GRAPHICS_40);
    display.setScreenMode(c.mode);
    if (c.labels) {
        display.toggleKeyLabels();
    }
    // A copy taken after the set-up, so that the checks at the end compare against the state just
    // before the refused call.
    const DisplayState before = screen();
    try {
        if (c.operation == 0) {
            display.setColor(c.a);
        } else if (c.operation == 1) {
            display.locate(c.a);
        } else {
            display.locate(c.a, c.b);
        }
        // Reached only if the call throws nothing. FAIL returns from the test body, so an accepted
        // argument is reported once and the state checks are skipped.
        FAIL() << "accepted";
    } catch (const RunTimeError& error) {
        EXPECT_EQ(error.number, ErrorNumber::ILLEGAL_FUNCTION_CALL);
        EXPECT_EQ(errorMessage(error.number), "Illegal function call");
    }
    // The error must be raised before anything is stored. A locate that set the row and then
    // refused the column would fail here.
    EXPECT_EQ(screen().row, before.row);
    EXPECT_EQ(screen().column, before.column);
    EXPECT_EQ(screen().background, before.background);
    EXPECT_EQ(screen().attribute, before.attribute);
}

// The cases sit just outside the limits: colours run from 0 to 255 in graphics and to 31 in text,
// and the high-resolution mode refuses even colour 1. Row 25 is refused only while the labels
// occupy it.
INSTANTIATE_TEST_SUITE_P(
    Display, Refusals,
    ::testing::Values(RefusalCase{"color_256", ScreenMode::GRAPHICS_40, false, 0, 256, 0},
                      RefusalCase{"color_minus_1", ScreenMode::GRAPHICS_40, false, 0, -1, 0},
                      RefusalCase{"color_32_in_text", ScreenMode::TEXT_80, false, 0, 32, 0},
                      RefusalCase{"color_in_hires", ScreenMode::HIRES_80, false, 0, 1, 0},
                      RefusalCase{"row_0", ScreenMode::GRAPHICS_40, false, 1, 0, 0},
                      RefusalCase{"row_26", ScreenMode::GRAPHICS_40, false, 1, 26, 0},
                      RefusalCase{"row_25_with_labels", ScreenMode::GRAPHICS_40, true, 1, 25, 0},
                      RefusalCase{"column_41", ScreenMode::GRAPHICS_40, false, 2, 1, 41},
                      RefusalCase{"column_0", ScreenMode::GRAPHICS_40, false, 2, 1, 0},
                      RefusalCase{"column_81_in_text", ScreenMode::TEXT_80, false, 2, 1, 81}),
    testing::CaseNames{});

// The counterpart of the row_25_with_labels refusal: the same row is accepted once no labels are
// shown.
TEST_F(Graphics40, RowTwentyFiveIsReachableWhileLabelsAreHidden) {
    display.locate(25, 1);
    EXPECT_EQ(cursor(), std::make_pair(25, 1));
}

// With only a row given, column 41 carries over, and so does the owed row change. The next
// character therefore goes to row 11, column 1, not to row 10.
TEST_F(Graphics40, LocateWithRowAloneKeepsThePendingWrapColumn) {
    display.printText(std::string(40, 'a'), false);
    display.locate(10);
    EXPECT_EQ(cursor(), std::make_pair(10, 41));
    display.printText("b", false);
    EXPECT_EQ(screen().cell(11, 1).character, 'b');
}

// --- the palette ------------------------------------------------------------

struct PaletteCase {
    int n;
    ColorNumber background;
    bool lightSet;
};

// The case has no name field, so the colour number identifies it: n = 12 gives "color 12".
std::string describe(const PaletteCase& c) {
    return "color " + std::to_string(c.n);
}

class Palette : public ::testing::TestWithParam<PaletteCase>, public Console40 {};

// The background is n mod 16, and the light set is on when that result is 8 or more. For n = 24
// the background is 8 with the light set; for n = 16 it is 0 without it.
TEST_P(Palette, BackgroundIsNModSixteenWithItsSet) {
    display.printText("glyphs", true);
    // Plain auto makes a copy, which keeps the old pixels for comparison after setColor.
    const auto frameBefore = screen().frame;
    display.setColor(GetParam().n);
    EXPECT_EQ(screen().background, GetParam().background);
    EXPECT_EQ(screen().lightSet, GetParam().lightSet);
    // Glyph pixels hold the value 3, not a colour. Changing what 3 stands for recolours text
    // already on the screen while the frame stays the same.
    EXPECT_EQ(screen().paletteColor(3), GetParam().lightSet ? 15 : 7);
    EXPECT_EQ(screen().frame, frameBefore);  // no pixel is repainted
}

INSTANTIATE_TEST_SUITE_P(Display, Palette,
                         ::testing::Values(PaletteCase{0, 0, false}, PaletteCase{5, 5, false},
                                           PaletteCase{7, 7, false}, PaletteCase{8, 8, true},
                                           PaletteCase{12, 12, true}, PaletteCase{15, 15, true},
                                           PaletteCase{16, 0, false}, PaletteCase{24, 8, true},
                                           PaletteCase{255, 15, true}),
                         testing::CaseNames{});

TEST_F(Graphics40, TwelveThenFourTurnsGlyphsBrightWhiteThenLightGrey) {
    display.printText("A", true);
    display.setColor(12);
    EXPECT_EQ(CGA_RGB.at(screen().paletteColor(3)), 0xFFFFFFU);
    display.setColor(4);
    EXPECT_EQ(CGA_RGB.at(screen().paletteColor(3)), 0xAAAAAAU);
}

// This state differs from setColor(0), which also gives background 0 but turns the light set off.
TEST_F(Graphics40, ModeSwitchStartsWithTheLightSetOnBlack) {
    EXPECT_EQ(screen().background, 0);
    EXPECT_TRUE(screen().lightSet);
}

TEST_F(Graphics40, ClearScreenKeepsTheBackground) {
    display.setColor(5);
    display.printText("x", true);
    display.clearScreen();
    EXPECT_EQ(screen().background, 5);
    // Cleared pixels hold value 0, which is shown in the current background colour, here 5.
    EXPECT_EQ(screen().pixel(1, 1), 0);
    EXPECT_EQ(cursor(), std::make_pair(1, 1));
}

// Three block characters cover x = 0 to 23 on the first 8 pixel lines. Printing 'A' over the
// second must replace its whole cell, x = 8 to 15, so more than half of its 64 pixels become 0.
TEST_F(Graphics40, BlockCharacterFillsItsCellAndTextInsideTheBarShowsBackground) {
    display.printText(std::string(3, static_cast<char>(BLOCK_CHAR)), false);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 24; ++x) {
            ASSERT_EQ(screen().pixel(x, y), 3);
        }
    }
    display.locate(1, 2);
    display.printText("A", false);
    int background = 0;
    for (int y = 0; y < 8; ++y) {
        for (int x = 8; x < 16; ++x) {
            background += screen().pixel(x, y) == 0 ? 1 : 0;
        }
    }
    EXPECT_GT(background, 32);  // the cell is a glyph on value 0, not a block
}

// --- modes ------------------------------------------------------------------

TEST(DisplayModes, TextModeTakesTheWidthOfTheModeBeforeIt) {
    Console40 fromGraphics;
    fromGraphics.display.setScreenMode(ScreenMode::TEXT_80);
    EXPECT_EQ(fromGraphics.screen().width, 40);

    Console40 fromHires;
    fromHires.display.setScreenMode(ScreenMode::HIRES_80);
    // Text mode has no width of its own: it keeps 80 columns here because the high-resolution mode
    // came first, and 40 in the case above.
    fromHires.display.setScreenMode(ScreenMode::TEXT_80);
    EXPECT_EQ(fromHires.screen().width, 80);
    // The extra parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    EXPECT_EQ(fromHires.screen().attribute, (Attribute{7, 0, false}));
}

// Setting the current mode again must neither clear the screen nor move the cursor or reset the
// colour.
TEST_F(Graphics40, SwitchingToTheModeInForceChangesNothing) {
    display.setColor(9);
    display.printText("kept", false);
    display.setScreenMode(ScreenMode::GRAPHICS_40);
    EXPECT_EQ(screenRow(screen(), 1), "kept");
    EXPECT_EQ(cursor(), std::make_pair(1, 5));
    EXPECT_EQ(screen().background, 9);
}

// The detour through another mode makes this a real switch, unlike a repeated request for the same
// mode.
TEST_F(Graphics40, SwitchingBackToGraphicsResetsTheBackground) {
    display.setColor(9);
    display.setScreenMode(ScreenMode::HIRES_80);
    display.setScreenMode(ScreenMode::GRAPHICS_40);
    EXPECT_EQ(screen().background, 0);
}

TEST(DisplayText, SetColorSetsForegroundAndBlinkOfWhatFollows) {
    TestConsole console;
    console.display.setScreenMode(ScreenMode::HIRES_80);
    console.display.setScreenMode(ScreenMode::TEXT_80);
    console.display.setColor(15);
    console.display.printText("A", false);
    console.display.setColor(7);
    console.display.printText("B", false);
    // In text mode 16 is added for blinking: 20 is foreground 4 with blink on. Cells printed
    // earlier keep the attribute they were written with.
    console.display.setColor(20);
    console.display.printText("C", false);
    EXPECT_EQ(console.screen().cell(1, 1).attribute, (Attribute{15, 0, false}));
    EXPECT_EQ(console.screen().cell(1, 2).attribute, (Attribute{7, 0, false}));
    EXPECT_EQ(console.screen().cell(1, 3).attribute, (Attribute{4, 0, true}));
}

// --- the end of the run -----------------------------------------------------

TEST(DisplayGiveBack, LeavesTheEightyColumnTextScreenAsItIs) {
    // The screen is already 80-column text, so giveBack has no mode to set and the closing text
    // survives with the cursor on row 10.
    Console40 console;
    console.display.setScreenMode(ScreenMode::HIRES_80);
    console.display.setScreenMode(ScreenMode::TEXT_80);
    console.display.printText("closing", false);
    console.display.locate(10);
    console.display.giveBack(true);
    EXPECT_EQ(screenRow(console.screen(), 1), "closing");
    EXPECT_EQ(console.screen().row, 10);
    EXPECT_NE(console.screen().cursor, CursorShape::HIDDEN);
    EXPECT_TRUE(console.memory().finished());
}

TEST(DisplayGiveBack, SetsTheStartUpModeAgainFromGraphics) {
    Console40 console;
    console.display.toggleKeyLabels();
    console.display.printText("report", false);
    console.display.giveBack(false);
    EXPECT_EQ(console.screen().mode, ScreenMode::TEXT_80);
    // An ordinary switch from 40-column graphics to text would keep 40 columns, so giveBack has to
    // restore the width as well as the mode.
    EXPECT_EQ(console.screen().width, 80);
    EXPECT_EQ(screenRow(console.screen(), 1), "");
    EXPECT_FALSE(console.screen().labelsShown);
}

// --- the transcript ---------------------------------------------------------

TEST_F(Graphics40, TranscriptHoldsPrintedTextAndLineEndsOnly) {
    display.printText("one", true);
    display.setColor(4);
    display.locate(10, 5);
    // From column 5, 40 characters do not fit, so the text moves to the next row and that move is
    // recorded as the second line end. The row is then full, and the wrap before "x" adds another.
    // Neither setColor nor locate leaves a trace.
    display.printText(std::string(40, 'w'), false);
    display.printText("x", true);
    EXPECT_EQ(memory().transcript(), "one\n\n" + std::string(40, 'w') + "\nx\n");
}

}  // namespace
}  // namespace vantorel

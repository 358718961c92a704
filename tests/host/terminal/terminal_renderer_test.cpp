/*
 * Checks the bytes a terminal renderer makes by feeding them to a fake terminal and comparing the
 * cells, colours and cursor that result with the application's screen model. The tests of colours
 * and capabilities call free functions with tables of cases; those of the picture go through
 * Picture. There a test changes the display, step() works out what differs from the last model,
 * the renderer turns that into bytes and the fake terminal takes them in. Renderer and terminal
 * carry their state from step to step, so the order of calls within a test matters.
 */
#include "host/terminal/terminal_renderer.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/cp437.hpp"
#include "support/console_fixture.hpp"
#include "support/fake_terminal.hpp"
#include "support/screen.hpp"

namespace vantorel {
namespace {

using testing::DEFAULT_INK;
using testing::FakeColor;
using testing::FakeTerminal;
using testing::indexColor;
using testing::TestApp;

// Overlapping matches count too, since the search goes on one character after the last hit: "aa"
// is found twice in "aaa".
std::size_t countOf(std::string_view text, std::string_view part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string_view::npos;
         at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// linuxConsole is derived from the method, so the two cannot disagree in a test; the remaining
// fields keep the defaults of TerminalCaps.
TerminalCaps capsOf(BackgroundMethod method, ColorDepth depth = ColorDepth::TRUE_COLOR) {
    TerminalCaps caps;
    caps.background = method;
    caps.depth = depth;
    caps.linuxConsole = method == BackgroundMethod::LINUX_PALETTE;
    return caps;
}

// What the display service tells a host after an operation: the rows that
// differ, a mode or palette change, a cursor move.
DisplayState withChanges(const DisplayState& before, const DisplayState& after) {
    // The copy brings the new cells and colours; the marks it came with are dropped, so that what
    // is marked afterwards is the difference between the two states given and nothing older.
    DisplayState state = after;
    state.changes = ScreenChanges{};
    state.changes.mode = before.mode != after.mode || before.width != after.width;
    state.changes.palette =
        before.background != after.background || before.lightSet != after.lightSet;
    state.changes.cursor =
        before.row != after.row || before.column != after.column || before.cursor != after.cursor;
    // Rows count from 1 and cells from 0: row 1 is compared through cells.at(0) but marked as 1.
    for (int row = 1; row <= ROWS; ++row) {
        if (before.cells.at(static_cast<std::size_t>(row - 1)) !=
            after.cells.at(static_cast<std::size_t>(row - 1))) {
            state.changes.markRow(row);
        }
    }
    return state;
}

// The application on the memory host, its model drawn by a renderer into a
// fake terminal after each step.
struct Picture {
    explicit Picture(const TerminalCaps& caps, int columns = 80, int rows = 25)
        : renderer(caps), terminal(columns, rows) {
        renderer.resize(columns, rows);
        takeTerminal();
    }
    // The modes the host sets before the first picture.
    void takeTerminal() {
        // Fed straight to the terminal, past the renderer, so these bytes are not part of what
        // step() returns and do not count in the sizes the tests compare.
        terminal.feed(ENTER_ALTERNATE_SCREEN);
        terminal.feed(HIDE_CURSOR);
        terminal.feed(AUTOWRAP_OFF);
    }

    const DisplayState& model() const { return app.screen(); }
    DisplayService& display() { return app.display; }

    // Draws what changed since the last step; returns the bytes.
    std::string step() {
        // The difference has to be taken before last is overwritten below. model() refers to the
        // application's live screen, so last must be a copy, or there would be nothing to compare.
        const DisplayState state = withChanges(last, model());
        std::string out;
        renderer.show(state, out);
        terminal.feed(out);
        last = model();
        return out;
    }
    // The new terminal starts out full of '#', so a cell that redraw fails to cover shows up when
    // the rows are compared. redraw is given no model: it has to draw from what the renderer was
    // shown before.
    void resize(int columns, int rows) {
        renderer.resize(columns, rows);
        terminal = FakeTerminal(columns, rows, U'#');
        takeTerminal();
        terminal.feed("#####");  // whatever the terminal kept after reflowing
        std::string out;
        renderer.redraw(out);
        terminal.feed(out);
    }
    // Start-up, the question answered, the main menu of a colour monitor.
    void drawMenu() {
        // The answer is queued before startUp, which asks the question and reads its keys within
        // the call. Nothing is drawn until step(), so start-up and menu reach the renderer as one
        // difference.
        app.memory().type("y\r");
        app.app.startUp();
        app.app.showMainMenu();
        step();
    }

    TestApp app;
    // Begins as a default DisplayState, so the first step marks what differs from that, not
    // necessarily the whole screen.
    DisplayState last;
    TerminalRenderer renderer;
    FakeTerminal terminal;
};

// --- colours ----------------------------------------------------------------

struct ColorCase {
    ColorNumber color;
    const char* trueColor;
    int index256;
    int sgr16;
};

// The 256-colour index is the nearest entry of the xterm palette, whose cube is 16 + 36r + 6g + b
// over the levels 0, 95, 135, 175, 215, 255. Colour 6 is 170, 85, 0: steps 3, 1, 0, so 16 + 108 +
// 6 = 130. The greys 7 and 8 lie nearer the grey ramp: 170 goes to 168 at 248, 85 to 88 at 240.
// CGA has blue as 1 and red as 4, ANSI the reverse, so 1 gives 34 and 4 gives 31.
TEST(TerminalRendererTest, ColourOfEachCgaNumberAtEachDepth) {
    const std::vector<ColorCase> cases = {
        {0, "38;2;0;0;0", 16, 30},        {1, "38;2;0;0;170", 19, 34},
        {2, "38;2;0;170;0", 34, 32},      {3, "38;2;0;170;170", 37, 36},
        {4, "38;2;170;0;0", 124, 31},     {5, "38;2;170;0;170", 127, 35},
        {6, "38;2;170;85;0", 130, 33},    {7, "38;2;170;170;170", 248, 37},
        {8, "38;2;85;85;85", 240, 90},    {9, "38;2;85;85;255", 63, 94},
        {10, "38;2;85;255;85", 83, 92},   {11, "38;2;85;255;255", 87, 96},
        {12, "38;2;255;85;85", 203, 91},  {13, "38;2;255;85;255", 207, 95},
        {14, "38;2;255;255;85", 227, 93}, {15, "38;2;255;255;255", 231, 97},
    };
    for (const ColorCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.color));
        std::string out;
        // true asks for the foreground, false for the background. The function appends to the
        // string, hence the clear() between calls.
        appendColorParameters(out, ColorDepth::TRUE_COLOR, true, c.color);
        EXPECT_EQ(out, c.trueColor);
        out.clear();
        appendColorParameters(out, ColorDepth::COLORS_256, false, c.color);
        EXPECT_EQ(out, "48;5;" + std::to_string(c.index256));
        out.clear();
        appendColorParameters(out, ColorDepth::COLORS_16, true, c.color);
        EXPECT_EQ(out, std::to_string(c.sgr16));
        out.clear();
        appendColorParameters(out, ColorDepth::COLORS_16, false, c.color);
        // Background codes lie 10 above the foreground ones, in the bright range too: colour 12 is
        // 91 as text and 101 as background.
        EXPECT_EQ(out, std::to_string(c.sgr16 + 10));
    }
}

// COLORTERM decides when it says truecolor or 24bit, even for plain xterm; with another value,
// such as "yes", the terminfo entry decides.
TEST(TerminalRendererTest, DepthFollowsTheEnvironment) {
    struct Case {
        const char* term;
        const char* colorTerm;
        ColorDepth depth;
    };
    for (const Case& c : std::vector<Case>{
             {"xterm-256color", "truecolor", ColorDepth::TRUE_COLOR},
             {"xterm", "24bit", ColorDepth::TRUE_COLOR},
             {"tmux-256color", "", ColorDepth::COLORS_256},
             {"xterm-256color", "yes", ColorDepth::COLORS_256},
             {"screen", "", ColorDepth::COLORS_16},
             {"linux", "", ColorDepth::COLORS_16},
             {"", "", ColorDepth::COLORS_16},
         }) {
        // A lookup that finds nothing is replaced by a default entry, from which the depth must
        // still come out as 16 colours.
        const TerminfoEntry entry = lookUpTerminfo(c.term, -1).value_or(TerminfoEntry{});
        EXPECT_EQ(colorDepthFor(entry, c.colorTerm), c.depth) << c.term << " " << c.colorTerm;
    }
    EXPECT_TRUE(isLinuxConsole("linux"));
    EXPECT_FALSE(isLinuxConsole("xterm"));
}

// COLORTERM is empty here, so the depth is terminfo's alone and xterm-256color stops at 256
// colours. The expected values rest on the terminfo database of the machine that runs the test.
TEST(TerminalRendererTest, CapabilitiesComeFromTerminfo) {
    struct Case {
        const char* term;
        bool alternateScreen;
        bool cursorVisibility;
        ColorDepth depth;
    };
    for (const Case& c : std::vector<Case>{
             {"xterm-256color", true, true, ColorDepth::COLORS_256},
             {"screen", true, true, ColorDepth::COLORS_16},
             {"linux", false, true, ColorDepth::COLORS_16},
             {"vt100", false, false, ColorDepth::COLORS_16},
         }) {
        std::string why;
        const std::optional<TerminalCaps> caps = capsFromTerminfo(c.term, "", -1, why);
        ASSERT_TRUE(caps.has_value()) << c.term << ": " << why;
        EXPECT_EQ(caps->alternateScreen, c.alternateScreen) << c.term;
        EXPECT_EQ(caps->cursorVisibility, c.cursorVisibility) << c.term;
        EXPECT_EQ(caps->depth, c.depth) << c.term;
    }
    struct Refusal {
        const char* term;
        const char* why;
    };
    for (const Refusal& c : std::vector<Refusal>{
             {"dumb", "the terminal type 'dumb' cannot place the cursor"},
             {"no-such-terminal",
              "the terminal type 'no-such-terminal' is not in the terminfo database "
              "(TERM=xterm-256color suits most emulators)"},
             {"", "TERM is not set: set it to this terminal's type"},
         }) {
        std::string why;
        EXPECT_FALSE(capsFromTerminfo(c.term, "", -1, why).has_value()) << c.term;
        EXPECT_EQ(why, c.why);
    }
}

// --- the picture --------------------------------------------------------------

TEST(TerminalRendererTest, MenuIsCentredInTheDefaultColours) {
    Picture picture(capsOf(BackgroundMethod::DEFAULT_COLORS), 100, 31);
    picture.drawMenu();
    const FakeTerminal& t = picture.terminal;
    // Half of what the 40x25 grid leaves free: (100 - 40) / 2 = 30 columns and (31 - 25) / 2 = 3
    // rows.
    EXPECT_EQ(picture.renderer.gridLeft(), 30);
    EXPECT_EQ(picture.renderer.gridTop(), 3);
    for (int row = 1; row <= ROWS; ++row) {
        // The fake terminal gives a blank row as an empty string, not as 30 spaces of border, so
        // such rows need a case of their own.
        const std::string expected = testing::screenRow(picture.model(), row);
        EXPECT_EQ(t.row(3 + row - 1), expected.empty() ? "" : std::string(30, ' ') + expected)
            << "row " << row;
    }
    EXPECT_EQ(t.row(0), "");
    EXPECT_EQ(t.row(30), "");
    // Every cell, glyph or blank, grid or border, is in the default colours,
    // and those are the palette: entry 0 the light colour, entry 3 white.
    for (int y = 0; y < 31; ++y) {
        for (int x = 0; x < 100; ++x) {
            ASSERT_EQ(t.at(x, y).foreground, DEFAULT_INK);
            ASSERT_EQ(t.at(x, y).background, DEFAULT_INK);
        }
    }
    // The menu stands on colour 5. Backgrounds below 8 go with text in 7 and those from 8 up with
    // 15, as the cases of SetColorIsOneConstantSequence show.
    EXPECT_EQ(t.defaultBackground, CGA_RGB.at(5));
    EXPECT_EQ(t.defaultForeground, CGA_RGB.at(7));  // dim set on a dark background
    EXPECT_FALSE(t.cursorVisible);
}

TEST(TerminalRendererTest, GlyphsAreCodePage437ThroughUnicode) {
    // At 40 columns the grid has no border, so the row read back starts with the first glyph.
    Picture picture(capsOf(BackgroundMethod::DEFAULT_COLORS), 40, 25);
    picture.display().setScreenMode(ScreenMode::GRAPHICS_40);
    picture.display().locate(1, 1);
    // Codes such as 1 and 3 must come out as pictures, not as control characters. They are listed
    // one by one because in a string literal "\xe1A" would be read as a single escape, A being a
    // hex digit.
    picture.display().printText(std::string{'\xdb', '\x01', '\x03', '\x7f', '\xe1', 'A'}, true);
    picture.step();
    EXPECT_EQ(picture.terminal.row(0), "█☺♥⌂ßA");
}

TEST(TerminalRendererTest, SetColorIsOneConstantSequence) {
    Picture blank(capsOf(BackgroundMethod::DEFAULT_COLORS));
    blank.display().setScreenMode(ScreenMode::GRAPHICS_40);
    // Draws the mode change now, so that the first case below measures the colour change alone.
    blank.step();
    Picture menu(capsOf(BackgroundMethod::DEFAULT_COLORS));
    menu.drawMenu();
    struct Case {
        int n;
        ColorNumber background;
        ColorNumber text;
    };
    // The cases run on the same two pictures, so each starts from the colours of the one before.
    // 24 is 16 + 8 and gives background 8.
    for (const Case& c : std::vector<Case>{
             {15, 15, 15}, {0, 0, 7}, {12, 12, 15}, {4, 4, 7}, {24, 8, 15}, {7, 7, 7}}) {
        SCOPED_TRACE(c.n);
        blank.display().setColor(c.n);
        menu.display().setColor(c.n);
        const std::string onBlank = blank.step();
        const int glyphsBefore = menu.terminal.glyphsWritten;
        const std::string onMenu = menu.step();
        // An empty screen and a full menu must cost the same number of bytes: the colour is
        // changed through the terminal's defaults, not cell by cell.
        EXPECT_EQ(onBlank.size(), onMenu.size());
        EXPECT_LT(onMenu.size(), 40U);
        EXPECT_EQ(countOf(onMenu, "\x1b]11;"), 1U);
        EXPECT_EQ(menu.terminal.glyphsWritten, glyphsBefore);  // nothing repainted
        EXPECT_EQ(menu.terminal.defaultBackground, CGA_RGB.at(c.background));
        EXPECT_EQ(menu.terminal.defaultForeground, CGA_RGB.at(c.text));
    }
}

TEST(TerminalRendererTest, OnlyChangedCellsAreWritten) {
    Picture picture(capsOf(BackgroundMethod::DEFAULT_COLORS));
    picture.drawMenu();
    const int before = picture.terminal.glyphsWritten;

    // The same model again, every row said to have changed: nothing to write.
    DisplayState same = picture.model();
    // The marks say where to look, not what to write: with every row marked, the renderer must
    // still find that its cells are already on the terminal.
    same.changes = ScreenChanges{};
    same.changes.markAllRows();
    std::string out;
    picture.renderer.show(same, out);
    EXPECT_EQ(out, "");

    picture.display().locate(7, 30);
    picture.display().printText("X", false);
    out = picture.step();
    EXPECT_EQ(picture.terminal.glyphsWritten, before + 1);
    EXPECT_LT(out.size(), 40U);
    // Row 7, column 30 is row 6, column 20 + 29 on the terminal. substr counts bytes, so this
    // holds while the glyphs before it take one byte each.
    EXPECT_EQ(picture.terminal.row(6).substr(20 + 29, 1), "X");

    // Two changes a few cells apart go in one stretch; far apart, in two.
    picture.display().locate(3, 1);
    picture.display().printText("ab  cd", false);
    picture.display().locate(3, 36);
    picture.display().printText("z", false);
    out = picture.step();
    EXPECT_EQ(picture.terminal.row(2),
              std::string(20, ' ') + "ab  cd" + std::string(29, ' ') + "z");
    // G and H end the sequences that place the cursor, so their number is the number of stretches.
    // The text written has neither letter, or it would be counted as well.
    EXPECT_EQ(countOf(out, "G") + countOf(out, "H"), 2U);
}

TEST(TerminalRendererTest, ResizeRedrawsTheGridCentred) {
    Picture picture(capsOf(BackgroundMethod::DEFAULT_COLORS));
    picture.drawMenu();
    picture.resize(120, 40);
    EXPECT_EQ(picture.renderer.gridLeft(), 40);
    // (40 - 25) / 2 is 7.5, rounded down to 7, which leaves the odd row of border below the grid.
    EXPECT_EQ(picture.renderer.gridTop(), 7);
    for (int y = 0; y < 40; ++y) {
        const int row = y - 7 + 1;
        const std::string model =
            row >= 1 && row <= ROWS ? testing::screenRow(picture.model(), row) : "";
        EXPECT_EQ(picture.terminal.row(y), model.empty() ? "" : std::string(40, ' ') + model) << y;
    }
}

TEST(TerminalRendererTest, SmallTerminalShowsTheNoticeUntilLargeEnough) {
    struct Case {
        int columns;
        int rows;
        std::map<int, std::string> notice;  // row: text
    };
    // The notice is 33 characters long, so at 39 columns (39 - 33) / 2 = 3 spaces come before it,
    // on row (25 - 1) / 2 = 12. At 20 columns it breaks into lines of 18 and 14, set in by 1 and
    // 3, from row (10 - 2) / 2 = 4. 39x25 and 40x24 each miss the least size by one.
    for (const Case& c : std::vector<Case>{
             {20, 10, {{4, " Make this terminal"}, {5, "   at least 40x25"}}},
             {39, 25, {{12, "   Make this terminal at least 40x25"}}},
             {40, 24, {{11, "   Make this terminal at least 40x25"}}},
             {1, 1, {{0, "M"}}},
         }) {
        SCOPED_TRACE(c.columns);
        for (const BackgroundMethod method :
             {BackgroundMethod::REPAINT, BackgroundMethod::DEFAULT_COLORS}) {
            Picture picture(capsOf(method), c.columns, c.rows);
            picture.drawMenu();
            picture.display().setColor(12);
            const std::string flash = picture.step();
            for (int y = 0; y < c.rows; ++y) {
                EXPECT_EQ(picture.terminal.row(y), c.notice.contains(y) ? c.notice.at(y) : "") << y;
            }
            EXPECT_EQ(flash, "");  // the picture's colours wait for the picture
            EXPECT_FALSE(picture.terminal.cursorVisible);

            // Now large enough, the terminal must show the menu drawn behind the notice, and below
            // also the colour 12 set meanwhile, without another step().
            picture.resize(80, 25);
            for (int row = 1; row <= ROWS; ++row) {
                const std::string expected = testing::screenRow(picture.model(), row);
                EXPECT_EQ(picture.terminal.row(row - 1),
                          expected.empty() ? "" : std::string(20, ' ') + expected)
                    << "row " << row;
            }
            if (method == BackgroundMethod::DEFAULT_COLORS) {
                EXPECT_EQ(picture.terminal.defaultBackground, CGA_RGB.at(12));
            }
        }
    }
}

TEST(TerminalRendererTest, ClosingScreenAsksForEightyColumns) {
    // 60 columns are enough for a 40-column mode, so it is the change to TEXT_80 that brings up
    // the notice.
    Picture picture(capsOf(BackgroundMethod::REPAINT), 60, 25);
    picture.display().setScreenMode(ScreenMode::TEXT_80);
    picture.display().printText("bye", true);
    picture.step();
    EXPECT_EQ(picture.terminal.row(12), "             Make this terminal at least 80x25");
}

TEST(TerminalRendererTest, RepaintGivesEveryCellItsColoursInOneFrame) {
    Picture picture(capsOf(BackgroundMethod::REPAINT, ColorDepth::COLORS_16), 50, 27);
    picture.drawMenu();
    picture.display().setColor(9);
    const int framesBefore = picture.terminal.frames;
    picture.step();
    const FakeTerminal& t = picture.terminal;
    EXPECT_EQ(t.frames, framesBefore + 1);
    // Depth 0 means that the frame begun was also ended.
    EXPECT_EQ(t.frameDepth, 0);
    EXPECT_EQ(t.defaultBackground, std::nullopt);  // the terminal's own colours untouched
    for (int y = 0; y < 27; ++y) {
        for (int x = 0; x < 50; ++x) {
            // The border is painted as well as the grid. Colour 9 is 8 + 1, bright blue; blue is 4
            // in the terminal's order, hence 8 + 4 = 12.
            ASSERT_EQ(t.at(x, y).background, indexColor(12)) << x << "," << y;  // light blue
        }
    }
    // A glyph of the menu in the light set's white.
    EXPECT_EQ(t.at(5 + 3, 1).glyph, U'V');
    EXPECT_EQ(t.at(5 + 3, 1).foreground, indexColor(15));
}

TEST(TerminalRendererTest, LinuxConsoleUsesItsPalette) {
    Picture picture(capsOf(BackgroundMethod::LINUX_PALETTE, ColorDepth::COLORS_16));
    picture.drawMenu();
    picture.display().setColor(12);
    const std::string out = picture.step();
    // Entry 7 holds the text and entry 0 the background, and redefining them recolours what is on
    // the screen without writing a cell. The text turns from aaaaaa to white because 12 is a light
    // background.
    EXPECT_EQ(out, "\x1b]P7ffffff\x1b]P0ff5555");
    EXPECT_EQ(picture.terminal.linuxPalette.at(0), CGA_RGB.at(12));
}

TEST(TerminalRendererTest, Text80CellsKeepTheirAttributes) {
    for (const BackgroundMethod method :
         {BackgroundMethod::DEFAULT_COLORS, BackgroundMethod::REPAINT}) {
        Picture picture(capsOf(method, ColorDepth::COLORS_256));
        picture.display().setScreenMode(ScreenMode::HIRES_80);
        picture.display().setScreenMode(ScreenMode::TEXT_80);
        // In this mode the colour goes to the text printed next and leaves the screen and earlier
        // text as they are.
        picture.display().setColor(15);
        picture.display().printText("white", false);
        picture.display().setColor(20);  // 4 with blink
        picture.display().printText("red", true);
        picture.step();
        const FakeTerminal& t = picture.terminal;
        // Painted cells name black themselves, as 16, the first entry of the colour cube;
        // otherwise they keep the default background, which is set to black.
        const FakeColor black = method == BackgroundMethod::REPAINT ? indexColor(16) : DEFAULT_INK;
        EXPECT_EQ(t.row(0), "whitered");
        EXPECT_EQ(t.at(0, 0).foreground, indexColor(231));
        EXPECT_FALSE(t.at(0, 0).blink);
        EXPECT_EQ(t.at(5, 0).foreground, indexColor(124));
        EXPECT_TRUE(t.at(5, 0).blink);
        EXPECT_EQ(t.at(5, 0).background, black);
        // A cell nothing was printed on has to be black too.
        EXPECT_EQ(t.at(40, 10).background, black);
        if (method == BackgroundMethod::DEFAULT_COLORS) {
            EXPECT_EQ(t.defaultBackground, 0U);  // text mode is black
        }
    }
}

TEST(TerminalRendererTest, LineCursorIsTheTerminalsCursorAtTheInsertionPoint) {
    Picture picture(capsOf(BackgroundMethod::DEFAULT_COLORS));
    picture.display().setScreenMode(ScreenMode::GRAPHICS_40);
    picture.step();
    struct Case {
        CursorShape shape;
        int row;
        int column;
        bool visible;
        int terminalColumn;
        int shapeCode;
    };
    // The terminal column is 20 + column - 1, so 7 gives 26. Column 41 is past the grid's last and
    // would give 60; it is held at 59, the last cell. A hidden cursor keeps its shape code, and
    // its place is not checked.
    for (const Case& c : std::vector<Case>{{CursorShape::OVERWRITE, 3, 7, true, 26, 2},
                                           {CursorShape::INSERT, 3, 8, true, 27, 4},
                                           {CursorShape::OVERWRITE, 5, 41, true, 59, 2},
                                           {CursorShape::HIDDEN, 5, 41, false, 59, 2}}) {
        picture.display().moveCursor(c.row, c.column);
        picture.display().setCursorShape(c.shape);
        picture.step();
        EXPECT_EQ(picture.terminal.cursorVisible, c.visible);
        if (c.visible) {
            EXPECT_EQ(picture.terminal.cursorY, c.row - 1);
            EXPECT_EQ(picture.terminal.cursorX, c.terminalColumn);
        }
        EXPECT_EQ(picture.terminal.cursorShape, c.shapeCode);
    }
    // The Linux console has a cursor sequence of its own, in place of the shape codes 2 and 4
    // above.
    EXPECT_EQ(cursorShapeSequence(CursorShape::INSERT, true), "\x1b[?2c");
}

}  // namespace
}  // namespace vantorel

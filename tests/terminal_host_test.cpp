/*
 * Tests the terminal renderer and the terminal host by reading their bytes back as a terminal
 * would. FakeTerminal turns bytes into cells, cursor, modes and counters, and fails on what it
 * does not know. The first half draws the application's model through Picture, which remembers the
 * last model so that a step sends differences. The second half opens a TerminalHost on a
 * pseudo-terminal, where TerminalPeer collects output on its own thread and answers queries. There
 * a test writes a marker after the host's output, takes the text before it and checks it, mostly
 * through a FakeTerminal.
 */
#include "console/host/terminal_host.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "console/cp437.hpp"
#include "console/font.hpp"
#include "console/host/terminal_output.hpp"
#include "support/console_fixture.hpp"

namespace vantorel {
namespace {

using testing::TestApp;

// --- a terminal that understands what the host writes ----------------------

struct FakeColor {
    // Keeps the way a colour was asked for apart from its value, so a cell in the terminal's own
    // colours differs from one painted black, and index 7 differs from RGB 7.
    enum class Kind { DEFAULT, INDEX, RGB };
    Kind kind = Kind::DEFAULT;
    // The palette index for INDEX and 0xrrggbb for RGB. It stays 0 for DEFAULT, because the
    // comparison includes it.
    std::uint32_t value = 0;
    friend bool operator==(const FakeColor&, const FakeColor&) = default;
};

constexpr FakeColor DEFAULT_INK{};
FakeColor indexColor(std::uint32_t index) {
    return {FakeColor::Kind::INDEX, index};
}
FakeColor rgbColor(std::uint32_t rgb) {
    return {FakeColor::Kind::RGB, rgb};
}

// One character position as last written. The pen is a FakeCell too, with its glyph unused, so
// FakeCell{} serves both as a blank cell and as the pen after a reset.
struct FakeCell {
    char32_t glyph = U' ';
    FakeColor foreground;
    FakeColor background;
    bool blink = false;
};

// Parses the host's output as a terminal would, and fails the test on
// anything a terminal would show as garbage: a control byte, an unknown
// sequence, a glyph written past the last column or over a cell it has just
// written without a cursor move.
class FakeTerminal {
public:
    // Both screens start with the same character; a visible one such as '~' plays the user's
    // earlier screen or shows cells that were not overwritten. cellsOf reads columns_ and rows_,
    // so these must stay declared before main_ and alternate_.
    FakeTerminal(int columns, int rows, char32_t fill = U' ')
        : columns_(columns), rows_(rows), main_(cellsOf(fill)), alternate_(cellsOf(fill)) {}

    // escape and glyph return the index after what they consumed, which is always further on, so
    // the loop ends. Modes, pen and cursor carry over to the next call, but a sequence has to be
    // whole within one call, as no partial one is kept.
    void feed(std::string_view bytes) {
        std::size_t i = 0;
        while (i < bytes.size()) {
            const auto c = static_cast<unsigned char>(bytes[i]);
            if (c == 0x1b) {
                i = escape(bytes, i);
            } else if (c == '\a') {
                ++bells;
                ++i;
            } else if (c == 0x18) {
                ++i;  // CAN: ends a sequence; nothing to show
            } else if (c < 0x20 || c == 0x7f) {
                // Carriage return and line feed fail here as well: the output has to place the
                // cursor with control sequences alone.
                ADD_FAILURE() << "control byte " << static_cast<int>(c) << " at " << i;
                ++i;
            } else {
                i = glyph(bytes, i);
            }
        }
    }

    // Counts from 0 on the screen now in use. x must stay below the column count, since a larger
    // one would land in the next row.
    const FakeCell& at(int x, int y) const { return screen().at(index(x, y)); }
    // Row y (0-based) as UTF-8, trailing blanks removed.
    std::string row(int y) const {
        std::string text;
        for (int x = 0; x < columns_; ++x) {
            appendUtf8(text, at(x, y).glyph);
        }
        // For a blank row npos + 1 wraps to 0, which gives an empty text. Searching bytes is right
        // for UTF-8, as no byte of a longer character equals a space.
        return text.substr(0, text.find_last_not_of(' ') + 1);
    }

    int cursorX = 0;
    int cursorY = 0;
    bool cursorVisible = true;
    int cursorShape = 0;
    int linuxCursor = 0;
    bool alternateScreen = false;
    bool autowrap = true;
    // Goes up at the start of a synchronized frame and down at its end, so 0 after a step means
    // that starts and ends balance.
    int frameDepth = 0;
    int frames = 0;
    int bells = 0;
    // Counts stored glyphs, so a test can show that a change was made without repainting: the
    // number stays the same.
    int glyphsWritten = 0;
    int kittyPushes = 0;
    int kittyPops = 0;
    // Empty while the terminal's own colour applies: before an OSC 10 with a #rrggbb value, and
    // again after OSC 110.
    std::optional<std::uint32_t> defaultForeground;
    std::optional<std::uint32_t> defaultBackground;
    std::vector<std::string> colorTextsSet;  // OSC 10/11 values that were not #rrggbb
    std::map<int, std::uint32_t> linuxPalette;
    int linuxPaletteResets = 0;
    // The key is the query text for colours, such as "11;?", and "kitty" or "DA1" for the other
    // two.
    std::map<std::string, int> queries;

private:
    std::size_t index(int x, int y) const {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(columns_) +
               static_cast<std::size_t>(x);
    }
    std::vector<FakeCell> cellsOf(char32_t fill) const {
        return std::vector<FakeCell>(static_cast<std::size_t>(columns_ * rows_),
                                     FakeCell{fill, DEFAULT_INK, DEFAULT_INK, false});
    }
    // Follows the current mode, so writes and clears go to the visible screen and the main one
    // keeps its cells while the alternate one is drawn on.
    std::vector<FakeCell>& screen() { return alternateScreen ? alternate_ : main_; }
    const std::vector<FakeCell>& screen() const { return alternateScreen ? alternate_ : main_; }

    // Decodes one UTF-8 character. The lead byte gives the length, and 0x3F shifted right by
    // length - 1 keeps its payload bits. For E2 98 BA the length is 3 and the mask 0x0F, and c
    // goes from 0x2 through 0x98 to 0x263A, the glyph ☺.
    std::size_t glyph(std::string_view bytes, std::size_t i) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        char32_t c = length == 1 ? lead : lead & (0x3FU >> (length - 1));
        for (std::size_t k = 1; k < length; ++k) {
            if (i + k >= bytes.size() ||
                (static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) {
                ADD_FAILURE() << "invalid UTF-8 at " << i;
                // Stops before the byte that does not fit, so a character or escape that begins
                // there is still read.
                return i + k;
            }
            c = (c << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3FU);
        }
        put(c);
        return i + length;
    }

    // Stores the glyph with the pen's colours and moves right, without ever wrapping. In the last
    // column the cursor stays, and lastColumnWritten_ makes the next glyph fail until a control
    // sequence other than a colour change comes.
    void put(char32_t c) {
        if (cursorX >= columns_ || cursorY >= rows_ || lastColumnWritten_) {
            ADD_FAILURE() << "glyph written past the last column at row " << cursorY;
            return;
        }
        screen().at(index(cursorX, cursorY)) =
            FakeCell{c, pen_.foreground, pen_.background, pen_.blink};
        ++glyphsWritten;
        if (cursorX == columns_ - 1) {
            // With autowrap on, a real terminal would carry the next glyph to another row, so the
            // mode has to be off before a full line is drawn.
            EXPECT_FALSE(autowrap) << "the last column written with autowrap on";
            lastColumnWritten_ = true;
        } else {
            ++cursorX;
        }
    }

    // An empty field counts as 0: "5;;7" gives 5, 0, 7 and "5;" gives 5, 0, while an empty text
    // gives no values. The text may hold digits and semicolons only, which the scan in escape
    // ensures.
    static std::vector<int> numbers(std::string_view text) {
        std::vector<int> values;
        if (text.empty()) {
            return values;
        }
        int value = 0;
        for (const char c : text) {
            if (c == ';') {
                values.push_back(value);
                value = 0;
            } else {
                value = value * 10 + (c - '0');
            }
        }
        values.push_back(value);
        return values;
    }

    // Handles the sequence at i and returns the index after it. It knows ESC [ sequences, the
    // Linux console's two palette forms, and OSC texts ended by BEL or by ESC and a backslash.
    std::size_t escape(std::string_view bytes, std::size_t i) {
        if (i + 1 >= bytes.size()) {
            ADD_FAILURE() << "lone Esc at the end";
            return bytes.size();
        }
        if (bytes[i + 1] == '[') {
            std::size_t j = i + 2;
            std::string marker;
            // The marker is passed on apart from the numbers because it changes the meaning of the
            // final byte: u is a query after '?', a push after '>' and a pop after '<'.
            if (j < bytes.size() && (bytes[j] == '?' || bytes[j] == '>' || bytes[j] == '<')) {
                marker = bytes[j++];
            }
            const std::size_t parameters = j;
            while (j < bytes.size() && ((bytes[j] >= '0' && bytes[j] <= '9') || bytes[j] == ';')) {
                ++j;
            }
            const std::size_t parametersEnd = j;
            std::string intermediate;
            while (j < bytes.size() && bytes[j] >= 0x20 && bytes[j] <= 0x2f) {
                intermediate += bytes[j++];
            }
            if (j >= bytes.size()) {
                ADD_FAILURE() << "unfinished control sequence";
                return bytes.size();
            }
            controlSequence(marker, numbers(bytes.substr(parameters, parametersEnd - parameters)),
                            intermediate, bytes[j]);
            return j + 1;
        }
        if (bytes[i + 1] == ']') {
            // A palette entry has a fixed length and no terminator: ESC ] P, one hex digit for the
            // entry and six for the colour, ten bytes in all. It has to be tested before the
            // general OSC form, whose search for a terminator would run into later output.
            if (i + 2 < bytes.size() && bytes[i + 2] == 'P') {
                const std::string_view entry = bytes.substr(i + 3, 7);
                linuxPalette[std::stoi(std::string(entry.substr(0, 1)), nullptr, 16)] =
                    static_cast<std::uint32_t>(
                        std::stoul(std::string(entry.substr(1)), nullptr, 16));
                return i + 10;
            }
            if (i + 2 < bytes.size() && bytes[i + 2] == 'R') {
                ++linuxPaletteResets;
                linuxPalette.clear();
                return i + 3;
            }
            // Finds whichever terminator comes first. If it is an Esc, the check further down
            // demands the backslash that completes it.
            const std::size_t end = bytes.find_first_of("\a\x1b", i + 2);
            if (end == std::string_view::npos) {
                ADD_FAILURE() << "unterminated OSC";
                return bytes.size();
            }
            operatingSystemCommand(std::string(bytes.substr(i + 2, end - i - 2)));
            if (bytes[end] == '\a') {
                return end + 1;
            }
            EXPECT_EQ(bytes.substr(end, 2), "\x1b\\");
            return end + 2;
        }
        ADD_FAILURE() << "unknown escape " << bytes[i + 1];
        return i + 2;
    }

    void operatingSystemCommand(const std::string& text) {
        // Sorts a colour value three ways: "?" is counted as a query, #rrggbb becomes a number,
        // and other text is kept as it came. A saved colour sent back as "rgb:1010/2020/3030"
        // therefore shows up in colorTextsSet and leaves the default colours here unchanged.
        const auto setColor = [&](std::optional<std::uint32_t>& color, const std::string& value) {
            if (value == "?") {
                ++queries[text];
            } else if (value.starts_with('#') && value.size() == 7) {
                color = static_cast<std::uint32_t>(std::stoul(value.substr(1), nullptr, 16));
            } else {
                colorTextsSet.push_back(value);
            }
        };
        if (text.starts_with("10;")) {
            setColor(defaultForeground, text.substr(3));
        } else if (text.starts_with("11;")) {
            setColor(defaultBackground, text.substr(3));
        } else if (text == "110") {
            defaultForeground.reset();
        } else if (text == "111") {
            defaultBackground.reset();
        } else {
            ADD_FAILURE() << "unknown OSC " << text;
        }
    }

    // Sequences with a marker are sorted out before the plain ones, so ?25h or <u never reaches
    // the tests for plain final bytes, and an unknown marker fails as such.
    void controlSequence(const std::string& marker, const std::vector<int>& p,
                         const std::string& intermediate, char final) {
        // A missing parameter and an explicit 0 both give the fallback, so a bare ESC [ H means
        // row 1, column 1, stored as 0, 0.
        const auto parameter = [&](std::size_t k, int fallback) {
            return k < p.size() && p[k] != 0 ? p[k] : fallback;
        };
        // A colour change does not move the cursor, so it leaves the full line marked. Writing the
        // last column, changing colour and writing again is still caught.
        lastColumnWritten_ = lastColumnWritten_ && final == 'm';
        if (marker == "?" && (final == 'h' || final == 'l')) {
            const bool on = final == 'h';
            switch (parameter(0, 0)) {
                case 1049:
                    alternateScreen = on;
                    if (on) {
                        // Entering blanks the alternate screen, so from here on the constructor's
                        // fill is left on the main screen alone, ready to be seen when the mode is
                        // switched off.
                        alternate_ = cellsOf(U' ');
                    }
                    break;
                case 25:
                    cursorVisible = on;
                    break;
                case 7:
                    autowrap = on;
                    break;
                case 2026:
                    frameDepth += on ? 1 : -1;
                    frames += on ? 1 : 0;
                    break;
                default:
                    ADD_FAILURE() << "unknown private mode " << parameter(0, 0);
            }
        } else if (marker == "?" && final == 'u') {
            ++queries["kitty"];
        } else if (marker == "?" && final == 'c') {
            linuxCursor = parameter(0, 0);
        } else if (marker == ">" && final == 'u') {
            ++kittyPushes;
        } else if (marker == "<" && final == 'u') {
            ++kittyPops;
        } else if (!marker.empty()) {
            ADD_FAILURE() << "unknown sequence " << marker << final;
        } else if (intermediate == " " && final == 'q') {
            cursorShape = parameter(0, 0);
        } else if (!intermediate.empty()) {
            ADD_FAILURE() << "unknown intermediate " << intermediate << final;
        } else if (final == 'H') {
            cursorY = parameter(0, 1) - 1;
            cursorX = parameter(1, 1) - 1;
            EXPECT_TRUE(cursorX < columns_ && cursorY < rows_) << "cursor moved off the screen";
        } else if (final == 'G') {
            cursorX = parameter(0, 1) - 1;
            EXPECT_LT(cursorX, columns_) << "cursor moved off the screen";
        } else if (final == 'J') {
            // Only the clear of the whole screen is accepted. The cells take the pen's background,
            // so a clear sent after a colour change also paints the border around the grid. The
            // cursor stays where it is.
            EXPECT_EQ(parameter(0, 0), 2);
            for (FakeCell& cell : screen()) {
                cell = FakeCell{U' ', DEFAULT_INK, pen_.background};
            }
        } else if (final == 'm') {
            graphicRendition(p);
        } else if (final == 'c') {
            ++queries["DA1"];
        } else {
            ADD_FAILURE() << "unknown sequence " << final;
        }
    }

    // Applies the codes from left to right to the pen; cells already written keep their colours.
    // An empty list means a reset, hence the added 0.
    void graphicRendition(std::vector<int> p) {
        if (p.empty()) {
            p.push_back(0);
        }
        for (std::size_t k = 0; k < p.size(); ++k) {
            const int code = p[k];
            // Reads the colour after 38 or 48 and leaves k on its last number, so that the loop
            // goes on with the next code. In 38;5;231;5 it takes index 231, and the final 5 is
            // then read as blink. A list that is too short throws through at().
            const auto extended = [&]() {
                if (p.at(k + 1) == 5) {
                    k += 2;
                    return indexColor(static_cast<std::uint32_t>(p.at(k)));
                }
                EXPECT_EQ(p.at(k + 1), 2);
                const auto rgb = static_cast<std::uint32_t>((p.at(k + 2) << 16) |
                                                            (p.at(k + 3) << 8) | p.at(k + 4));
                k += 4;
                return rgbColor(rgb);
            };
            if (code == 0) {
                pen_ = FakeCell{};
            } else if (code == 5 || code == 25) {
                pen_.blink = code == 5;
            } else if (code == 39) {
                pen_.foreground = DEFAULT_INK;
            } else if (code == 49) {
                pen_.background = DEFAULT_INK;
            } else if (code >= 30 && code <= 37) {
                pen_.foreground = indexColor(static_cast<std::uint32_t>(code - 30));
            } else if (code >= 90 && code <= 97) {
                // The bright codes become 8 to 15, the numbers a 256-colour sequence uses for
                // them: 94 is stored as 12.
                pen_.foreground = indexColor(static_cast<std::uint32_t>(code - 90 + 8));
            } else if (code >= 40 && code <= 47) {
                pen_.background = indexColor(static_cast<std::uint32_t>(code - 40));
            } else if (code >= 100 && code <= 107) {
                pen_.background = indexColor(static_cast<std::uint32_t>(code - 100 + 8));
            } else if (code == 38) {
                pen_.foreground = extended();
            } else if (code == 48) {
                pen_.background = extended();
            } else {
                ADD_FAILURE() << "unknown SGR " << code;
            }
        }
    }

    int columns_;
    int rows_;
    std::vector<FakeCell> main_;
    std::vector<FakeCell> alternate_;
    FakeCell pen_{};
    // cursorX cannot tell this, as it is columns_ - 1 both before and after the last column is
    // written.
    bool lastColumnWritten_ = false;
};

// Searches again one byte after each find, so overlapping matches count: "aa" is found twice in
// "aaa".
std::size_t countOf(std::string_view text, std::string_view part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string_view::npos;
         at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// The block is one column wide but three bytes long in UTF-8, so the bar cannot be made with the
// repeating string constructor, which takes a single char.
std::string blocks(int count) {
    std::string bar;
    for (int i = 0; i < count; ++i) {
        bar += "█";
    }
    return bar;
}

// Sets the capabilities by hand, so the renderer tests need neither a terminal nor a probe. The
// Linux console flag follows from the method and the other fields keep their defaults.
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
    DisplayState state = after;
    // Drops the flags the model collected itself, so the renderer sees just the differences worked
    // out here.
    state.changes = ScreenChanges{};
    state.changes.mode = before.mode != after.mode || before.width != after.width;
    state.changes.palette =
        before.background != after.background || before.lightSet != after.lightSet;
    state.changes.cursor =
        before.row != after.row || before.column != after.column || before.cursor != after.cursor;
    for (int row = 1; row <= ROWS; ++row) {
        // Rows count from 1 and the cells array from 0, while markRow takes the row number.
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
        // The renderer has to know the terminal's size before the first step, since it decides
        // where the grid lies and whether it fits.
        renderer.resize(columns, rows);
        takeTerminal();
    }
    // The modes the host sets before the first picture.
    void takeTerminal() {
        terminal.feed(ENTER_ALTERNATE_SCREEN);
        terminal.feed(HIDE_CURSOR);
        // Without this a picture that reaches the last column would fail in put.
        terminal.feed(AUTOWRAP_OFF);
    }

    const DisplayState& model() const { return app.screen(); }
    DisplayService& display() { return app.display; }

    // Draws what changed since the last step; returns the bytes.
    std::string step() {
        // Compares with the model drawn last, which is replaced at the end of the step. A second
        // step with no operation in between therefore reports no changes.
        const DisplayState state = withChanges(last, model());
        std::string out;
        renderer.show(state, out);
        terminal.feed(out);
        last = model();
        return out;
    }
    // A FakeTerminal cannot change its size, so a new one takes its place and its counters start
    // again at 0. The redraw gets no model: the renderer has to draw from what it was shown
    // before.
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
        // The keys go in before startUp, which runs to its end on this thread, so nothing could
        // type them later.
        app.memory().type("y\r");
        app.app.startUp();
        app.app.showMainMenu();
        step();
    }

    TestApp app;
    // Starts as a default DisplayState, so the first step reports what differs from that.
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

TEST(TerminalOutputTest, ColourOfEachCgaNumberAtEachDepth) {
    // CGA and ANSI order the colours differently, with red and blue swapped: CGA 1 is SGR 34 and
    // CGA 4 is SGR 31. No 256-colour index is below 16, because users commonly redefine the first
    // sixteen.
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
        // Background codes lie ten above those for the ink: colour 12 is 91 as ink and 101 as
        // background.
        EXPECT_EQ(out, std::to_string(c.sgr16 + 10));
    }
}

TEST(TerminalOutputTest, DepthFollowsTheEnvironment) {
    struct Case {
        const char* term;
        const char* colorTerm;
        ColorDepth depth;
    };
    // COLORTERM decides where it names true colour, so plain xterm with "24bit" gets it. Another
    // value such as "yes" leaves the decision to the terminfo entry.
    for (const Case& c : std::vector<Case>{
             {"xterm-256color", "truecolor", ColorDepth::TRUE_COLOR},
             {"xterm", "24bit", ColorDepth::TRUE_COLOR},
             {"tmux-256color", "", ColorDepth::COLORS_256},
             {"xterm-256color", "yes", ColorDepth::COLORS_256},
             {"screen", "", ColorDepth::COLORS_16},
             {"linux", "", ColorDepth::COLORS_16},
             {"", "", ColorDepth::COLORS_16},
         }) {
        // A name without an entry falls back to an empty one, which has to mean 16 colours. The
        // 256-colour rows need their terminal types in the machine's terminfo database.
        const TerminfoEntry entry = lookUpTerminfo(c.term, -1).value_or(TerminfoEntry{});
        EXPECT_EQ(colorDepthFor(entry, c.colorTerm), c.depth) << c.term << " " << c.colorTerm;
    }
    EXPECT_TRUE(isLinuxConsole("linux"));
    EXPECT_FALSE(isLinuxConsole("xterm"));
}

TEST(TerminalOutputTest, CapabilitiesComeFromTerminfo) {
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
        // Stops the test here on an empty result, as the lines below read through the optional.
        ASSERT_TRUE(caps.has_value()) << c.term << ": " << why;
        EXPECT_EQ(caps->alternateScreen, c.alternateScreen) << c.term;
        EXPECT_EQ(caps->cursorVisibility, c.cursorVisibility) << c.term;
        EXPECT_EQ(caps->depth, c.depth) << c.term;
    }
    struct Refusal {
        const char* term;
        const char* why;
    };
    // The reason is compared word for word, so an unsuitable type, an unknown one and an empty
    // name must each be told apart.
    for (const Refusal& c : std::vector<Refusal>{
             {"dumb", "the terminal type 'dumb' cannot place the cursor"},
             {"no-such-terminal",
              "the terminal type 'no-such-terminal' is not in the terminfo database"},
             {"", "TERM is not set: set it to this terminal's type"},
         }) {
        std::string why;
        EXPECT_FALSE(capsFromTerminfo(c.term, "", -1, why).has_value()) << c.term;
        EXPECT_EQ(why, c.why);
    }
}

// --- the picture --------------------------------------------------------------

TEST(TerminalOutputTest, MenuIsCentredInTheDefaultColours) {
    Picture picture(capsOf(BackgroundMethod::DEFAULT_COLORS), 100, 31);
    picture.drawMenu();
    const FakeTerminal& t = picture.terminal;
    // The grid of 40 by 25 leaves 60 columns and 6 rows of this terminal free; half of them go to
    // the left and above, which gives 30 and 3.
    EXPECT_EQ(picture.renderer.gridLeft(), 30);
    EXPECT_EQ(picture.renderer.gridTop(), 3);
    for (int row = 1; row <= ROWS; ++row) {
        const std::string expected = testing::screenRow(picture.model(), row);
        // Model row 1 is terminal row 3, as the model counts from 1 and the terminal from 0. A
        // blank row is compared with an empty text and not with 30 blanks, because row() cuts them
        // off.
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
    EXPECT_EQ(t.defaultBackground, CGA_RGB.at(5));
    EXPECT_EQ(t.defaultForeground, CGA_RGB.at(7));  // dim set on a dark background
    EXPECT_FALSE(t.cursorVisible);
}

TEST(TerminalOutputTest, GlyphsAreCodePage437ThroughUnicode) {
    Picture picture(capsOf(BackgroundMethod::DEFAULT_COLORS), 40, 25);
    picture.display().setScreenMode(ScreenMode::GRAPHICS_40);
    picture.display().locate(1, 1);
    // The bytes 0x01, 0x03 and 0x7f have glyphs in code page 437 but are control bytes to a
    // terminal. Sent unconverted, they would fail in feed.
    picture.display().printText(std::string{'\xdb', '\x01', '\x03', '\x7f', '\xe1', 'A'}, true);
    picture.step();
    EXPECT_EQ(picture.terminal.row(0), "█☺♥⌂ßA");
}

TEST(TerminalOutputTest, SetColorIsOneConstantSequence) {
    Picture blank(capsOf(BackgroundMethod::DEFAULT_COLORS));
    blank.display().setScreenMode(ScreenMode::GRAPHICS_40);
    blank.step();
    Picture menu(capsOf(BackgroundMethod::DEFAULT_COLORS));
    menu.drawMenu();
    struct Case {
        int n;
        ColorNumber background;
        ColorNumber text;
    };
    // The numbers wrap at 16, so 24 gives background 8. The text is 15 on the backgrounds from 8
    // up and 7 on those below.
    for (const Case& c : std::vector<Case>{
             {15, 15, 15}, {0, 0, 7}, {12, 12, 15}, {4, 4, 7}, {24, 8, 15}, {7, 7, 7}}) {
        SCOPED_TRACE(c.n);
        blank.display().setColor(c.n);
        menu.display().setColor(c.n);
        const std::string onBlank = blank.step();
        const int glyphsBefore = menu.terminal.glyphsWritten;
        const std::string onMenu = menu.step();
        // The blank screen and the full menu must cost the same number of bytes, which shows that
        // the cost does not depend on what is drawn.
        EXPECT_EQ(onBlank.size(), onMenu.size());
        EXPECT_LT(onMenu.size(), 40U);
        EXPECT_EQ(countOf(onMenu, "\x1b]11;"), 1U);
        EXPECT_EQ(menu.terminal.glyphsWritten, glyphsBefore);  // nothing repainted
        EXPECT_EQ(menu.terminal.defaultBackground, CGA_RGB.at(c.background));
        EXPECT_EQ(menu.terminal.defaultForeground, CGA_RGB.at(c.text));
    }
}

TEST(TerminalOutputTest, OnlyChangedCellsAreWritten) {
    Picture picture(capsOf(BackgroundMethod::DEFAULT_COLORS));
    picture.drawMenu();
    const int before = picture.terminal.glyphsWritten;

    // The same model again, every row said to have changed: nothing to write.
    DisplayState same = picture.model();
    same.changes = ScreenChanges{};
    same.changes.markAllRows();
    std::string out;
    // Goes to the renderer directly, because step would work out the changes itself and mark no
    // row. The renderer has to compare the marked rows with what it wrote before.
    picture.renderer.show(same, out);
    EXPECT_EQ(out, "");

    picture.display().locate(7, 30);
    picture.display().printText("X", false);
    out = picture.step();
    EXPECT_EQ(picture.terminal.glyphsWritten, before + 1);
    EXPECT_LT(out.size(), 40U);
    // The grid starts at (80 - 40) / 2 = 20, and column 30 is offset 29 in it. substr counts
    // bytes, which equal columns only while the text before is ASCII.
    EXPECT_EQ(picture.terminal.row(6).substr(20 + 29, 1), "X");

    // Two changes a few cells apart go in one run; far apart, in two.
    picture.display().locate(3, 1);
    picture.display().printText("ab  cd", false);
    picture.display().locate(3, 36);
    picture.display().printText("z", false);
    out = picture.step();
    // The z stands at column 36, offset 35: the six characters of "ab  cd" and 29 blanks come
    // before it.
    EXPECT_EQ(picture.terminal.row(2),
              std::string(20, ' ') + "ab  cd" + std::string(29, ' ') + "z");
    // A run starts with one cursor move, which ends in G or H, so counting these letters counts
    // the runs. The printed text must not contain either capital.
    EXPECT_EQ(countOf(out, "G") + countOf(out, "H"), 2U);
}

TEST(TerminalOutputTest, ResizeRedrawsTheGridCentred) {
    Picture picture(capsOf(BackgroundMethod::DEFAULT_COLORS));
    picture.drawMenu();
    picture.resize(120, 40);
    // The spare space is halved and rounded down: 120 - 40 gives 40 columns on the left, and 40 -
    // 25 = 15 gives 7 rows above and 8 below.
    EXPECT_EQ(picture.renderer.gridLeft(), 40);
    EXPECT_EQ(picture.renderer.gridTop(), 7);
    for (int y = 0; y < 40; ++y) {
        // Terminal rows 7 to 31 hold model rows 1 to 25; the others are border and have to be
        // blank.
        const int row = y - 7 + 1;
        const std::string model =
            row >= 1 && row <= ROWS ? testing::screenRow(picture.model(), row) : "";
        EXPECT_EQ(picture.terminal.row(y), model.empty() ? "" : std::string(40, ' ') + model) << y;
    }
}

TEST(TerminalOutputTest, SmallTerminalShowsTheNoticeUntilLargeEnough) {
    struct Case {
        int columns;
        int rows;
        std::map<int, std::string> notice;  // row: text
    };
    // The notice has 33 characters, so in 39 columns it gets (39 - 33) / 2 = 3 blanks and in 25
    // rows it stands on row 12. In 20 columns it breaks into lines of 18 and 14 characters,
    // indented by 1 and 3, from row (10 - 2) / 2 = 4. A single cell shows just its first letter.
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

            picture.resize(80, 25);
            for (int row = 1; row <= ROWS; ++row) {
                const std::string expected = testing::screenRow(picture.model(), row);
                EXPECT_EQ(picture.terminal.row(row - 1),
                          expected.empty() ? "" : std::string(20, ' ') + expected)
                    << "row " << row;
            }
            // The colour was set while only the notice was visible, so it has to reach the
            // terminal together with the first full picture.
            if (method == BackgroundMethod::DEFAULT_COLORS) {
                EXPECT_EQ(picture.terminal.defaultBackground, CGA_RGB.at(12));
            }
        }
    }
}

TEST(TerminalOutputTest, ClosingScreenAsksForEightyColumns) {
    Picture picture(capsOf(BackgroundMethod::REPAINT), 60, 25);
    picture.display().setScreenMode(ScreenMode::TEXT_80);
    picture.display().printText("bye", true);
    picture.step();
    // 60 columns would do for the 40-column modes but not for this one. The indent is (60 - 33) /
    // 2 = 13, rounded down.
    EXPECT_EQ(picture.terminal.row(12), "             Make this terminal at least 80x25");
}

TEST(TerminalOutputTest, RepaintGivesEveryCellItsColoursInOneFrame) {
    Picture picture(capsOf(BackgroundMethod::REPAINT, ColorDepth::COLORS_16), 50, 27);
    picture.drawMenu();
    picture.display().setColor(9);
    const int framesBefore = picture.terminal.frames;
    picture.step();
    const FakeTerminal& t = picture.terminal;
    EXPECT_EQ(t.frames, framesBefore + 1);
    EXPECT_EQ(t.frameDepth, 0);
    EXPECT_EQ(t.defaultBackground, std::nullopt);  // the terminal's own colours untouched
    for (int y = 0; y < 27; ++y) {
        for (int x = 0; x < 50; ++x) {
            // CGA colour 9 as a 16-colour background is 94 + 10 = 104, which the fake terminal
            // stores as 104 - 100 + 8 = 12.
            ASSERT_EQ(t.at(x, y).background, indexColor(12)) << x << "," << y;  // light blue
        }
    }
    // A glyph of the menu in the light set's white.
    EXPECT_EQ(t.at(5 + 3, 1).glyph, U'V');
    // The grid begins at column (50 - 40) / 2 = 5 and row (27 - 25) / 2 = 1, so this cell is row
    // 1, column 4 of the model.
    EXPECT_EQ(t.at(5 + 3, 1).foreground, indexColor(15));
}

TEST(TerminalOutputTest, LinuxConsoleUsesItsPalette) {
    Picture picture(capsOf(BackgroundMethod::LINUX_PALETTE, ColorDepth::COLORS_16));
    picture.drawMenu();
    picture.display().setColor(12);
    const std::string out = picture.step();
    // Entry 7 becomes the white ink and entry 0 the background. Cells drawn with these entries
    // change along with them, so no glyph has to be sent.
    EXPECT_EQ(out, "\x1b]P7ffffff\x1b]P0ff5555");
    EXPECT_EQ(picture.terminal.linuxPalette.at(0), CGA_RGB.at(12));
}

TEST(TerminalOutputTest, Text80CellsKeepTheirAttributes) {
    for (const BackgroundMethod method :
         {BackgroundMethod::DEFAULT_COLORS, BackgroundMethod::REPAINT}) {
        Picture picture(capsOf(method, ColorDepth::COLORS_256));
        picture.display().setScreenMode(ScreenMode::HIRES_80);
        picture.display().setScreenMode(ScreenMode::TEXT_80);
        picture.display().setColor(15);
        picture.display().printText("white", false);
        picture.display().setColor(20);  // 4 with blink
        picture.display().printText("red", true);
        picture.step();
        const FakeTerminal& t = picture.terminal;
        // REPAINT writes black into the cell as index 16. With DEFAULT_COLORS the cell keeps the
        // default background, and that colour itself is checked to be black further down.
        const FakeColor black = method == BackgroundMethod::REPAINT ? indexColor(16) : DEFAULT_INK;
        EXPECT_EQ(t.row(0), "whitered");
        EXPECT_EQ(t.at(0, 0).foreground, indexColor(231));
        EXPECT_FALSE(t.at(0, 0).blink);
        // "white" takes the columns 0 to 4, so this is the r of "red", with CGA colour 4 as index
        // 124.
        EXPECT_EQ(t.at(5, 0).foreground, indexColor(124));
        EXPECT_TRUE(t.at(5, 0).blink);
        EXPECT_EQ(t.at(5, 0).background, black);
        EXPECT_EQ(t.at(40, 10).background, black);
        if (method == BackgroundMethod::DEFAULT_COLORS) {
            EXPECT_EQ(t.defaultBackground, 0U);  // text mode is black
        }
    }
}

TEST(TerminalOutputTest, LineCursorIsTheTerminalsCursorAtTheInsertionPoint) {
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
    // Column 7 is offset 6, so the cursor stands at 20 + 6 = 26. Column 41 lies one past the grid,
    // where a full line leaves the insertion point, and is shown on the last cell, 20 + 39 = 59.
    // The HIDDEN row expects the shape 2 left by the row before it, so the order of the cases
    // matters.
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
    // The Linux console takes its cursor shape in a sequence of its own, which the second argument
    // asks for.
    EXPECT_EQ(cursorShapeSequence(CursorShape::INSERT, true), "\x1b[?2c");
}

// --- the host on a pseudo-terminal ------------------------------------------

// The other end of a pseudo-terminal: collects what the host writes and
// answers its queries like a terminal.
class TerminalPeer {
public:
    struct Answers {
        // Colours are given as the text a terminal replies with, four hex digits per channel.
        // Tests look for the same text when the host sends a saved colour back.
        std::string foreground = "rgb:d0d0/d0d0/d0d0";
        std::string background = "rgb:1010/2020/3030";
        bool colors = true;
        bool colorsOnlyOnceSet = false;  // a multiplexer without a client
        // Without this answer nothing tells the host that the replies are complete, so a test that
        // turns it off needs a short probe limit.
        bool deviceAttributes = true;
        bool kitty = false;
        std::string backgroundAfterReset;  // what OSC 111 really leaves
    };

    // The thread starts here, so thread_ must stay the last member: run uses the mutex, the output
    // and the flags, which have to exist before it.
    TerminalPeer(int master, Answers answers)
        : master_(master), answers_(std::move(answers)), thread_([this] { run(); }) {}
    // run sees the flag after at most one poll of 10 ms once it is idle. It reads master_ until
    // then, so the pseudo-terminal must outlive the peer and is declared before it in the tests.
    ~TerminalPeer() {
        stop_ = true;
        thread_.join();
    }
    TerminalPeer(const TerminalPeer&) = delete;
    TerminalPeer& operator=(const TerminalPeer&) = delete;

    // Everything the host wrote up to `marker`, which the test writes to the
    // terminal itself after the host's writes.
    std::string until(int slave, const std::string& marker) {
        EXPECT_EQ(::write(slave, marker.data(), marker.size()),
                  static_cast<ssize_t>(marker.size()));
        std::unique_lock<std::mutex> lock(mutex_);
        // The condition is checked before waiting, so a marker that has already arrived counts.
        // The 20 seconds matter only when the test fails.
        const bool seen = arrived_.wait_for(lock, std::chrono::seconds(20), [&] {
            return output_.find(marker, taken_) != std::string::npos;
        });
        EXPECT_TRUE(seen) << "the output never reached " << marker;
        const std::size_t end = seen ? output_.find(marker, taken_) : output_.size();
        std::string part = output_.substr(taken_, end - taken_);
        // Moves past the marker, so the next call returns just newer output and the marker never
        // reaches a FakeTerminal.
        taken_ = seen ? end + marker.size() : end;
        return part;
    }
    void send(std::string_view bytes) const {
        EXPECT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

private:
    void run() {
        std::array<char, 4096> buffer{};
        while (!stop_) {
            pollfd request{master_, POLLIN, 0};
            // The short limit lets the loop look at stop_ even when the host writes nothing.
            if (::poll(&request, 1, 10) <= 0) {
                continue;
            }
            const ssize_t n = ::read(master_, buffer.data(), buffer.size());
            if (n <= 0) {
                continue;
            }
            std::lock_guard<std::mutex> lock(mutex_);
            output_.append(buffer.data(), static_cast<std::size_t>(n));
            // Runs under the lock because it reads output_, and before the notification, so the
            // replies are sent by the time a waiting test wakes up.
            answer();
            arrived_.notify_all();
        }
    }

    void answer() {
        const std::vector<std::string_view> asked = {"\x1b]10;?", "\x1b]11;?", "\x1b[?u", "\x1b[c"};
        for (;;) {
            std::size_t first = std::string::npos;
            std::string_view which;
            for (const std::string_view query : asked) {
                // Takes the earliest query after scanned_, so replies go out in the order of
                // asking, as from a real terminal. A query split over two reads is found once its
                // rest has come, since scanned_ moves past whole queries only.
                const std::size_t at = output_.find(query, scanned_);
                if (at < first) {
                    first = at;
                    which = query;
                }
            }
            if (first == std::string::npos) {
                return;
            }
            scanned_ = first + which.size();
            // Looks just at what was written before this query, so the same question can get one
            // answer at the start and another after a reset.
            const std::string before = output_.substr(0, first);
            const bool known = answers_.colors && (!answers_.colorsOnlyOnceSet ||
                                                   before.find("\x1b]11;#") != std::string::npos);
            // True when OSC 111 came after the last text beginning with OSC 11 and a semicolon, be
            // it a set or an earlier query. With no such text before it rfind gives npos, and the
            // comparison is false.
            const bool reset = before.rfind("\x1b]111") != std::string::npos &&
                               before.rfind("\x1b]111") > before.rfind("\x1b]11;");
            std::string reply;
            if (which == "\x1b]10;?" && known) {
                reply = "\x1b]10;" + answers_.foreground + "\x1b\\";
            } else if (which == "\x1b]11;?" && known) {
                const std::string& background = reset && !answers_.backgroundAfterReset.empty()
                                                    ? answers_.backgroundAfterReset
                                                    : answers_.background;
                reply = "\x1b]11;" + background + "\x1b\\";
            } else if (which == "\x1b[?u" && answers_.kitty) {
                reply = "\x1b[?0u";
            } else if (which == "\x1b[c" && answers_.deviceAttributes) {
                reply = "\x1b[?62;22c";
            }
            // A query that the answers turn off leaves the reply empty, so the host hears nothing.
            send(reply);
        }
    }

    int master_;
    Answers answers_;
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::string output_;
    std::size_t scanned_ = 0;
    std::size_t taken_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

struct PseudoTerminal {
    PseudoTerminal() {
        winsize size{};
        size.ws_col = 80;
        size.ws_row = 25;
        EXPECT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
        // Read before a host is opened, as settingsAsAtStart compares with this copy.
        tcgetattr(slave, &original);
    }
    ~PseudoTerminal() {
        ::close(slave);
        // The hang-up test closes this end itself and sets it to -1, so it must not be closed a
        // second time.
        if (master >= 0) {
            ::close(master);
        }
    }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    bool settingsAsAtStart() const {
        termios now{};
        tcgetattr(slave, &now);
        // Compares the four flag words and the control characters; the line speeds are left out.
        return now.c_iflag == original.c_iflag && now.c_oflag == original.c_oflag &&
               now.c_cflag == original.c_cflag && now.c_lflag == original.c_lflag &&
               std::equal(std::begin(now.c_cc), std::end(now.c_cc), std::begin(original.c_cc));
    }

    int master = -1;
    int slave = -1;
    termios original{};
};

// Written by a test to the terminal after the host's output: everything
// before it has been written.
const std::string MARK = "{{mark}}";

TerminalSettings settingsFor(const char* term = "xterm-256color") {
    TerminalSettings settings;
    settings.term = term;
    settings.probeTimeoutMs = 20000;  // every test peer answers the attributes query
    return settings;
}

TEST(TerminalHostTest, RefusesAnOutputThatIsNoTerminal) {
    std::array<int, 2> pipeEnds{};
    ASSERT_EQ(pipe(pipeEnds.data()), 0);
    std::string why;
    // The input is no terminal either, yet the reason has to name the output.
    EXPECT_FALSE(TerminalHost::open(-1, pipeEnds[1], why).has_value());
    EXPECT_EQ(why, "standard output is not a terminal");
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
}

TEST(TerminalHostTest, TakesTheTerminalAndGivesItBack) {
    PseudoTerminal pty;
    // Must exist before open, which waits on this thread for the answers to its queries.
    TerminalPeer peer(pty.master, {});
    std::string why;
    std::optional<TerminalHost> host = TerminalHost::open(pty.slave, pty.slave, why, settingsFor());
    ASSERT_TRUE(host.has_value()) << why;
    termios raw{};
    tcgetattr(pty.slave, &raw);
    // With these off, Ctrl+C and Ctrl+Z arrive as the bytes 3 and 26 instead of raising signals,
    // and keys come without waiting for a line. ICRNL has to be off to keep Enter at 13, and IXON
    // to let Ctrl+S and Ctrl+Q through.
    EXPECT_EQ(raw.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0U);
    EXPECT_EQ(raw.c_iflag & (IXON | ICRNL), 0U);
    EXPECT_EQ(host->caps().background, BackgroundMethod::DEFAULT_COLORS);
    EXPECT_EQ(host->caps().depth, ColorDepth::COLORS_256);
    EXPECT_EQ(host->caps().savedBackground, "rgb:1010/2020/3030");
    EXPECT_EQ(host->caps().savedForeground, "rgb:d0d0/d0d0/d0d0");

    FakeTerminal screen(80, 25);
    // The same FakeTerminal later gets the closing output, because the modes switched on here have
    // to be seen going back.
    screen.feed(peer.until(pty.slave, MARK));
    EXPECT_TRUE(screen.alternateScreen);
    EXPECT_FALSE(screen.cursorVisible);
    EXPECT_FALSE(screen.autowrap);
    EXPECT_EQ(screen.queries["DA1"], 1);

    DisplayState blank;
    host->finish(blank, ScreenAtEnd::RESTORE);
    EXPECT_TRUE(pty.settingsAsAtStart());
    screen.feed(peer.until(pty.slave, MARK));
    EXPECT_FALSE(screen.alternateScreen);
    EXPECT_TRUE(screen.cursorVisible);
    EXPECT_TRUE(screen.autowrap);
    EXPECT_EQ(screen.cursorShape, 0);
    // The reset was honoured: the colours read back were those of the start.
    EXPECT_EQ(screen.defaultBackground, std::nullopt);
    EXPECT_TRUE(screen.colorTextsSet.empty());
}

TEST(TerminalHostTest, SetsTheSavedColoursWhereTheResetIsNotHonoured) {
    PseudoTerminal pty;
    TerminalPeer::Answers answers;
    // Plays a terminal that goes to black on a reset instead of its starting colour. The host can
    // notice this only by asking again after the reset.
    answers.backgroundAfterReset = "rgb:0000/0000/0000";
    TerminalPeer peer(pty.master, answers);
    std::string why;
    std::optional<TerminalHost> host = TerminalHost::open(pty.slave, pty.slave, why, settingsFor());
    ASSERT_TRUE(host.has_value()) << why;
    host->finish(DisplayState{}, ScreenAtEnd::RESTORE);
    FakeTerminal screen(80, 25);
    screen.feed(peer.until(pty.slave, MARK));
    // The foreground is missing from the list because its answer after the reset is the same as at
    // the start.
    EXPECT_EQ(screen.colorTextsSet, std::vector<std::string>{"rgb:1010/2020/3030"});
}

TEST(TerminalHostTest, ProbeFallsBackStepByStep) {
    struct Case {
        const char* name;
        TerminalPeer::Answers answers;
        int timeoutMs;
        BackgroundMethod method;
    };
    // Answers nothing, so the probe ends by its limit, which is why this case has 50 ms and the
    // others 20000.
    TerminalPeer::Answers silent;
    silent.colors = false;
    silent.deviceAttributes = false;
    TerminalPeer::Answers noColors;
    noColors.colors = false;
    TerminalPeer::Answers onceSet;
    // Answers colour queries only after a background has been set, so the host has to set one and
    // ask again before it can choose DEFAULT_COLORS.
    onceSet.colorsOnlyOnceSet = true;
    for (const Case& c : std::vector<Case>{
             {"silent", silent, 50, BackgroundMethod::REPAINT},
             {"attributes only", noColors, 20000, BackgroundMethod::REPAINT},
             {"colours once set", onceSet, 20000, BackgroundMethod::DEFAULT_COLORS},
         }) {
        SCOPED_TRACE(c.name);
        PseudoTerminal pty;
        TerminalPeer peer(pty.master, c.answers);
        TerminalSettings settings = settingsFor();
        settings.probeTimeoutMs = c.timeoutMs;
        std::string why;
        std::optional<TerminalHost> host = TerminalHost::open(pty.slave, pty.slave, why, settings);
        ASSERT_TRUE(host.has_value()) << why;
        EXPECT_EQ(host->caps().background, c.method);
        // In none of the three cases was a colour read before the host set its own, so there is
        // nothing to save and the end relies on the reset.
        EXPECT_EQ(host->caps().savedBackground, "");
        host->finish(DisplayState{}, ScreenAtEnd::RESTORE);
        FakeTerminal screen(80, 25);
        screen.feed(peer.until(pty.slave, MARK));
        EXPECT_EQ(screen.defaultBackground, std::nullopt);  // whatever was tried is reset
        EXPECT_TRUE(pty.settingsAsAtStart());
    }
}

TEST(TerminalHostTest, LinuxConsoleIsNotAskedAboutColours) {
    PseudoTerminal pty;
    TerminalPeer peer(pty.master, {});
    std::string why;
    std::optional<TerminalHost> host =
        TerminalHost::open(pty.slave, pty.slave, why, settingsFor("linux"));
    ASSERT_TRUE(host.has_value()) << why;
    EXPECT_EQ(host->caps().background, BackgroundMethod::LINUX_PALETTE);
    host->finish(DisplayState{}, ScreenAtEnd::RESTORE);
    const std::string out = peer.until(pty.slave, MARK);
    // These three bytes begin OSC 10, 11, 110 and 111 alike, so one search rules out queries, sets
    // and resets.
    EXPECT_EQ(out.find("\x1b]1"), std::string::npos);
    EXPECT_EQ(out.find("\x1b[?1049"), std::string::npos);  // it has no alternate screen
    EXPECT_NE(out.find("\x1b]R"), std::string::npos);
    // A blank and q end the usual cursor shape sequence, which this console must not be sent.
    EXPECT_EQ(out.find(" q"), std::string::npos);
}

TEST(TerminalHostTest, KeysComeDecodedAndRepliesNever) {
    PseudoTerminal pty;
    TerminalPeer peer(pty.master, {});
    std::string why;
    std::optional<TerminalHost> host = TerminalHost::open(pty.slave, pty.slave, why, settingsFor());
    ASSERT_TRUE(host.has_value()) << why;
    // No key has been sent yet, so NONE shows that the answers to the probe were consumed and do
    // not come back as keys.
    EXPECT_EQ(host->readKey(KeyWait::POLL).kind, HostInput::Kind::NONE);

    peer.send("\x1b[A\x1b]11;rgb:0000/0000/0000\x1b\\a\x03\xc3\xa9\x1a\x1c\r");
    const std::vector<KeyPress> expected = {
        extendedKey(scan::UP), characterKey('a'), characterKey(3), characterKey(130),
        characterKey(26),      characterKey(28),  characterKey(13)};
    for (const KeyPress key : expected) {
        const HostInput input = host->readKey(KeyWait::BLOCK);
        ASSERT_EQ(input.kind, HostInput::Kind::KEY);
        EXPECT_EQ(input.key, key);
    }
    // A lone Esc is the Esc key once the wait is over.
    peer.send("\x1b");
    EXPECT_EQ(host->readKey(KeyWait::BLOCK).key, characterKey(27));

    // A character without a code page 437 code beeps and is not delivered.
    peer.until(pty.slave, MARK);
    // E2 82 AC is the euro sign. The z behind it gives the blocking read something to return, and
    // by then the beep has been written.
    peer.send("\xe2\x82\xacz");
    EXPECT_EQ(host->readKey(KeyWait::BLOCK).key, characterKey('z'));
    EXPECT_EQ(peer.until(pty.slave, MARK), "\a");

    peer.send("qq");
    // The bytes take a moment to arrive, so this polls until the first q has been read. The second
    // one is left for discardTypeAhead to remove.
    while (host->readKey(KeyWait::POLL).kind == HostInput::Kind::NONE) {
    }
    host->discardTypeAhead();
    EXPECT_EQ(host->readKey(KeyWait::POLL).kind, HostInput::Kind::NONE);
    host->finish(DisplayState{}, ScreenAtEnd::RESTORE);
}

TEST(TerminalHostTest, HangUpEndsTheInput) {
    PseudoTerminal pty;
    std::string why;
    TerminalSettings settings = settingsFor();
    // No peer runs here to answer the probe, so it must not wait.
    settings.probeTimeoutMs = 0;
    std::optional<TerminalHost> host = TerminalHost::open(pty.slave, pty.slave, why, settings);
    ASSERT_TRUE(host.has_value()) << why;
    ::close(pty.master);
    pty.master = -1;
    // Closing the other end hangs up the line. A blocking read has to report the end instead of
    // waiting for a key that cannot come.
    EXPECT_EQ(host->readKey(KeyWait::BLOCK).kind, HostInput::Kind::END_OF_INPUT);
    host->finish(DisplayState{}, ScreenAtEnd::RESTORE);
}

TEST(TerminalHostTest, KittyKeyboardIsEnabledAndPoppedAgain) {
    PseudoTerminal pty;
    TerminalPeer::Answers answers;
    answers.kitty = true;
    TerminalPeer peer(pty.master, answers);
    std::string why;
    std::optional<TerminalHost> host = TerminalHost::open(pty.slave, pty.slave, why, settingsFor());
    ASSERT_TRUE(host.has_value()) << why;
    EXPECT_TRUE(host->caps().kittyKeyboard);
    FakeTerminal screen(80, 25);
    screen.feed(peer.until(pty.slave, MARK));
    EXPECT_EQ(screen.kittyPushes, 1);
    // The kitty form of Esc needs no wait.
    peer.send("\x1b[27u");
    EXPECT_EQ(host->readKey(KeyWait::BLOCK).key, characterKey(27));
    host->finish(DisplayState{}, ScreenAtEnd::RESTORE);
    screen.feed(peer.until(pty.slave, MARK));
    // The terminal keeps these keyboard modes on a stack, so the one push needs exactly one pop;
    // otherwise the user's shell would get keys in the changed form.
    EXPECT_EQ(screen.kittyPops, 1);
}

// A terminal host on a pseudo-terminal whose peer answers the probe, and the
// display service on it.
class HostOnPty : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        std::optional<TerminalHost> opened =
            TerminalHost::open(pty.slave, pty.slave, why, settingsFor());
        // A fatal failure in SetUp keeps the test body from running, so the tests can use host and
        // service without checking them.
        ASSERT_TRUE(opened.has_value()) << why;
        host.emplace(std::in_place_type<TerminalHost>, std::move(*opened));
        service.emplace(*host);
    }
    DisplayService& display() { return *service; }

    // Members are destroyed in reverse order: the service and the host go first, then the peer,
    // which can answer until then, and the terminal last.
    PseudoTerminal pty;
    TerminalPeer peer{pty.master, {}};
    std::optional<Host> host;
    std::optional<DisplayService> service;
};

TEST_F(HostOnPty, ClosingScreenStaysOnTheNormalScreen) {
    display().setScreenMode(ScreenMode::GRAPHICS_40);
    display().printText("menu", true);
    display().setScreenMode(ScreenMode::HIRES_80);
    display().setScreenMode(ScreenMode::TEXT_80);
    display().setColor(15);
    for (int row = 18; row <= 23; ++row) {
        for (int column = 1; column <= 79; ++column) {
            display().locate(row, column);
            display().printText(std::string(1, static_cast<char>(BLOCK_CHAR)), true);
        }
    }
    display().setColor(7);
    display().locate(10);
    display().keepAtEnd();
    // The '~' cells would show in any row that is not cleared, so the empty rows expected below
    // prove that the old content was removed.
    FakeTerminal screen(80, 25, U'~');  // the user's screen before the run
    screen.feed(peer.until(pty.slave, MARK));
    display().giveBack(true);
    screen.feed(peer.until(pty.slave, MARK));
    EXPECT_FALSE(screen.alternateScreen);
    for (int y = 0; y < 25; ++y) {
        // Model rows 18 to 23 are 17 to 22 here. The loop above printed up to column 79, hence 79
        // blocks and a blank last column.
        EXPECT_EQ(screen.row(y), y >= 17 && y <= 22 ? blocks(79) : "") << y;
    }
    EXPECT_EQ(screen.at(0, 17).foreground, indexColor(231));
    EXPECT_EQ(screen.at(0, 17).background, indexColor(16));
    // locate(10) names the model's row 10, which is 9 counted from 0.
    EXPECT_EQ(screen.cursorY, 9);
    EXPECT_EQ(screen.cursorX, 0);
    EXPECT_TRUE(screen.cursorVisible);
    EXPECT_EQ(screen.cursorShape, 0);
    EXPECT_TRUE(pty.settingsAsAtStart());
}

TEST_F(HostOnPty, AfterAnErrorTheUsersScreenComesBack) {
    display().setScreenMode(ScreenMode::GRAPHICS_40);
    display().printText("Illegal function call", true);
    FakeTerminal screen(80, 25, U'~');
    display().giveBack(false);
    screen.feed(peer.until(pty.slave, MARK));
    EXPECT_FALSE(screen.alternateScreen);
    // These cells survive only if the drawing went to the alternate screen and nothing was copied
    // over when it was left.
    EXPECT_EQ(screen.row(0), std::string(80, '~'));
    EXPECT_TRUE(pty.settingsAsAtStart());
}

TEST_F(HostOnPty, SetColorThroughTheServiceWritesOneSequence) {
    display().setScreenMode(ScreenMode::GRAPHICS_40);
    display().printText(std::string(40, static_cast<char>(BLOCK_CHAR)), true);
    display().showPending();
    // Takes away the output of the first picture, so the next call returns just what the colour
    // change wrote.
    peer.until(pty.slave, MARK);
    display().setColor(14);
    display().showPending();
    // The whole output is compared, so repainting the 40 blocks would fail here. The ink comes
    // first: white for 14, which is in the light set, and light grey for 0 below.
    EXPECT_EQ(peer.until(pty.slave, MARK), "\x1b]10;#ffffff\x1b\\\x1b]11;#ffff55\x1b\\");
    display().setColor(0);
    display().showPending();
    EXPECT_EQ(peer.until(pty.slave, MARK), "\x1b]10;#aaaaaa\x1b\\\x1b]11;#000000\x1b\\");
    // A follower's colour is any colour, the ink the set of its nearest.
    display().setBackgroundRgb(0x643219);
    display().showPending();
    // The background goes out unrounded. By squared distance (100, 50, 25) is nearest to dark grey
    // (85, 85, 85) with 5050, ahead of brown (170, 85, 0) with 6750, and dark grey belongs to the
    // light set, hence the white ink.
    EXPECT_EQ(peer.until(pty.slave, MARK), "\x1b]10;#ffffff\x1b\\\x1b]11;#643219\x1b\\");
    display().giveBack(false);
}

TEST_F(HostOnPty, ResizeIsRedrawnAtTheNextRead) {
    display().setScreenMode(ScreenMode::GRAPHICS_40);
    display().printText("centred", true);
    display().showPending();
    peer.until(pty.slave, MARK);

    winsize size{};
    size.ws_col = 100;
    size.ws_row = 31;
    ASSERT_EQ(ioctl(pty.master, TIOCSWINSZ, &size), 0);
    raise(SIGWINCH);  // what the kernel sends the terminal's foreground group
    // The read returns no key, but it is where the new size is noticed and the picture drawn
    // again.
    EXPECT_EQ(hostReadKey(*host, KeyWait::POLL).kind, HostInput::Kind::NONE);
    FakeTerminal screen(100, 31, U'#');
    // The host sent this mode in output that was already taken above, so the new FakeTerminal has
    // to be told separately.
    screen.feed(AUTOWRAP_OFF);
    screen.feed(peer.until(pty.slave, MARK));
    // The screen began full of '#', so an empty row shows that the border was cleared. The grid
    // starts at row (31 - 25) / 2 = 3 and column (100 - 40) / 2 = 30.
    EXPECT_EQ(screen.row(2), "");
    EXPECT_EQ(screen.row(3), std::string(30, ' ') + "centred");
    display().giveBack(false);
}

TEST(TerminalHostTest, SignalFromOutsideGivesTheTerminalBack) {
    PseudoTerminal pty;
    // Fork before the peer's thread starts: a child forked while another
    // thread holds the allocator's lock can hang in its first allocation.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::string why;
        std::optional<TerminalHost> opened =
            TerminalHost::open(pty.slave, pty.slave, why, settingsFor());
        if (!opened) {
            // _exit skips the exit work inherited from the test program. The codes 2 and 3 show in
            // the printed status whether open failed or the signal did not end the process.
            _exit(2);
        }
        Host host{std::in_place_type<TerminalHost>, std::move(*opened)};
        DisplayService display(host);
        display.setScreenMode(ScreenMode::GRAPHICS_40);
        display.setColor(5);
        kill(getpid(), SIGTERM);
        _exit(3);  // not reached: SIGTERM ends the process
    }
    // The child may have sent its queries already. They wait in the pseudo-terminal, and its probe
    // limit of 20 seconds leaves time for this thread to start and answer.
    TerminalPeer peer(pty.master, {});
    int status = 0;
    // Waits for the end of the child first, so the marker written below comes after its last
    // output. The parent's own descriptor of the slave keeps the terminal open meanwhile.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_TRUE(pty.settingsAsAtStart());
    FakeTerminal screen(80, 25);
    screen.feed(peer.until(pty.slave, MARK));
    EXPECT_FALSE(screen.alternateScreen);
    EXPECT_TRUE(screen.cursorVisible);
    EXPECT_TRUE(screen.autowrap);
    EXPECT_EQ(screen.defaultBackground, std::nullopt);
    // finish sends no colour text when the reset is honoured, as with the same answers in an
    // earlier test. After a signal both saved colours are sent, the foreground first.
    EXPECT_EQ(screen.colorTextsSet,
              (std::vector<std::string>{"rgb:d0d0/d0d0/d0d0", "rgb:1010/2020/3030"}));
}

}  // namespace
}  // namespace vantorel

// The window host in process, on SDL's dummy video driver with the software
// renderer: what the renderer shows is read back pixel by pixel, and keys
// are pushed into SDL's event queue as the windowing system would.

#include "host/window/x11/window_host.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/display.hpp"
#include "console/ending.hpp"
#include "console/keyboard.hpp"
#include "host/host.hpp"
#include "host/window/window_picture.hpp"
#include "host/window/x11/sdl_keys.hpp"
#include "pc/font.hpp"
#include "support/case_names.hpp"
#include "support/pipe.hpp"

namespace vantorel {
namespace {

// Colours are 0xRRGGBB, so a pixel read back can be compared with a constant or a CGA_RGB entry
// directly.
constexpr std::uint32_t BLACK = 0x000000;
constexpr std::uint32_t WHITE = 0xFFFFFF;
constexpr std::uint32_t LIGHT_GREY = 0xAAAAAA;
constexpr std::uint8_t LETTER_A = 'A';

// 16:9, so the 4:3 picture has a border left and right.
// Wide enough for the 640-pixel modes to be drawn at twice their size.
constexpr int WINDOW_WIDTH = 1400;
// At this height the 4:3 picture is 960 * 4 / 3 = 1280 pixels wide, twice 640, and starts at x =
// 60, with 60 more pixels of border on the right.
constexpr int WINDOW_HEIGHT = 960;

std::uint32_t cga(int n) {
    return CGA_RGB.at(static_cast<std::size_t>(n));
}

bool glyphBit(std::uint8_t c, int x, int y) {
    // A glyph is eight bytes, one for each line from the top. The leftmost pixel is the highest
    // bit: x = 0 tests 0x80 and x = 7 tests 0x01.
    const unsigned bits = FONT_8X8.at(c).at(static_cast<std::size_t>(y));
    return (bits & (0x80U >> static_cast<unsigned>(x))) != 0;
}

// SDL reads these variables when it starts its video and audio, so this has to run before a window
// is opened. The last argument, 1, replaces a value already set in the environment.
void useDummyDrivers() {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
}

// On failure the result is empty and the reason is in `why`, which the callers print with their
// assertion. The software renderer needs no graphics hardware.
std::optional<WindowHost> openTestWindow(std::string& why, bool fullScreen = false) {
    useDummyDrivers();
    return WindowHost::open(
        why, WindowOptions{fullScreen, WINDOW_WIDTH, WINDOW_HEIGHT, "software", {}, {}, {}});
}

// One read-back of the whole window.
struct Shot {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;

    // Pixels lie row after row. at() throws past the end of the whole shot, but an x equal to the
    // width reads the first pixel of the next row, so callers must keep x in range.
    std::uint32_t at(int x, int y) const {
        return pixels.at(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                         static_cast<std::size_t>(x));
    }
    // The colour shown at the centre of pixel (px, py) of a picture
    // `pictureWidth` pixels wide.
    std::uint32_t picture(int px, int py, int pictureWidth) const {
        const PictureArea area = fitPicture(width, height);
        // The odd numerator aims at the middle of a picture pixel, away from its edges. With 320
        // pixels across 1280, px 0 reads x = 60 + 2 and px 319 reads x = 60 + 1278. Multiplying
        // before dividing keeps whole numbers exact enough.
        const int x = area.x + (2 * px + 1) * area.width / (2 * pictureWidth);
        const int y = area.y + (2 * py + 1) * area.height / (2 * FRAME_HEIGHT);
        return at(x, y);
    }
};

// Gives each test its own window with the display and keyboard services on top. Tests draw through
// the services, look through shot(), and push events into SDL's queue for the window to read.
class WindowConsole : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        std::optional<WindowHost> window = openTestWindow(why);
        // A failed assertion here makes GoogleTest skip the test's body, so the tests can use the
        // services without checking them.
        ASSERT_TRUE(window.has_value()) << why;
        // The window moves into host_ before the services are built: they work on *host_, and it
        // must already be where it will stay.
        host_.emplace(std::in_place_type<WindowHost>, std::move(*window));
        display_ = std::make_unique<DisplayService>(*host_);
        keyboard_ = std::make_unique<KeyboardService>(*display_, *host_);
    }
    void TearDown() override {
        // The reverse of the order in SetUp, so no service outlives the host it works on. After a
        // failed SetUp these are still empty and reset() does nothing.
        keyboard_.reset();
        display_.reset();
        host_.reset();
    }

    // Host is a variant; std::get would throw if it held another kind of host. The reference is
    // into host_ and ends with it.
    WindowHost& window() { return std::get<WindowHost>(*host_); }
    DisplayService& display() { return *display_; }
    KeyboardService& keyboard() { return *keyboard_; }
    // The window as the user sees it while the program waits.
    Shot shot() {
        // Drawing may still be waiting to be shown, and reading the pixels without this could
        // return the picture from before it.
        display_->showPending();
        Shot s;
        s.pixels = window().readPixels(s.width, s.height);
        return s;
    }
    // Width in picture pixels, not window pixels: the frame's own width in graphics, or eight for
    // each text column, so 80 columns give 640.
    int pictureWidth() const {
        return display_->state().isGraphics() ? display_->state().frameWidth
                                              : display_->state().width * 8;
    }
    // Colours of the 64 pixels of a cell, row by row.
    std::vector<std::uint32_t> cellColors(const Shot& s, int row, int column) const {
        std::vector<std::uint32_t> colors;
        for (int y = 0; y < CELL_PIXELS; ++y) {
            for (int x = 0; x < CELL_PIXELS; ++x) {
                // Rows and columns count from 1: row 3, column 5 starts at picture pixel (32, 16).
                // The width is that of the mode now in force, so a shot must be examined before
                // the mode changes.
                colors.push_back(s.picture((column - 1) * CELL_PIXELS + x,
                                           (row - 1) * CELL_PIXELS + y, pictureWidth()));
            }
        }
        return colors;
    }
    // The expected cell, in the same row by row order as cellColors, so the two can be compared as
    // vectors. Set bits of the font take the ink and the others the paper.
    static std::vector<std::uint32_t> glyphColors(std::uint8_t c, std::uint32_t ink,
                                                  std::uint32_t paper) {
        std::vector<std::uint32_t> colors;
        for (int y = 0; y < CELL_PIXELS; ++y) {
            for (int x = 0; x < CELL_PIXELS; ++x) {
                colors.push_back(glyphBit(c, x, y) ? ink : paper);
            }
        }
        return colors;
    }
    // Text mode is entered from HIRES_80, whatever mode the display was in before.
    void enterText80() {
        display().setScreenMode(ScreenMode::HIRES_80);
        display().setScreenMode(ScreenMode::TEXT_80);
    }

private:
    // Members are destroyed in the reverse of this order, so the services would go before the host
    // even without TearDown.
    std::optional<Host> host_;
    std::unique_ptr<DisplayService> display_;
    std::unique_ptr<KeyboardService> keyboard_;
};

// --- the picture -------------------------------------------------------------

TEST_F(WindowConsole, EachBackgroundColourFillsPictureAndBorder) {
    display().setScreenMode(ScreenMode::GRAPHICS_40);
    // Counting down makes each step a real change: graphics start on black, so starting with 0
    // could pass without the window having redrawn at all.
    for (int n = 15; n >= 0; --n) {
        display().setColor(n);
        const Shot s = shot();
        ASSERT_EQ(s.width, WINDOW_WIDTH);
        const PictureArea area = fitPicture(s.width, s.height);
        // With no border, area.x - 1 would be outside the window and the points below would test
        // the wrong thing.
        ASSERT_GT(area.x, 0) << "the window must leave a border";
        // Two corners and the border columns that touch the picture: with the picture at 60 and
        // 1280 wide, x is 0, 59, 1340 and 1399.
        for (const auto& [x, y] :
             {std::pair{0, 0}, std::pair{area.x - 1, s.height - 1},
              std::pair{area.x + area.width, s.height / 2}, std::pair{s.width - 1, 0}}) {
            EXPECT_EQ(s.at(x, y), cga(n)) << "border at " << x << "," << y << " colour " << n;
        }
        // The first pixel, one in the middle and the last of the 320 by 200 picture.
        for (const auto& [px, py] : {std::pair{0, 0}, std::pair{160, 100}, std::pair{319, 199}}) {
            EXPECT_EQ(s.picture(px, py, 320), cga(n)) << "picture colour " << n;
        }
    }
}

TEST_F(WindowConsole, GlyphPixelsShowTheLightSetOnBrightBackgroundsAndTheDimSetOnDarkOnes) {
    display().setScreenMode(ScreenMode::GRAPHICS_40);
    display().locate(3, 5);
    display().printText(std::string(1, static_cast<char>(BLOCK_CHAR)), false);
    // The block is printed once, before the loop. Each later colour must therefore reach pixels
    // that are already drawn, through the palette alone.
    for (int n = 0; n < 16; ++n) {
        display().setColor(n);
        // Text is drawn in palette entry 3, which is white in the light set, used from background
        // 8 up, and light grey in the dim set below it.
        const std::uint32_t ink = n >= 8 ? WHITE : LIGHT_GREY;
        EXPECT_EQ(cellColors(shot(), 3, 5), std::vector<std::uint32_t>(64, ink))
            << "background " << n;
    }
}

TEST_F(WindowConsole, DrawsTheFontsGlyphInEntryThreeOnTheBackground) {
    display().setScreenMode(ScreenMode::GRAPHICS_40);
    display().setColor(1);
    // Column 40 is the last of the row, so the glyph has to reach the picture's right edge, pixels
    // 312 to 319.
    display().locate(12, 40);
    display().printText("A", false);
    EXPECT_EQ(cellColors(shot(), 12, 40), glyphColors(LETTER_A, LIGHT_GREY, cga(1)));
}

TEST_F(WindowConsole, HiresShowsWhiteGlyphsOnBlackWithABlackBorder) {
    display().setScreenMode(ScreenMode::GRAPHICS_40);
    // A background chosen in the 40-column mode must not carry over: after the change to hires
    // both paper and border are expected black.
    display().setColor(5);
    display().setScreenMode(ScreenMode::HIRES_80);
    // The bottom right cell, which ends at pixel (639, 199). Printing into it must not scroll,
    // since the glyph is looked for in that same cell.
    display().locate(25, 80);
    display().printText("A", false);
    const Shot s = shot();
    EXPECT_EQ(s.at(0, 0), BLACK);
    EXPECT_EQ(s.at(s.width - 1, s.height - 1), BLACK);
    EXPECT_EQ(cellColors(s, 25, 80), glyphColors(LETTER_A, WHITE, BLACK));
}

TEST_F(WindowConsole, Text80DrawsEachCellInItsAttribute) {
    enterText80();
    display().setColor(14);
    display().locate(1, 1);
    display().printText("A", false);
    // The new colour is for what is printed from here on; the A already in the first cell must
    // keep its 14.
    display().setColor(7);
    display().printText("A", false);
    const Shot s = shot();
    EXPECT_EQ(s.at(0, 0), BLACK) << "the border of the text mode is black";
    EXPECT_EQ(cellColors(s, 1, 1), glyphColors(LETTER_A, cga(14), BLACK));
    EXPECT_EQ(cellColors(s, 1, 2), glyphColors(LETTER_A, LIGHT_GREY, BLACK));
}

TEST_F(WindowConsole, BlinkingTextTurnsOnAndOffWhileTheProgramPolls) {
    enterText80();
    // 31 is 16 for the blinking plus 15 for the colour.
    display().setColor(31);  // bright white, blinking
    display().locate(5, 10);
    display().printText(std::string(1, static_cast<char>(BLOCK_CHAR)), false);
    bool seenOn = false;
    bool seenOff = false;
    // Blink turns every 133 ms; a loaded machine may take longer to show it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Ends as soon as both phases have been seen. If one never shows, the deadline ends the loop
    // and the checks after it fail, so the test cannot hang.
    while (!(seenOn && seenOff) && std::chrono::steady_clock::now() < deadline) {
        EXPECT_EQ(window().readKey(KeyWait::POLL).kind, HostInput::Kind::NONE);
        // Row 5, column 10 starts at (72, 32), so this reads pixel (76, 36), inside the block.
        // When the block is off the black paper shows there.
        const std::uint32_t color = shot().picture(9 * 8 + 4, 4 * 8 + 4, 640);
        seenOn = seenOn || color == WHITE;
        seenOff = seenOff || color == BLACK;
        EXPECT_TRUE(color == WHITE || color == BLACK) << std::hex << color;
    }
    EXPECT_TRUE(seenOn);
    EXPECT_TRUE(seenOff);
}

TEST_F(WindowConsole, LineInputCursorInvertsTheCellInGraphics) {
    display().setScreenMode(ScreenMode::GRAPHICS_40);
    display().setColor(1);  // dim set: entry 3 is light grey
    display().locate(2, 3);
    display().printText("A", false);
    // Printing moved the position on to column 4, so the cursor is put back on the A it is to
    // invert.
    display().moveCursor(2, 3);
    display().setCursorShape(CursorShape::OVERWRITE);
    // The overwrite cursor swaps ink and paper in the whole cell.
    EXPECT_EQ(cellColors(shot(), 2, 3), glyphColors(LETTER_A, cga(1), LIGHT_GREY));

    display().setCursorShape(CursorShape::INSERT);
    std::vector<std::uint32_t> expected = glyphColors(LETTER_A, LIGHT_GREY, cga(1));
    const std::vector<std::uint32_t> inverted = glyphColors(LETTER_A, cga(1), LIGHT_GREY);
    std::copy(inverted.begin() + 32, inverted.end(), expected.begin() + 32);
    EXPECT_EQ(cellColors(shot(), 2, 3), expected);

    display().setCursorShape(CursorShape::HIDDEN);
    // Hiding the cursor must bring back the plain glyph, with nothing of the inverted half left.
    EXPECT_EQ(cellColors(shot(), 2, 3), glyphColors(LETTER_A, LIGHT_GREY, cga(1)));
}

TEST_F(WindowConsole, CursorMovesWithoutLeavingATrace) {
    display().setScreenMode(ScreenMode::GRAPHICS_40);
    display().moveCursor(4, 4);
    display().setCursorShape(CursorShape::OVERWRITE);
    display().moveCursor(4, 5);
    display().noteEdits();
    const Shot s = shot();
    // The cell the cursor left must be plain paper again.
    EXPECT_EQ(cellColors(s, 4, 4), std::vector<std::uint32_t>(64, BLACK));
    // No colour has been set in this test, and entry 3 is white at the start, so inverting an
    // empty cell turns all 64 pixels white.
    EXPECT_EQ(cellColors(s, 4, 5), std::vector<std::uint32_t>(64, WHITE));
}

TEST(WindowHostOpen, OpensFullScreenOnTheDesktopsSize) {
    std::string why;
    std::optional<WindowHost> full = openTestWindow(why, true);
    ASSERT_TRUE(full.has_value()) << why;
    EXPECT_TRUE(full->fullScreen());
    SDL_DisplayMode desktop{};
    // The size to expect is asked of SDL, as it belongs to the video driver; it takes the place of
    // the width and height given in the options.
    ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &desktop), 0);
    int width = 0;
    int height = 0;
    // Just the two sizes are of interest here; they come back through the references, and the
    // pixels are dropped.
    static_cast<void>(full->readPixels(width, height));
    EXPECT_EQ(width, desktop.w);
    EXPECT_EQ(height, desktop.h);
}

// --- keys ----------------------------------------------------------------------

void pushKey(SDL_Scancode scancode, SDL_Keycode sym, Uint16 mod, Uint8 repeat = 0) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    event.key.repeat = repeat;
    event.key.keysym.scancode = scancode;
    event.key.keysym.sym = sym;
    event.key.keysym.mod = mod;
    // SDL_PushEvent returns 1 when the event was queued, 0 when a filter dropped it and a negative
    // number on an error. A failed assertion leaves this helper but not the test that called it.
    ASSERT_EQ(SDL_PushEvent(&event), 1);
}

// A key-up on its own; tests that don't push one leave the key held as far as the queue tells.
void releaseKey(SDL_Scancode scancode, SDL_Keycode sym) {
    SDL_Event event{};
    event.type = SDL_KEYUP;
    event.key.state = SDL_RELEASED;
    event.key.keysym.scancode = scancode;
    event.key.keysym.sym = sym;
    ASSERT_EQ(SDL_PushEvent(&event), 1);
}

void pushText(const char* utf8) {
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    // The event holds a fixed array of 32 bytes, its closing zero included; a longer text would be
    // cut. One event may carry several characters.
    SDL_strlcpy(event.text.text, utf8, sizeof(event.text.text));
    ASSERT_EQ(SDL_PushEvent(&event), 1);
}

// Sets the kind of window event and leaves the window's id at 0.
void pushWindowEvent(SDL_WindowEventID what) {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = what;
    ASSERT_EQ(SDL_PushEvent(&event), 1);
}

struct KeyCase {
    const char* name;
    SDL_Scancode scancode;
    SDL_Keycode sym;
    Uint16 mod;
    std::optional<KeyPress> key;  // nullopt: no key at all
};

// GoogleTest prints a failing parameter with this operator, found through KeyCase's namespace;
// without it the output would be the bytes of the struct.
std::ostream& operator<<(std::ostream& out, const KeyCase& c) {
    return out << c.name;
}

// Left-hand keys under short names for the table; rows that try a right-hand key write its KMOD
// constant out.
constexpr Uint16 NONE = KMOD_NONE;
constexpr Uint16 SHIFT = KMOD_LSHIFT;
constexpr Uint16 CTRL = KMOD_LCTRL;
constexpr Uint16 ALT = KMOD_LALT;
constexpr Uint16 NUM = KMOD_NUM;

// Joins the console fixture with the table's parameter, so each row runs with a window of its own.
class WindowKeys : public WindowConsole, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(WindowKeys, PressGivesThePcKey) {
    const KeyCase& c = GetParam();
    pushKey(c.scancode, c.sym, c.mod);
    const HostInput input = window().readKey(KeyWait::POLL);
    if (c.key) {
        ASSERT_EQ(input.kind, HostInput::Kind::KEY);
        // Compared as integers so that a failure prints numbers; a code of type uint8_t would be
        // printed as a character.
        EXPECT_EQ(static_cast<int>(input.key.kind), static_cast<int>(c.key->kind));
        EXPECT_EQ(static_cast<int>(input.key.code), static_cast<int>(c.key->code));
    } else {
        // For a plain letter this is right too: its character comes with a text event, and no text
        // is pushed here.
        EXPECT_EQ(input.kind, HostInput::Kind::NONE);
    }
}

// A row expecting an extended key, given by its PC scan code: 59 for F1, 75 for Left.
KeyCase ext(const char* name, SDL_Scancode scancode, SDL_Keycode sym, Uint16 mod,
            std::uint8_t code) {
    return {name, scancode, sym, mod, extendedKey(code)};
}
// A row expecting a character key, given by its code: 13 for Enter, 1 for Ctrl+A.
KeyCase chr(const char* name, SDL_Scancode scancode, SDL_Keycode sym, Uint16 mod,
            std::uint8_t code) {
    return {name, scancode, sym, mod, characterKey(code)};
}
// A row whose key-down alone must give no key, either because the PC has none for it or because
// its character arrives as text.
KeyCase nothing(const char* name, SDL_Scancode scancode, SDL_Keycode sym, Uint16 mod) {
    return {name, scancode, sym, mod, std::nullopt};
}

// F1 to F10 run in step: 59 to 68 alone, 84 to 93 with Shift, 94 to 103 with Ctrl and 104 to 113
// with Alt. F11 and F12 stand apart, from 133 to 140 in pairs, one pair for each modifier. Alt
// with 1 to 9 and 0 gives 120 to 129. On the keypad Shift undoes NumLock, so the 3 is Page Down
// again, and Ctrl gives the navigation key with NumLock on or off. Letters go by the layout's
// symbol where it is Latin, else by the key's place.
INSTANTIATE_TEST_SUITE_P(
    Window, WindowKeys,
    ::testing::Values(
        KeyCase{"ctrl_pause", SDL_SCANCODE_PAUSE, SDLK_PAUSE, CTRL, BREAK_KEY},
        KeyCase{"ctrl_scroll_lock", SDL_SCANCODE_SCROLLLOCK, SDLK_SCROLLLOCK, KMOD_RCTRL,
                BREAK_KEY},
        nothing("pause", SDL_SCANCODE_PAUSE, SDLK_PAUSE, NONE),
        nothing("scroll_lock", SDL_SCANCODE_SCROLLLOCK, SDLK_SCROLLLOCK, NONE),
        ext("f1", SDL_SCANCODE_F1, SDLK_F1, NONE, 59),
        ext("shift_f1", SDL_SCANCODE_F1, SDLK_F1, SHIFT, 84),
        ext("ctrl_f1", SDL_SCANCODE_F1, SDLK_F1, CTRL, 94),
        ext("alt_f1", SDL_SCANCODE_F1, SDLK_F1, ALT, 104),
        ext("f10", SDL_SCANCODE_F10, SDLK_F10, NONE, 68),
        ext("shift_f10", SDL_SCANCODE_F10, SDLK_F10, KMOD_RSHIFT, 93),
        ext("ctrl_f10", SDL_SCANCODE_F10, SDLK_F10, CTRL, 103),
        ext("alt_f10", SDL_SCANCODE_F10, SDLK_F10, ALT, 113),
        ext("f11", SDL_SCANCODE_F11, SDLK_F11, NONE, 133),
        ext("shift_f11", SDL_SCANCODE_F11, SDLK_F11, SHIFT, 135),
        ext("ctrl_f11", SDL_SCANCODE_F11, SDLK_F11, CTRL, 137),
        ext("alt_f11", SDL_SCANCODE_F11, SDLK_F11, ALT, 139),
        ext("f12", SDL_SCANCODE_F12, SDLK_F12, NONE, 134),
        ext("shift_f12", SDL_SCANCODE_F12, SDLK_F12, SHIFT, 136),
        ext("ctrl_f12", SDL_SCANCODE_F12, SDLK_F12, CTRL, 138),
        ext("alt_f12", SDL_SCANCODE_F12, SDLK_F12, ALT, 140),
        ext("home", SDL_SCANCODE_HOME, SDLK_HOME, NONE, 71),
        ext("up", SDL_SCANCODE_UP, SDLK_UP, NONE, 72),
        ext("page_up", SDL_SCANCODE_PAGEUP, SDLK_PAGEUP, NONE, 73),
        ext("left", SDL_SCANCODE_LEFT, SDLK_LEFT, NONE, 75),
        ext("right", SDL_SCANCODE_RIGHT, SDLK_RIGHT, NONE, 77),
        ext("end", SDL_SCANCODE_END, SDLK_END, NONE, 79),
        ext("down", SDL_SCANCODE_DOWN, SDLK_DOWN, NONE, 80),
        ext("page_down", SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN, NONE, 81),
        ext("insert", SDL_SCANCODE_INSERT, SDLK_INSERT, NONE, 82),
        ext("delete", SDL_SCANCODE_DELETE, SDLK_DELETE, NONE, 83),
        ext("shift_left", SDL_SCANCODE_LEFT, SDLK_LEFT, SHIFT, 75),
        ext("ctrl_left", SDL_SCANCODE_LEFT, SDLK_LEFT, CTRL, 115),
        ext("ctrl_right", SDL_SCANCODE_RIGHT, SDLK_RIGHT, KMOD_RCTRL, 116),
        ext("ctrl_end", SDL_SCANCODE_END, SDLK_END, CTRL, 117),
        ext("ctrl_page_down", SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN, CTRL, 118),
        ext("ctrl_home", SDL_SCANCODE_HOME, SDLK_HOME, CTRL, 119),
        ext("ctrl_page_up", SDL_SCANCODE_PAGEUP, SDLK_PAGEUP, CTRL, 132),
        ext("keypad_left_numlock_off", SDL_SCANCODE_KP_4, SDLK_KP_4, NONE, 75),
        ext("keypad_home_numlock_off", SDL_SCANCODE_KP_7, SDLK_KP_7, NONE, 71),
        ext("keypad_delete_numlock_off", SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD, NONE, 83),
        ext("keypad_insert_numlock_off", SDL_SCANCODE_KP_0, SDLK_KP_0, NONE, 82),
        ext("keypad_page_down_shift_over_numlock", SDL_SCANCODE_KP_3, SDLK_KP_3, NUM | SHIFT, 81),
        nothing("keypad_digit_numlock_on", SDL_SCANCODE_KP_4, SDLK_KP_4, NUM),
        ext("ctrl_keypad_home", SDL_SCANCODE_KP_7, SDLK_KP_7, CTRL, 119),
        ext("ctrl_keypad_right_numlock_on", SDL_SCANCODE_KP_6, SDLK_KP_6, NUM | CTRL, 116),
        ext("shift_tab", SDL_SCANCODE_TAB, SDLK_TAB, SHIFT, 15),
        chr("tab", SDL_SCANCODE_TAB, SDLK_TAB, NONE, 9),
        chr("escape", SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, NONE, 27),
        chr("enter", SDL_SCANCODE_RETURN, SDLK_RETURN, NONE, 13),
        chr("keypad_enter", SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, NUM, 13),
        chr("ctrl_enter", SDL_SCANCODE_RETURN, SDLK_RETURN, CTRL, 10),
        chr("backspace", SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, NONE, 8),
        chr("ctrl_a", SDL_SCANCODE_A, SDLK_a, CTRL, 1),
        chr("ctrl_c", SDL_SCANCODE_C, SDLK_c, CTRL, 3),
        chr("ctrl_shift_c", SDL_SCANCODE_C, SDLK_c, CTRL | SHIFT, 3),
        chr("ctrl_z", SDL_SCANCODE_Z, SDLK_z, KMOD_RCTRL, 26),
        // On a French layout the key in the place of Q types an A.
        chr("ctrl_a_azerty", SDL_SCANCODE_Q, SDLK_a, CTRL, 1),
        // A Cyrillic layout: the key's place stands for its letter.
        chr("ctrl_c_cyrillic", SDL_SCANCODE_C, 0x0441, CTRL, 3),
        chr("ctrl_left_bracket", SDL_SCANCODE_LEFTBRACKET, SDLK_LEFTBRACKET, CTRL, 27),
        chr("ctrl_backslash", SDL_SCANCODE_BACKSLASH, SDLK_BACKSLASH, CTRL, 28),
        chr("ctrl_right_bracket", SDL_SCANCODE_RIGHTBRACKET, SDLK_RIGHTBRACKET, CTRL, 29),
        chr("ctrl_6", SDL_SCANCODE_6, SDLK_6, CTRL, 30),
        chr("ctrl_minus", SDL_SCANCODE_MINUS, SDLK_MINUS, CTRL, 31),
        ext("ctrl_2", SDL_SCANCODE_2, SDLK_2, CTRL, scan::CTRL_2),
        nothing("ctrl_1", SDL_SCANCODE_1, SDLK_1, CTRL),
        ext("alt_a", SDL_SCANCODE_A, SDLK_a, ALT, 30),
        ext("alt_shift_m", SDL_SCANCODE_M, SDLK_m, ALT | SHIFT, 50),
        ext("alt_q", SDL_SCANCODE_Q, SDLK_q, ALT, 16),
        ext("alt_z", SDL_SCANCODE_Z, SDLK_z, ALT, 44),
        ext("alt_1", SDL_SCANCODE_1, SDLK_1, ALT, 120),
        ext("alt_9", SDL_SCANCODE_9, SDLK_9, ALT, 128),
        ext("alt_0", SDL_SCANCODE_0, SDLK_0, ALT, 129),
        ext("alt_minus", SDL_SCANCODE_MINUS, SDLK_MINUS, ALT, 130),
        ext("alt_equals", SDL_SCANCODE_EQUALS, SDLK_EQUALS, ALT, 131),
        // A French layout's top row has no digits on it unshifted.
        ext("alt_1_azerty", SDL_SCANCODE_1, SDLK_AMPERSAND, ALT, 120),
        ext("ctrl_print_screen", SDL_SCANCODE_PRINTSCREEN, SDLK_PRINTSCREEN, CTRL, 114),
        nothing("print_screen", SDL_SCANCODE_PRINTSCREEN, SDLK_PRINTSCREEN, NONE),
        // Right Alt is AltGr: its characters come as text.
        nothing("altgr_q", SDL_SCANCODE_Q, SDLK_q, KMOD_RALT),
        nothing("plain_letter", SDL_SCANCODE_A, SDLK_a, NONE),
        nothing("shifted_letter", SDL_SCANCODE_A, SDLK_a, SHIFT),
        nothing("ctrl_alt_letter", SDL_SCANCODE_A, SDLK_a, CTRL | ALT)),
    testing::CaseNames{});

TEST_F(WindowConsole, TextInputGivesCodePage437Characters) {
    pushText("a\xC3\xA9\xE2\x96\x88");  // a, é, █
    // One text event gives three keys, one for each call and in the order typed. The two bytes of
    // é become the single code 130.
    for (const std::uint8_t code : {std::uint8_t{'a'}, std::uint8_t{130}, BLOCK_CHAR}) {
        const HostInput input = window().readKey(KeyWait::POLL);
        ASSERT_EQ(input.kind, HostInput::Kind::KEY);
        EXPECT_EQ(input.key, characterKey(code));
    }
    EXPECT_EQ(window().readKey(KeyWait::POLL).kind, HostInput::Kind::NONE);
}

TEST_F(WindowConsole, ACharacterOutsideCodePage437BeepsInsteadOfTyping) {
    // The sound device is closed until something has to sound, which lets the last line tell that
    // the bell rang.
    EXPECT_FALSE(window().hasSound());
    pushText("\xE2\x82\xAC");  // €
    pushText("x");
    // A single poll passes over the euro sign, which has no code to give, and goes on to the x
    // behind it.
    const HostInput input = window().readKey(KeyWait::POLL);
    ASSERT_EQ(input.kind, HostInput::Kind::KEY);
    EXPECT_EQ(input.key, characterKey('x'));
    EXPECT_TRUE(window().hasSound()) << "the bell opened the (dummy) sound device";
}

TEST_F(WindowConsole, TheTextOfAnAltOrCtrlChordIsNotTypedAsWell) {
    pushKey(SDL_SCANCODE_A, SDLK_a, ALT);
    pushText("a");
    // A chord that gives no key still has its text dropped, otherwise a 1 would be typed here.
    pushKey(SDL_SCANCODE_1, SDLK_1, CTRL);  // nothing on the PC
    pushText("1");
    // A press without Ctrl or Alt ends the dropping: the b gives nothing on its key-down, and its
    // text must come through.
    pushKey(SDL_SCANCODE_B, SDLK_b, NONE);
    pushText("b");
    // 30 is the scan code of Alt+A, the same as in the table above.
    EXPECT_EQ(window().readKey(KeyWait::POLL).key, extendedKey(30));
    EXPECT_EQ(window().readKey(KeyWait::POLL).key, characterKey('b'));
    EXPECT_EQ(window().readKey(KeyWait::POLL).kind, HostInput::Kind::NONE);
}

TEST_F(WindowConsole, AltEnterTogglesFullScreenOnceIgnoringItsRepeat) {
    ASSERT_FALSE(window().fullScreen());
    pushKey(SDL_SCANCODE_RETURN, SDLK_RETURN, ALT);
    // The last argument marks these two as the repeats that a held key sends.
    pushKey(SDL_SCANCODE_RETURN, SDLK_RETURN, ALT, 1);
    pushKey(SDL_SCANCODE_RETURN, SDLK_RETURN, ALT, 1);
    // One poll works through all the queued presses, and Alt+Enter is not handed to the program as
    // a key.
    EXPECT_EQ(window().readKey(KeyWait::POLL).kind, HostInput::Kind::NONE);
    EXPECT_TRUE(window().fullScreen());

    // The keypad's Enter and the right Alt count as well. This is a new press, not a repeat, so it
    // switches back.
    pushKey(SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, KMOD_RALT);
    EXPECT_EQ(window().readKey(KeyWait::POLL).kind, HostInput::Kind::NONE);
    EXPECT_FALSE(window().fullScreen());
}

TEST_F(WindowConsole, ClosingTheWindowEndsInputForGood) {
    pushKey(SDL_SCANCODE_A, SDLK_a, CTRL);
    pushWindowEvent(SDL_WINDOWEVENT_CLOSE);
    // The close wins over the Ctrl+A queued before it: that key is not delivered first.
    EXPECT_EQ(window().readKey(KeyWait::BLOCK).kind, HostInput::Kind::CLOSE);
    // The close is remembered. Its event has been used up by now, yet polling and idling go on
    // reporting it.
    EXPECT_EQ(window().readKey(KeyWait::POLL).kind, HostInput::Kind::CLOSE);
    EXPECT_EQ(window().idle().kind, HostInput::Kind::CLOSE);
}

TEST_F(WindowConsole, QuitEventClosesToo) {
    // SDL sends this event when the whole application is asked to end, not one window; the program
    // sees the same CLOSE.
    SDL_Event event{};
    event.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&event), 1);
    EXPECT_EQ(window().readKey(KeyWait::POLL).kind, HostInput::Kind::CLOSE);
}

TEST_F(WindowConsole, DiscardingTypeAheadDropsKeysButNotTheClose) {
    pushKey(SDL_SCANCODE_F1, SDLK_F1, NONE);
    pushText("abc");
    // Both kinds of typing are dropped, the key that comes with its press and the characters that
    // come as text.
    window().discardTypeAhead();
    EXPECT_EQ(window().readKey(KeyWait::POLL).kind, HostInput::Kind::NONE);

    pushText("d");
    pushWindowEvent(SDL_WINDOWEVENT_CLOSE);
    // The close stands behind the d in the queue. Discarding must take the d and still leave the
    // close to be reported.
    window().discardTypeAhead();
    EXPECT_EQ(window().readKey(KeyWait::POLL).kind, HostInput::Kind::CLOSE);
}

TEST_F(WindowConsole, IdleHandlesWindowEventsAndLeavesTheKeysOut) {
    pushText("a");
    // idle() takes the text event off the queue and drops it, so the poll that follows finds no
    // key.
    EXPECT_EQ(window().idle().kind, HostInput::Kind::NONE);
    EXPECT_EQ(window().readKey(KeyWait::POLL).kind, HostInput::Kind::NONE);
}

// A follower's watch: a key typed into the window, and otherwise no key once
// the frames' descriptor can be read, long before the watch's moment.
TEST_F(WindowConsole, AWatchGivesTheWindowsKeyOrEndsAtTheFramesDescriptor) {
    testing::Pipe frames;
    // Each call sets a new moment 60 seconds ahead, so the watches don't share one limit.
    const auto watch = [&] {
        return window().watch(
            KeyWait::watching(frames.readEnd(), HostClock::now() + std::chrono::seconds{60}));
    };
    pushText("a");
    const HostInput typed = watch();
    ASSERT_EQ(typed.kind, HostInput::Kind::KEY);
    EXPECT_EQ(typed.key, characterKey('a'));
    frames.write("f");
    const HostTime start = HostClock::now();
    EXPECT_EQ(watch().kind, HostInput::Kind::NONE);
    // Half the watch's 60 seconds: far more than a slow machine needs, yet short enough to show
    // that the descriptor ended the watch and not its moment.
    EXPECT_LT(HostClock::now() - start, std::chrono::seconds{30});
    pushWindowEvent(SDL_WINDOWEVENT_CLOSE);
    // Nothing in the test has read the byte, so the pipe may still be readable here; the close has
    // to be reported all the same.
    EXPECT_EQ(watch().kind, HostInput::Kind::CLOSE);
}

// A window whose keys are the bytes read from `keys`.
Host windowWithKeysFrom(int keys) {
    useDummyDrivers();
    std::string why;
    std::optional<WindowHost> opened = WindowHost::open(
        why,
        WindowOptions{
            false, WINDOW_WIDTH, WINDOW_HEIGHT, "software", {}, {}, KeySource{StdinKeys{keys}}});
    EXPECT_TRUE(opened.has_value()) << why;
    // ASSERT_TRUE cannot be used in a function that returns a value, and EXPECT_TRUE goes on, so a
    // throw ends the test before the empty optional is moved from.
    if (!opened) {
        throw std::runtime_error(why);
    }
    return Host{std::in_place_type<WindowHost>, std::move(*opened)};
}

// With standard input redirected the keys are its bytes; the window still
// answers its events, and of them only its closing counts.
TEST(WindowRedirectedKeys, ComeFromStandardInputAndTheWindowOnlyCloses) {
    // Declared before the host and so destroyed after it: the descriptor stays open for as long as
    // the host may read from it.
    testing::Pipe input;
    Host host = windowWithKeysFrom(input.readEnd());
    pushText("a");
    input.write("b");
    // The window's a was queued first, but the key must be the b from the pipe.
    const HostInput first = hostReadKey(host, KeyWait::BLOCK);
    ASSERT_EQ(first.kind, HostInput::Kind::KEY);
    EXPECT_EQ(first.key, characterKey('b'));
    // The a was not put aside for later either.
    EXPECT_EQ(hostReadKey(host, KeyWait::POLL).kind, HostInput::Kind::NONE);
    pushWindowEvent(SDL_WINDOWEVENT_CLOSE);
    // The pipe is open and empty, so this blocking read can end through the window's close alone.
    EXPECT_EQ(hostReadKey(host, KeyWait::BLOCK).kind, HostInput::Kind::CLOSE);
}

// The same in a watch: the bytes' key, not the window's.
TEST(WindowRedirectedKeys, AWatchTakesStandardInputsKeyAndPassesOverTheWindows) {
    testing::Pipe input;
    Host host = windowWithKeysFrom(input.readEnd());
    pushText("a");
    // -1 is no file's descriptor, so there are no frames to wake up for. The moment is fixed once
    // and serves both watches below.
    const KeyWait watch = KeyWait::watching(-1, HostClock::now() + std::chrono::seconds{60});
    EXPECT_EQ(hostReadKey(host, watch).kind, HostInput::Kind::NONE);
    // The byte is written after the first watch has returned, so that one had nothing but the
    // window's text to look at.
    input.write("b");
    const HostInput typed = hostReadKey(host, watch);
    ASSERT_EQ(typed.kind, HostInput::Kind::KEY);
    EXPECT_EQ(typed.key, characterKey('b'));
}

TEST_F(WindowConsole, PresentsWhenTheProgramWaits) {
    display().setScreenMode(ScreenMode::GRAPHICS_40);
    // Lets the window handle its own first events before the count is taken, so their redraw is
    // not counted as the program's.
    ASSERT_TRUE(keyboard().pollKey().empty());
    const long start = window().presents();
    // 234 blocks fill five rows of 40 and 34 cells of the sixth, each printed by a call of its
    // own. Presenting once for each call would raise the count by 234.
    for (int block = 0; block < 234; ++block) {
        display().printText(std::string(1, static_cast<char>(BLOCK_CHAR)), false);
    }
    display().setColor(5);
    EXPECT_LE(window().presents(), start + 1) << "drawing presents at most once a refresh";
    ASSERT_TRUE(keyboard().pollKey().empty());
    const long drawn = window().presents();
    EXPECT_GE(drawn, start + 1) << "the wait shows what was drawn";
    display().setColor(5);
    // Colour 5 is already in force, so this wait has nothing new to show.
    ASSERT_TRUE(keyboard().pollKey().empty());
    EXPECT_EQ(window().presents(), drawn) << "the colour in force changes nothing";
}

// A hold far longer than the steps between the calls below, so a loaded
// machine cannot let it run out before the test looks.
TEST(WindowFlashHold, ShowsTheBlackWhenTheHoldEndsAndPresentsNothingItLeavesOut) {
    constexpr std::chrono::milliseconds HOLD{300};
    useDummyDrivers();
    std::string why;
    std::optional<WindowHost> opened = WindowHost::open(
        why, WindowOptions{false, WINDOW_WIDTH, WINDOW_HEIGHT, "software", {}, {}, {}});
    ASSERT_TRUE(opened.has_value()) << why;
    Host host{std::in_place_type<WindowHost>, std::move(*opened)};
    // A reference into the variant, good for as long as host is neither moved nor given another
    // value.
    WindowHost& window = std::get<WindowHost>(host);
    DisplayService display(host);
    display.setFlashHold(HOLD);
    display.setScreenMode(ScreenMode::GRAPHICS_40);
    // The window's own first events (shown, exposed) redraw it once.
    ASSERT_EQ(window.readKey(KeyWait::POLL).kind, HostInput::Kind::NONE);
    // Pixel 0 is the window's top left corner. It lies in the border, which shows the background
    // colour.
    const auto corner = [&window] {
        int width = 0;
        int height = 0;
        return window.readPixels(width, height).at(0);
    };
    display.startStrobeRun();
    // The first flash of the run is shown at once, and its hold of 300 ms starts.
    display.setColor(15);
    display.showPending();
    // Taken after the flash was shown, so twice the hold from here is certainly past the hold's
    // end.
    const HostTime flashed = HostClock::now();
    const long presents = window.presents();
    // This black falls within the hold and waits. The white after it comes while the black is
    // still waiting, so that flash is left out and neither of the two is presented.
    display.setColor(0);
    display.showPending();
    display.setColor(15);
    display.showPending();
    EXPECT_EQ(window.presents(), presents) << "the held rest and a flash left out";
    EXPECT_EQ(corner(), WHITE);
    // Waits 600 ms from the flash, while the hold ends after 300. What becomes due is the black,
    // although 15 was the last colour set, because that second flash was left out.
    display.waitUntil(flashed + 2 * HOLD, HostDuration::zero());
    EXPECT_EQ(window.presents(), presents + 1) << "the black, once, when the hold ended";
    EXPECT_EQ(corner(), BLACK);
    display.endStrobeRun();
    display.giveBack(true);
}

// On the host's own clock a wait takes no time, so the tests see what a
// wait does over seconds at once.
TEST_F(WindowConsole, AWaitForAKeyWakesUpToBlinkTheTextCursor) {
    enterText80();
    display().setCursorShape(CursorShape::OVERWRITE);
    // Shows the mode and the cursor before the count starts, so the presents counted later come
    // from the wait itself.
    display().showPending();
    window().keepOwnTime();
    const long before = window().presents();
    // The blink turns every 133 ms: 700 ms see five turns.
    const HostTime until = window().now() + std::chrono::milliseconds(700);
    EXPECT_EQ(window().readKey(KeyWait::upTo(until)).kind, HostInput::Kind::NONE);
    // Waking up to draw must not cut the wait short.
    EXPECT_GE(window().now(), until);
    EXPECT_GE(window().presents() - before, 5);
}

TEST_F(WindowConsole, AWaitForAKeyWithNothingBlinkingPresentsNothing) {
    display().setScreenMode(ScreenMode::GRAPHICS_40);
    display().setCursorShape(CursorShape::OVERWRITE);  // the graphics cursor stays
    // The window's own events (shown, exposed) redraw it once.
    ASSERT_EQ(window().readKey(KeyWait::POLL).kind, HostInput::Kind::NONE);
    window().keepOwnTime();
    const long before = window().presents();
    // Longer than the longest wait for an event: the wait wakes up and
    // still draws nothing.
    const HostTime until = window().now() + std::chrono::seconds(3);
    EXPECT_EQ(window().readKey(KeyWait::upTo(until)).kind, HostInput::Kind::NONE);
    EXPECT_GE(window().now(), until);
    // Exactly equal, not just few: a cursor that doesn't blink gives the wait no reason to draw.
    EXPECT_EQ(window().presents(), before);
}

TEST_F(WindowConsole, AnswersAPromptTypedIntoTheWindow) {
    display().setScreenMode(ScreenMode::GRAPHICS_40);
    // All the typing is queued before the prompt starts, which must read it as type-ahead. Left
    // goes back onto the y, and the Y then overwrites it, so the answer is one capital letter.
    pushText("y");
    pushKey(SDL_SCANCODE_LEFT, SDLK_LEFT, NONE);
    releaseKey(SDL_SCANCODE_LEFT, SDLK_LEFT);
    pushText("Y");  // typed through an input method: no key-down of its own
    pushKey(SDL_SCANCODE_RETURN, SDLK_RETURN, NONE);
    EXPECT_EQ(keyboard().promptText("Do you have a color monitor? (Y/N) "), "Y");
    // The line's cursor is hidden again once the answer has been given.
    EXPECT_EQ(display().state().cursor, CursorShape::HIDDEN);
}

TEST_F(WindowConsole, ClosingTheWindowAtAPromptEndsTheProgramNormally) {
    display().setScreenMode(ScreenMode::GRAPHICS_40);
    pushWindowEvent(SDL_WINDOWEVENT_CLOSE);
    try {
        // The call has to leave by throwing ProgramEnd. Coming back with a number, even 0, would
        // reach FAIL().
        static_cast<void>(keyboard().promptNumber("NUMBER: "));
        FAIL() << "the prompt returned";
    } catch (const ProgramEnd& end) {
        EXPECT_EQ(end.kind, EndingKind::NORMAL);
    }
}

TEST_F(WindowConsole, GivingBackClosesTheWindowAndSdl) {
    display().setScreenMode(ScreenMode::GRAPHICS_40);
    display().giveBack(true);
    // SDL_WasInit gives the bits of the subsystems asked for that are running; 0 means video has
    // been shut down.
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0U);
    int width = 1;
    int height = 1;
    // With the window gone there are no pixels to read, and the call returns an empty vector
    // instead of failing.
    EXPECT_TRUE(window().readPixels(width, height).empty());
    // Even a blocking read must return here, as no event could arrive to end it.
    EXPECT_EQ(window().readKey(KeyWait::BLOCK).kind, HostInput::Kind::CLOSE);
    window().beep();  // no device any more: nothing happens
}

TEST(WindowHostOpen, FailsWithAReasonWithoutADisplay) {
    // SDL finds no driver of this name, so starting its video fails as it would on a machine
    // without a display.
    setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
    std::string why;
    const std::optional<WindowHost> window = WindowHost::open(why);
    EXPECT_FALSE(window.has_value());
    EXPECT_NE(why.find("cannot open the display"), std::string::npos) << why;
    // Asked with 0, SDL_WasInit reports all the subsystems. A failed open must leave none of them
    // running.
    EXPECT_EQ(SDL_WasInit(0), 0U);
    // The environment belongs to the whole process, so the false name is replaced before other
    // tests run. The checks above are EXPECTs, so a failed one still gets here.
    useDummyDrivers();
}

TEST(WindowHostOpen, MovesWithoutClosingTwice) {
    std::string why;
    std::optional<WindowHost> first = openTestWindow(why);
    ASSERT_TRUE(first.has_value()) << why;
    WindowHost second = std::move(*first);
    // Destroys the moved-from host while the second one is in use. SDL must keep running for the
    // new owner.
    first.reset();
    EXPECT_NE(SDL_WasInit(SDL_INIT_VIDEO), 0U) << "the moved-from host must not quit SDL";
    int width = 0;
    int height = 0;
    // 1400 * 960 is 1,344,000 pixels: the window survived the move at its full size.
    EXPECT_EQ(second.readPixels(width, height).size(),
              static_cast<std::size_t>(WINDOW_WIDTH * WINDOW_HEIGHT));
}

// --- the picture's bytes, without a window ------------------------------------

DisplayState graphicsState(ColorNumber background) {
    DisplayState state;
    state.mode = ScreenMode::GRAPHICS_40;
    state.width = 40;
    state.frameWidth = 320;
    state.background = background;
    // The same rule as in the window's tests: backgrounds from 8 up take the light set.
    state.lightSet = background >= 8;
    // Marks the whole screen as changed, so tests may write into the frame directly and the first
    // update still converts it.
    state.changes.mode = true;
    return state;
}

TEST(WindowPicture, PaletteEntriesGiveTheLightAndTheDimSet) {
    struct Case {
        ColorNumber background;
        // Entry 0 is the background itself. The others are 3, 5 and 7, or each of these plus 8 in
        // the light set.
        std::array<int, 4> colors;
    };
    for (const Case& c : {Case{0, {0, 3, 5, 7}}, Case{4, {4, 3, 5, 7}}, Case{8, {8, 11, 13, 15}},
                          Case{15, {15, 11, 13, 15}}}) {
        DisplayState state = graphicsState(c.background);
        for (int value = 0; value < 4; ++value) {
            // The first four pixels of the top line hold the four palette values, so x is also the
            // value expected there.
            state.frame[static_cast<std::size_t>(value)] = static_cast<std::uint8_t>(value);
        }
        WindowPicture picture;
        picture.update(state, true);
        for (int value = 0; value < 4; ++value) {
            EXPECT_EQ(picture.color(value, 0), cga(c.colors.at(static_cast<std::size_t>(value))))
                << "background " << int{c.background} << " value " << value;
        }
        EXPECT_EQ(picture.borderColor(), cga(c.background));
    }
}

TEST(WindowPicture, AFollowersColourIsEntryZeroAndTheBorder) {
    DisplayState state = graphicsState(8);
    // An exact colour that need not be one of the sixteen. It replaces number 8 in entry 0 and in
    // the border.
    state.exactBackgroundRgb = 0x643219;
    state.frame[1] = 3;
    WindowPicture picture;
    picture.update(state, true);
    EXPECT_EQ(picture.color(0, 0), 0x643219U);
    // The other entries still follow the set chosen by background 8, so entry 3 is white.
    EXPECT_EQ(picture.color(1, 0), cga(15));
    EXPECT_EQ(picture.borderColor(), 0x643219U);
}

TEST(WindowPicture, APaletteChangeConvertsEveryLineAndRedrawsNoByte) {
    DisplayState state = graphicsState(0);
    state.frame[100] = 3;
    WindowPicture picture;
    picture.update(state, true);
    // Empties the range of dirty lines, so that what is found there later comes from the second
    // update alone.
    picture.markDrawn();
    state.changes = ScreenChanges{};
    state.changes.palette = true;
    state.background = 12;
    // The state is plain data and nothing derives this flag from the background, so it has to be
    // set along with it.
    state.lightSet = true;
    picture.update(state, true);
    EXPECT_EQ(picture.dirtyLines().first, 0);
    // The range is half open: `end` is the line after the last dirty one, here the picture's
    // height.
    EXPECT_EQ(picture.dirtyLines().end, WindowPicture::HEIGHT);
    // The stored value of the pixel stays 3; its colour alone has changed, from light grey to
    // white.
    EXPECT_EQ(picture.index(100, 0), 3);
    EXPECT_EQ(picture.color(100, 0), WHITE);
    EXPECT_EQ(picture.color(0, 0), cga(12));
}

TEST(WindowPicture, OnlyChangedRowsAreConvertedAgain) {
    DisplayState state = graphicsState(0);
    WindowPicture picture;
    picture.update(state, true);
    picture.markDrawn();
    state.changes = ScreenChanges{};
    state.changes.markRow(3);
    picture.update(state, true);
    EXPECT_EQ(picture.dirtyLines().first, 16);
    EXPECT_EQ(picture.dirtyLines().end, 24);
}

TEST(WindowPicture, TextCellsTakeTheirAttributeAndBlink) {
    DisplayState state;
    state.changes.mode = true;
    // An attribute is the ink, the paper and whether the cell blinks. The cells here count from 0,
    // unlike the rows and columns of the display.
    state.cells[0][0] = Cell{LETTER_A, Attribute{14, 1, false}};
    state.cells[0][1] = Cell{BLOCK_CHAR, Attribute{15, 4, true}};
    WindowPicture picture;
    picture.update(state, true);
    EXPECT_TRUE(picture.blinks());
    for (int y = 0; y < CELL_PIXELS; ++y) {
        for (int x = 0; x < CELL_PIXELS; ++x) {
            EXPECT_EQ(picture.color(x, y), glyphBit(LETTER_A, x, y) ? cga(14) : cga(1));
            // The second cell starts 8 pixels to the right. In the on phase its block covers the
            // whole cell in colour 15.
            EXPECT_EQ(picture.color(8 + x, y), WHITE);
        }
    }
    picture.markDrawn();
    // Returns true because the phase changed and there are blinking cells to draw again. The same
    // phase a second time returns false, as checked below.
    EXPECT_TRUE(picture.setBlinkPhase(false));
    EXPECT_EQ(picture.dirtyLines().first, 0);
    EXPECT_EQ(picture.dirtyLines().end, 8);
    EXPECT_EQ(picture.color(12, 4), cga(4)) << "the blinking block is off: its background";
    // The A doesn't blink and must look the same in either phase.
    EXPECT_EQ(picture.color(0, 0), glyphBit(LETTER_A, 0, 0) ? cga(14) : cga(1));
    EXPECT_FALSE(picture.setBlinkPhase(false));
}

TEST(WindowPicture, TextCursorIsTheLowestLineOrTheLowerHalfAndBlinks) {
    DisplayState state;
    state.changes.mode = true;
    state.row = 2;
    state.column = 81;  // pending wrap: shown in the last column
    state.cursor = CursorShape::OVERWRITE;
    WindowPicture picture;
    picture.update(state, true);
    // Column 80 starts at 79 * 8 = 632; taking column 81 as it stands would give 640, beyond the
    // picture.
    const int x = 79 * CELL_PIXELS;
    EXPECT_EQ(picture.color(x, 8 + 7), LIGHT_GREY);
    EXPECT_EQ(picture.color(x, 8 + 6), BLACK);

    state.changes = ScreenChanges{};
    state.cursor = CursorShape::INSERT;
    // The cursor's change is flagged by itself, with no row marked; this has to be enough for the
    // new shape to appear.
    state.changes.cursor = true;
    picture.update(state, true);
    EXPECT_EQ(picture.color(x, 8 + 4), LIGHT_GREY);
    EXPECT_EQ(picture.color(x, 8 + 3), BLACK);

    EXPECT_TRUE(picture.setBlinkPhase(false));
    // In the off phase the cursor is gone and the empty cell's paper shows.
    EXPECT_EQ(picture.color(x, 8 + 7), BLACK);
}

TEST(WindowPicture, FortyColumnTextIsAHalfWidePicture) {
    DisplayState state;
    state.width = 40;
    state.changes.mode = true;
    WindowPicture picture;
    picture.update(state, true);
    // 40 columns of 8 pixels give 320, half the 640 of 80 columns.
    EXPECT_EQ(picture.width(), 320);
}

TEST(WindowPicture, FitsA43PictureCentred) {
    // Height is the limit here: 450 * 4 / 3 = 600 wide, and the 200 pixels left are split into 100
    // on each side. For the square window width is the limit: 1024 * 3 / 4 = 768 high, with 128
    // above and below.
    EXPECT_EQ(fitPicture(800, 450), (PictureArea{100, 0, 600, 450}));
    EXPECT_EQ(fitPicture(640, 480), (PictureArea{0, 0, 640, 480}));
    EXPECT_EQ(fitPicture(1024, 1024), (PictureArea{0, 128, 1024, 768}));
    EXPECT_EQ(fitPicture(1920, 1080), (PictureArea{240, 0, 1440, 1080}));
}

TEST(WindowPicture, BlinkTurnsEveryEightFramesAtSixtyHertz) {
    using std::chrono::milliseconds;
    // `ms` is the time since the blink began, `on` the phase then, and `nextTurn` the next change,
    // also counted from the beginning and not from `ms`.
    struct Case {
        int ms;
        bool on;
        int nextTurn;
    };
    for (const Case& c : {Case{0, true, 134}, Case{133, true, 134}, Case{134, false, 267},
                          Case{266, false, 267}, Case{267, true, 400}, Case{1000, false, 1067}}) {
        // Eight frames last 133.3 ms, and even stretches are on. 1000 ms falls in stretch 7, so it
        // is off.
        EXPECT_EQ(blinkOnAt(milliseconds{c.ms}), c.on) << c.ms;
        // Turns are rounded up to whole milliseconds: 133.3 gives 134, 266.7 gives 267, and after
        // 1000 ms the eighth, 1066.7, gives 1067. Rounded down, a wait would wake up just before
        // the turn and find the phase unchanged.
        EXPECT_EQ(nextBlinkTurn(milliseconds{c.ms}).count(), c.nextTurn) << c.ms;
    }
}

}  // namespace
}  // namespace vantorel

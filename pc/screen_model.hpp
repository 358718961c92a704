#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pc/palette.hpp"

namespace vantorel {

enum class ScreenMode : std::uint8_t { GRAPHICS_40, HIRES_80, TEXT_80 };

constexpr int ROWS = 25;
constexpr int MAX_COLUMNS = 80;
constexpr int LABEL_ROW = 25;
constexpr int LAST_SCROLL_ROW = 24;
constexpr int CELL_PIXELS = 8;
constexpr int FRAME_HEIGHT = 200;
constexpr int MAX_FRAME_WIDTH = 640;

// Colour attribute of a text-mode cell.
struct Attribute {
    ColorNumber foreground = 7;
    ColorNumber background = 0;
    bool blink = false;
    friend bool operator==(const Attribute&, const Attribute&) = default;
};

// What a text cell holds: in the graphics modes the character last drawn there
// (its pixels live in the frame), in TEXT_80 the character and its attribute.
struct Cell {
    std::uint8_t character = ' ';
    Attribute attribute{};
    friend bool operator==(const Cell&, const Cell&) = default;
};

enum class CursorShape : std::uint8_t { HIDDEN, OVERWRITE, INSERT };

// What the screen shows once the program has ended: the last picture, drawn
// where the user's own text goes on (the closing screen), or the user's
// screen as it was before the program.
enum class ScreenAtEnd : std::uint8_t { KEEP_PICTURE, RESTORE };

// What the last operation changed, for the host to show. `printed` is the
// transcript: code page 437 characters as printed and '\n' for each line end.
struct ScreenChanges {
    bool mode = false;
    bool palette = false;
    bool cursor = false;
    std::uint32_t rows = 0;  // bit (row - 1) set when that row changed
    std::string printed;

    bool any() const { return mode || palette || cursor || rows != 0 || !printed.empty(); }
    // A strobe phase: the background colour and nothing else.
    bool backgroundOnly() const {
        return palette && !mode && !cursor && rows == 0 && printed.empty();
    }
    void markRow(int row) { rows |= 1U << static_cast<unsigned>(row - 1); }
    void markAllRows() { rows = (1U << ROWS) - 1; }
};

// The whole picture, kept in memory whatever host shows it.
struct DisplayState {
    ScreenMode mode = ScreenMode::TEXT_80;  // the console as the program finds it
    int width = 80;
    int row = 1;
    int column = 1;  // width + 1 is the pending-wrap position
    bool labelsShown = false;
    CursorShape cursor = CursorShape::HIDDEN;

    // GRAPHICS_40: palette entry 0 and whether entries 1..3 hold the light set.
    ColorNumber background = 0;
    bool lightSet = true;
    // GRAPHICS_40: entry 0 as any colour, 0xRRGGBB, when a follower of
    // lighting data set one; `background` then holds the nearest CGA colour
    // for hosts that show only those.
    std::optional<std::uint32_t> exactBackgroundRgb;
    // TEXT_80: the attribute of everything printed or cleared next.
    Attribute attribute{};

    // Pixel values, frameWidth x 200: 0..3 in GRAPHICS_40, 0..1 in HIRES_80.
    int frameWidth = MAX_FRAME_WIDTH;
    std::vector<std::uint8_t> frame =
        std::vector<std::uint8_t>(static_cast<std::size_t>(MAX_FRAME_WIDTH) * FRAME_HEIGHT, 0);
    std::array<std::array<Cell, MAX_COLUMNS>, ROWS> cells{};

    int scrolls = 0;  // how often the window has scrolled, for the line editor
    ScreenChanges changes;

    const Cell& cell(int atRow, int atColumn) const {
        return cells.at(static_cast<std::size_t>(atRow - 1))
            .at(static_cast<std::size_t>(atColumn - 1));
    }
    std::uint8_t pixel(int x, int y) const {
        return frame[static_cast<std::size_t>(y) * static_cast<std::size_t>(frameWidth) +
                     static_cast<std::size_t>(x)];
    }
    bool isGraphics() const { return mode != ScreenMode::TEXT_80; }
    // The colour behind everything, 0xRRGGBB: palette entry 0 in
    // GRAPHICS_40, black in the other modes.
    std::uint32_t backgroundRgb() const {
        if (mode != ScreenMode::GRAPHICS_40) {
            return CGA_RGB[0];
        }
        return exactBackgroundRgb.value_or(CGA_RGB.at(background));
    }
    // Colour number of palette entry 0..3 in GRAPHICS_40.
    ColorNumber paletteColor(int entry) const {
        if (entry == 0) {
            return background;
        }
        return (lightSet ? LIGHT_SET : DIM_SET).at(static_cast<std::size_t>(entry - 1));
    }
};

// One row of the grid as text (code page 437 bytes), trailing blanks kept.
std::string rowText(const DisplayState& state, int row);

}  // namespace vantorel

/*
 * Keeps an indexed copy of the display state and turns it into pixels in two steps. An update
 * works out which character rows changed, redraws their index bytes with the cursor on top, and
 * widens a range of dirty lines; conversion later looks the bytes up in the colour table. A
 * palette change touches the table alone, so it redraws no bytes but dirties every line. Between
 * updates the blink phase can be turned from the stored text cells, without the display state.
 * Dirty lines pile up until the caller marks them drawn, since converting does not clear them.
 */
#include "host/window/window_picture.hpp"

#include <algorithm>
#include <cstring>

#include "pc/font.hpp"
#include "pc/palette.hpp"

namespace vantorel {

namespace {

// One bit for each text row, row 1 in bit 0; this needs ROWS to be below 32.
constexpr std::uint32_t ALL_ROWS = (1U << ROWS) - 1;
constexpr std::uint32_t OPAQUE = 0xFF000000U;
constexpr std::uint32_t WHITE = 0xFFFFFFU;
// The insert-mode cursor covers the lower half of the cell.
constexpr int LOWER_HALF = CELL_PIXELS / 2;
constexpr std::chrono::milliseconds::rep MS_PER_SECOND = 1000;

// Rows count from 1. Row 0, which a cursor mark uses for "not drawn", gives no bit, so callers can
// OR in a mark without testing it.
std::uint32_t rowBit(int row) {
    return row < 1 ? 0U : 1U << static_cast<unsigned>(row - 1);
}

std::size_t at(int index) {
    return static_cast<std::size_t>(index);
}

// Rounds down to whole frames: 133 ms is still frame 7, 134 ms is frame 8.
long long frameAt(std::chrono::milliseconds sinceStart) {
    return sinceStart.count() * FRAMES_PER_SECOND / MS_PER_SECOND;
}

// Entries a mode does not set stay 0, which is black; in HIRES_80 that includes the background,
// entry 0.
WindowPicture::ColorTable colorTableOf(const DisplayState& state) {
    WindowPicture::ColorTable table{};
    switch (state.mode) {
        case ScreenMode::GRAPHICS_40:
            for (int entry = 1; entry < 4; ++entry) {
                table.at(at(entry)) = CGA_RGB.at(state.paletteColor(entry) & 15U);
            }
            table[0] = state.backgroundRgb();
            break;
        case ScreenMode::HIRES_80:
            table[1] = WHITE;
            break;
        case ScreenMode::TEXT_80:
            table = CGA_RGB;
            break;
    }
    return table;
}

}  // namespace

bool blinkOnAt(std::chrono::milliseconds sinceStart) {
    return (frameAt(sinceStart) / BLINK_FRAMES) % 2 == 0;
}

std::chrono::milliseconds nextBlinkTurn(std::chrono::milliseconds sinceStart) {
    const long long turnFrame = (frameAt(sinceStart) / BLINK_FRAMES + 1) * BLINK_FRAMES;
    // Rounds up, so that blinkOnAt() at the returned time already sees the new phase. From 0 ms
    // the turn is at frame 8: 8059 / 60 gives 134 ms, while 133 ms would still fall in frame 7.
    return std::chrono::milliseconds{(turnFrame * MS_PER_SECOND + FRAMES_PER_SECOND - 1) /
                                     FRAMES_PER_SECOND};
}

PictureArea fitPicture(int windowWidth, int windowHeight) {
    // The CGA picture filled a 4:3 screen: its pixels are 1.2 times taller
    // than wide at 320x200.
    constexpr int ASPECT_WIDTH = 4;
    constexpr int ASPECT_HEIGHT = 3;
    PictureArea area{0, 0, windowWidth, windowHeight};
    // Cross-multiplied to compare the shapes in whole numbers. A 1920x1080 window gives 5760 >
    // 4320, so the height limits: the picture is 1440 wide with x = 240.
    if (windowWidth * ASPECT_HEIGHT > windowHeight * ASPECT_WIDTH) {
        area.width = windowHeight * ASPECT_WIDTH / ASPECT_HEIGHT;
    } else {
        area.height = windowWidth * ASPECT_HEIGHT / ASPECT_WIDTH;
    }
    area.x = (windowWidth - area.width) / 2;
    area.y = (windowHeight - area.height) / 2;
    return area;
}

void LineRange::add(int from, int to) {
    if (to <= from) {
        return;
    }
    // An empty range is replaced, not widened: adding 80..88 to the default 0..0 must not give
    // 0..88. Two separate ranges do merge into one that also covers the lines between them.
    if (empty()) {
        first = from;
        end = to;
        return;
    }
    first = std::min(first, from);
    end = std::max(end, to);
}

WindowPicture::WindowPicture() : indices_(offset(0, HEIGHT), 0) {}

void WindowPicture::update(const DisplayState& state, bool blinkOn) {
    const int pictureWidth = state.isGraphics() ? state.frameWidth : state.width * CELL_PIXELS;
    // When the mode or a size changes, the bytes of the old layout mean nothing in the new one, so
    // the rows reported as changed are not enough.
    const bool wholePicture = !drawnOnce_ || state.changes.mode || state.mode != mode_ ||
                              state.width != columns_ || pictureWidth != width_;
    mode_ = state.mode;
    columns_ = state.width;
    width_ = pictureWidth;
    drawnOnce_ = true;

    // This also undoes showBackground(): its table differs from the model's, so the next update
    // puts the model's back and dirties all lines.
    const ColorTable table = colorTableOf(state);
    if (table != colors_) {
        // A palette change recolours every pixel: the index bytes stay, all
        // lines are converted again.
        colors_ = table;
        dirty_.add(0, HEIGHT);
    }
    border_ = mode_ == ScreenMode::GRAPHICS_40 ? colors_[0] : 0;

    std::uint32_t rows = wholePicture ? ALL_ROWS : state.changes.rows & ALL_ROWS;
    if (mode_ == ScreenMode::TEXT_80) {
        for (int row = 1; row <= ROWS; ++row) {
            if ((rows & rowBit(row)) == 0) {
                continue;
            }
            // The copy lets setBlinkPhase() redraw the row later, when there is no state to read.
            cells_.at(at(row - 1)) = state.cells.at(at(row - 1));
            const auto& cells = cells_.at(at(row - 1));
            const bool blinking =
                std::any_of(cells.begin(), cells.begin() + columns_,
                            [](const Cell& cell) { return cell.attribute.blink; });
            blinkRows_ = blinking ? blinkRows_ | rowBit(row) : blinkRows_ & ~rowBit(row);
        }
        // Comes after the loop, so that blinkRows_ already reflects the changed rows, and before
        // blinkOn_ is stored, which the comparison needs.
        if (blinkOn != blinkOn_) {
            rows |= blinkRows_;
        }
    } else {
        blinkRows_ = 0;
    }
    blinkOn_ = blinkOn;

    cursorShape_ = state.cursor;
    cursorRow_ = state.row;
    // At the pending-wrap position the cursor stays in the last column.
    cursorColumn_ = std::min(state.column, state.width);
    drawRowsAndCursor(rows, &state);
}

void WindowPicture::showBackground(ColorNumber background) {
    if (mode_ != ScreenMode::GRAPHICS_40) {
        return;
    }
    ColorTable table = colors_;
    const auto& ink = inkSetFor(background);
    // Only the table and the border change; the index bytes stay, so the held colour costs no
    // redrawing.
    table[0] = CGA_RGB.at(background & 15U);
    for (std::size_t entry = 1; entry < 4; ++entry) {
        table.at(entry) = CGA_RGB.at(ink.at(entry - 1));
    }
    if (table != colors_) {
        colors_ = table;
        dirty_.add(0, HEIGHT);
    }
    border_ = colors_[0];
}

bool WindowPicture::blank() const {
    if (mode_ == ScreenMode::TEXT_80) {
        return false;
    }
    for (int y = 0; y < HEIGHT; ++y) {
        // Lines lie MAX_WIDTH bytes apart whatever the mode, so each is checked only up to width_.
        const auto first = indices_.begin() + static_cast<std::ptrdiff_t>(offset(0, y));
        if (std::any_of(first, first + width_, [](std::uint8_t index) { return index != 0; })) {
            return false;
        }
    }
    return true;
}

// Redraws `rows`, and the rows the cursor mark leaves and enters; returns the
// rows redrawn.
std::uint32_t WindowPicture::drawRowsAndCursor(std::uint32_t rows, const DisplayState* state) {
    const CursorMark mark = cursorMark();
    if (mark != drawnCursor_) {
        rows |= rowBit(drawnCursor_.row) | rowBit(mark.row);
        // Stored before the rows are drawn, because drawRow() reads drawnCursor_ to decide where
        // the cursor goes. The row it left is then redrawn without it.
        drawnCursor_ = mark;
    }
    for (int row = 1; row <= ROWS; ++row) {
        if ((rows & rowBit(row)) != 0) {
            drawRow(row, state);
        }
    }
    return rows;
}

bool WindowPicture::setBlinkPhase(bool blinkOn) {
    if (blinkOn == blinkOn_) {
        return false;
    }
    blinkOn_ = blinkOn;
    if (mode_ != ScreenMode::TEXT_80) {
        return false;
    }
    // No state is passed: text rows come from cells_. The graphics modes must not get here, as
    // their rows could not be restored from the frame before the cursor is inverted again.
    return drawRowsAndCursor(blinkRows_, nullptr) != 0;
}

bool WindowPicture::blinks() const {
    return mode_ == ScreenMode::TEXT_80 && (blinkRows_ != 0 || cursorShape_ != CursorShape::HIDDEN);
}

WindowPicture::CursorMark WindowPicture::cursorMark() const {
    // The text-mode cursor blinks; the inverted cell of the graphics modes
    // stays.
    if (cursorShape_ == CursorShape::HIDDEN || (mode_ == ScreenMode::TEXT_80 && !blinkOn_)) {
        return {};
    }
    return {cursorRow_, cursorColumn_, cursorShape_};
}

void WindowPicture::drawRow(int row, const DisplayState* state) {
    const int y0 = (row - 1) * CELL_PIXELS;
    if (mode_ == ScreenMode::TEXT_80) {
        drawTextRow(row);
    } else if (state != nullptr) {
        for (int y = y0; y < y0 + CELL_PIXELS; ++y) {
            // Copying the frame afresh also wipes the old cursor; inverting a cell that is already
            // inverted would make the cursor vanish.
            std::memcpy(line(y), &state->frame[at(y) * at(state->frameWidth)], at(width_));
        }
    }
    if (drawnCursor_.row == row) {
        drawCursor();
    }
    dirty_.add(y0, y0 + CELL_PIXELS);
}

void WindowPicture::drawTextRow(int row) {
    const int y0 = (row - 1) * CELL_PIXELS;
    const auto& cells = cells_.at(at(row - 1));
    for (int column = 0; column < columns_; ++column) {
        const Cell& cell = cells.at(at(column));
        const std::uint8_t background = cell.attribute.background & 15U;
        const bool hidden = cell.attribute.blink && !blinkOn_;
        // In the off phase a blinking glyph is drawn in its own background colour, which leaves a
        // plain cell.
        const std::uint8_t foreground = hidden ? background : cell.attribute.foreground & 15U;
        const Glyph& glyph = FONT_8X8.at(cell.character);
        for (int y = 0; y < CELL_PIXELS; ++y) {
            std::uint8_t* out = line(y0 + y) + static_cast<std::ptrdiff_t>(column) * CELL_PIXELS;
            const unsigned bits = glyph.at(at(y));
            for (int x = 0; x < CELL_PIXELS; ++x) {
                // The top bit of a glyph byte is the leftmost pixel.
                out[x] =
                    (bits & (0x80U >> static_cast<unsigned>(x))) != 0 ? foreground : background;
            }
        }
    }
}

void WindowPicture::drawCursor() {
    const CursorMark& mark = drawnCursor_;
    const int y0 = (mark.row - 1) * CELL_PIXELS;
    const int x0 = (mark.column - 1) * CELL_PIXELS;
    if (mode_ == ScreenMode::TEXT_80) {
        // The text cursor is drawn in the cell's foreground colour, on its
        // lowest line (overwrite) or its lower half (insert).
        const std::uint8_t ink =
            cells_.at(at(mark.row - 1)).at(at(mark.column - 1)).attribute.foreground & 15U;
        const int first = mark.shape == CursorShape::INSERT ? LOWER_HALF : CELL_PIXELS - 1;
        for (int y = first; y < CELL_PIXELS; ++y) {
            std::fill_n(line(y0 + y) + x0, CELL_PIXELS, ink);
        }
        return;
    }
    // In the graphics modes the cell's pixel values are inverted, so glyph
    // and background swap.
    const std::uint8_t invert = mode_ == ScreenMode::GRAPHICS_40 ? 3 : 1;
    const int first = mark.shape == CursorShape::INSERT ? LOWER_HALF : 0;
    for (int y = first; y < CELL_PIXELS; ++y) {
        std::uint8_t* out = line(y0 + y) + x0;
        for (int x = 0; x < CELL_PIXELS; ++x) {
            out[x] = static_cast<std::uint8_t>(out[x] ^ invert);
        }
    }
}

// `first` and `end` must lie within 0..HEIGHT. Line `first` lands at the start of `out`, not at
// its own height, and `pitch` counts pixels, not bytes.
void WindowPicture::convert(int first, int end, std::uint32_t* out, int pitch) const {
    ColorTable opaque{};
    for (std::size_t i = 0; i < opaque.size(); ++i) {
        opaque.at(i) = OPAQUE | colors_.at(i);
    }
    for (int y = first; y < end; ++y) {
        const std::uint8_t* in = &indices_[offset(0, y)];
        std::uint32_t* row = out + static_cast<std::ptrdiff_t>(y - first) * pitch;
        for (int x = 0; x < width_; ++x) {
            row[x] = opaque[in[x] & 15U];
        }
    }
}

}  // namespace vantorel

#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <vector>

#include "pc/screen_model.hpp"

namespace vantorel {

// Text-mode blink runs at the CGA rate: 8 frames on, 8 frames off at 60 Hz.
constexpr int BLINK_FRAMES = 8;
constexpr int FRAMES_PER_SECOND = 60;

// Whether blinking things are shown at this moment since the window opened.
bool blinkOnAt(std::chrono::milliseconds sinceStart);
// The next moment, since the window opened, at which the blink phase turns.
std::chrono::milliseconds nextBlinkTurn(std::chrono::milliseconds sinceStart);

// Where the 4:3 picture goes in a window of the given size: as large as
// fits, centred; the rest is border.
struct PictureArea {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const PictureArea&, const PictureArea&) = default;
};
PictureArea fitPicture(int windowWidth, int windowHeight);

// A range of pixel lines [first, end) of the picture.
struct LineRange {
    int first = 0;
    int end = 0;
    bool empty() const { return end <= first; }
    void add(int from, int to);
};

// The picture as the window shows it: one byte per pixel, an index into a
// sixteen-entry colour table. In the graphics modes the bytes are the pixel
// values of the frame (the table is the palette); in TEXT_80 they are the
// colour numbers of each cell's foreground and background, drawn with the
// 8x8 font. The line-input cursor and the blink phase are part of the bytes;
// the model never holds them.
class WindowPicture {
public:
    static constexpr int HEIGHT = FRAME_HEIGHT;
    static constexpr int MAX_WIDTH = MAX_FRAME_WIDTH;
    using ColorTable = std::array<std::uint32_t, 16>;  // 0xRRGGBB

    WindowPicture();

    // Brings the picture up to date with what the last operation changed.
    void update(const DisplayState& state, bool blinkOn);
    // In GRAPHICS_40: shows `background` (and the ink set that goes with
    // it) instead of the model's, for a held flash.
    void showBackground(ColorNumber background);
    // Whether every pixel is the background: a picture one fill can show.
    bool blank() const;
    // Turns the blink phase; true when that changed anything visible.
    bool setBlinkPhase(bool blinkOn);
    // Whether anything on the picture depends on the blink phase.
    bool blinks() const;

    int width() const { return width_; }  // 320 or 640
    std::uint8_t index(int x, int y) const { return indices_[offset(x, y)]; }
    const ColorTable& colors() const { return colors_; }
    std::uint32_t color(int x, int y) const { return colors_.at(index(x, y)); }
    // Everything around the picture: the background colour in GRAPHICS_40,
    // so the whole monitor flashes; black otherwise.
    std::uint32_t borderColor() const { return border_; }

    // The lines whose colours changed since the last markDrawn().
    LineRange dirtyLines() const { return dirty_; }
    void markDrawn() { dirty_ = {}; }
    // After the window lost its texture: everything must be converted again.
    void markAllDirty() { dirty_ = {0, HEIGHT}; }
    // Writes lines [first, end) of the picture, width() pixels each, as
    // 0xAARRGGBB (alpha opaque) to `out`, `pitch` pixels apart.
    void convert(int first, int end, std::uint32_t* out, int pitch) const;

private:
    struct CursorMark {
        int row = 0;  // 0: no cursor drawn
        int column = 0;
        CursorShape shape = CursorShape::HIDDEN;
        friend bool operator==(const CursorMark&, const CursorMark&) = default;
    };

    CursorMark cursorMark() const;
    void drawRow(int row, const DisplayState* state);
    std::uint32_t drawRowsAndCursor(std::uint32_t rows, const DisplayState* state);
    void drawTextRow(int row);
    void drawCursor();
    static std::size_t offset(int x, int y) {
        return static_cast<std::size_t>(y) * MAX_WIDTH + static_cast<std::size_t>(x);
    }
    std::uint8_t* line(int y) { return &indices_[offset(0, y)]; }

    std::vector<std::uint8_t> indices_;
    ColorTable colors_{};
    std::uint32_t border_ = 0;
    ScreenMode mode_ = ScreenMode::TEXT_80;
    int width_ = MAX_WIDTH;
    int columns_ = MAX_COLUMNS;
    bool drawnOnce_ = false;
    bool blinkOn_ = true;
    // TEXT_80: the cells as drawn, so the blink can be turned between operations.
    std::array<std::array<Cell, MAX_COLUMNS>, ROWS> cells_{};
    std::uint32_t blinkRows_ = 0;  // bit (row - 1): the row holds a blinking cell
    CursorShape cursorShape_ = CursorShape::HIDDEN;
    int cursorRow_ = 1;
    int cursorColumn_ = 1;
    CursorMark drawnCursor_{};
    LineRange dirty_{};
};

}  // namespace vantorel

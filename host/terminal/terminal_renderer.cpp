/*
 * Turns a display model into the escape sequences and characters that bring a terminal up to date.
 * A model passes through cellFor() into a stored grid, flush() walks the terminal rows, and
 * writeRow() compares each wanted row with a record of what is on screen and emits the
 * differences. The pen, cursor position and cursor shape are tracked the same way, so code that
 * emits bytes must keep these records in step with them. A single flag, everything_, makes the
 * next flush clear the terminal and restart the records from known values. Output is appended to
 * the caller's string.
 */
#include "host/terminal/terminal_renderer.hpp"

#include <algorithm>
#include <charconv>

#include "pc/cp437.hpp"
#include "pc/palette.hpp"

namespace vantorel {

namespace {

// Bit row - 1 stands for grid row 1 to ROWS, so ROWS has to stay below 32 for the shift to be
// defined.
constexpr std::uint32_t ALL_ROWS = (1U << ROWS) - 1;
constexpr ColorNumber WHITE = 15;
constexpr ColorNumber LIGHT_GREY = 7;
constexpr ColorNumber BLACK = 0;
// Up to this many unchanged cells between two changed ones are written again
// rather than skipped: a cursor move costs about as much.
constexpr int MAX_REWRITTEN_GAP = 3;
// A terminal takes a small write in one go; a larger one goes in a
// synchronized frame, so that it never shows half drawn.
constexpr std::size_t FRAME_BYTES = 256;

// The six channel intensities of the xterm colour cube. The steps are uneven, so a level is looked
// up rather than computed.
constexpr std::array<std::uint8_t, 6> CUBE_LEVELS = {0, 95, 135, 175, 215, 255};
constexpr int FIRST_CUBE_INDEX = 16;
constexpr int FIRST_GREY_INDEX = 232;

// Takes indexes from 16 upwards, since a smaller one would give a negative cube position. Index
// 196 is cube position 180: 180 / 36 = 5 gives red 255, 180 / 6 % 6 = 0 and 180 % 6 = 0 give no
// green or blue.
constexpr std::uint32_t paletteRgb(int index) {
    if (index >= FIRST_GREY_INDEX) {
        const auto level = static_cast<std::uint32_t>(8 + 10 * (index - FIRST_GREY_INDEX));
        // The multiplication copies the level into all three channels: index 244 gives 8 + 10 * 12
        // = 128, hence 0x808080.
        return level * 0x010101U;
    }
    const int cube = index - FIRST_CUBE_INDEX;
    const auto level = [cube](int place) {
        return CUBE_LEVELS.at(static_cast<std::size_t>(cube / place % 6));
    };
    return rgbOf(level(36), level(6), level(1));
}

// Worked out at compile time by trying indexes 16 to 255 for each CGA colour, so a lookup at run
// time costs nothing more than an array access.
constexpr std::array<std::uint8_t, 16> NEAREST_256 = [] {
    std::array<std::uint8_t, 16> table{};
    for (std::size_t color = 0; color < table.size(); ++color) {
        int best = FIRST_CUBE_INDEX;
        for (int index = FIRST_CUBE_INDEX; index < 256; ++index) {
            // The strict comparison keeps the lowest index when two palette entries are equally
            // near.
            if (rgbDistance(paletteRgb(index), CGA_RGB.at(color)) <
                rgbDistance(paletteRgb(best), CGA_RGB.at(color))) {
                best = index;
            }
        }
        table.at(color) = static_cast<std::uint8_t>(best);
    }
    return table;
}();

// to_chars writes no terminator, so its end pointer sets the length. Twelve characters hold a
// 32-bit int with its sign.
void appendNumber(std::string& out, int value) {
    std::array<char, 12> digits{};
    const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    out.append(digits.data(), result.ptr);
}

// Always gives six digits, highest first, with leading zeros kept: 0x00AA55 becomes 00aa55. The
// Linux palette sequence has no terminator and relies on that fixed length.
void appendHex6(std::string& out, std::uint32_t rgb) {
    constexpr std::string_view HEX = "0123456789abcdef";
    for (int shift = 20; shift >= 0; shift -= 4) {
        out += HEX[(rgb >> static_cast<unsigned>(shift)) & 0xFU];
    }
}

// The words of `text` in lines of at most `width` characters; a word longer
// than that is cut.
std::vector<std::string> wrapWords(const std::string& text, int width) {
    // A limit of at least 1 keeps the words from being cut down to nothing.
    const auto limit = static_cast<std::size_t>(std::max(width, 1));
    std::vector<std::string> lines;
    std::string line;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(' ', start);
        end = end == std::string::npos ? text.size() : end;
        // The tail of a cut word is dropped, not carried to the next line, because start moves on
        // to the next space.
        const std::string word = text.substr(start, std::min(end - start, limit));
        start = end + 1;
        // The extra 1 is the joining space. With a limit of 20, "Make this terminal" has 18
        // characters and adding " at" would make 21, so "at" opens a new line.
        if (!line.empty() && line.size() + 1 + word.size() > limit) {
            lines.push_back(line);
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    // The last line is pushed even when it is empty, so the result has at least one line.
    lines.push_back(line);
    return lines;
}

// Cells whose glyph has no pixels: only their background shows.
bool isBlank(std::uint8_t character) {
    return character == ' ' || character == 0 || character == 255;
}

}  // namespace

// A colour number above 15 makes at() throw.
int nearest256(ColorNumber color) {
    return NEAREST_256.at(color);
}

// Swaps the red and blue bits and leaves green and bright in place: CGA 1 becomes 4, and CGA 6
// (binary 110) becomes 3 (binary 011).
int ansiIndex(ColorNumber color) {
    const unsigned c = color;
    // CGA: bit 0 blue, bit 1 green, bit 2 red, bit 3 bright. ANSI: bit 0 red,
    // bit 1 green, bit 2 blue, bit 3 bright.
    return static_cast<int>(((c & 1U) << 2) | (c & 2U) | ((c & 4U) >> 2) | (c & 8U));
}

// Appends parameters alone, without the leading CSI or the closing m, so that usePen() can join
// several changes in one sequence.
void appendColorParameters(std::string& out, ColorDepth depth, bool foreground, ColorNumber color) {
    switch (depth) {
        case ColorDepth::TRUE_COLOR: {
            const std::uint32_t rgb = CGA_RGB.at(color);
            out += foreground ? "38;2;" : "48;2;";
            appendNumber(out, redOf(rgb));
            out += ';';
            appendNumber(out, greenOf(rgb));
            out += ';';
            appendNumber(out, blueOf(rgb));
            return;
        }
        case ColorDepth::COLORS_256:
            out += foreground ? "38;5;" : "48;5;";
            appendNumber(out, nearest256(color));
            return;
        case ColorDepth::COLORS_16: {
            const int index = ansiIndex(color);
            // Bright colours have a range of their own, 60 above the plain one. CGA 9 has ANSI
            // index 12, which gives 90 + 4 = 94 as foreground and 104 as background.
            const int base = (foreground ? 30 : 40) + (index >= 8 ? 60 : 0);
            appendNumber(out, base + index % 8);
            return;
        }
    }
}

std::string_view cursorShapeSequence(CursorShape shape, bool linuxConsole) {
    // The Linux console has its own cursor sequence; CSI 2 q would print a
    // stray "q" there.
    switch (shape) {
        case CursorShape::OVERWRITE:
            return linuxConsole ? "\x1b[?6c" : "\x1b[2 q";
        case CursorShape::INSERT:
            return linuxConsole ? "\x1b[?2c" : "\x1b[4 q";
        case CursorShape::HIDDEN:
            break;
    }
    return linuxConsole ? "\x1b[?0c" : "\x1b[0 q";
}

// Takes effect on cells already drawn in the default colours, which lets a whole picture change
// colour without rewriting them. REPAINT appends nothing, because there the cells carry explicit
// colours.
void appendDefaultColors(std::string& out, BackgroundMethod method, std::uint32_t foregroundRgb,
                         std::uint32_t backgroundRgb) {
    switch (method) {
        case BackgroundMethod::DEFAULT_COLORS:
            out += "\x1b]10;#";
            appendHex6(out, foregroundRgb);
            // The first two bytes end the foreground string; the background string starts right
            // after them.
            out += "\x1b\\\x1b]11;#";
            appendHex6(out, backgroundRgb);
            out += "\x1b\\";
            return;
        case BackgroundMethod::LINUX_PALETTE:
            // The console's default colours are its palette entries 7 and 0.
            out += "\x1b]P7";
            appendHex6(out, foregroundRgb);
            out += "\x1b]P0";
            appendHex6(out, backgroundRgb);
            return;
        case BackgroundMethod::REPAINT:
            return;
    }
}

TerminalRenderer::TerminalRenderer(const TerminalCaps& caps, Placement placement)
    : depth_(caps.depth),
      method_(caps.background),
      linuxConsole_(caps.linuxConsole),
      cursorVisibility_(caps.cursorVisibility),
      placement_(placement) {
    // Gives the buffers a size before any output. placeGrid() runs inside this call and reads
    // placement_ and width_, which are already set by then.
    resize(MAX_COLUMNS, ROWS);
}

// Writes nothing itself. Both dimensions are kept at 1 or more, so the buffers are never empty and
// row and column arithmetic has something to index.
void TerminalRenderer::resize(int columns, int rows) {
    columns_ = std::max(columns, 1);
    rows_ = std::max(rows, 1);
    onScreen_.assign(static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_),
                     TerminalCell{});
    wanted_.assign(static_cast<std::size_t>(columns_), TerminalCell{});
    placeGrid();
    everything_ = true;
}

// Must run again whenever the terminal size or width_ changes. An odd spare column or row goes to
// the right or bottom: 101 columns around a grid of 80 give 10 on the left and 11 on the right.
void TerminalRenderer::placeGrid() {
    const bool centred = placement_ == Placement::CENTRED;
    left_ = centred && columns_ > width_ ? (columns_ - width_) / 2 : 0;
    top_ = centred && rows_ > ROWS ? (rows_ - ROWS) / 2 : 0;
}

// Updates the stored model first and writes afterwards, so that redraw() can later work without a
// DisplayState.
void TerminalRenderer::show(const DisplayState& state, std::string& out) {
    const ScreenChanges& changes = state.changes;
    if (state.width != width_) {
        width_ = state.width;
        placeGrid();
        // Every cell moves when the width changes, so the old screen contents are of no use for
        // comparison.
        everything_ = true;
    }
    mode_ = state.mode;
    // The screen may show a background of its own (a held flash) until now.
    const bool paletteChanged = changes.palette || state.background != background_;
    background_ = state.background;
    // Cells that carry their colours change with every palette change.
    const bool recolour = method_ == BackgroundMethod::REPAINT && paletteChanged;
    // With default colours in use, a palette change needs no row rebuilt. A pending full draw, a
    // recolour under REPAINT or a new mode needs all of them, whatever changes.rows says.
    const std::uint32_t rowMask = everything_ || recolour || changes.mode ? ALL_ROWS : changes.rows;
    for (int row = 1; row <= ROWS; ++row) {
        if ((rowMask & (1U << static_cast<unsigned>(row - 1))) == 0) {
            continue;
        }
        auto& cells = grid_.at(static_cast<std::size_t>(row - 1));
        // Columns past width_ keep old contents from a wider mode; writeRow() does not read them.
        for (int column = 1; column <= width_; ++column) {
            cells.at(static_cast<std::size_t>(column - 1)) = cellFor(state, row, column);
        }
    }
    // Row and column stay 1-based as in the model; placeCursor() converts them.
    cursor_ = Cursor{state.cursor, state.row, state.column};
    const bool graphics = mode_ == ScreenMode::GRAPHICS_40;
    inkRgb_ = CGA_RGB.at(graphics ? state.paletteColor(3) : LIGHT_GREY);
    paperRgb_ = state.backgroundRgb();
    defaultColorsKnown_ = true;
    // The cells, cursor and default colours are stored before this return, because the picture may
    // come back through redraw() without a new model.
    if (showNoticeIfTooSmall(out)) {
        return;
    }

    // Without defaultColorsSet_, an unchanged palette would leave the terminal with its old
    // colours after forget() or after the notice.
    if (method_ != BackgroundMethod::REPAINT &&
        (paletteChanged || changes.mode || !defaultColorsSet_)) {
        appendDefaultColors(out, method_, inkRgb_, paperRgb_);
        defaultColorsSet_ = true;
    }
    const TerminalCell border = borderCell();
    // The border can touch every terminal row, so a change to it makes flush() visit all of them,
    // not just those in rowMask.
    const bool borderChanged = border != border_;
    border_ = border;
    flush(out, rowMask, borderChanged);
}

void TerminalRenderer::showBackground(ColorNumber background, std::string& out) {
    if (mode_ != ScreenMode::GRAPHICS_40 || background == background_) {
        return;
    }
    // Recording the temporary colour lets the next show() notice that the model's background
    // differs and restore it, even when changes.palette is false.
    background_ = background;
    // The graphics mode's ink follows the background: the light set on a
    // bright one, the dim set on a dark one.
    const ColorNumber ink = inkSetFor(background).back();
    inkRgb_ = CGA_RGB.at(ink);
    paperRgb_ = CGA_RGB.at(background);
    if (method_ != BackgroundMethod::REPAINT) {
        if (!noticeOnScreen_) {  // the notice keeps the plain colours
            appendDefaultColors(out, method_, inkRgb_, paperRgb_);
        }
        return;
    }
    // The stored cells are recoloured in place, since there is no model here to rebuild them from.
    for (auto& row : grid_) {
        for (TerminalCell& cell : row) {
            cell.background = static_cast<std::int8_t>(background);
            // Blank cells keep DEFAULT_COLOR as ink, just as cellFor() leaves them; another value
            // would make them differ from the screen for no visible gain.
            if (cell.character != ' ') {
                cell.foreground = static_cast<std::int8_t>(ink);
            }
        }
    }
    border_ = borderCell();
    // Under the notice the new colours are only stored, to be used when the picture returns.
    if (!noticeOnScreen_) {
        flush(out, ALL_ROWS, true);
    }
}

void TerminalRenderer::redraw(std::string& out) {
    // Set before the size check so that a notice already on screen is written again, centred for
    // the new size.
    everything_ = true;
    if (showNoticeIfTooSmall(out)) {
        return;
    }
    // Before the first show() both stored colours are 0, which would set black on black, so they
    // are sent only once known.
    if (!defaultColorsSet_ && defaultColorsKnown_) {
        appendDefaultColors(out, method_, inkRgb_, paperRgb_);
        defaultColorsSet_ = true;
    }
    everything_ = true;
    flush(out, ALL_ROWS, true);
}

// The notice is written when the terminal becomes too small, and again after
// anything that draws everything (a resize, a mode of another width); once the
// terminal is large enough, the picture is drawn whole again, its default
// colours included.
bool TerminalRenderer::showNoticeIfTooSmall(std::string& out) {
    // A terminal of exactly the grid's size is large enough. With TOP_LEFT the picture is clipped
    // instead and there is no notice.
    const bool tooSmall = placement_ == Placement::CENTRED && (columns_ < width_ || rows_ < ROWS);
    if (!tooSmall) {
        if (noticeOnScreen_) {
            noticeOnScreen_ = false;
            everything_ = true;
            defaultColorsSet_ = false;
        }
        return false;
    }
    // While the notice stands and nothing asks for a full draw, no bytes are written.
    if (!noticeOnScreen_ || everything_) {
        writeNotice(out);
    }
    return true;
}

void TerminalRenderer::writeNotice(std::string& out) {
    // In the terminal's plain colours: the picture's own, a flash among
    // them, are not shown until the picture is.
    if (method_ != BackgroundMethod::REPAINT) {
        appendDefaultColors(out, method_, CGA_RGB.at(LIGHT_GREY), CGA_RGB.at(BLACK));
        defaultColorsSet_ = false;
    }
    // Attributes are reset before clearing because many terminals erase with the background colour
    // in force.
    out += RESET_ATTRIBUTES;
    out += CLEAR_SCREEN;
    // The records must match the two sequences just sent: plain attributes and the cursor at the
    // top left.
    pen_ = TerminalCell{};
    cursorX_ = 0;
    cursorY_ = 0;
    if (cursorVisible_ && cursorVisibility_) {
        out += HIDE_CURSOR;
        cursorVisible_ = false;
    }
    const std::vector<std::string> lines = wrapWords(
        "Make this terminal at least " + std::to_string(width_) + "x" + std::to_string(ROWS),
        columns_);
    // Lines that do not fit below the last row are left out by the loop condition; with more lines
    // than rows, writing starts at row 0.
    const int first = std::max(0, (rows_ - static_cast<int>(lines.size())) / 2);
    for (std::size_t i = 0; i < lines.size() && first + static_cast<int>(i) < rows_; ++i) {
        const std::string& line = lines.at(i);
        moveTo(out, (columns_ - static_cast<int>(line.size())) / 2, first + static_cast<int>(i));
        out += line;
        // The text bypasses writeCell(), so the column is marked unknown and the next moveTo()
        // sends a full position.
        cursorX_ = -1;
    }
    // onScreen_ does not describe the notice. That is harmless only because leaving the notice
    // sets everything_, which clears the screen and the record together.
    noticeOnScreen_ = true;
    everything_ = false;
}

// Writes nothing; the next show() or redraw() sends it all again. The full draw also resets the
// pen and cursor position, and rewrites the notice if that was showing.
void TerminalRenderer::forget() {
    defaultColorsSet_ = false;
    cursorVisible_ = false;              // hidden again by the host
    cursorShape_ = CursorShape::HIDDEN;  // the terminal's own shape was given back
    everything_ = true;
}

// Row and column are 1-based. Cells that should look alike must compare equal, since writeRow()
// rewrites any that differ.
TerminalCell TerminalRenderer::cellFor(const DisplayState& state, int row, int column) const {
    const Cell& cell = state.cell(row, column);
    const bool explicitColors = method_ == BackgroundMethod::REPAINT;
    TerminalCell out{cell.character};
    switch (state.mode) {
        case ScreenMode::GRAPHICS_40:
            // Glyph pixels are palette entry 3, the rest entry 0: with the
            // default colours set to those two, one change recolours all.
            if (explicitColors) {
                out.foreground = static_cast<std::int8_t>(state.paletteColor(3));
                out.background = static_cast<std::int8_t>(state.background);
            }
            break;
        case ScreenMode::HIRES_80:
            out.foreground = WHITE;
            out.background = explicitColors ? BLACK : DEFAULT_COLOR;
            break;
        case ScreenMode::TEXT_80:
            out.foreground = static_cast<std::int8_t>(cell.attribute.foreground);
            // Black becomes the default colour here, so a blank black cell equals a freshly
            // cleared one and costs no bytes in a full draw.
            out.background = cell.attribute.background == BLACK && !explicitColors
                                 ? DEFAULT_COLOR
                                 : static_cast<std::int8_t>(cell.attribute.background);
            out.blink = cell.attribute.blink;
            break;
    }
    if (isBlank(out.character)) {
        // Only the background of an empty cell shows; keeping the rest fixed
        // spares rewriting it when only its ink would change.
        out.character = ' ';
        out.foreground = DEFAULT_COLOR;
        out.blink = false;
    }
    return out;
}

// Outside REPAINT with a centred grid, the border is a default cell, which matches a cleared
// screen and needs no writing.
TerminalCell TerminalRenderer::borderCell() const {
    TerminalCell border{};
    if (method_ == BackgroundMethod::REPAINT && placement_ == Placement::CENTRED) {
        border.background =
            static_cast<std::int8_t>(mode_ == ScreenMode::GRAPHICS_40 ? background_ : BLACK);
    }
    return border;
}

// Writes the rows named by rowMask, or all rows for the border, and then the cursor. Calling it
// with nothing changed adds at most cursor bytes.
void TerminalRenderer::flush(std::string& out, std::uint32_t rowMask, bool withBorder) {
    // An offset, not an iterator, because appending may move the string's storage.
    const std::size_t bodyStart = out.size();
    if (everything_) {
        out += RESET_ATTRIBUTES;
        out += CLEAR_SCREEN;
        // The record is set to what the clear leaves behind, so blank default cells are skipped in
        // the pass below.
        std::fill(onScreen_.begin(), onScreen_.end(), TerminalCell{});
        pen_ = TerminalCell{};
        cursorX_ = 0;
        cursorY_ = 0;
        everything_ = false;
        // show() may have worked out its mask before the notice gave way, so the full range is set
        // here and not left to the caller.
        rowMask = ALL_ROWS;
        withBorder = true;
    }
    for (int y = 0; y < rows_; ++y) {
        const int gridRow = y - top_;
        const bool inGrid = gridRow >= 0 && gridRow < ROWS;
        // inGrid is tested first because shifting by a negative gridRow would be undefined.
        if (withBorder || (inGrid && (rowMask & (1U << static_cast<unsigned>(gridRow))) != 0)) {
            writeRow(out, y);
        }
    }
    // Measured before the cursor is placed, but the frame put round the output then includes the
    // cursor bytes. Default colours that show() appended earlier stay in front of the frame.
    const bool large = out.size() - bodyStart > FRAME_BYTES;
    placeCursor(out);
    if (large) {
        out.insert(bodyStart, BEGIN_FRAME);
        out += END_FRAME;
    }
}

void TerminalRenderer::writeRow(std::string& out, int y) {
    const int gridRow = y - top_;
    const bool inGrid = gridRow >= 0 && gridRow < ROWS;
    for (int x = 0; x < columns_; ++x) {
        const int gridColumn = x - left_;
        const bool inside = inGrid && gridColumn >= 0 && gridColumn < width_;
        // Cells outside the grid take the border, so grid and border go through the same
        // comparison. A terminal smaller than the grid simply cuts it off.
        wanted_[static_cast<std::size_t>(x)] = inside
                                                   ? grid_.at(static_cast<std::size_t>(gridRow))
                                                         .at(static_cast<std::size_t>(gridColumn))
                                                   : border_;
    }
    TerminalCell* onScreen =
        &onScreen_[static_cast<std::size_t>(y) * static_cast<std::size_t>(columns_)];
    const auto differs = [&](int x) { return wanted_[static_cast<std::size_t>(x)] != onScreen[x]; };
    int x = 0;
    while (x < columns_) {
        if (!differs(x)) {
            ++x;
            continue;
        }
        moveTo(out, x, y);
        int end = x;
        for (;;) {
            writeCell(out, end, wanted_[static_cast<std::size_t>(end)]);
            onScreen[end] = wanted_[static_cast<std::size_t>(end)];
            ++end;
            int next = end;
            // Looks past unchanged cells for the next change. With changes at columns 0 and 4, the
            // gap is 3 and columns 1 to 3 are written again; with changes at 0 and 5, the gap is 4
            // and a new move is made.
            while (next < columns_ && next - end <= MAX_REWRITTEN_GAP && !differs(next)) {
                ++next;
            }
            // Unchanged cells that run to the end of the row are not written again, as no change
            // follows them.
            if (next == columns_ || next - end > MAX_REWRITTEN_GAP) {
                break;
            }
            for (; end < next; ++end) {
                // These cells already match onScreen, so the record needs no update.
                writeCell(out, end, wanted_[static_cast<std::size_t>(end)]);
            }
        }
        x = end;
    }
}

// Writes at the terminal's current position, so the caller must have moved to x, or have just
// written x - 1. It leaves updating onScreen_ to writeRow().
void TerminalRenderer::writeCell(std::string& out, int x, const TerminalCell& cell) {
    usePen(out, cell);
    char32_t glyph = cp437ToUnicode(cell.character);
    if (glyph < 0x20 || (glyph >= 0x7F && glyph < 0xA0)) {
        glyph = U' ';  // never a control byte on the screen
    }
    if (glyph < 0x80) {
        out += static_cast<char>(glyph);
    } else {
        appendUtf8(out, glyph);
    }
    // With autowrap off the cursor stays in the last column.
    cursorX_ = x + 1 < columns_ ? x + 1 : -1;
}

// Takes 0-based positions while the sequences count from 1: from row 4, moving to column 9 of that
// row sends CSI 10 G. An unknown column, -1, matches no target and so forces a move.
void TerminalRenderer::moveTo(std::string& out, int x, int y) {
    if (cursorY_ == y && cursorX_ == x) {
        return;
    }
    out += "\x1b[";
    if (cursorY_ == y) {
        appendNumber(out, x + 1);
        out += 'G';
    } else {
        appendNumber(out, y + 1);
        // A missing column means column 1, so moving to the start of row 4 sends just CSI 5 H.
        if (x > 0) {
            out += ';';
            appendNumber(out, x + 1);
        }
        out += 'H';
    }
    cursorX_ = x;
    cursorY_ = y;
}

// Sends the difference between pen_ and the cell in one sequence. With 16 colours, going from the
// default pen to white on blue gives CSI 97;44 m.
void TerminalRenderer::usePen(std::string& out, const TerminalCell& cell) {
    // A blank cell shows its background only; the ink in force can stay.
    const bool blank = cell.character == ' ';
    const std::size_t start = out.size();
    out += "\x1b[";
    bool any = false;
    const auto separate = [&] {
        if (any) {
            out += ';';
        }
        any = true;
    };
    // pen_.foreground is left alone for a blank, so the skipped ink is still seen as a difference
    // at the next visible glyph.
    if (!blank && cell.foreground != pen_.foreground) {
        separate();
        if (cell.foreground == DEFAULT_COLOR) {
            out += "39";
        } else {
            appendColorParameters(out, depth_, true, static_cast<ColorNumber>(cell.foreground));
        }
        pen_.foreground = cell.foreground;
    }
    if (cell.background != pen_.background) {
        separate();
        if (cell.background == DEFAULT_COLOR) {
            out += "49";
        } else {
            appendColorParameters(out, depth_, false, static_cast<ColorNumber>(cell.background));
        }
        pen_.background = cell.background;
    }
    if (!blank && cell.blink != pen_.blink) {
        separate();
        out += cell.blink ? "5" : "25";
        pen_.blink = cell.blink;
    }
    if (any) {
        out += 'm';
    } else {
        // Takes back the opening bytes when nothing differed; left in place, they would swallow
        // the characters that follow as part of a sequence.
        out.resize(start);
    }
}

// Runs after the cells, since writing them moves the terminal's cursor.
void TerminalRenderer::placeCursor(std::string& out) {
    // A column beyond the grid is held at its last cell: with left_ 10 and width_ 80, column 81
    // gives x = 89.
    const int x = left_ + std::min(cursor_.column, width_) - 1;
    const int y = top_ + cursor_.row - 1;
    // A clipped grid can put the cursor outside the terminal, where it is hidden rather than shown
    // at a wrong place.
    const bool visible = cursor_.shape != CursorShape::HIDDEN && x < columns_ && y < rows_;
    if (!visible) {
        if (cursorVisible_ && cursorVisibility_) {
            out += HIDE_CURSOR;
            cursorVisible_ = false;
        }
        return;
    }
    if (cursorShape_ != cursor_.shape) {
        out += cursorShapeSequence(cursor_.shape, linuxConsole_);
        cursorShape_ = cursor_.shape;
    }
    // The move comes before SHOW_CURSOR, so the cursor does not appear at its old place first.
    moveTo(out, x, y);
    if (!cursorVisible_ && cursorVisibility_) {
        out += SHOW_CURSOR;
        cursorVisible_ = true;
    }
}

}  // namespace vantorel

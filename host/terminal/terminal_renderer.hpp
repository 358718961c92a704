#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/terminal/terminal_caps.hpp"
#include "pc/screen_model.hpp"

namespace vantorel {

// Sequences the host writes around the picture.
constexpr std::string_view ENTER_ALTERNATE_SCREEN = "\x1b[?1049h";
constexpr std::string_view LEAVE_ALTERNATE_SCREEN = "\x1b[?1049l";
constexpr std::string_view HIDE_CURSOR = "\x1b[?25l";
constexpr std::string_view SHOW_CURSOR = "\x1b[?25h";
constexpr std::string_view AUTOWRAP_OFF = "\x1b[?7l";
constexpr std::string_view AUTOWRAP_ON = "\x1b[?7h";
constexpr std::string_view RESET_ATTRIBUTES = "\x1b[0m";
constexpr std::string_view CLEAR_SCREEN = "\x1b[H\x1b[2J";
constexpr std::string_view BEGIN_FRAME = "\x1b[?2026h";  // synchronized output
constexpr std::string_view END_FRAME = "\x1b[?2026l";
constexpr std::string_view RESET_LINUX_PALETTE = "\x1b]R";

// A colour of a terminal cell: a CGA colour number, or the terminal's own
// default colour (which the host may have set).
constexpr std::int8_t DEFAULT_COLOR = -1;

struct TerminalCell {
    std::uint8_t character = ' ';  // code page 437
    std::int8_t foreground = DEFAULT_COLOR;
    std::int8_t background = DEFAULT_COLOR;
    bool blink = false;
    friend bool operator==(const TerminalCell&, const TerminalCell&) = default;
};

// The colour of the xterm 256-colour palette nearest to a CGA colour. The
// first 16 entries differ from terminal to terminal and are never chosen.
int nearest256(ColorNumber color);
// The ANSI colour index 0..15 of a CGA colour (their bit orders differ).
int ansiIndex(ColorNumber color);
// The SGR parameters that select a CGA colour as foreground or background.
void appendColorParameters(std::string& out, ColorDepth depth, bool foreground, ColorNumber color);
// The sequence that puts a cursor of that shape at the insertion point, or
// gives the terminal its own shape back (HIDDEN).
std::string_view cursorShapeSequence(CursorShape shape, bool linuxConsole);
// The default colours of the terminal set in one go: what `setColor` costs.
void appendDefaultColors(std::string& out, BackgroundMethod method, std::uint32_t foregroundRgb,
                         std::uint32_t backgroundRgb);

// Where the grid goes in a terminal larger than it.
enum class Placement : std::uint8_t { CENTRED, TOP_LEFT };

// Turns the display model into terminal bytes. It keeps what the terminal
// shows and writes only the cells that differ from the model; the rest of the
// terminal around the grid is the border. A centred grid in a terminal too
// small for it gives way to a notice asking for the size it needs, until
// the terminal is large enough again.
class TerminalRenderer {
public:
    explicit TerminalRenderer(const TerminalCaps& caps, Placement placement = Placement::CENTRED);

    // The terminal's size; the next output draws everything again.
    void resize(int columns, int rows);
    // Appends what brings the terminal to the model, using state.changes to
    // know which rows may differ.
    void show(const DisplayState& state, std::string& out);
    // Appends what changes the graphics mode's background (and its ink) to
    // `background` without a new model: a held flash's black, shown while
    // the model has moved on.
    void showBackground(ColorNumber background, std::string& out);
    // Appends the whole picture of the last model again (after a resize).
    void redraw(std::string& out);
    // The terminal was given back and taken again (a stop): nothing it shows
    // or has set is known any more, the default colours included.
    void forget();

    int columns() const { return columns_; }
    int rows() const { return rows_; }
    // The graphics mode's background the terminal was last given.
    ColorNumber background() const { return background_; }
    int gridLeft() const { return left_; }
    int gridTop() const { return top_; }

private:
    struct Cursor {
        CursorShape shape = CursorShape::HIDDEN;
        int row = 1;
        int column = 1;
    };

    bool showNoticeIfTooSmall(std::string& out);
    void writeNotice(std::string& out);
    TerminalCell cellFor(const DisplayState& state, int row, int column) const;
    TerminalCell borderCell() const;
    void placeGrid();
    void flush(std::string& out, std::uint32_t rowMask, bool withBorder);
    void writeRow(std::string& out, int y);
    void writeCell(std::string& out, int x, const TerminalCell& cell);
    void moveTo(std::string& out, int x, int y);
    void usePen(std::string& out, const TerminalCell& cell);
    void placeCursor(std::string& out);

    ColorDepth depth_;
    BackgroundMethod method_;
    bool linuxConsole_;
    bool cursorVisibility_;
    Placement placement_;

    // The model as terminal cells, kept for redrawing after a resize.
    std::array<std::array<TerminalCell, MAX_COLUMNS>, ROWS> grid_{};
    ScreenMode mode_ = ScreenMode::TEXT_80;
    int width_ = MAX_COLUMNS;
    ColorNumber background_ = 0;
    Cursor cursor_;

    // What the terminal shows.
    int columns_ = MAX_COLUMNS;
    int rows_ = ROWS;
    int left_ = 0;
    int top_ = 0;
    std::vector<TerminalCell> onScreen_;
    std::vector<TerminalCell> wanted_;  // one row being written
    TerminalCell border_{};
    TerminalCell pen_{};  // colours in force; its character is unused
    int cursorX_ = -1;    // where the terminal's cursor is, -1 when not known
    int cursorY_ = -1;
    bool cursorVisible_ = false;
    CursorShape cursorShape_ = CursorShape::HIDDEN;  // HIDDEN: the terminal's own shape
    bool everything_ = true;                         // the next output starts from a cleared screen
    bool defaultColorsSet_ = false;
    bool noticeOnScreen_ = false;      // the notice stands in place of the picture
    bool defaultColorsKnown_ = false;  // the two below were worked out
    std::uint32_t inkRgb_ = 0;         // the default colours of the model
    std::uint32_t paperRgb_ = 0;
};

}  // namespace vantorel

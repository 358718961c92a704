#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/display.hpp"
#include "console/key_feed.hpp"
#include "pc/keys.hpp"

namespace vantorel {

constexpr std::size_t MAX_LINE_LENGTH = 255;

// What a key does while a line is edited.
enum class LineAction : std::uint8_t {
    PUT_CHARACTER,  // taken into the line as typed
    ACCEPT,
    BACKSPACE,
    DELETE_CHARACTER,
    LEFT,
    RIGHT,
    HOME,
    END,
    WORD_LEFT,
    WORD_RIGHT,
    DELETE_TO_END,
    DELETE_LINE,
    TAB,
    TOGGLE_INSERT,
    TOGGLE_LABELS,
    NOTHING,  // Ctrl-J: does nothing but end insert mode
    BREAK,
    REFUSE,  // only the bell
    IGNORE,  // as if never pressed
};

LineAction lineActionOf(KeyPress key);

// Characters of the type-ahead batch: the printable ones. A control
// character taken into the line goes in on its own.
bool isBatchCharacter(KeyPress key);

// The line being edited: its characters, the insertion index and the insert
// mode, without the screen.
class LineBuffer {
public:
    const std::string& text() const { return text_; }
    std::size_t index() const { return index_; }
    bool insertMode() const { return insertMode_; }

    // Puts the characters in at the index as one piece, inserted or
    // overwriting; nothing is taken when the line would pass its limit.
    bool put(std::string_view characters);
    // Carries out an editing action that changes only the line (not ACCEPT,
    // BREAK, TOGGLE_LABELS, REFUSE, IGNORE). False when the line is full and
    // the action would lengthen it.
    bool apply(LineAction action);

private:
    void wordLeft();
    void wordRight();
    void erase(std::size_t at);

    std::string text_;
    std::size_t index_ = 0;
    bool insertMode_ = false;
};

// The line as shown on the screen: it starts where the cursor was when the
// editor began and wraps and scrolls by the display's rules.
class LineView {
public:
    explicit LineView(DisplayService& display);

    // Rewrites the part of the screen where `text` differs from what is
    // shown, and blanks what was removed from the end.
    void update(const std::string& text);
    // The line-input cursor at the insertion index, shaped by the mode.
    void showCursor(std::size_t index, bool insertMode);
    // The cursor, hidden, just after the last character of the line.
    void leave();

private:
    int startRow() const;
    // Cursor just after character index - 1; the pending-wrap position when
    // that character ended a row.
    void moveAfter(std::size_t index);

    DisplayService& display_;
    int startRow_;
    int startColumn_;
    int startScrolls_;
    std::string onScreen_;
};

// What a key did to the line being edited.
enum class LineStep : std::uint8_t { GO_ON, ACCEPT, BREAK };

// The line editor of prompted input: the line, its view on the screen, and
// what each key does to them, from the first key to the accepted line. The
// key feed only supplies the keys.
class LineEditor {
public:
    LineEditor(DisplayService& display, KeyFeed& keys);

    // Edits until a line is accepted, and returns it. A break ends the
    // program, and so does the window closing; the end of input is
    // "Input past end of file".
    std::string readLine();
    // What one key does to the line and the screen. A printable character
    // takes the printable characters typed ahead after it along, as one piece.
    LineStep step(KeyPress key);

    const LineBuffer& line() const { return line_; }

private:
    KeyPress nextKey();
    std::string collectBatch(KeyPress first);
    void beepUnless(bool taken);
    void leave();

    DisplayService& display_;
    KeyFeed& keys_;
    LineBuffer line_;
    LineView view_;
};

}  // namespace vantorel

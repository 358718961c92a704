/*
 * Turns key presses into an edited line of text and keeps the screen in step with it. Each key is
 * looked up as an action, the action changes a buffer that knows nothing of the screen, and the
 * view then redraws only the cells that differ. The reading loop puts the cursor at the insertion
 * point, waits for a key and applies it until the line is accepted or broken off. On every way out
 * the line first goes to the transcript and the cursor is parked after its last character, so
 * later output cannot start in the middle of it.
 */
#include "console/line_editor.hpp"

#include <algorithm>
#include <array>

#include "console/program_end.hpp"
#include "console/run_time_error.hpp"

namespace vantorel {

namespace {

// Characters typed ahead go into the line in batches of at most this many.
constexpr std::size_t TYPE_AHEAD_BATCH = 16;

// One row of either table. The code is a character code in CONTROL_KEYS but a scan code in
// EXTENDED_KEYS, so rows cannot be moved from one to the other unchanged.
struct KeyBinding {
    std::uint8_t code;
    LineAction action;
};

// Editing keys typed as control characters; every other character code is
// taken into the line.
constexpr std::array CONTROL_KEYS = {
    KeyBinding{13, LineAction::ACCEPT},        KeyBinding{8, LineAction::BACKSPACE},
    KeyBinding{29, LineAction::LEFT},          KeyBinding{28, LineAction::RIGHT},
    KeyBinding{11, LineAction::HOME},          KeyBinding{14, LineAction::END},
    KeyBinding{2, LineAction::WORD_LEFT},      KeyBinding{6, LineAction::WORD_RIGHT},
    KeyBinding{5, LineAction::DELETE_TO_END},  KeyBinding{27, LineAction::DELETE_LINE},
    KeyBinding{21, LineAction::DELETE_LINE},   KeyBinding{9, LineAction::TAB},
    KeyBinding{18, LineAction::TOGGLE_INSERT}, KeyBinding{20, LineAction::TOGGLE_LABELS},
    KeyBinding{10, LineAction::NOTHING},       KeyBinding{3, LineAction::BREAK},
    KeyBinding{30, LineAction::REFUSE},        KeyBinding{31, LineAction::REFUSE},
    KeyBinding{12, LineAction::REFUSE},        KeyBinding{7, LineAction::REFUSE},
};

// Extended keys with an editing meaning; the function keys are passed over
// and every other recognised extended key is refused.
constexpr std::array EXTENDED_KEYS = {
    KeyBinding{scan::LEFT, LineAction::LEFT},
    KeyBinding{scan::RIGHT, LineAction::RIGHT},
    KeyBinding{scan::HOME, LineAction::HOME},
    KeyBinding{scan::END, LineAction::END},
    KeyBinding{scan::CTRL_LEFT, LineAction::WORD_LEFT},
    KeyBinding{scan::CTRL_RIGHT, LineAction::WORD_RIGHT},
    KeyBinding{scan::CTRL_END, LineAction::DELETE_TO_END},
    KeyBinding{scan::DELETE, LineAction::DELETE_CHARACTER},
    KeyBinding{scan::INSERT, LineAction::TOGGLE_INSERT},
    KeyBinding{scan::F11, LineAction::IGNORE},
    KeyBinding{scan::F12, LineAction::IGNORE},
};

// The first row with the code wins. The fallback is the caller's, which is how an unlisted
// character gets typed while an unlisted extended key gets the bell.
template <std::size_t N>
LineAction lookUp(const std::array<KeyBinding, N>& table, std::uint8_t code, LineAction other) {
    const auto* found = std::find_if(table.begin(), table.end(),
                                     [code](const KeyBinding& b) { return b.code == code; });
    return found == table.end() ? other : found->action;
}

// F1 to F10 are caught as one range before the table is consulted. F11 and F12 depend on their own
// rows there; without them the fallback would sound the bell.
LineAction extendedAction(std::uint8_t scanCode) {
    if (!isRecognisedScanCode(scanCode) || (scanCode >= scan::F1 && scanCode <= scan::F10)) {
        return LineAction::IGNORE;
    }
    return lookUp(EXTENDED_KEYS, scanCode, LineAction::REFUSE);
}

// TOGGLE_INSERT must stay out of this list: apply clears the mode before it carries out the
// action, so a toggle listed here would always switch insert mode on. Backspace, delete and tab
// are left out too, and keep the mode as it is.
bool endsInsertMode(LineAction action) {
    switch (action) {
        case LineAction::ACCEPT:
        case LineAction::LEFT:
        case LineAction::RIGHT:
        case LineAction::HOME:
        case LineAction::END:
        case LineAction::WORD_LEFT:
        case LineAction::WORD_RIGHT:
        case LineAction::DELETE_TO_END:
        case LineAction::DELETE_LINE:
        case LineAction::NOTHING:
        case LineAction::BREAK:
            return true;
        default:
            return false;
    }
}

// Letters and digits for the word moves: ASCII only, whatever the code page
// has above 127.
bool isWordCharacter(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

// A break can come as its own kind of key or as character code 3, and both end up as the same
// action.
LineAction lineActionOf(KeyPress key) {
    switch (key.kind) {
        case KeyPress::Kind::CHARACTER:
            return lookUp(CONTROL_KEYS, key.code, LineAction::PUT_CHARACTER);
        case KeyPress::Kind::EXTENDED:
            return extendedAction(key.code);
        case KeyPress::Kind::BREAK:
            break;
    }
    return LineAction::BREAK;
}

bool isBatchCharacter(KeyPress key) {
    return key.kind == KeyPress::Kind::CHARACTER && key.code >= ' ';
}

// The resulting length is worked out before anything changes, so a refusal leaves text and index
// as they were. With 250 characters and the index at the end, a batch of 16 would make 266, and
// none of it goes in. Overwriting 4 characters at index 8 of a 10-character line gives max(10, 12)
// = 12.
bool LineBuffer::put(std::string_view characters) {
    const std::size_t length = insertMode_ ? text_.size() + characters.size()
                                           : std::max(text_.size(), index_ + characters.size());
    if (length > MAX_LINE_LENGTH) {
        return false;
    }
    if (insertMode_) {
        text_.insert(index_, characters);
    } else {
        // The count is cut off at the end of the text, so overwriting past the end lengthens the
        // line instead of failing.
        text_.replace(index_, characters.size(), characters);
    }
    index_ += characters.size();
    return true;
}

// Every action keeps the index between 0 and the text's length, which the insertions, the
// replacements and the cut in DELETE_TO_END rely on. Only the two actions that go through put can
// fail.
bool LineBuffer::apply(LineAction action) {
    if (endsInsertMode(action)) {
        insertMode_ = false;
    }
    switch (action) {
        case LineAction::BACKSPACE:
            // At index 0 the character under the cursor goes instead.
            if (index_ > 0) {
                --index_;
            }
            erase(index_);
            break;
        case LineAction::DELETE_CHARACTER:
            erase(index_);
            break;
        case LineAction::LEFT:
            index_ -= index_ > 0 ? 1 : 0;
            break;
        case LineAction::RIGHT:
            if (index_ == text_.size()) {
                // Moving right from the end types a blank, so on a full line it is refused like
                // any other character.
                return put(" ");
            }
            ++index_;
            break;
        case LineAction::HOME:
            index_ = 0;
            break;
        case LineAction::END:
            index_ = text_.size();
            break;
        case LineAction::WORD_LEFT:
            wordLeft();
            break;
        case LineAction::WORD_RIGHT:
            wordRight();
            break;
        case LineAction::DELETE_TO_END:
            text_.resize(index_);
            break;
        case LineAction::DELETE_LINE:
            text_.clear();
            index_ = 0;
            break;
        case LineAction::TAB:
            // Tab stops are counted from the start of the line, not from the screen column: index
            // 5 gives 3 blanks, index 8 gives 8. In overwrite mode the blanks replace the
            // characters they pass over.
            return put(std::string(8 - index_ % 8, ' '));
        case LineAction::TOGGLE_INSERT:
            insertMode_ = !insertMode_;
            break;
        default:
            break;
    }
    return true;
}

// Skips separators first, then the word before them, to land on a word's first character. In "ab,
// cd" index 6 goes to 4, and 4 goes to 0.
void LineBuffer::wordLeft() {
    while (index_ > 0 && !isWordCharacter(text_[index_ - 1])) {
        --index_;
    }
    while (index_ > 0 && isWordCharacter(text_[index_ - 1])) {
        --index_;
    }
}

// Leaves the current word, then the separators after it: in "ab, cd" index 0 goes to 4. With no
// further word it stops at the end of the line.
void LineBuffer::wordRight() {
    while (index_ < text_.size() && isWordCharacter(text_[index_])) {
        ++index_;
    }
    while (index_ < text_.size() && !isWordCharacter(text_[index_])) {
        ++index_;
    }
}

// Nothing to erase at the end of the line is not a failure, so no bell sounds for it.
void LineBuffer::erase(std::size_t at) {
    if (at < text_.size()) {
        text_.erase(at, 1);
    }
}

// The line is anchored where the cursor stands now, so a prompt must already be on the screen when
// the view is built. The scroll count is kept to follow the line when it moves up later.
LineView::LineView(DisplayService& display)
    : display_(display),
      startRow_(display.state().row),
      startColumn_(display.state().column),
      startScrolls_(display.state().scrolls) {}

// Each scroll since the start has moved the line up one row: begun on row 24 with the count at 3,
// it starts on row 22 once the count is 5.
int LineView::startRow() const {
    return startRow_ - (display_.state().scrolls - startScrolls_);
}

// Works from the cell of the preceding character, so a full row gives the column past its edge and
// not the next row. At width 80 and start column 1, index 80 gives column 81 of the first row, and
// index 81 gives column 2 of the second.
void LineView::moveAfter(std::size_t index) {
    const int offset = startColumn_ - 1 + static_cast<int>(index);
    if (offset == 0) {
        display_.moveCursor(startRow(), 1);
        return;
    }
    const int width = display_.state().width;
    display_.moveCursor(startRow() + (offset - 1) / width, (offset - 1) % width + 2);
}

// Going from "abcd" to "abd", the first difference is at 2 and the longer text ends at 4, so a "d"
// and a blank are written.
void LineView::update(const std::string& text) {
    const std::size_t common = std::min(text.size(), onScreen_.size());
    const auto firstDifferent =
        std::mismatch(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(common),
                      onScreen_.begin())
            .first;
    const auto first = static_cast<std::size_t>(firstDifferent - text.begin());
    const std::size_t end = std::max(text.size(), onScreen_.size());
    if (first == end) {
        return;
    }
    moveAfter(first);
    for (std::size_t i = first; i < end; ++i) {
        display_.echoCharacter(static_cast<std::uint8_t>(i < text.size() ? text[i] : ' '));
    }
    onScreen_ = text;
}

void LineView::showCursor(std::size_t index, bool insertMode) {
    const int width = display_.state().width;
    const int offset = startColumn_ - 1 + static_cast<int>(index);
    if (startRow() + offset / width > LAST_SCROLL_ROW) {
        // The insertion point is the start of the row below the window:
        // scroll it into view, as the next character typed would.
        display_.moveCursor(LAST_SCROLL_ROW, width + 1);
        display_.echoCharacter(' ');
    }
    // The start row is computed again here because the blank above may have scrolled the line up.
    // Unlike moveAfter, this names the cell of the index itself: at width 80 and start column 1,
    // index 80 is column 1 of the next row.
    display_.moveCursor(startRow() + offset / width, offset % width + 1);
    display_.setCursorShape(insertMode ? CursorShape::INSERT : CursorShape::OVERWRITE);
    display_.noteEdits();
}

void LineView::leave() {
    moveAfter(onScreen_.size());
    display_.setCursorShape(CursorShape::HIDDEN);
    display_.noteEdits();
}

// An editor serves a single line, since nothing resets the buffer or the view's starting place.
LineEditor::LineEditor(DisplayService& display, KeyFeed& keys)
    : display_(display), keys_(keys), view_(display) {}

std::string LineEditor::readLine() {
    for (;;) {
        // Redrawing leaves the cursor after the last cell written, so it is put back at the
        // insertion point before each wait.
        view_.showCursor(line_.index(), line_.insertMode());
        switch (step(nextKey())) {
            case LineStep::ACCEPT:
                return line_.text();
            case LineStep::BREAK:
                throw ProgramEnd{EndingKind::BREAK, {}};
            case LineStep::GO_ON:
                break;
        }
    }
}

LineStep LineEditor::step(KeyPress key) {
    const LineAction action = lineActionOf(key);
    switch (action) {
        case LineAction::ACCEPT:
            // Must come before the line end, which would otherwise be made from the insertion
            // point, perhaps in the middle of the text.
            leave();
            display_.lineEnd();
            return LineStep::ACCEPT;
        case LineAction::BREAK:
            leave();
            keys_.discardTypeAhead();
            display_.printText("*Break*", false);
            return LineStep::BREAK;
        case LineAction::TOGGLE_LABELS:
            display_.toggleKeyLabels();
            break;
        case LineAction::REFUSE:
            keys_.beep();
            break;
        case LineAction::IGNORE:
            break;
        case LineAction::PUT_CHARACTER:
            beepUnless(line_.put(isBatchCharacter(key)
                                     ? collectBatch(key)
                                     : std::string(1, static_cast<char>(key.code))));
            break;
        default:
            beepUnless(line_.apply(action));
            break;
    }
    view_.update(line_.text());
    return LineStep::GO_ON;
}

// The two ending cases have no break and rely on their last call not returning. An input of kind
// NONE just waits again.
KeyPress LineEditor::nextKey() {
    for (;;) {
        const HostInput input = keys_.nextLineInput(KeyWait::BLOCK);
        switch (input.kind) {
            case HostInput::Kind::KEY:
                return input.key;
            case HostInput::Kind::END_OF_INPUT:
                leave();
                raiseError(ErrorNumber::INPUT_PAST_END, site::LINE_INPUT);
            case HostInput::Kind::CLOSE:
                leave();
                endAtClose(display_);
            case HostInput::Kind::NONE:
                break;
        }
    }
}

// Polls without waiting, so a lone key is taken at once. An input that does not belong to the
// batch has already left the feed and must be handed back, or it would be lost.
std::string LineEditor::collectBatch(KeyPress first) {
    std::string batch(1, static_cast<char>(first.code));
    while (batch.size() < TYPE_AHEAD_BATCH) {
        const HostInput input = keys_.nextLineInput(KeyWait::POLL);
        if (input.kind == HostInput::Kind::NONE) {
            break;  // the keyboard fell idle
        }
        if (input.kind != HostInput::Kind::KEY || !isBatchCharacter(input.key)) {
            keys_.holdBack(input);  // an editing key (or the end) waits for the batch
            break;
        }
        batch += static_cast<char>(input.key.code);
    }
    return batch;
}

void LineEditor::beepUnless(bool taken) {
    if (!taken) {
        keys_.beep();
    }
}

// The accepted or abandoned line goes into the transcript as it stands.
void LineEditor::leave() {
    display_.appendTranscript(line_.text());
    view_.leave();
}

}  // namespace vantorel

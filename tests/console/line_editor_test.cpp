/*
 * Checks line input from the key to the screen, one layer at a time. lineActionOf turns a key into
 * an action, LineBuffer applies it to the text, the index and the insert mode, LineView draws the
 * line and its cursor, and LineEditor joins them and says after each key whether to go on, accept
 * or break. The tests of single keys hand them straight to step; the screen tests queue keys on
 * the in-memory host and read them through promptText, where printable keys already waiting are
 * taken in batches. What the buffer refuses is heard as a beep, which the tests count.
 */
#include "console/line_editor.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "pc/font.hpp"
#include "support/case_names.hpp"
#include "support/console_fixture.hpp"

namespace vantorel {
namespace {

// Key scripts: characters as typed (control characters as escapes), extended
// keys by name in braces, e.g. "ab{Left}\b".
const std::map<std::string, KeyPress>& namedKeys() {
    // Built on the first call and shared by later ones. keysOf looks names up with at(), so a
    // misspelt name in a script throws instead of being typed as text.
    static const std::map<std::string, KeyPress> keys = {
        {"Left", extendedKey(scan::LEFT)},
        {"Right", extendedKey(scan::RIGHT)},
        {"Home", extendedKey(scan::HOME)},
        {"End", extendedKey(scan::END)},
        {"Up", extendedKey(scan::UP)},
        {"Down", extendedKey(scan::DOWN)},
        {"Del", extendedKey(scan::DELETE)},
        {"Ins", extendedKey(scan::INSERT)},
        {"CtrlLeft", extendedKey(scan::CTRL_LEFT)},
        {"CtrlRight", extendedKey(scan::CTRL_RIGHT)},
        {"CtrlEnd", extendedKey(scan::CTRL_END)},
        {"CtrlHome", extendedKey(scan::CTRL_HOME)},
        {"F1", extendedKey(scan::F1)},
        {"F12", extendedKey(scan::F12)},
        {"AltA", extendedKey(altLetterScanCode('A'))},
        {"Unknown", extendedKey(200)},
        {"Break", BREAK_KEY},
    };
    return keys;
}

// A brace starts a key name, so a script cannot type a literal one, and each opening brace needs
// its closing one. "ab{Left}\b" gives four keys: a, b, Left and Backspace.
std::vector<KeyPress> keysOf(std::string_view script) {
    std::vector<KeyPress> keys;
    for (std::size_t i = 0; i < script.size(); ++i) {
        if (script[i] == '{') {
            const std::size_t close = script.find('}', i);
            keys.push_back(namedKeys().at(std::string(script.substr(i + 1, close - i - 1))));
            i = close;
        } else {
            // char may be signed, so the cast keeps codes above 127 as they are: \xe9 becomes 233,
            // not a negative number.
            keys.push_back(characterKey(static_cast<std::uint8_t>(script[i])));
        }
    }
    return keys;
}

struct Edited {
    std::string text;
    std::size_t index = 0;
    bool insertMode = false;
    int beeps = 0;
};

// The editor itself, given one key at a time on a screen of its own.
Edited edit(std::string_view script) {
    // Nothing is queued on this console, so no typed-ahead batch forms and each character goes
    // into the line by itself.
    testing::TestConsole console;
    LineEditor editor(console.display, console.keyboard.keys());
    for (const KeyPress key : keysOf(script)) {
        // Enter and the break keys end the editing, so scripts given to this helper must not
        // contain them.
        EXPECT_EQ(editor.step(key), LineStep::GO_ON);
    }
    const LineBuffer& line = editor.line();
    // The result holds copies, because the editor and its console are gone once this returns.
    return {line.text(), line.index(), line.insertMode(), console.memory().beeps()};
}

struct ActionCase {
    KeyPress key;
    LineAction action;
};

TEST(LineActionTest, EveryKeyOfTheTableHasItsAction) {
    // Most actions can be reached by an extended key and by a control character, whose code is
    // that of the letter or sign minus 64: Ctrl-B is 66 - 64 = 2, Ctrl-] is 93 - 64 = 29. Both
    // forms have to give the same action.
    const std::vector<ActionCase> cases = {
        {characterKey(13), LineAction::ACCEPT},
        {characterKey(8), LineAction::BACKSPACE},
        {extendedKey(scan::DELETE), LineAction::DELETE_CHARACTER},
        {extendedKey(scan::LEFT), LineAction::LEFT},
        {characterKey(29), LineAction::LEFT},
        {extendedKey(scan::RIGHT), LineAction::RIGHT},
        {characterKey(28), LineAction::RIGHT},
        {extendedKey(scan::HOME), LineAction::HOME},
        {characterKey(11), LineAction::HOME},
        {extendedKey(scan::END), LineAction::END},
        {characterKey(14), LineAction::END},
        {extendedKey(scan::CTRL_LEFT), LineAction::WORD_LEFT},
        {characterKey(2), LineAction::WORD_LEFT},
        {extendedKey(scan::CTRL_RIGHT), LineAction::WORD_RIGHT},
        {characterKey(6), LineAction::WORD_RIGHT},
        {extendedKey(scan::CTRL_END), LineAction::DELETE_TO_END},
        {characterKey(5), LineAction::DELETE_TO_END},
        {characterKey(27), LineAction::DELETE_LINE},
        {characterKey(21), LineAction::DELETE_LINE},
        {characterKey(9), LineAction::TAB},
        {extendedKey(scan::INSERT), LineAction::TOGGLE_INSERT},
        {characterKey(18), LineAction::TOGGLE_INSERT},
        {characterKey(20), LineAction::TOGGLE_LABELS},
        {characterKey(10), LineAction::NOTHING},
        {characterKey(3), LineAction::BREAK},
        {BREAK_KEY, LineAction::BREAK},
    };
    for (const ActionCase& c : cases) {
        EXPECT_EQ(lineActionOf(c.key), c.action)
            << "kind " << static_cast<int>(c.key.kind) << " code " << int{c.key.code};
    }
}

TEST(LineActionTest, RefusedIgnoredAndTakenKeys) {
    // Refused and ignored keys both leave the line as it is; the difference is that a refused key
    // beeps and an ignored one is silent.
    const std::vector<std::uint8_t> refusedCharacters = {30, 31, 12, 7};
    for (const std::uint8_t code : refusedCharacters) {
        // The code is an eight-bit type that a stream would print as a character, so it is widened
        // to int for the failure message.
        EXPECT_EQ(lineActionOf(characterKey(code)), LineAction::REFUSE) << int{code};
    }
    // ALT_F1 + 9 is Alt+F10, the last of the ten consecutive codes that start at Alt+F1.
    const std::vector<std::uint8_t> refusedScanCodes = {
        scan::UP,        scan::DOWN,         scan::CTRL_HOME,  scan::CTRL_PAGE_DOWN,
        scan::PAGE_UP,   scan::PAGE_DOWN,    scan::SHIFT_TAB,  scan::CTRL_PRTSC,
        scan::CTRL_2,    scan::CTRL_PAGE_UP, scan::ALT_1,      scan::ALT_EQUALS,
        scan::SHIFT_F1,  scan::CTRL_F1,      scan::ALT_F1 + 9, scan::SHIFT_F11,
        scan::SHIFT_F12, scan::CTRL_F11,     scan::CTRL_F12,   scan::ALT_F11,
        scan::ALT_F12,   30 /* Alt+A */,     44 /* Alt+Z */,   16 /* Alt+Q */};
    for (const std::uint8_t code : refusedScanCodes) {
        EXPECT_EQ(lineActionOf(extendedKey(code)), LineAction::REFUSE) << int{code};
    }
    // F1 to F10 have consecutive scan codes and can be looped over. F11 and F12 lie outside that
    // run and are checked by themselves.
    for (std::uint8_t code = scan::F1; code <= scan::F10; ++code) {
        EXPECT_EQ(lineActionOf(extendedKey(code)), LineAction::IGNORE) << int{code};
    }
    EXPECT_EQ(lineActionOf(extendedKey(scan::F11)), LineAction::IGNORE);
    EXPECT_EQ(lineActionOf(extendedKey(scan::F12)), LineAction::IGNORE);
    EXPECT_EQ(lineActionOf(extendedKey(200)), LineAction::IGNORE);  // not a PC key
    EXPECT_EQ(lineActionOf(extendedKey(1)), LineAction::IGNORE);
    // Control characters without an editing meaning are data like any letter, and so are 127 and
    // the codes above it.
    const std::vector<std::uint8_t> takenCharacters = {1,  4,  15, 16,  17,  19,  22,  23,  24,
                                                       25, 26, 32, 'a', 'Z', '9', 127, 219, 255};
    for (const std::uint8_t code : takenCharacters) {
        EXPECT_EQ(lineActionOf(characterKey(code)), LineAction::PUT_CHARACTER) << int{code};
    }
}

struct EditCase {
    const char* script;
    std::string text;
    std::size_t index;
    bool insertMode;
};

std::string describe(const EditCase& c) {
    return testing::spellBlanks(c.script);
}

class LineEditTest : public ::testing::TestWithParam<EditCase> {};

// The beep count is checked too: a key that finds nothing to do, such as Left at index 0 or Del at
// the end, is silent and not refused.
TEST_P(LineEditTest, KeysChangeTheLine) {
    const EditCase& c = GetParam();
    const Edited edited = edit(c.script);
    EXPECT_EQ(edited.text, c.text);
    EXPECT_EQ(edited.index, c.index);
    EXPECT_EQ(edited.insertMode, c.insertMode);
    EXPECT_EQ(edited.beeps, 0);
}

// Tab fills up to the next multiple of 8. From index 3 that is five blanks: overwriting, they
// replace defgh and leave "abc     ij"; inserting, they push the rest along to "abc     defghij".
// In that case {Ins} comes after the {Right} keys, because a cursor move ends insert mode. Some
// literals are split before b because a hex escape takes in the hex digits that follow it, and b
// is one.
INSTANTIATE_TEST_SUITE_P(
    Keys, LineEditTest,
    ::testing::Values(
        // characters: overwrite replaces or extends, insert moves the rest right
        EditCase{"abc", "abc", 3, false}, EditCase{"abc{Home}x", "xbc", 1, false},
        EditCase{"abc{Home}{Ins}x", "xabc", 1, true},
        EditCase{"abc{Home}{Right}{Right}xyz", "abxyz", 5, false},
        // Backspace: left of the index; at 0 the character under it; insert stays
        EditCase{"abc\b", "ab", 2, false}, EditCase{"abc{Left}\b", "ac", 1, false},
        EditCase{"abc{Home}\b", "bc", 0, false}, EditCase{"\b", "", 0, false},
        EditCase{"abc{Ins}\b", "ab", 2, true},
        // Del: at the index, nothing at the end; insert stays
        EditCase{"abc{Left}{Del}", "ab", 2, false}, EditCase{"abc{Del}", "abc", 3, false},
        EditCase{"abc{Home}{Ins}{Del}", "bc", 0, true},
        // Left and Ctrl-]: one left, nothing at 0; end insert
        EditCase{"abc{Left}", "abc", 2, false}, EditCase{"abc\x1d\x1d", "abc", 1, false},
        EditCase{"{Left}", "", 0, false}, EditCase{"abc{Ins}{Left}", "abc", 2, false},
        // Right and Ctrl-\: one right, a blank appended at the end; end insert
        EditCase{"abc{Home}{Right}", "abc", 1, false}, EditCase{"abc{Right}", "abc ", 4, false},
        EditCase{"abc\x1c", "abc ", 4, false}, EditCase{"ab{Right}c", "ab c", 4, false},
        EditCase{"abc{Home}{Ins}{Right}", "abc", 1, false},
        // Home/Ctrl-K and End/Ctrl-N; end insert
        EditCase{"abc\x0b", "abc", 0, false}, EditCase{"abc{Home}{End}", "abc", 3, false},
        EditCase{"abc{Home}\x0e", "abc", 3, false}, EditCase{"abc{Ins}{Home}", "abc", 0, false},
        EditCase{"abc{Home}{Ins}{End}", "abc", 3, false},
        // Ctrl-End/Ctrl-E: the rest of the line goes; end insert
        EditCase{"abcdef{Left}{Left}{Left}{CtrlEnd}", "abc", 3, false},
        EditCase{"abcdef{Home}\x05", "", 0, false},
        EditCase{"abcdef{Left}{Ins}\x05", "abcde", 5, false},
        // Esc and Ctrl-U: the whole line; end insert
        EditCase{"abc{Left}\x1b", "", 0, false}, EditCase{"abc\x15", "", 0, false},
        EditCase{"abc{Ins}\x1b", "", 0, false},
        // Tab: blanks up to the next multiple of 8, as the mode puts them
        EditCase{"\t", "        ", 8, false}, EditCase{"abc\t", "abc     ", 8, false},
        EditCase{"abcdefgh\t", "abcdefgh        ", 16, false},
        EditCase{"abcdefghij{Home}{Right}{Right}{Right}\t", "abc     ij", 8, false},
        EditCase{"abcdefghij{Home}{Right}{Right}{Right}{Ins}\t", "abc     defghij", 8, true},
        EditCase{"abcdefgh{Home}{Ins}\t", "        abcdefgh", 8, true},
        // Ins and Ctrl-R toggle; Ctrl-T leaves the line and the mode
        EditCase{"{Ins}", "", 0, true}, EditCase{"{Ins}{Ins}", "", 0, false},
        EditCase{"\x12", "", 0, true}, EditCase{"ab{Ins}\x14", "ab", 2, true},
        // Ctrl-J does nothing but end insert mode
        EditCase{"abc\n", "abc", 3, false}, EditCase{"abc{Ins}\n", "abc", 3, false},
        // control characters are taken into the line; function keys pass
        EditCase{"a\x01\x04\x0f\x1a"
                 "b",
                 "a\x01\x04\x0f\x1a"
                 "b",
                 6, false},
        EditCase{"a{F1}{F12}{Unknown}b", "ab", 2, false},
        // typing in insert mode, then Left: the next character overwrites
        EditCase{"abc{Home}{Ins}x{Left}y", "yabc", 1, false}),
    testing::CaseNames{});

struct WordCase {
    const char* text;
    std::size_t from;
    const char* move;
    std::size_t to;
};

// Words are made of letters and digits; blanks, "-", "_" and the byte 0xE9 separate them. In "ab
// cd-ef" the words start at 0, 4 and 7, so moving right from 4 gives 7, and moving left from 5
// gives 4, the start of the word the index is in. With no further word that way, the index goes to
// the end of the line or to 0.
TEST(LineEditWordTest, WordMovesStopOnTheFirstCharacterOfAWord) {
    const std::vector<WordCase> cases = {
        {"ab  cd-ef", 0, "{CtrlRight}", 4},
        {"ab  cd-ef", 4, "{CtrlRight}", 7},
        {"ab  cd-ef", 5, "\x06", 7},
        {"ab  cd-ef", 7, "{CtrlRight}", 9},
        {"ab  cd-ef", 9, "{CtrlRight}", 9},
        {"ab  cd-ef", 9, "{CtrlLeft}", 7},
        {"ab  cd-ef", 7, "\x02", 4},
        {"ab  cd-ef", 5, "{CtrlLeft}", 4},
        {"ab  cd-ef", 4, "{CtrlLeft}", 0},
        {"ab  cd-ef", 0, "{CtrlLeft}", 0},
        {"  x1_Y2!", 0, "{CtrlRight}", 2},
        {"  x1_Y2!", 2, "{CtrlRight}", 5},
        {"  x1_Y2!", 8, "{CtrlLeft}", 5},
        {"  x1_Y2!", 5, "{CtrlLeft}", 2},
        {"  x1_Y2!", 2, "{CtrlLeft}", 0},
        {"..;", 0, "{CtrlRight}", 3},
        {"..;", 3, "{CtrlLeft}", 0},
        {"a\xe9"
         "b",
         0, "{CtrlRight}", 2},
    };
    for (const WordCase& c : cases) {
        std::string script = std::string(c.text) + "{Home}";
        // Right at the end of the line would append a blank, so the start index must not exceed
        // the length of the text. The text comparison below would show such a blank.
        for (std::size_t i = 0; i < c.from; ++i) {
            script += "{Right}";
        }
        const Edited edited = edit(script + c.move);
        EXPECT_EQ(edited.index, c.to) << c.text << " from " << c.from << " by " << c.move;
        EXPECT_EQ(edited.text, c.text);
    }
}

TEST(LineEditorStepTest, EnterAcceptsCtrlCBreaksAndEveryOtherKeyGoesOn) {
    testing::TestConsole console;
    LineEditor editor(console.display, console.keyboard.keys());
    EXPECT_EQ(editor.step(characterKey('a')), LineStep::GO_ON);
    // Up is refused with a beep, but a refusal does not end the editing: the step is still GO_ON.
    EXPECT_EQ(editor.step(extendedKey(scan::UP)), LineStep::GO_ON);
    EXPECT_EQ(editor.step(characterKey(13)), LineStep::ACCEPT);
    EXPECT_EQ(console.memory().transcript(), "a\n");
    testing::TestConsole other;
    LineEditor broken(other.display, other.keyboard.keys());
    other.memory().type("zz");  // typed ahead: dropped by the break
    EXPECT_EQ(broken.step(characterKey(3)), LineStep::BREAK);
    EXPECT_EQ(other.memory().keysLeft(), 0U);
    EXPECT_EQ(other.row(1), "*Break*");
    // The break key is given to a fresh editor, since the one above has already ended with Ctrl-C.
    EXPECT_EQ(LineEditor(other.display, other.keyboard.keys()).step(BREAK_KEY), LineStep::BREAK);
}

TEST(LineEditorStepTest, APrintableKeyTakesWhatWasTypedAheadAfterIt) {
    testing::TestConsole console;
    LineEditor editor(console.display, console.keyboard.keys());
    // Of these four waiting keys b and c join the a of this step. The control character is read
    // from the host but not put into the line by this step, so d is the one key left. The literal
    // is split because d is a hex digit and would become part of the escape.
    console.memory().type(
        "bc\x01"
        "d");
    EXPECT_EQ(editor.step(characterKey('a')), LineStep::GO_ON);
    EXPECT_EQ(editor.line().text(), "abc");  // the control character ends the batch
    EXPECT_EQ(console.memory().keysLeft(), 1U);
}

TEST(LineEditWordTest, WordMovesEndInsertMode) {
    EXPECT_FALSE(edit("ab cd{Ins}{CtrlLeft}").insertMode);
    EXPECT_FALSE(edit("ab cd{Home}{Ins}\x06").insertMode);
}

TEST(LineEditRefusalTest, RefusedKeysOnlyBeep) {
    // Eight refused keys follow the Left, one beep for each; the index stays at 1, where Left put
    // it.
    const Edited edited = edit("ab{Left}{Up}{Down}\x07\x0c\x1e\x1f{CtrlHome}{AltA}");
    EXPECT_EQ(edited.text, "ab");
    EXPECT_EQ(edited.index, 1U);
    EXPECT_EQ(edited.beeps, 8);
}

TEST(LineEditLimitTest, TheLineHoldsAtMost255Characters) {
    LineBuffer line;
    EXPECT_TRUE(line.put(std::string(250, 'a')));
    EXPECT_FALSE(line.put("bcdefg"));  // would make 256: refused whole
    EXPECT_EQ(line.text(), std::string(250, 'a'));
    // Five characters fill the line exactly, 250 + 5 = 255. The refused put before it left the
    // text and the index as they were, so this one still goes in at the end.
    EXPECT_TRUE(line.put("bcdef"));
    EXPECT_EQ(line.text().size(), MAX_LINE_LENGTH);
    EXPECT_FALSE(line.put("x"));
    EXPECT_FALSE(line.apply(LineAction::RIGHT));  // no room for the blank
    EXPECT_EQ(line.index(), MAX_LINE_LENGTH);
    // Overwriting inside a full line keeps its length and is allowed.
    EXPECT_TRUE(line.apply(LineAction::HOME));
    EXPECT_TRUE(line.put("XY"));
    EXPECT_EQ(line.text().substr(0, 3), "XYa");
    EXPECT_TRUE(line.apply(LineAction::TOGGLE_INSERT));
    // Insert mode makes the line longer wherever the index stands. At index 2 of a full line one
    // character would make 256, and Tab would add six blanks, so both are refused.
    EXPECT_FALSE(line.put("z"));
    EXPECT_FALSE(line.apply(LineAction::TAB));
    EXPECT_EQ(line.text().size(), MAX_LINE_LENGTH);
}

TEST(LineEditLimitTest, TabOverwritingPastTheLimitIsRefused) {
    LineBuffer line;
    ASSERT_TRUE(line.put(std::string(250, 'a')));
    EXPECT_FALSE(line.apply(LineAction::TAB));  // 250 + 6 blanks
    // A Tab that does not fit is refused whole, not shortened to the five blanks there is room
    // for.
    EXPECT_EQ(line.text().size(), 250U);
    EXPECT_TRUE(line.apply(LineAction::LEFT));
    EXPECT_TRUE(line.apply(LineAction::LEFT));  // index 248: 8 blanks reach 256
    EXPECT_FALSE(line.apply(LineAction::TAB));
    EXPECT_TRUE(line.apply(LineAction::LEFT));  // index 247: one blank up to 248
    EXPECT_TRUE(line.apply(LineAction::TAB));
    // This Tab replaces the character at index 247, so the length stays 250 while the index moves
    // to 248.
    EXPECT_EQ(line.text().size(), 250U);
    EXPECT_EQ(line.index(), 248U);
}

// The view on the screen: where the line and its cursor are drawn.
class LineViewTest : public ::testing::Test {
protected:
    testing::Console40 console;
};

TEST_F(LineViewTest, TheCursorMarksTheInsertionPointInTheModesShape) {
    console.display.printText("NUMBER: ", false);
    // The view takes the cursor's position as the start of its line, so it is made after the
    // prompt is printed. The prompt is 8 characters, the line starts in column 9, and index 2 is
    // column 11.
    LineView view(console.display);
    view.update("12345");
    view.showCursor(2, false);
    EXPECT_EQ(console.screen().cursor, CursorShape::OVERWRITE);
    EXPECT_EQ(console.screen().row, 1);
    EXPECT_EQ(console.screen().column, 11);
    view.showCursor(5, true);
    EXPECT_EQ(console.screen().cursor, CursorShape::INSERT);
    EXPECT_EQ(console.screen().column, 14);
    view.leave();
    EXPECT_EQ(console.screen().cursor, CursorShape::HIDDEN);
    EXPECT_EQ(console.screen().column, 14);
    EXPECT_EQ(console.row(1), "NUMBER: 12345");
}

TEST_F(LineViewTest, ACursorAfterAFullRowStandsOnTheNextRow) {
    LineView view(console.display);
    const std::string full(40, 'x');
    view.update(full);
    view.showCursor(40, false);
    EXPECT_EQ(console.screen().row, 2);
    EXPECT_EQ(console.screen().column, 1);
    // Leaving goes back to the end of the full row, so that the line end that follows moves down
    // to row 2 and does not skip it.
    view.leave();  // just after the last character: the pending-wrap position
    EXPECT_EQ(console.screen().row, 1);
    EXPECT_EQ(console.screen().column, 41);
}

// The scrolling window ends at row 24; row 25 is kept for the key labels. The prompt and 38
// characters fill row 24, so the cursor's place after them needs a new row, and the line's start
// moves up to row 23.
TEST_F(LineViewTest, ACursorBelowTheWindowScrollsItUp) {
    console.display.locate(24, 1);
    console.display.printText("? ", false);
    LineView view(console.display);
    view.update(std::string(38, 'x'));
    view.showCursor(38, false);
    EXPECT_EQ(console.screen().scrolls, 1);
    EXPECT_EQ(console.screen().row, 24);
    EXPECT_EQ(console.screen().column, 1);
    EXPECT_EQ(console.row(23), "? " + std::string(38, 'x'));
    view.update(std::string(38, 'x') + "yz");  // continues on the new row
    EXPECT_EQ(console.screen().scrolls, 1);
    EXPECT_EQ(console.row(24), "yz");
    // The view has to remember both the moved start and the old length: the new text ends on row
    // 23, but "yz" on row 24 must be blanked as well.
    view.update("z");  // shrinking blanks the rest, on both rows
    EXPECT_EQ(console.row(23), "? z");
    EXPECT_EQ(console.row(24), "");
}

TEST_F(LineViewTest, ChangesShowThroughTheHost) {
    LineView view(console.display);
    // Compared with a count taken after the view is made, so what was presented earlier does not
    // matter.
    const int before = console.memory().presents();
    view.update("ab");
    view.showCursor(2, false);
    EXPECT_GT(console.memory().presents(), before);
}

// The editor on the screen, through the prompted input.
class EditorScreenTest : public ::testing::Test {
protected:
    // Queues the whole script before the prompt reads any of it, so its printable characters count
    // as typed ahead. holdPolls between two calls separates them into batches.
    void type(std::string_view script) {
        for (const KeyPress key : keysOf(script)) {
            console.memory().press(key);
        }
    }
    // A row as code page 437 bytes, trailing blanks removed.
    std::string rawRow(int row) const {
        std::string text = rowText(console.screen(), row);
        // On a blank row the search finds nothing and returns npos; adding 1 wraps to 0, and
        // erasing from 0 leaves the empty string.
        text.erase(text.find_last_not_of(' ') + 1);
        return text;
    }

    testing::Console40 console;
};

// The row and the answer are given separately because they can differ: leading blanks stay on the
// screen but are dropped from the answer, as the case of a Tab at index 0 shows.
struct ScreenCase {
    const char* script;
    const char* row;     // row 1 after the line was accepted, after the prompt "? "
    const char* answer;  // what the prompt returned
};

std::string describe(const ScreenCase& c) {
    return testing::spellBlanks(c.script);
}

// Takes the helpers and the console from the plain fixture and adds the parameter, so the TEST_F
// tests can use the same base without having one.
class EditorScreenTableTest : public EditorScreenTest,
                              public ::testing::WithParamInterface<ScreenCase> {};

TEST_P(EditorScreenTableTest, TheScreenShowsTheEditedLine) {
    const ScreenCase& c = GetParam();
    type(c.script);
    EXPECT_EQ(console.keyboard.promptText("? "), c.answer);
    EXPECT_EQ(rawRow(1), std::string("? ") + c.row);
    // An empty second row shows that nothing wrapped, scrolled or was left behind by a longer
    // earlier state of the line.
    EXPECT_EQ(rawRow(2), "");
    EXPECT_EQ(console.memory().beeps(), 0);
}

// Tab counts from the start of the line, not from the screen's column: after the two-column prompt
// a Tab at index 0 still draws eight blanks.
INSTANTIATE_TEST_SUITE_P(
    Keys, EditorScreenTableTest,
    ::testing::Values(ScreenCase{"abc\r", "abc", "abc"},
                      // the batch typed ahead goes in before the editing key acts
                      ScreenCase{"abc{Home}x\r", "xbc", "xbc"},
                      ScreenCase{"abc{Home}{Ins}xy\r", "xyabc", "xyabc"},
                      // removed characters are blanked on the screen
                      ScreenCase{"abcdef{Left}{Left}{Left}\x05\r", "abc", "abc"},
                      ScreenCase{"abcdef{Home}{Del}{Del}\r", "cdef", "cdef"},
                      ScreenCase{"abcdef\b\b\r", "abcd", "abcd"},
                      ScreenCase{"abcdef\x1b"
                                 "xy\r",
                                 "xy", "xy"},
                      ScreenCase{"abc{Home}\b\r", "bc", "bc"},
                      ScreenCase{"ab{Right}c\r", "ab c", "ab c"},
                      ScreenCase{"abc{Home}{Ins}x{Left}y\r", "yabc", "yabc"},
                      ScreenCase{"abc{Left}{F1}{F12}{Unknown}z\r", "abz", "abz"},
                      // Tab at indexes 0, 3 and 8
                      ScreenCase{"\tx\r", "        x", "x"},
                      ScreenCase{"abc\tx\r", "abc     x", "abc     x"},
                      ScreenCase{"abcdefgh\tx\r", "abcdefgh        x", "abcdefgh        x"},
                      // control characters are taken in and drawn as their glyphs
                      ScreenCase{"a\x01\x04"
                                 "b\r",
                                 "a\x01\x04"
                                 "b",
                                 "a\x01\x04"
                                 "b"}),
    testing::CaseNames{});

TEST_F(EditorScreenTest, AControlCharacterIsDrawnAsTheFontGlyph) {
    type("\x01\r");
    console.keyboard.promptText("? ");
    const Glyph& glyph = FONT_8X8.at(1);
    for (int y = 0; y < CELL_PIXELS; ++y) {
        for (int x = 0; x < CELL_PIXELS; ++x) {
            // The highest bit of a glyph row is its leftmost pixel, so x shifts the mask right.
            // The glyph stands in the third cell, after the two of the prompt, with set pixels in
            // colour 3 and the others in 0.
            const bool set = (glyph.at(static_cast<std::size_t>(y)) & (0x80U >> x)) != 0;
            EXPECT_EQ(console.screen().pixel(2 * CELL_PIXELS + x, y), set ? 3 : 0) << x << "," << y;
        }
    }
}

TEST_F(EditorScreenTest, TheAcceptedLineGoesToTheTranscriptWithOneLineEnd) {
    type("ab{Left}x\r");
    EXPECT_EQ(console.keyboard.promptText("? "), "ax");
    // The transcript gets the line as it was accepted; the b that was typed and then overwritten
    // does not show up in it.
    EXPECT_EQ(console.memory().transcript(), "? ax\n");
    EXPECT_EQ(console.screen().cursor, CursorShape::HIDDEN);
    EXPECT_EQ(console.screen().row, 2);
    EXPECT_EQ(console.screen().column, 1);
}

TEST_F(EditorScreenTest, ALongLineWrapsOntoTheNextRow) {
    type(std::string(50, 'w') + "\r");
    EXPECT_EQ(console.keyboard.promptText("? "), std::string(50, 'w'));
    // The prompt takes 2 of the 40 columns, so 38 of the 50 characters fit on row 1 and 12 go to
    // row 2. The accepted line then ends on row 3.
    EXPECT_EQ(rawRow(1), "? " + std::string(38, 'w'));
    EXPECT_EQ(rawRow(2), std::string(12, 'w'));
    EXPECT_EQ(console.screen().row, 3);
    EXPECT_EQ(console.screen().column, 1);
}

TEST_F(EditorScreenTest, DeletingAWrappedLineBlanksBothRows) {
    // Esc comes when the line already covers two rows, so the 12 characters on the second must be
    // blanked too.
    type(std::string(50, 'w') + "\x1bq\r");
    EXPECT_EQ(console.keyboard.promptText("? "), "q");
    EXPECT_EQ(rawRow(1), "? q");
    EXPECT_EQ(rawRow(2), "");
}

// Prompt and line make exactly 40 columns. The wrap is still pending when Enter comes, so the line
// end leads to row 2 and not to row 3.
TEST_F(EditorScreenTest, ALineThatFillsTheRowLeavesNoEmptyRow) {
    type(std::string(38, 'f') + "\r");
    console.keyboard.promptText("? ");
    EXPECT_EQ(console.screen().row, 2);
    EXPECT_EQ(console.screen().column, 1);
}

TEST_F(EditorScreenTest, ALineOnTheLastRowScrollsAndKeepsItsStart) {
    console.display.locate(24, 1);
    type(std::string(45, 'x') + "{Home}Z\r");
    EXPECT_EQ(console.keyboard.promptText("? "), "Z" + std::string(44, 'x'));
    // Typing scrolled the window once, the line end once more: the line's
    // start moved up two rows, and Home found it there.
    EXPECT_EQ(console.screen().scrolls, 2);
    // Beside the prompt stand Z and 37 of the remaining 44 characters; the last 7 follow on the
    // next row.
    EXPECT_EQ(rawRow(22), "? Z" + std::string(37, 'x'));
    EXPECT_EQ(rawRow(23), std::string(7, 'x'));
    EXPECT_EQ(rawRow(24), "");
}

// The label row belongs to the screen and not to one prompt: the first prompt turns it on, it
// stays after that prompt has returned, and the second turns it off. Ctrl-T in the middle of
// typing leaves the text "ab" whole.
TEST_F(EditorScreenTest, CtrlTShowsAndHidesTheLabelRow) {
    type("\x14\r");
    console.keyboard.promptText("? ");
    EXPECT_TRUE(console.screen().labelsShown);
    EXPECT_EQ(rowText(console.screen(), 25), "1       2       3       4       5       ");
    type(
        "a\x14"
        "b\r");
    EXPECT_EQ(console.keyboard.promptText("? "), "ab");
    EXPECT_FALSE(console.screen().labelsShown);
    EXPECT_EQ(rawRow(25), "");
}

TEST_F(EditorScreenTest, RefusedKeysBeepAndLeaveTheLine) {
    type("ab{Up}{Down}\x07{AltA}{CtrlHome}\r");
    EXPECT_EQ(console.keyboard.promptText("? "), "ab");
    EXPECT_EQ(console.memory().beeps(), 5);
}

TEST_F(EditorScreenTest, A255CharacterLineIsAcceptedAndThe256thBeeps) {
    type(std::string(255, 'a'));
    // The held poll ends the batch before b. With batches of up to 16, 255 characters make 15 full
    // ones and one of 15, which b would otherwise join, and that batch would then be refused whole
    // at 256.
    console.memory().holdPolls(1);
    type("b\r");
    EXPECT_EQ(console.keyboard.promptText(""), std::string(255, 'a'));
    EXPECT_EQ(console.memory().beeps(), 1);
    // With an empty prompt the 255 characters fill six rows of 40 and leave 15 for row 7.
    EXPECT_EQ(rawRow(6), std::string(40, 'a'));
    EXPECT_EQ(rawRow(7), std::string(15, 'a'));
}

TEST_F(EditorScreenTest, ABatchThatWouldPassTheLimitIsRefusedWhole) {
    type(std::string(250, 'a'));
    console.memory().holdPolls(1);
    // These ten arrive as one batch that would make 260, so none of them is taken and there is one
    // beep, although five would have fitted. The two characters after the next held poll still go
    // in.
    type(std::string(10, 'b'));
    console.memory().holdPolls(1);
    type("cc\r");
    EXPECT_EQ(console.keyboard.promptText(""), std::string(250, 'a') + "cc");
    EXPECT_EQ(console.memory().beeps(), 1);
}

TEST_F(EditorScreenTest, ABatchHoldsAtMost16Characters) {
    // 240 is 15 full batches, which leaves room for 15 characters. The next batch of 16 would make
    // 256 and is refused with one beep; the 17th b then comes alone and fits.
    type(std::string(240, 'a'));
    console.memory().holdPolls(1);
    // 17 typed ahead: a batch of 16 that does not fit, then one that does.
    type(std::string(17, 'b') + "\r");
    EXPECT_EQ(console.keyboard.promptText(""), std::string(240, 'a') + "b");
    EXPECT_EQ(console.memory().beeps(), 1);
}

TEST_F(EditorScreenTest, KeysTypedOneByOneAreTakenOneByOne) {
    type(std::string(250, 'a'));
    // The same ten characters as one batch would be refused whole. Separated by held polls, the
    // first five bring the line to 255 and each of the other five is refused with its own beep.
    for (int i = 0; i < 10; ++i) {
        console.memory().holdPolls(1);
        type("b");
    }
    console.memory().holdPolls(1);
    type("\r");
    EXPECT_EQ(console.keyboard.promptText(""), std::string(250, 'a') + "bbbbb");
    EXPECT_EQ(console.memory().beeps(), 5);
}

}  // namespace
}  // namespace vantorel

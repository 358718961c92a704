/*
 * Drives the keyboard by queueing key presses on an in-memory console, calling a read or a prompt,
 * and comparing the returned text, the screen, the transcript and the beep count. Keys have to be
 * queued before the call, because waitKey and the prompts throw when the queue runs out instead of
 * blocking. The later tests replace the queue with a pipe while the screen stays in memory, which
 * shows where redirected input behaves differently. Screen rows and unread keys carry over from
 * one call to the next inside a test, so the order of calls decides what is expected.
 */
#include "console/keyboard.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "console/ending.hpp"
#include "console/run_time_error.hpp"
#include "support/case_names.hpp"
#include "support/console_fixture.hpp"
#include "support/pipe.hpp"

namespace vantorel {
namespace {

using testing::TestConsole;

// Inheriting the console lets the test bodies use keyboard, display and memory() by plain name.
// GoogleTest builds a new fixture for each test, so a test starts with an empty key queue and a
// blank screen.
class KeyboardTest : public testing::Console40, public ::testing::Test {};

// --- waitKey ----------------------------------------------------------------

struct KeyCase {
    KeyPress key;
    // A std::string, because a result may be or contain a zero byte, at which a C string would
    // end.
    std::string result;
};

TEST_F(KeyboardTest, WaitKeyGivesOneCharacterPerPress) {
    const std::vector<KeyCase> cases = {
        {characterKey('a'), "a"},
        {characterKey('Q'), "Q"},
        {characterKey(27), "\x1b"},
        {characterKey(13), "\r"},
        {characterKey(3), "\x03"},
        {characterKey(219), "\xdb"},
        {extendedKey(scan::F1), std::string(1, '\0')},
        {extendedKey(scan::UP), std::string(1, '\0')},
        {extendedKey(altLetterScanCode('X')), std::string(1, '\0')},
        {BREAK_KEY, std::string(1, '\0')},
    };
    for (const KeyCase& c : cases) {
        memory().press(c.key);
        memory().type("z");  // the scan code of an extended key never follows
        // The conversion to int makes a failure print the code as a number; a byte would be
        // streamed as a character.
        EXPECT_EQ(keyboard.waitKey(), c.result) << int{c.key.code};
        EXPECT_EQ(keyboard.waitKey(), "z");
    }
    EXPECT_EQ(memory().beeps(), 0);
}

// Codes 200 and 1 do not even give the zero byte that F1 gives: waitKey swallows them and goes on
// to the m.
TEST_F(KeyboardTest, WaitKeyDropsUnknownExtendedKeys) {
    memory().press({extendedKey(200), extendedKey(1), characterKey('m')});
    EXPECT_EQ(keyboard.waitKey(), "m");
}

// With no key queued, waitKey throws ProgramEnd. The kind tells this ending from a break, and the
// empty transcript shows that nothing is printed on the way out.
TEST_F(KeyboardTest, WaitKeyAtTheEndOfInputEndsTheProgram) {
    try {
        keyboard.waitKey();
        FAIL() << "waitKey returned at the end of input";
    } catch (const ProgramEnd& end) {
        EXPECT_EQ(end.kind, EndingKind::NORMAL);
    }
    EXPECT_EQ(memory().transcript(), "");
}

// --- pollKey ----------------------------------------------------------------

TEST_F(KeyboardTest, PollKeyGivesTheKeyOrNothing) {
    // Here an extended key gives two bytes, zero and its scan code, where waitKey gives the zero
    // alone: F12 becomes 0 and 134. The brace form of std::string keeps the leading zero.
    // Ctrl-Break and the unknown code 200 give an empty string, the same as no key at all.
    const std::vector<KeyCase> cases = {
        {characterKey('a'), "a"},
        {characterKey(3), "\x03"},
        {characterKey(13), "\r"},
        {extendedKey(scan::F1), std::string{'\0', ';'}},
        {extendedKey(scan::UP), std::string{'\0', 'H'}},
        {extendedKey(scan::F12), std::string{'\0', static_cast<char>(134)}},
        {BREAK_KEY, ""},
        {extendedKey(200), ""},
    };
    EXPECT_EQ(keyboard.pollKey(), "");
    for (const KeyCase& c : cases) {
        memory().press(c.key);
        EXPECT_EQ(keyboard.pollKey(), c.result) << int{c.key.code};
        EXPECT_EQ(keyboard.pollKey(), "");  // consumed
    }
}

// One call removes both breaks on its way to the 7; the empty queue afterwards proves that they
// were taken and not merely skipped.
TEST_F(KeyboardTest, PollKeyPassesOverCtrlBreakToTheNextKey) {
    memory().press({BREAK_KEY, BREAK_KEY, characterKey('7')});
    EXPECT_EQ(keyboard.pollKey(), "7");
    EXPECT_EQ(memory().keysLeft(), 0U);
}

TEST_F(KeyboardTest, PollKeyFindsNothingWhileTheUserHasNotPressed) {
    // The hold takes its place in the queue: the k typed after it becomes visible to polling only
    // after two polls have come back empty.
    memory().holdPolls(2);
    memory().type("k");
    EXPECT_EQ(keyboard.pollKey(), "");
    EXPECT_EQ(keyboard.pollKey(), "");
    EXPECT_EQ(keyboard.pollKey(), "k");
}

// --- type-ahead and the final key wait --------------------------------------

TEST_F(KeyboardTest, DiscardTypeAheadDropsWhatWasTypedBefore) {
    memory().type("abc");
    // The pause divides the queue into keys already typed and keys still to come. Discarding
    // removes a, b and c and stops there, so the z survives.
    memory().pause();
    memory().type("z");
    keyboard.discardTypeAhead();
    EXPECT_EQ(keyboard.waitKey(), "z");
}

TEST_F(KeyboardTest, WaitAnyKeyTakesAnyKeyAndReturnsAtTheEnd) {
    // Each waitAnyKey takes one press of whatever kind, and here even Ctrl-Break counts as a key.
    // Two calls use up F1 and the break, which leaves x for waitKey.
    memory().press({extendedKey(scan::F1), BREAK_KEY, characterKey('x')});
    keyboard.waitAnyKey();
    keyboard.waitAnyKey();
    EXPECT_EQ(keyboard.waitKey(), "x");
    keyboard.waitAnyKey();  // nothing left: returns instead of ending
    EXPECT_EQ(memory().transcript(), "");
}

TEST_F(KeyboardTest, BeepSoundsTheHostBell) {
    keyboard.beep();
    keyboard.beep();
    EXPECT_EQ(memory().beeps(), 2);
}

// --- prompted input ---------------------------------------------------------

struct NumberCase {
    // Without the Enter, which the test appends.
    const char* typed;
    float value;
};

TEST_F(KeyboardTest, PromptNumberReturnsTheOneNumberOfTheLine) {
    // An empty or blank line counts as 0, blanks between digits are dropped (1 500 is 1500), D
    // works as an exponent letter like E, and &H10 is read as hexadecimal 16. 1E-50 is too small
    // for a float and becomes 0 without a complaint. Since -0 compares equal to 0, the sign of
    // that result is not tested.
    const std::vector<NumberCase> cases = {
        {"", 0.0F},      {"   ", 0.0F}, {"1 500", 1500.0F}, {"1.5E2", 150.0F}, {"1.5d2", 150.0F},
        {"&H10", 16.0F}, {"-0", 0.0F},  {"1E-50", 0.0F},    {" 42 ", 42.0F},
    };
    for (const NumberCase& c : cases) {
        memory().type(std::string(c.typed) + "\r");
        EXPECT_EQ(keyboard.promptNumber("HOW LONG OF FLASH? (0-1500) "), c.value) << c.typed;
    }
    // A repeated question would have left its message in the transcript, so one search covers the
    // whole table.
    EXPECT_EQ(memory().transcript().find("Redo"), std::string::npos);
}

TEST_F(KeyboardTest, PromptTextReturnsTheOneTextOfTheLine) {
    // Blanks around the answer and a pair of enclosing quotes are removed; an empty line is a
    // valid answer and is not asked again.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"  y  ", "y"}, {"\"Y\"", "Y"}, {"", ""}, {"N", "N"}};
    for (const auto& [typed, text] : cases) {
        memory().type(std::string(typed) + "\r");
        EXPECT_EQ(keyboard.promptText("Do you have a color monitor? (Y/N) "), text) << typed;
    }
}

TEST_F(KeyboardTest, ThePromptIsPrintedAsPassedAtTheCursor) {
    // Both answers are queued at once: the first prompt stops at its Enter and leaves the 6 for
    // the second.
    memory().type("5\r6\r");
    display.locate(3, 30);
    EXPECT_EQ(keyboard.promptNumber("NUMBER: "), 5.0F);
    EXPECT_EQ(testing::screenRow(screen(), 3), std::string(29, ' ') + "NUMBER: 5");
    // Where it does not fit the rest of the row, it starts on the next.
    display.locate(6, 36);
    // The eight characters of the prompt would need columns 36 to 43 of a 40-column row, so the
    // prompt moves down whole and row 6 stays empty. From column 30 it ended at 37 and still had
    // room for the answer.
    EXPECT_EQ(keyboard.promptNumber("NUMBER: "), 6.0F);
    EXPECT_EQ(testing::screenRow(screen(), 6), "");
    EXPECT_EQ(testing::screenRow(screen(), 7), "NUMBER: 6");
    EXPECT_EQ(screen().row, 8);
    EXPECT_EQ(screen().column, 1);
}

struct RedoCase {
    const char* typed;
    std::vector<std::string> rows;  // from row 1, after the first answer
};

std::string describe(const RedoCase& c) {
    return testing::spellBlanks(c.typed);
}

class RedoFromStart : public testing::Console40, public ::testing::TestWithParam<RedoCase> {};

TEST_P(RedoFromStart, AsksAgainBelowTheMessage) {
    const RedoCase& c = GetParam();
    // The second answer is needed: after a refused line the prompt asks again, and with no keys
    // left it would throw.
    memory().type(std::string(c.typed) + "\r7\r");
    EXPECT_EQ(keyboard.promptNumber("NUMBER: "), 7.0F);
    std::vector<std::string> expected = c.rows;
    expected.emplace_back("NUMBER: 7");
    expected.emplace_back("");
    EXPECT_EQ(testing::screenRows(screen(), 1, static_cast<int>(expected.size())), expected);
    std::string transcript;
    // The last expected row is the empty one below the accepted answer. It exists on the screen
    // but not in the transcript, so the loop stops one short: for abc, five rows are compared and
    // four lines are logged.
    for (std::size_t i = 0; i + 1 < expected.size(); ++i) {
        transcript += expected[i] + "\n";
    }
    EXPECT_EQ(memory().transcript(), transcript);
}

// A malformed number or a second item gives only the request to start again, while a range or type
// error puts its own message above it. 1E39 exceeds the largest float, about 3.4E38.
INSTANTIATE_TEST_SUITE_P(
    Keyboard, RedoFromStart,
    ::testing::Values(RedoCase{"abc", {"NUMBER: abc", "", "Redo from start"}},
                      RedoCase{"12abc", {"NUMBER: 12abc", "", "Redo from start"}},
                      RedoCase{"1,2", {"NUMBER: 1,2", "", "Redo from start"}},
                      RedoCase{"1E39", {"NUMBER: 1E39", "", "Overflow", "Redo from start"}},
                      RedoCase{"5.5%", {"NUMBER: 5.5%", "", "Type mismatch", "Redo from start"}}),
    testing::CaseNames{});

// The comma splits the line into two items, which a prompt for one text refuses just as the number
// prompt does.
TEST_F(KeyboardTest, ATextWithTwoItemsIsAskedAgain) {
    memory().type("Y,N\ry\r");
    EXPECT_EQ(keyboard.promptText("(Y/N) "), "y");
    EXPECT_EQ(testing::screenRows(screen(), 1, 4),
              (std::vector<std::string>{"(Y/N) Y,N", "", "Redo from start", "(Y/N) y"}));
}

// --- break and the end of input in the editor -------------------------------

struct BreakCase {
    std::vector<KeyPress> keys;
    std::string row;
};

TEST_F(KeyboardTest, BreakWritesBreakAfterTheTypedTextAndEnds) {
    // In the second case the cursor stands after the 1 when the break comes. The expected row
    // shows that *Break* is still written behind the whole text and does not overwrite the 23.
    const std::vector<BreakCase> cases = {
        {{characterKey('1'), characterKey('2'), characterKey(3)}, "NUMBER: 12*Break*"},
        {{characterKey('1'), characterKey('2'), characterKey('3'), extendedKey(scan::LEFT),
          extendedKey(scan::LEFT), BREAK_KEY},
         "NUMBER: 123*Break*"},
        {{BREAK_KEY}, "NUMBER: *Break*"},
    };
    for (const BreakCase& c : cases) {
        // A console of its own for each case keeps the prompt on row 1 and the key count free of
        // leftovers.
        testing::Console40 console;
        for (const KeyPress key : c.keys) {
            console.memory().press(key);
        }
        console.memory().type("99\r");  // typed ahead: discarded
        try {
            console.keyboard.promptNumber("NUMBER: ");
            // Unlike FAIL, this does not return from the test, so the remaining cases still run.
            ADD_FAILURE() << "the prompt returned after a break";
        } catch (const ProgramEnd& end) {
            EXPECT_EQ(end.kind, EndingKind::BREAK);
        }
        EXPECT_EQ(console.row(1), c.row);
        EXPECT_EQ(console.screen().column, static_cast<int>(c.row.size()) + 1);
        EXPECT_EQ(console.screen().cursor, CursorShape::HIDDEN);
        EXPECT_EQ(console.memory().keysLeft(), 0U);
    }
}

TEST_F(KeyboardTest, BreakThatDoesNotFitTheRowGoesToTheNext) {
    // 30 dashes and 5 letters fill 35 columns, and the 7 characters of *Break* would reach column
    // 42. They are not split but go to row 2 together.
    memory().type("abcde\x03");
    EXPECT_THROW(keyboard.promptText(std::string(30, '-')), ProgramEnd);
    EXPECT_EQ(testing::screenRow(screen(), 1), std::string(30, '-') + "abcde");
    EXPECT_EQ(testing::screenRow(screen(), 2), "*Break*");
}

TEST_F(KeyboardTest, TheEndOfInputInTheEditorIsInputPastEnd) {
    // No Enter follows, so the input runs out in the middle of a line. waitKey would end the
    // program normally here; the editor raises an error instead, hides the cursor and leaves it
    // behind the 12, at column 8 + 2 + 1.
    memory().type("12");
    try {
        keyboard.promptNumber("NUMBER: ");
        FAIL() << "the prompt returned at the end of input";
    } catch (const RunTimeError& error) {
        EXPECT_EQ(error.number, ErrorNumber::INPUT_PAST_END);
    }
    EXPECT_EQ(testing::screenRow(screen(), 1), "NUMBER: 12");
    EXPECT_EQ(screen().cursor, CursorShape::HIDDEN);
    EXPECT_EQ(screen().column, 11);
}

// --- redirected standard input ----------------------------------------------

// A pipe standing in for a redirected standard input.
// The console with its keys from a pipe; the memory host's own keys must
// never be read.
struct PipedInput {
    testing::Pipe input;
};

// The pipe sits in a base listed before Console40 because bases are constructed in that order: its
// read end must exist when the console's constructor receives it. A member of this struct would be
// built too late.
struct RedirectedConsole : ::testing::Test, PipedInput, testing::Console40 {
    // The # is a marker on the unused key queue; a count of 1 at the end shows that no read went
    // there.
    RedirectedConsole() : Console40(StdinKeys{input.readEnd()}) { memory().type("#"); }
};

TEST_F(RedirectedConsole, LinesEndWithCarriageReturnAndTheEndEndsTheProgram) {
    EXPECT_TRUE(keyboard.inputRedirected());
    // The first prompt stops at the carriage return, and the line feed behind it becomes the first
    // byte of the second prompt, which passes over it and reads 34.
    input.write("12\r\n34\r\n");
    // Bytes already written stay readable. Closing matters for the last waitKey, which would
    // otherwise wait for more input.
    input.closeWriteEnd();
    EXPECT_EQ(keyboard.promptNumber("N: "), 12.0F);
    EXPECT_EQ(keyboard.promptNumber("N: "), 34.0F);
    EXPECT_EQ(row(1), "N: 12");
    EXPECT_EQ(row(2), "N: 34");
    EXPECT_EQ(keyboard.waitKey(), "\n");  // the editor left the last line feed
    EXPECT_THROW(keyboard.waitKey(), ProgramEnd);
    EXPECT_EQ(std::get<MemoryHost>(host).keysLeft(), 1U);
}

TEST_F(RedirectedConsole, ALineFeedDoesNotEvenEndInsertMode) {
    // Home, Ins, a line feed, then x: x is inserted.
    input.write("abc\x0b\x12\nx\r");
    // Had the line feed ended insert mode, as it does when the key reaches the editor directly, x
    // would overwrite the a and give xbc.
    EXPECT_EQ(keyboard.promptText("? "), "xabc");
}

TEST_F(RedirectedConsole, WaitKeyAndPollKeyGiveEveryByte) {
    input.write("a\n\x1b");
    EXPECT_EQ(keyboard.waitKey(), "a");
    EXPECT_EQ(keyboard.pollKey(), "\n");
    EXPECT_EQ(keyboard.waitKey(), "\x1b");
    EXPECT_EQ(keyboard.pollKey(), "");  // the writer is still there: nothing yet
    input.write("q");
    EXPECT_EQ(keyboard.pollKey(), "q");
    // An empty pipe means "no key yet" only while the writer is open. Once it is closed, pollKey
    // throws instead of returning an empty string.
    input.closeWriteEnd();
    try {
        keyboard.pollKey();
        FAIL() << "pollKey returned at the end of input";
    } catch (const ProgramEnd& end) {
        EXPECT_EQ(end.kind, EndingKind::NORMAL);
    }
}

TEST_F(RedirectedConsole, TheEndInTheEditorIsInputPastEnd) {
    input.write("5");
    input.closeWriteEnd();
    try {
        keyboard.promptNumber("N: ");
        FAIL() << "the prompt returned at the end of input";
    } catch (const RunTimeError& error) {
        EXPECT_EQ(error.number, ErrorNumber::INPUT_PAST_END);
        EXPECT_EQ(error.location.offset, site::LINE_INPUT.offset);
    }
    EXPECT_EQ(row(1), "N: 5");
}

TEST_F(RedirectedConsole, DiscardTypeAheadDropsTheBytesAlreadyThere) {
    input.write("abc");
    EXPECT_EQ(keyboard.waitKey(), "a");
    // The b and c must go, while the pipe stays open: the poll that follows finds nothing but does
    // not end the program.
    keyboard.discardTypeAhead();
    EXPECT_EQ(keyboard.pollKey(), "");
    input.write("z");
    EXPECT_EQ(keyboard.waitKey(), "z");
}

TEST_F(RedirectedConsole, TheWholeLineIsReadFromAFastPipe) {
    // All bytes are there at once: the editor takes them in batches.
    input.write(std::string(100, 'x') + "\r");
    // At no more than 16 characters a batch, this takes at least seven batches, and none may be
    // lost or refused.
    EXPECT_EQ(keyboard.promptText(""), std::string(100, 'x'));
    EXPECT_EQ(std::get<MemoryHost>(host).beeps(), 0);
}

}  // namespace
}  // namespace vantorel

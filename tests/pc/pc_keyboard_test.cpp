/*
 * Checks how a key and its modifier become the key press a PC would report, or nullopt where the
 * PC reports nothing. Named keys and keypad keys run through shared tables from the test support,
 * while the chords of the typing keys have their table here. Only one modifier counts for a press,
 * and pcModifier picks it from the keys held down.
 */
#include "pc/pc_keyboard.hpp"

#include <gtest/gtest.h>

#include <optional>

#include "support/pc_key_cases.hpp"

namespace vantorel {
namespace {

using testing::PC_KEY_CASES;
using testing::PC_KEYPAD_CASES;
using testing::PC_MODIFIERS;

TEST(PcKeyboard, EachNamedKeyGivesThePcsCodeWithEachModifier) {
    for (const testing::PcKeyCase& c : PC_KEY_CASES) {
        for (const PcModifier modifier : PC_MODIFIERS) {
            // The modifier's numeric value is the index into presses, so the enumerators and the
            // columns of the shared table must keep the same order.
            EXPECT_EQ(pcKeyPress(c.key, modifier), c.presses.at(static_cast<std::size_t>(modifier)))
                << testing::describe(c, modifier);
        }
    }
}

TEST(PcKeyboard, TheKeypadGivesNothingWithAlt) {
    for (const testing::PcKeypadCase& c : PC_KEYPAD_CASES) {
        EXPECT_EQ(pcKeypadPress(c.key, PcModifier::NONE), c.alone) << c.name;
        EXPECT_EQ(pcKeypadPress(c.key, PcModifier::CTRL), c.ctrl) << c.name;
        EXPECT_EQ(pcKeypadPress(c.key, PcModifier::ALT), std::nullopt) << c.name;
    }
}

// The arguments are Shift, Ctrl and Alt in that order. With all three held the result is ALT, and
// Shift counts only when it is alone.
TEST(PcKeyboard, AltBeforeCtrlBeforeShift) {
    EXPECT_EQ(pcModifier(false, false, false), PcModifier::NONE);
    EXPECT_EQ(pcModifier(true, false, false), PcModifier::SHIFT);
    EXPECT_EQ(pcModifier(true, true, false), PcModifier::CTRL);
    EXPECT_EQ(pcModifier(true, true, true), PcModifier::ALT);
    EXPECT_EQ(pcModifier(false, true, true), PcModifier::ALT);
}

// The numbers start at 1, not 0; the rows would catch a shift by one at either end.
TEST(PcKeyboard, FunctionKeysByNumber) {
    EXPECT_EQ(functionKeyName(1), PcKeyName::F1);
    EXPECT_EQ(functionKeyName(10), PcKeyName::F10);
    EXPECT_EQ(functionKeyName(12), PcKeyName::F12);
}

// With Ctrl a letter gives its place in the alphabet as a character, 'a' 1 to 'z' 26. With Alt it
// gives an extended code that does not follow the alphabet: 'q' is 16 and 'a' is 30. Keys are
// named by their unshifted character, so 'A' gives nothing.
TEST(PcKeyboard, ChordsOfTheTypingKeys) {
    struct Case {
        char key;
        PcModifier modifier;
        std::optional<KeyPress> press;
    };
    // The kind of press matters as much as the number: Ctrl with 'c' is character 3, but Ctrl with
    // '2' is extended code 3. Without Ctrl or Alt there is no chord, and the result is nullopt.
    const Case cases[] = {
        {'a', PcModifier::CTRL, characterKey(1)},
        {'c', PcModifier::CTRL, characterKey(3)},
        {'z', PcModifier::CTRL, characterKey(26)},
        {'a', PcModifier::ALT, extendedKey(30)},
        {'m', PcModifier::ALT, extendedKey(50)},
        {'q', PcModifier::ALT, extendedKey(16)},
        {'z', PcModifier::ALT, extendedKey(44)},
        {'1', PcModifier::ALT, extendedKey(120)},
        {'9', PcModifier::ALT, extendedKey(128)},
        {'0', PcModifier::ALT, extendedKey(129)},
        {'-', PcModifier::ALT, extendedKey(130)},
        {'=', PcModifier::ALT, extendedKey(131)},
        {'2', PcModifier::CTRL, extendedKey(3)},
        {'6', PcModifier::CTRL, characterKey(30)},
        {'-', PcModifier::CTRL, characterKey(31)},
        {'[', PcModifier::CTRL, characterKey(27)},
        {'\\', PcModifier::CTRL, characterKey(28)},
        {']', PcModifier::CTRL, characterKey(29)},
        // The PC gives nothing for these.
        {'1', PcModifier::CTRL, std::nullopt},
        {'=', PcModifier::CTRL, std::nullopt},
        {';', PcModifier::CTRL, std::nullopt},
        {'[', PcModifier::ALT, std::nullopt},
        {';', PcModifier::ALT, std::nullopt},
        {'a', PcModifier::NONE, std::nullopt},
        {'a', PcModifier::SHIFT, std::nullopt},
        {'A', PcModifier::CTRL, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pcChordPress(c.key, c.modifier), c.press)
            << c.key << " with modifier " << static_cast<int>(c.modifier);
    }
}

}  // namespace
}  // namespace vantorel

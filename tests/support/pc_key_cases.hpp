/*
 * Holds the key presses a PC keyboard is expected to give, as one table for the main keys under
 * four modifier states and one for the keypad alone and with Ctrl. Position i in a row's presses
 * belongs to the modifier at position i of PC_MODIFIERS, and describe turns a row and a modifier
 * into a label for a failure message. The tables, the modifier list and the labels must therefore
 * keep the same order of modifiers. Nothing here changes at run time.
 */
#pragma once

#include <array>
#include <optional>
#include <string>

#include "pc/keys.hpp"
#include "pc/pc_keyboard.hpp"

namespace vantorel::testing {

// What the PC keyboard gives for a key alone and with Shift, Ctrl and Alt,
// written out code by code: every host's key decoder is held to these rows,
// so no two hosts can read a key differently.
struct PcKeyCase {
    PcKeyName key;
    const char* name;
    // An empty entry means that the combination gives no press, which is not the same as a press
    // with an unusual code: Alt+Enter is NO_KEY, while Alt+Escape is the extended code 1.
    std::array<std::optional<KeyPress>, 4> presses;  // in the order of PcModifier
};

// Lets a loop use one index for both this array and presses: index 2 is CTRL here and must pick
// the Ctrl column there.
constexpr std::array<PcModifier, 4> PC_MODIFIERS = {PcModifier::NONE, PcModifier::SHIFT,
                                                    PcModifier::CTRL, PcModifier::ALT};

// The modifier's numeric value is the index, so the enumerators have to run from 0 to 3 in the
// order none, shift, ctrl, alt; at() throws on a value beyond them. The value 1 with the F1 row
// gives "shift+f1".
inline std::string describe(const PcKeyCase& c, PcModifier modifier) {
    constexpr std::array<const char*, 4> NAMES = {"", "shift+", "ctrl+", "alt+"};
    return NAMES.at(static_cast<std::size_t>(modifier)) + std::string(c.name);
}

// Gives the empty entry a name, so that a row of the table shows which combinations produce
// nothing.
inline constexpr std::optional<KeyPress> NO_KEY = std::nullopt;

// The enhanced keyboard's codes; those the console does not know (141 and
// up, 1, 14) it drops as if never pressed.
inline const std::array<PcKeyCase, 28> PC_KEY_CASES = {{
    {PcKeyName::F1, "f1", {extendedKey(59), extendedKey(84), extendedKey(94), extendedKey(104)}},
    {PcKeyName::F2, "f2", {extendedKey(60), extendedKey(85), extendedKey(95), extendedKey(105)}},
    {PcKeyName::F3, "f3", {extendedKey(61), extendedKey(86), extendedKey(96), extendedKey(106)}},
    {PcKeyName::F4, "f4", {extendedKey(62), extendedKey(87), extendedKey(97), extendedKey(107)}},
    {PcKeyName::F5, "f5", {extendedKey(63), extendedKey(88), extendedKey(98), extendedKey(108)}},
    {PcKeyName::F6, "f6", {extendedKey(64), extendedKey(89), extendedKey(99), extendedKey(109)}},
    {PcKeyName::F7, "f7", {extendedKey(65), extendedKey(90), extendedKey(100), extendedKey(110)}},
    {PcKeyName::F8, "f8", {extendedKey(66), extendedKey(91), extendedKey(101), extendedKey(111)}},
    {PcKeyName::F9, "f9", {extendedKey(67), extendedKey(92), extendedKey(102), extendedKey(112)}},
    {PcKeyName::F10, "f10", {extendedKey(68), extendedKey(93), extendedKey(103), extendedKey(113)}},
    {PcKeyName::F11,
     "f11",
     {extendedKey(133), extendedKey(135), extendedKey(137), extendedKey(139)}},
    {PcKeyName::F12,
     "f12",
     {extendedKey(134), extendedKey(136), extendedKey(138), extendedKey(140)}},
    {PcKeyName::HOME,
     "home",
     {extendedKey(71), extendedKey(71), extendedKey(119), extendedKey(151)}},
    {PcKeyName::UP, "up", {extendedKey(72), extendedKey(72), extendedKey(141), extendedKey(152)}},
    {PcKeyName::PAGE_UP,
     "page_up",
     {extendedKey(73), extendedKey(73), extendedKey(132), extendedKey(153)}},
    {PcKeyName::LEFT,
     "left",
     {extendedKey(75), extendedKey(75), extendedKey(115), extendedKey(155)}},
    {PcKeyName::RIGHT,
     "right",
     {extendedKey(77), extendedKey(77), extendedKey(116), extendedKey(157)}},
    {PcKeyName::END, "end", {extendedKey(79), extendedKey(79), extendedKey(117), extendedKey(159)}},
    {PcKeyName::DOWN,
     "down",
     {extendedKey(80), extendedKey(80), extendedKey(145), extendedKey(160)}},
    {PcKeyName::PAGE_DOWN,
     "page_down",
     {extendedKey(81), extendedKey(81), extendedKey(118), extendedKey(161)}},
    {PcKeyName::INSERT,
     "insert",
     {extendedKey(82), extendedKey(82), extendedKey(146), extendedKey(162)}},
    {PcKeyName::DELETE,
     "delete",
     {extendedKey(83), extendedKey(83), extendedKey(147), extendedKey(163)}},
    {PcKeyName::ESCAPE,
     "escape",
     {characterKey(27), characterKey(27), characterKey(27), extendedKey(1)}},
    {PcKeyName::BACKSPACE,
     "backspace",
     {characterKey(8), characterKey(8), characterKey(127), extendedKey(14)}},
    {PcKeyName::TAB, "tab", {characterKey(9), extendedKey(15), extendedKey(148), extendedKey(165)}},
    {PcKeyName::ENTER, "enter", {characterKey(13), characterKey(13), characterKey(10), NO_KEY}},
    {PcKeyName::SPACE,
     "space",
     {characterKey(' '), characterKey(' '), characterKey(' '), characterKey(' ')}},
    {PcKeyName::PRINT_SCREEN, "print_screen", {NO_KEY, NO_KEY, extendedKey(114), NO_KEY}},
}};

// The keypad's cursor and editing keys while they do not type digits: Ctrl
// as with the grey keys, Alt nothing (it types a character by its code).
struct PcKeypadCase {
    PcKeyName key;
    // The "keypad_" prefix keeps a failure here apart from one for the main table, where the same
    // PcKeyName is called just "home".
    const char* name;
    std::optional<KeyPress> alone;
    // There is no Shift or Alt field, so this table cannot be walked with PC_MODIFIERS.
    std::optional<KeyPress> ctrl;
};

// The codes repeat the unmodified and Ctrl columns of the same keys in PC_KEY_CASES, for example
// 71 and 119 for Home, so a change in one table needs the same change in the other.
inline const std::array<PcKeypadCase, 10> PC_KEYPAD_CASES = {{
    {PcKeyName::HOME, "keypad_home", extendedKey(71), extendedKey(119)},
    {PcKeyName::UP, "keypad_up", extendedKey(72), extendedKey(141)},
    {PcKeyName::PAGE_UP, "keypad_page_up", extendedKey(73), extendedKey(132)},
    {PcKeyName::LEFT, "keypad_left", extendedKey(75), extendedKey(115)},
    {PcKeyName::RIGHT, "keypad_right", extendedKey(77), extendedKey(116)},
    {PcKeyName::END, "keypad_end", extendedKey(79), extendedKey(117)},
    {PcKeyName::DOWN, "keypad_down", extendedKey(80), extendedKey(145)},
    {PcKeyName::PAGE_DOWN, "keypad_page_down", extendedKey(81), extendedKey(118)},
    {PcKeyName::INSERT, "keypad_insert", extendedKey(82), extendedKey(146)},
    {PcKeyName::DELETE, "keypad_delete", extendedKey(83), extendedKey(147)},
}};

}  // namespace vantorel::testing

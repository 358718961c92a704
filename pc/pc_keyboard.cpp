/*
 * Turns a key and its modifiers into the KeyPress a PC keyboard would give, or nullopt where the
 * combination gives none. Shift, Ctrl and Alt are first reduced to one PcModifier. Named keys then
 * go through a table with a row for each key and a column for each modifier, while Ctrl and Alt
 * with a character key are worked out by rule in pcChordPress. No state is kept between calls.
 */
#include "pc/pc_keyboard.hpp"

#include <array>
#include <cstddef>
#include <string_view>

namespace vantorel {

namespace {

using Press = std::optional<KeyPress>;

constexpr Press ext(std::uint8_t scanCode) {
    return extendedKey(scanCode);
}
constexpr Press chr(std::uint8_t code) {
    return characterKey(code);
}
constexpr Press NOTHING = std::nullopt;

// One key alone and with Shift, Ctrl and Alt, in the order of PcModifier.
struct PcKeyRow {
    PcKeyName name;
    std::array<Press, 4> presses;
};

// The enhanced keyboard's codes. Shift leaves the cursor keys as they are;
// Alt+Enter gives no key (the window's full-screen toggle).
constexpr std::array<PcKeyRow, 28> PC_KEYS = {{
    {PcKeyName::F1, {ext(59), ext(84), ext(94), ext(104)}},
    {PcKeyName::F2, {ext(60), ext(85), ext(95), ext(105)}},
    {PcKeyName::F3, {ext(61), ext(86), ext(96), ext(106)}},
    {PcKeyName::F4, {ext(62), ext(87), ext(97), ext(107)}},
    {PcKeyName::F5, {ext(63), ext(88), ext(98), ext(108)}},
    {PcKeyName::F6, {ext(64), ext(89), ext(99), ext(109)}},
    {PcKeyName::F7, {ext(65), ext(90), ext(100), ext(110)}},
    {PcKeyName::F8, {ext(66), ext(91), ext(101), ext(111)}},
    {PcKeyName::F9, {ext(67), ext(92), ext(102), ext(112)}},
    {PcKeyName::F10, {ext(68), ext(93), ext(103), ext(113)}},
    {PcKeyName::F11, {ext(133), ext(135), ext(137), ext(139)}},
    {PcKeyName::F12, {ext(134), ext(136), ext(138), ext(140)}},
    {PcKeyName::HOME, {ext(71), ext(71), ext(119), ext(151)}},
    {PcKeyName::UP, {ext(72), ext(72), ext(141), ext(152)}},
    {PcKeyName::PAGE_UP, {ext(73), ext(73), ext(132), ext(153)}},
    {PcKeyName::LEFT, {ext(75), ext(75), ext(115), ext(155)}},
    {PcKeyName::RIGHT, {ext(77), ext(77), ext(116), ext(157)}},
    {PcKeyName::END, {ext(79), ext(79), ext(117), ext(159)}},
    {PcKeyName::DOWN, {ext(80), ext(80), ext(145), ext(160)}},
    {PcKeyName::PAGE_DOWN, {ext(81), ext(81), ext(118), ext(161)}},
    {PcKeyName::INSERT, {ext(82), ext(82), ext(146), ext(162)}},
    {PcKeyName::DELETE, {ext(83), ext(83), ext(147), ext(163)}},
    {PcKeyName::ESCAPE, {chr(27), chr(27), chr(27), ext(1)}},
    {PcKeyName::BACKSPACE, {chr(8), chr(8), chr(127), ext(14)}},
    {PcKeyName::TAB, {chr(9), ext(15), ext(148), ext(165)}},
    {PcKeyName::ENTER, {chr(13), chr(13), chr(10), NOTHING}},
    {PcKeyName::SPACE, {chr(' '), chr(' '), chr(' '), chr(' ')}},
    {PcKeyName::PRINT_SCREEN, {NOTHING, NOTHING, ext(114), NOTHING}},
}};

// pcKeyPress uses the key's enum value as the row index without looking at the row's name, so a
// row out of place would give another key's codes. Checking at compile time stops the build
// instead.
constexpr bool rowsInNameOrder() {
    for (std::size_t i = 0; i < PC_KEYS.size(); ++i) {
        if (static_cast<std::size_t>(PC_KEYS.at(i).name) != i) {
            return false;
        }
    }
    return true;
}
static_assert(rowsInNameOrder(), "PC_KEYS is indexed by PcKeyName");

// The top row from 1 to =, whose Alt codes are 120..131 in this order.
constexpr std::string_view TOP_ROW = "1234567890-=";

// Ctrl with a letter gives its place in the alphabet as a character: 'c' gives 3. Ctrl+2 also has
// the number 3 but is an extended key, so the two differ only in kind. Upper-case letters match
// nothing here.
Press ctrlChord(char usKey) {
    if (usKey >= 'a' && usKey <= 'z') {
        return chr(static_cast<std::uint8_t>(usKey - 'a' + 1));
    }
    switch (usKey) {
        case '2':
            return ext(scan::CTRL_2);
        case '6':
            return chr(30);
        case '-':
            return chr(31);
        case '[':
            return chr(27);
        case '\\':
            return chr(28);
        case ']':
            return chr(29);
        default:
            return NOTHING;
    }
}

Press altChord(char usKey) {
    if (usKey >= 'a' && usKey <= 'z') {
        // altLetterScanCode takes capitals only, hence the shift to upper case.
        return ext(altLetterScanCode(static_cast<char>(usKey - 'a' + 'A')));
    }
    const std::size_t place = TOP_ROW.find(usKey);
    if (place == std::string_view::npos) {
        return NOTHING;
    }
    // '0' stands at place 9 and gives 120 + 9 = 129.
    return ext(static_cast<std::uint8_t>(scan::ALT_1 + place));
}

}  // namespace

// Only one modifier counts: Alt wins over Ctrl, and Ctrl over Shift, so Ctrl+Alt+F1 is looked up
// as Alt+F1, 104.
PcModifier pcModifier(bool shift, bool ctrl, bool alt) {
    if (alt) {
        return PcModifier::ALT;
    }
    if (ctrl) {
        return PcModifier::CTRL;
    }
    return shift ? PcModifier::SHIFT : PcModifier::NONE;
}

// Relies on F1..F12 being consecutive in PcKeyName. The number must be 1..12 and is not checked:
// 13 would give HOME.
PcKeyName functionKeyName(int number) {
    return static_cast<PcKeyName>(static_cast<int>(PcKeyName::F1) + number - 1);
}

std::optional<KeyPress> pcKeyPress(PcKeyName key, PcModifier modifier) {
    return PC_KEYS.at(static_cast<std::size_t>(key)).presses.at(static_cast<std::size_t>(modifier));
}

// The keypad shares the table except under Alt, where it gives no key: Alt with HOME is 151 from
// pcKeyPress but nothing here.
std::optional<KeyPress> pcKeypadPress(PcKeyName key, PcModifier modifier) {
    if (modifier == PcModifier::ALT) {
        return NOTHING;
    }
    return pcKeyPress(key, modifier);
}

std::optional<KeyPress> pcChordPress(char usKey, PcModifier modifier) {
    switch (modifier) {
        case PcModifier::CTRL:
            return ctrlChord(usKey);
        case PcModifier::ALT:
            return altChord(usKey);
        // Without Ctrl or Alt there is no chord, so a plain or shifted character gives nothing
        // here.
        case PcModifier::NONE:
        case PcModifier::SHIFT:
            break;
    }
    return NOTHING;
}

}  // namespace vantorel

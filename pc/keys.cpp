/*
 * Two lookups over BIOS scan codes: one turns a letter into the code its key sends with Alt, the
 * other tells whether an extended code belongs to the recognised set. Both read the same letter
 * table, so every code altLetterScanCode returns also passes isRecognisedScanCode.
 */
#include "pc/keys.hpp"

#include <array>

namespace vantorel {

namespace {

// Scan codes of the letter keys A..Z on the PC keyboard.
constexpr std::array<std::uint8_t, 26> LETTER_SCAN_CODES = {30, 48, 46, 32, 18, 33, 34, 35, 23,
                                                            36, 37, 38, 50, 49, 24, 25, 16, 19,
                                                            31, 20, 22, 47, 17, 45, 21, 44};

bool isAltLetter(std::uint8_t scanCode) {
    for (const std::uint8_t letter : LETTER_SCAN_CODES) {
        if (letter == scanCode) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::uint8_t altLetterScanCode(char upperLetter) {
    // 'C' is index 2 and gives 46. Anything outside 'A'..'Z', lower case included, makes at()
    // throw std::out_of_range.
    return LETTER_SCAN_CODES.at(static_cast<std::size_t>(upperLetter - 'A'));
}

bool isRecognisedScanCode(std::uint8_t scanCode) {
    if (scanCode == scan::CTRL_2 || scanCode == scan::SHIFT_TAB) {
        return true;
    }
    if (scanCode >= scan::F1 && scanCode <= scan::F10) {
        return true;
    }
    switch (scanCode) {
        case scan::HOME:
        case scan::UP:
        case scan::PAGE_UP:
        case scan::LEFT:
        case scan::RIGHT:
        case scan::END:
        case scan::DOWN:
        case scan::PAGE_DOWN:
        case scan::INSERT:
        case scan::DELETE:
            return true;
        default:
            break;
    }
    if (scanCode >= scan::SHIFT_F1 && scanCode <= scan::ALT_F12) {
        return true;  // 84..140: shifted F keys, Ctrl keys, Alt digits, F11/F12
    }
    // Letter codes lie scattered between 16 and 50, so they need a search rather than a range
    // test.
    return isAltLetter(scanCode);
}

}  // namespace vantorel

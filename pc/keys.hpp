#pragma once

#include <cstdint>

namespace vantorel {

// A key press in the PC keyboard model: an ordinary character (code 1..255 in
// code page 437), an extended key named by its BIOS scan code, or Ctrl-Break.
struct KeyPress {
    enum class Kind : std::uint8_t { CHARACTER, EXTENDED, BREAK };
    Kind kind = Kind::CHARACTER;
    std::uint8_t code = 0;  // character code or scan code; 0 for BREAK

    friend bool operator==(const KeyPress&, const KeyPress&) = default;
};

constexpr KeyPress characterKey(std::uint8_t code) {
    return {KeyPress::Kind::CHARACTER, code};
}
constexpr KeyPress extendedKey(std::uint8_t scanCode) {
    return {KeyPress::Kind::EXTENDED, scanCode};
}
constexpr KeyPress BREAK_KEY{KeyPress::Kind::BREAK, 0};

// BIOS scan codes of the extended keys the console recognises.
namespace scan {
constexpr std::uint8_t CTRL_2 = 3;
constexpr std::uint8_t SHIFT_TAB = 15;
constexpr std::uint8_t F1 = 59;  // F1..F10 are 59..68
constexpr std::uint8_t F10 = 68;
constexpr std::uint8_t HOME = 71;
constexpr std::uint8_t UP = 72;
constexpr std::uint8_t PAGE_UP = 73;
constexpr std::uint8_t LEFT = 75;
constexpr std::uint8_t RIGHT = 77;
constexpr std::uint8_t END = 79;
constexpr std::uint8_t DOWN = 80;
constexpr std::uint8_t PAGE_DOWN = 81;
constexpr std::uint8_t INSERT = 82;
constexpr std::uint8_t DELETE = 83;
constexpr std::uint8_t SHIFT_F1 = 84;  // Shift-F1..F10 are 84..93
constexpr std::uint8_t CTRL_F1 = 94;   // Ctrl-F1..F10 are 94..103
constexpr std::uint8_t ALT_F1 = 104;   // Alt-F1..F10 are 104..113
constexpr std::uint8_t CTRL_PRTSC = 114;
constexpr std::uint8_t CTRL_LEFT = 115;
constexpr std::uint8_t CTRL_RIGHT = 116;
constexpr std::uint8_t CTRL_END = 117;
constexpr std::uint8_t CTRL_PAGE_DOWN = 118;
constexpr std::uint8_t CTRL_HOME = 119;
constexpr std::uint8_t ALT_1 = 120;  // Alt+1..9, 0, -, = are 120..131
constexpr std::uint8_t ALT_EQUALS = 131;
constexpr std::uint8_t CTRL_PAGE_UP = 132;
constexpr std::uint8_t F11 = 133;
constexpr std::uint8_t F12 = 134;
constexpr std::uint8_t SHIFT_F11 = 135;
constexpr std::uint8_t SHIFT_F12 = 136;
constexpr std::uint8_t CTRL_F11 = 137;
constexpr std::uint8_t CTRL_F12 = 138;
constexpr std::uint8_t ALT_F11 = 139;
constexpr std::uint8_t ALT_F12 = 140;
}  // namespace scan

// Scan code of Alt+letter for 'A'..'Z' (the letter key's own scan code).
std::uint8_t altLetterScanCode(char upperLetter);

// Whether the console knows this extended key; others are dropped as if
// never pressed.
bool isRecognisedScanCode(std::uint8_t scanCode);

}  // namespace vantorel

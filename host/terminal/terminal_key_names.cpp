#include "host/terminal/terminal_key_names.hpp"

#include <array>

#include "pc/cp437.hpp"

namespace vantorel::key_decoding {

namespace {

PcModifier pcModifierOf(Modifiers modifiers) {
    return pcModifier(modifiers.shift, modifiers.ctrl, modifiers.alt);
}

TerminalEvent pressEvent(const std::optional<KeyPress>& press) {
    return press ? keyEvent(*press) : eventOf(Kind::IGNORED);
}

NamedKey functionKey(long number) {
    return {functionKeyName(static_cast<int>(number))};
}

NamedKey shiftedFunctionKey(long number) {
    return {functionKeyName(static_cast<int>(number)), true};
}

// The US key of a character a terminal reports with Ctrl or Alt: letters of
// either case, and the shifted signs terminals send for Ctrl-2, Ctrl-6 and
// Ctrl-minus.
char usKeyOf(char32_t c) {
    if (c >= 'A' && c <= 'Z') {
        return static_cast<char>(c - 'A' + 'a');
    }
    switch (c) {
        case '@':
            return '2';
        case '^':
            return '6';
        case '_':
            return '-';
        default:
            return c < 0x80 ? static_cast<char>(c) : '\0';
    }
}

std::optional<KeyPress> ctrlCharacterKey(char32_t c) {
    return pcChordPress(usKeyOf(c), PcModifier::CTRL);
}

// The code points of the PC's named keys that type a control character or
// the blank.
std::optional<PcKeyName> namedCodePoint(char32_t c) {
    switch (c) {
        case ESC_CODE:
            return PcKeyName::ESCAPE;
        case ENTER_CODE:
            return PcKeyName::ENTER;
        case BACKSPACE_CODE:
        case DEL:
            return PcKeyName::BACKSPACE;
        case TAB_CODE:
            return PcKeyName::TAB;
        case ' ':
            return PcKeyName::SPACE;
        default:
            return std::nullopt;
    }
}

// A key reported by its Unicode code point and modifiers (kitty CSI u and
// xterm's modifyOtherKeys). With a character the PC has no chord for, the
// modifiers are passed over, as the legacy encodings do.
TerminalEvent codePointEvent(char32_t c, Modifiers modifiers) {
    if (c == 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        return eventOf(Kind::IGNORED);
    }
    if (const std::optional<PcKeyName> named = namedCodePoint(c)) {
        return pcKeyEvent({*named}, modifiers);
    }
    if (c >= 0x80) {
        const std::optional<std::uint8_t> code = unicodeToCp437(c);
        if (!code || *code == 0) {
            return eventOf(Kind::UNMAPPABLE);
        }
        return characterEvent(*code);
    }
    if (modifiers.alt) {
        if (const std::optional<KeyPress> key = altCharacterKey(c)) {
            return keyEvent(*key);
        }
    }
    if (modifiers.ctrl) {
        if (const std::optional<KeyPress> key = ctrlCharacterKey(c)) {
            return keyEvent(*key);
        }
    }
    if (modifiers.shift && c >= 'a' && c <= 'z') {
        return characterEvent(static_cast<std::uint8_t>(c - 'a' + 'A'));
    }
    return characterEvent(static_cast<std::uint8_t>(c));
}

// Kitty's functional keys, numbered from the start of the private use area.
constexpr char32_t KITTY_SCROLL_LOCK = 57359;
constexpr char32_t KITTY_PRINT_SCREEN = 57361;
constexpr char32_t KITTY_PAUSE = 57362;
constexpr char32_t KITTY_KEYPAD_0 = 57399;
constexpr char32_t KITTY_KEYPAD_9 = 57408;
constexpr char32_t KITTY_KEYPAD_ENTER = 57414;
constexpr char32_t KITTY_KEYPAD_LEFT = 57417;
constexpr char32_t KITTY_KEYPAD_DELETE = 57426;
constexpr char32_t PRIVATE_USE_FIRST = 0xE000;
constexpr char32_t PRIVATE_USE_LAST = 0xF8FF;

// Keypad keys from KP_DECIMAL to KP_SEPARATOR, as the characters they type.
constexpr std::array<char, 8> KEYPAD_CHARACTERS = {'.', '/', '*', '-', '+', '\r', '=', ','};
// KP_LEFT..KP_DELETE, kitty's keypad keys while they type no digits.
constexpr std::array<PcKeyName, 10> KEYPAD_KEYS = {
    PcKeyName::LEFT,      PcKeyName::RIGHT, PcKeyName::UP,  PcKeyName::DOWN,   PcKeyName::PAGE_UP,
    PcKeyName::PAGE_DOWN, PcKeyName::HOME,  PcKeyName::END, PcKeyName::INSERT, PcKeyName::DELETE};

TerminalEvent functionalKeyEvent(char32_t c, Modifiers modifiers) {
    // Ctrl-Break is Ctrl with Pause, or with Scroll Lock on keyboards that
    // print Break there.
    if (c == KITTY_PAUSE || c == KITTY_SCROLL_LOCK) {
        return modifiers.ctrl ? keyEvent(BREAK_KEY) : eventOf(Kind::IGNORED);
    }
    if (c == KITTY_PRINT_SCREEN) {
        return pcKeyEvent({PcKeyName::PRINT_SCREEN}, modifiers);
    }
    if (c >= KITTY_KEYPAD_0 && c <= KITTY_KEYPAD_9) {
        return characterEvent(static_cast<std::uint8_t>('0' + (c - KITTY_KEYPAD_0)));
    }
    if (c == KITTY_KEYPAD_ENTER) {
        return codePointEvent(ENTER_CODE, modifiers);
    }
    if (c > KITTY_KEYPAD_9 && c < KITTY_KEYPAD_LEFT) {
        return characterEvent(
            static_cast<std::uint8_t>(KEYPAD_CHARACTERS.at(c - KITTY_KEYPAD_9 - 1)));
    }
    if (c >= KITTY_KEYPAD_LEFT && c <= KITTY_KEYPAD_DELETE) {
        return pressEvent(
            pcKeypadPress(KEYPAD_KEYS.at(c - KITTY_KEYPAD_LEFT), pcModifierOf(modifiers)));
    }
    // Lock keys, F13 and beyond, media and the modifier keys themselves.
    return eventOf(Kind::IGNORED);
}

}  // namespace

Modifiers modifiersOf(long parameter) {
    if (parameter < 1) {
        return {};
    }
    const long bits = parameter - 1;
    return {(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0};
}

TerminalEvent pcKeyEvent(const NamedKey& key, Modifiers modifiers) {
    modifiers.shift = modifiers.shift || key.shifted;
    return pressEvent(pcKeyPress(key.name, pcModifierOf(modifiers)));
}

std::optional<NamedKey> tildeKey(long number) {
    switch (number) {
        case 1:
        case 7:
            return NamedKey{PcKeyName::HOME};
        case 2:
            return NamedKey{PcKeyName::INSERT};
        case 3:
            return NamedKey{PcKeyName::DELETE};
        case 4:
        case 8:
            return NamedKey{PcKeyName::END};
        case 5:
            return NamedKey{PcKeyName::PAGE_UP};
        case 6:
            return NamedKey{PcKeyName::PAGE_DOWN};
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
            return functionKey(number - 10);
        case 17:
        case 18:
        case 19:
        case 20:
        case 21:
            return functionKey(number - 11);
        case 23:
        case 24:
            return functionKey(number - 12);
        case 25:
        case 26:
            return shiftedFunctionKey(number - 22);
        case 28:
        case 29:
            return shiftedFunctionKey(number - 23);
        case 31:
        case 32:
        case 33:
        case 34:
            return shiftedFunctionKey(number - 24);
        default:
            return std::nullopt;
    }
}

std::optional<NamedKey> letterKey(Byte final) {
    switch (final) {
        case 'A':
            return NamedKey{PcKeyName::UP};
        case 'B':
            return NamedKey{PcKeyName::DOWN};
        case 'C':
            return NamedKey{PcKeyName::RIGHT};
        case 'D':
            return NamedKey{PcKeyName::LEFT};
        case 'H':
            return NamedKey{PcKeyName::HOME};
        case 'F':
            return NamedKey{PcKeyName::END};
        case 'P':
        case 'Q':
        case 'R':
        case 'S':
            return functionKey(final - 'P' + 1);
        default:
            return std::nullopt;
    }
}

std::optional<KeyPress> altCharacterKey(char32_t c) {
    if (c == '@' || c == '^' || c == '_') {
        return std::nullopt;  // shifted signs are Ctrl's alone
    }
    return pcChordPress(usKeyOf(c), PcModifier::ALT);
}

TerminalEvent keyReportEvent(char32_t c, Modifiers modifiers) {
    if (c >= PRIVATE_USE_FIRST && c <= PRIVATE_USE_LAST) {
        return functionalKeyEvent(c, modifiers);
    }
    return codePointEvent(c, modifiers);
}

}  // namespace vantorel::key_decoding

#include "host/window/window_keys.hpp"

#include <array>

#include "pc/cp437.hpp"

namespace vantorel {

namespace {

// The PC key codes of one key with each modifier: the scan code of an
// extended key, or a character code. 0 = the PC gives nothing.
struct PcCodes {
    std::uint8_t plain;
    std::uint8_t shift;
    std::uint8_t ctrl;
    std::uint8_t alt;
};

enum class Modifier : std::uint8_t { PLAIN, SHIFT, CTRL, ALT };

std::uint8_t codeFor(const PcCodes& codes, Modifier modifier) {
    switch (modifier) {
        case Modifier::SHIFT:
            return codes.shift;
        case Modifier::CTRL:
            return codes.ctrl;
        case Modifier::ALT:
            return codes.alt;
        case Modifier::PLAIN:
            break;
    }
    return codes.plain;
}

// F1..F12 with Shift, Ctrl and Alt.
constexpr std::array<PcCodes, 12> FUNCTION_KEYS = {{
    {59, 84, 94, 104},
    {60, 85, 95, 105},
    {61, 86, 96, 106},
    {62, 87, 97, 107},
    {63, 88, 98, 108},
    {64, 89, 99, 109},
    {65, 90, 100, 110},
    {66, 91, 101, 111},
    {67, 92, 102, 112},
    {68, 93, 103, 113},
    {scan::F11, scan::SHIFT_F11, scan::CTRL_F11, scan::ALT_F11},
    {scan::F12, scan::SHIFT_F12, scan::CTRL_F12, scan::ALT_F12},
}};

// The cursor and editing keys of the enhanced keyboard. Shift leaves them as
// they are; the Ctrl and Alt codes the console does not know (Ctrl-Up 141,
// Alt+Home 151, ...) are still the PC's, and dropped by the keyboard service.
struct EditingKey {
    SDL_Scancode grey;
    SDL_Scancode keypad;
    PcCodes codes;
};
constexpr std::array<EditingKey, 10> EDITING_KEYS = {{
    {SDL_SCANCODE_HOME, SDL_SCANCODE_KP_7, {scan::HOME, scan::HOME, scan::CTRL_HOME, 151}},
    {SDL_SCANCODE_UP, SDL_SCANCODE_KP_8, {scan::UP, scan::UP, 141, 152}},
    {SDL_SCANCODE_PAGEUP,
     SDL_SCANCODE_KP_9,
     {scan::PAGE_UP, scan::PAGE_UP, scan::CTRL_PAGE_UP, 153}},
    {SDL_SCANCODE_LEFT, SDL_SCANCODE_KP_4, {scan::LEFT, scan::LEFT, scan::CTRL_LEFT, 155}},
    {SDL_SCANCODE_RIGHT, SDL_SCANCODE_KP_6, {scan::RIGHT, scan::RIGHT, scan::CTRL_RIGHT, 157}},
    {SDL_SCANCODE_END, SDL_SCANCODE_KP_1, {scan::END, scan::END, scan::CTRL_END, 159}},
    {SDL_SCANCODE_DOWN, SDL_SCANCODE_KP_2, {scan::DOWN, scan::DOWN, 145, 160}},
    {SDL_SCANCODE_PAGEDOWN,
     SDL_SCANCODE_KP_3,
     {scan::PAGE_DOWN, scan::PAGE_DOWN, scan::CTRL_PAGE_DOWN, 161}},
    {SDL_SCANCODE_INSERT, SDL_SCANCODE_KP_0, {scan::INSERT, scan::INSERT, 146, 162}},
    {SDL_SCANCODE_DELETE, SDL_SCANCODE_KP_PERIOD, {scan::DELETE, scan::DELETE, 147, 163}},
}};

// Keys that give a character whatever the modifier, but for the extended
// codes of some combinations.
struct ControlKey {
    SDL_Scancode scancode;
    PcCodes codes;
    bool extendedWithShift;
    bool extendedWithCtrl;
    bool extendedWithAlt;
};
constexpr std::uint8_t ESC = 27;
constexpr std::uint8_t ENTER = 13;
constexpr std::uint8_t LINE_FEED = 10;
constexpr std::uint8_t BACKSPACE = 8;
constexpr std::uint8_t RUBOUT = 127;
constexpr std::uint8_t TAB = 9;
constexpr std::array<ControlKey, 7> CONTROL_KEYS = {{
    {SDL_SCANCODE_ESCAPE, {ESC, ESC, ESC, 1}, false, false, true},
    {SDL_SCANCODE_RETURN, {ENTER, ENTER, LINE_FEED, 0}, false, false, false},
    {SDL_SCANCODE_RETURN2, {ENTER, ENTER, LINE_FEED, 0}, false, false, false},
    {SDL_SCANCODE_KP_ENTER, {ENTER, ENTER, LINE_FEED, 0}, false, false, false},
    {SDL_SCANCODE_BACKSPACE, {BACKSPACE, BACKSPACE, RUBOUT, 14}, false, false, true},
    {SDL_SCANCODE_TAB, {TAB, scan::SHIFT_TAB, 148, 165}, true, true, true},
    {SDL_SCANCODE_SPACE, {' ', ' ', ' ', ' '}, false, false, false},
}};

// Ctrl with the punctuation keys of the PC that give control characters.
struct CtrlCharacter {
    char key;
    std::uint8_t code;
};
constexpr std::array<CtrlCharacter, 3> CTRL_PUNCTUATION = {{{'[', 27}, {'\\', 28}, {']', 29}}};

constexpr int TOP_ROW_KEYS = 12;  // 1..9, 0, -, =

// The place of a top-row key, 0 for 1 ... 9 for 0, 10 for -, 11 for =.
std::optional<int> topRowPlace(SDL_Scancode scancode) {
    if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_0) {
        return scancode - SDL_SCANCODE_1;
    }
    if (scancode == SDL_SCANCODE_MINUS) {
        return TOP_ROW_KEYS - 2;
    }
    if (scancode == SDL_SCANCODE_EQUALS) {
        return TOP_ROW_KEYS - 1;
    }
    return std::nullopt;
}

// The character on the key: the layout's, or for a key whose layout
// character is not ASCII (a Cyrillic layout, say) the US one of its place.
char keyCharacter(const SDL_Keysym& keysym) {
    if (keysym.sym > 0 && keysym.sym < RUBOUT) {
        return static_cast<char>(keysym.sym);
    }
    if (keysym.scancode >= SDL_SCANCODE_A && keysym.scancode <= SDL_SCANCODE_Z) {
        return static_cast<char>('a' + (keysym.scancode - SDL_SCANCODE_A));
    }
    switch (keysym.scancode) {
        case SDL_SCANCODE_LEFTBRACKET:
            return '[';
        case SDL_SCANCODE_BACKSLASH:
            return '\\';
        case SDL_SCANCODE_RIGHTBRACKET:
            return ']';
        default:
            return '\0';
    }
}

WindowKeyAction extended(std::uint8_t code) {
    if (code == 0) {
        return {WindowKeyAction::Kind::NOTHING, {}, true};
    }
    return {WindowKeyAction::Kind::KEY, extendedKey(code), true};
}

WindowKeyAction character(std::uint8_t code) {
    if (code == 0) {
        return {WindowKeyAction::Kind::NOTHING, {}, true};
    }
    return {WindowKeyAction::Kind::KEY, characterKey(code), true};
}

std::optional<WindowKeyAction> editingKeyAction(const SDL_Keysym& keysym, Modifier modifier) {
    const bool numLock = (keysym.mod & KMOD_NUM) != 0;
    const bool shift = (keysym.mod & KMOD_SHIFT) != 0;
    for (const EditingKey& key : EDITING_KEYS) {
        if (keysym.scancode == key.grey) {
            return extended(codeFor(key.codes, modifier));
        }
        if (keysym.scancode != key.keypad) {
            continue;
        }
        if (modifier == Modifier::CTRL) {
            return extended(key.codes.ctrl);
        }
        if (modifier == Modifier::ALT) {
            return extended(0);  // Alt with the keypad types a code on the PC
        }
        if (numLock != shift) {
            return WindowKeyAction{};  // a digit or the point, as text
        }
        return extended(key.codes.plain);
    }
    return std::nullopt;
}

std::optional<WindowKeyAction> controlKeyAction(const SDL_Keysym& keysym, Modifier modifier) {
    for (const ControlKey& key : CONTROL_KEYS) {
        if (keysym.scancode != key.scancode) {
            continue;
        }
        if (modifier == Modifier::PLAIN || modifier == Modifier::SHIFT) {
            // Plain and shifted Space come as text.
            if (key.scancode == SDL_SCANCODE_SPACE) {
                return WindowKeyAction{};
            }
        }
        const std::uint8_t code = codeFor(key.codes, modifier);
        const bool isExtended = (modifier == Modifier::SHIFT && key.extendedWithShift) ||
                                (modifier == Modifier::CTRL && key.extendedWithCtrl) ||
                                (modifier == Modifier::ALT && key.extendedWithAlt);
        return isExtended ? extended(code) : character(code);
    }
    return std::nullopt;
}

std::optional<WindowKeyAction> chordAction(const SDL_Keysym& keysym, Modifier modifier) {
    if (const std::optional<int> place = topRowPlace(keysym.scancode)) {
        if (modifier == Modifier::ALT) {
            return extended(static_cast<std::uint8_t>(scan::ALT_1 + *place));
        }
        switch (keysym.scancode) {
            case SDL_SCANCODE_2:
                return extended(scan::CTRL_2);  // the NUL key
            case SDL_SCANCODE_6:
                return character(30);
            case SDL_SCANCODE_MINUS:
                return character(31);
            default:
                return extended(0);
        }
    }
    const char c = keyCharacter(keysym);
    if (c >= 'a' && c <= 'z') {
        if (modifier == Modifier::ALT) {
            return extended(altLetterScanCode(static_cast<char>(c - 'a' + 'A')));
        }
        return character(static_cast<std::uint8_t>(c - 'a' + 1));
    }
    if (modifier == Modifier::CTRL) {
        for (const CtrlCharacter& punctuation : CTRL_PUNCTUATION) {
            if (punctuation.key == c) {
                return character(punctuation.code);
            }
        }
    }
    return std::nullopt;
}

// UTF-8 decoding; a malformed sequence is one character with no code page
// 437 code.
char32_t nextCodePoint(std::string_view text, std::size_t& i) {
    constexpr char32_t INVALID = 0xFFFD;
    const auto lead = static_cast<unsigned char>(text[i++]);
    if (lead < 0x80) {
        return lead;
    }
    int more = 0;
    char32_t value = 0;
    if ((lead & 0xE0U) == 0xC0U) {
        more = 1;
        value = lead & 0x1FU;
    } else if ((lead & 0xF0U) == 0xE0U) {
        more = 2;
        value = lead & 0x0FU;
    } else if ((lead & 0xF8U) == 0xF0U) {
        more = 3;
        value = lead & 0x07U;
    } else {
        return INVALID;
    }
    for (int k = 0; k < more; ++k) {
        if (i >= text.size() || (static_cast<unsigned char>(text[i]) & 0xC0U) != 0x80U) {
            return INVALID;
        }
        value = (value << 6U) | (static_cast<unsigned char>(text[i++]) & 0x3FU);
    }
    return value;
}

}  // namespace

WindowKeyAction keyDownAction(const SDL_KeyboardEvent& event) {
    const SDL_Keysym& keysym = event.keysym;
    const bool shift = (keysym.mod & KMOD_SHIFT) != 0;
    const bool ctrl = (keysym.mod & KMOD_CTRL) != 0;
    const bool alt = (keysym.mod & KMOD_LALT) != 0;
    const bool enter = keysym.scancode == SDL_SCANCODE_RETURN ||
                       keysym.scancode == SDL_SCANCODE_KP_ENTER ||
                       keysym.scancode == SDL_SCANCODE_RETURN2;
    if (enter && (keysym.mod & KMOD_ALT) != 0) {
        if (event.repeat != 0) {
            return {WindowKeyAction::Kind::NOTHING, {}, true};
        }
        return {WindowKeyAction::Kind::TOGGLE_FULL_SCREEN, {}, true};
    }
    if (ctrl &&
        (keysym.scancode == SDL_SCANCODE_PAUSE || keysym.scancode == SDL_SCANCODE_SCROLLLOCK)) {
        return {WindowKeyAction::Kind::KEY, BREAK_KEY, true};
    }
    if (ctrl && alt) {
        return {};  // AltGr on some layouts; nothing on the PC
    }
    Modifier modifier = Modifier::PLAIN;
    if (alt) {
        modifier = Modifier::ALT;
    } else if (ctrl) {
        modifier = Modifier::CTRL;
    } else if (shift) {
        modifier = Modifier::SHIFT;
    }

    if (keysym.scancode >= SDL_SCANCODE_F1 && keysym.scancode <= SDL_SCANCODE_F12) {
        return extended(
            codeFor(FUNCTION_KEYS.at(static_cast<std::size_t>(keysym.scancode - SDL_SCANCODE_F1)),
                    modifier));
    }
    if (keysym.scancode == SDL_SCANCODE_PRINTSCREEN) {
        return extended(modifier == Modifier::CTRL ? scan::CTRL_PRTSC : 0);
    }
    if (const std::optional<WindowKeyAction> action = editingKeyAction(keysym, modifier)) {
        return *action;
    }
    if (const std::optional<WindowKeyAction> action = controlKeyAction(keysym, modifier)) {
        return *action;
    }
    if (modifier == Modifier::ALT || modifier == Modifier::CTRL) {
        if (const std::optional<WindowKeyAction> action = chordAction(keysym, modifier)) {
            return *action;
        }
        return {WindowKeyAction::Kind::NOTHING, {}, true};
    }
    return {};  // typed text follows as its own event
}

std::vector<std::optional<std::uint8_t>> textInputCharacters(std::string_view utf8) {
    std::vector<std::optional<std::uint8_t>> characters;
    std::size_t i = 0;
    while (i < utf8.size()) {
        characters.push_back(unicodeToCp437(nextCodePoint(utf8, i)));
    }
    return characters;
}

}  // namespace vantorel

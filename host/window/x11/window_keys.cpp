#include "host/window/x11/window_keys.hpp"

#include <array>
#include <cstddef>

#include "pc/cp437.hpp"
#include "pc/pc_keyboard.hpp"

namespace vantorel {

namespace {

// The cursor and editing keys of the enhanced keyboard, grey and on the
// keypad.
struct EditingKey {
    SDL_Scancode grey;
    SDL_Scancode keypad;
    PcKeyName name;
};
constexpr std::array<EditingKey, 10> EDITING_KEYS = {{
    {SDL_SCANCODE_HOME, SDL_SCANCODE_KP_7, PcKeyName::HOME},
    {SDL_SCANCODE_UP, SDL_SCANCODE_KP_8, PcKeyName::UP},
    {SDL_SCANCODE_PAGEUP, SDL_SCANCODE_KP_9, PcKeyName::PAGE_UP},
    {SDL_SCANCODE_LEFT, SDL_SCANCODE_KP_4, PcKeyName::LEFT},
    {SDL_SCANCODE_RIGHT, SDL_SCANCODE_KP_6, PcKeyName::RIGHT},
    {SDL_SCANCODE_END, SDL_SCANCODE_KP_1, PcKeyName::END},
    {SDL_SCANCODE_DOWN, SDL_SCANCODE_KP_2, PcKeyName::DOWN},
    {SDL_SCANCODE_PAGEDOWN, SDL_SCANCODE_KP_3, PcKeyName::PAGE_DOWN},
    {SDL_SCANCODE_INSERT, SDL_SCANCODE_KP_0, PcKeyName::INSERT},
    {SDL_SCANCODE_DELETE, SDL_SCANCODE_KP_PERIOD, PcKeyName::DELETE},
}};

// The other keys the PC names, which give a character or an extended key
// whatever the modifier.
struct ControlKey {
    SDL_Scancode scancode;
    PcKeyName name;
};
constexpr std::array<ControlKey, 8> CONTROL_KEYS = {{
    {SDL_SCANCODE_ESCAPE, PcKeyName::ESCAPE},
    {SDL_SCANCODE_RETURN, PcKeyName::ENTER},
    {SDL_SCANCODE_RETURN2, PcKeyName::ENTER},
    {SDL_SCANCODE_KP_ENTER, PcKeyName::ENTER},
    {SDL_SCANCODE_BACKSPACE, PcKeyName::BACKSPACE},
    {SDL_SCANCODE_TAB, PcKeyName::TAB},
    {SDL_SCANCODE_SPACE, PcKeyName::SPACE},
    {SDL_SCANCODE_PRINTSCREEN, PcKeyName::PRINT_SCREEN},
}};

constexpr char RUBOUT = 127;

// The top row from 1 to =, by place.
constexpr std::string_view TOP_ROW = "1234567890-=";

// The character of a top-row key at its place on a US keyboard: Alt+1..Alt+=
// are the top-row keys on every layout.
std::optional<char> topRowKey(SDL_Scancode scancode) {
    if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_0) {
        return TOP_ROW.at(static_cast<std::size_t>(scancode - SDL_SCANCODE_1));
    }
    if (scancode == SDL_SCANCODE_MINUS) {
        return '-';
    }
    if (scancode == SDL_SCANCODE_EQUALS) {
        return '=';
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

// A press the PC gives a key for, or none: its text is the press's either way.
WindowKeyAction pressAction(const std::optional<KeyPress>& press) {
    if (!press) {
        return {WindowKeyAction::Kind::NOTHING, {}, true};
    }
    return {WindowKeyAction::Kind::KEY, *press, true};
}

std::optional<WindowKeyAction> editingKeyAction(const SDL_Keysym& keysym, PcModifier modifier) {
    const bool numLock = (keysym.mod & KMOD_NUM) != 0;
    const bool shift = (keysym.mod & KMOD_SHIFT) != 0;
    for (const EditingKey& key : EDITING_KEYS) {
        if (keysym.scancode == key.grey) {
            return pressAction(pcKeyPress(key.name, modifier));
        }
        if (keysym.scancode != key.keypad) {
            continue;
        }
        const bool typesDigit = numLock != shift;
        if (modifier != PcModifier::CTRL && modifier != PcModifier::ALT && typesDigit) {
            return WindowKeyAction{};  // a digit or the point, as text
        }
        return pressAction(pcKeypadPress(key.name, modifier));
    }
    return std::nullopt;
}

std::optional<WindowKeyAction> controlKeyAction(const SDL_Keysym& keysym, PcModifier modifier) {
    for (const ControlKey& key : CONTROL_KEYS) {
        if (keysym.scancode != key.scancode) {
            continue;
        }
        // Plain and shifted Space come as text.
        const bool typed = modifier == PcModifier::NONE || modifier == PcModifier::SHIFT;
        if (typed && key.name == PcKeyName::SPACE) {
            return WindowKeyAction{};
        }
        return pressAction(pcKeyPress(key.name, modifier));
    }
    return std::nullopt;
}

// Ctrl or Alt with a typing key: letters go by the character on the key,
// the top row by the key's place.
WindowKeyAction chordAction(const SDL_Keysym& keysym, PcModifier modifier) {
    const char key = topRowKey(keysym.scancode).value_or(keyCharacter(keysym));
    return pressAction(pcChordPress(key, modifier));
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
    const PcModifier modifier = pcModifier(shift, ctrl, alt);
    if (keysym.scancode >= SDL_SCANCODE_F1 && keysym.scancode <= SDL_SCANCODE_F12) {
        return pressAction(
            pcKeyPress(functionKeyName(keysym.scancode - SDL_SCANCODE_F1 + 1), modifier));
    }
    if (const std::optional<WindowKeyAction> action = editingKeyAction(keysym, modifier)) {
        return *action;
    }
    if (const std::optional<WindowKeyAction> action = controlKeyAction(keysym, modifier)) {
        return *action;
    }
    if (modifier == PcModifier::ALT || modifier == PcModifier::CTRL) {
        return chordAction(keysym, modifier);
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

#include "host/window/window_keys.hpp"

#include <optional>
#include <string_view>

namespace vantorel {

namespace {

// A press the PC gives a key for, or none: its character is the press's
// either way.
WindowKeyAction pressAction(const std::optional<KeyPress>& press) {
    if (!press) {
        return {WindowKeyAction::Kind::NOTHING, {}, true};
    }
    return {WindowKeyAction::Kind::KEY, *press, true};
}

// The character typed instead of a key.
constexpr WindowKeyAction TYPES_CHARACTER{};

bool isEditingKey(PcKeyName name) {
    return name >= PcKeyName::HOME && name <= PcKeyName::DELETE;
}

WindowKeyAction keypadAction(PcKeyName name, const WindowModifiers& held, PcModifier modifier) {
    const bool typesDigit = held.numLock != held.shift;
    if (modifier != PcModifier::CTRL && modifier != PcModifier::ALT && typesDigit) {
        return TYPES_CHARACTER;  // a digit or the point
    }
    return pressAction(pcKeypadPress(name, modifier));
}

WindowKeyAction namedAction(PcKeyName name, PcModifier modifier) {
    // Plain and shifted Space type a space.
    const bool typed = modifier == PcModifier::NONE || modifier == PcModifier::SHIFT;
    if (typed && name == PcKeyName::SPACE) {
        return TYPES_CHARACTER;
    }
    return pressAction(pcKeyPress(name, modifier));
}

// Ctrl or Alt with a typing key: letters go by the character on the key, the
// top row by the key's place.
WindowKeyAction chordAction(const WindowKey& key, PcModifier modifier) {
    constexpr std::string_view TOP_ROW = "1234567890-=";
    char character = key.layoutCharacter;
    if (key.usPlace != '\0' &&
        (TOP_ROW.find(key.usPlace) != std::string_view::npos || character == '\0')) {
        character = key.usPlace;
    }
    return pressAction(pcChordPress(character, modifier));
}

}  // namespace

WindowKeyAction windowKeyAction(const WindowKeyDown& press) {
    const WindowKey& key = press.key;
    const WindowModifiers& held = press.modifiers;
    const bool enter = key.place != WindowKey::Place::TYPING && key.name == PcKeyName::ENTER;
    if (enter && held.anyAlt) {
        if (press.repeat) {
            return {WindowKeyAction::Kind::NOTHING, {}, true};
        }
        return {WindowKeyAction::Kind::TOGGLE_FULL_SCREEN, {}, true};
    }
    const bool breakKey =
        key.place == WindowKey::Place::PAUSE || key.place == WindowKey::Place::SCROLL_LOCK;
    if (held.ctrl && breakKey) {
        return {WindowKeyAction::Kind::KEY, BREAK_KEY, true};
    }
    if (held.ctrl && held.leftAlt) {
        return TYPES_CHARACTER;  // AltGr on some layouts; nothing on the PC
    }
    const PcModifier modifier = pcModifier(held.shift, held.ctrl, held.leftAlt);
    switch (key.place) {
        case WindowKey::Place::NAMED:
            return isEditingKey(key.name) ? pressAction(pcKeyPress(key.name, modifier))
                                          : namedAction(key.name, modifier);
        case WindowKey::Place::KEYPAD:
            return keypadAction(key.name, held, modifier);
        case WindowKey::Place::PAUSE:
        case WindowKey::Place::SCROLL_LOCK:
        case WindowKey::Place::TYPING:
            break;
    }
    if (modifier == PcModifier::ALT || modifier == PcModifier::CTRL) {
        return chordAction(key, modifier);
    }
    return TYPES_CHARACTER;
}

}  // namespace vantorel

#pragma once

#include <SDL.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "host/window/window_keys.hpp"

namespace vantorel {

// Maps an SDL key-down event onto the PC keyboard by the windows' one rule
// (host/window/window_keys.hpp). SDL sends the characters typed plainly or
// with Shift as text input after the press: a press that gives NOTHING
// without taking its character lets that text through.
WindowKeyAction keyDownAction(const SDL_KeyboardEvent& event);

// The characters of a text-input event in code page 437, one per Unicode
// character; nullopt for one the PC character set does not have.
std::vector<std::optional<std::uint8_t>> textInputCharacters(std::string_view utf8);

}  // namespace vantorel

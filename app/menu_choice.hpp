#pragma once

#include <array>
#include <cstddef>
#include <optional>

#include "console/display.hpp"

namespace vantorel {

// One line of a numbered menu (computer speed, flash colour, light colour):
// the number that picks it, the line the screen shows, and the value it
// sets, none for "Keep Same Selection".
struct MenuChoice {
    float answer;
    const char* line;
    std::optional<float> value;
};

// The line whose number is `answer`, or none: the menus compare the typed
// number as it is, so 2.5 or -1 picks nothing.
template <std::size_t N>
const MenuChoice* findChoice(const std::array<MenuChoice, N>& choices, float answer) {
    for (const MenuChoice& choice : choices) {
        if (choice.answer == answer) {
            return &choice;
        }
    }
    return nullptr;
}

// The menu's lines, one a row, in the order the screen shows them.
template <std::size_t N>
void printChoices(DisplayService& display, const std::array<MenuChoice, N>& choices) {
    for (const MenuChoice& choice : choices) {
        display.printText(choice.line, true);
    }
}

}  // namespace vantorel

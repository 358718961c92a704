/*
 * Asks for a flash or light colour by numbered menu and stores the result in settings_. Both menus
 * go through askFromMenu, which draws a table and returns the typed number for findChoice to look
 * up. They differ on a number that is not listed: the flash colour stays as it was, the light
 * colour becomes dark purple. toggleLight asks nothing and only switches the light bar.
 */
#include <array>

#include "app/app.hpp"
#include "app/menu_choice.hpp"

namespace vantorel {

namespace {

// The typed number is not the colour stored: 12 stores 15, and 16 stores RAINBOW_CODE.
constexpr std::array<MenuChoice, 18> FLASH_COLOR_CHOICES = {{
    {1, "1: Dark Blue", 1.0F},
    {2, "2: Medium Blue", 9.0F},
    {3, "3: Dim Light Blue", 3.0F},
    {4, "4: Bright Light Blue", 11.0F},
    {5, "5: Dark Green", 2.0F},
    {6, "6: Light Green", 10.0F},
    {7, "7: Dark Purple", 5.0F},
    {8, "8: Light Purple", 13.0F},
    {9, "9: Orange-Brown", 6.0F},
    {10, "10: Grey", 8.0F},
    {11, "11: Dim White", 7.0F},
    {12, "12: Bright White (Default)", 15.0F},
    {13, "13: Yellow", 14.0F},
    {14, "14: Red", 4.0F},
    {15, "15: Pink", 12.0F},
    {16, "16: Rainbow", RAINBOW_CODE},
    {17, "17: Bright Rainbow", BRIGHT_RAINBOW_CODE},
    {18, "18: Keep Same Selection", std::nullopt},
}};

// Numbered apart from the flash table: 12 is yellow here but bright white there. 16 stores colour
// 0, while 15 stores nothing new.
constexpr std::array<MenuChoice, 16> LIGHT_COLOR_CHOICES = {{
    {1, "1: Dark Blue", 1.0F},
    {2, "2: Medium Blue", 9.0F},
    {3, "3: Dim Light Blue", 3.0F},
    {4, "4: Bright Light Blue", 11.0F},
    {5, "5: Dark Green", 2.0F},
    {6, "6: Light Green", 10.0F},
    {7, "7: Dark Purple (Default)", 5.0F},
    {8, "8: Light Purple", 13.0F},
    {9, "9: Orange-Brown", 6.0F},
    {10, "10: Grey", 8.0F},
    {11, "11: White", 7.0F},
    {12, "12: Yellow", 14.0F},
    {13, "13: Red", 4.0F},
    {14, "14: Pink", 12.0F},
    {15, "15: Keep Same Selection", std::nullopt},
    {16, "16: No Light", 0.0F},
}};

// A light answer that is not on the menu selects dark purple.
constexpr float LIGHT_FOR_OTHER_ANSWERS = 5;

// Title, blank line, 18 choices and blank line fill rows 1 to 21, so the prompt goes on 22; a
// longer table needs a lower row.
constexpr int FLASH_PROMPT_ROW = 22;
constexpr int LIGHT_PROMPT_ROW = 21;

// The menu's screen from a cleared screen (the background, the light, stays),
// then its prompt at `promptRow`, the column kept.
template <std::size_t N>
float askFromMenu(DisplayService& display, KeyboardService& keyboard, const char* title,
                  const std::array<MenuChoice, N>& choices, int promptRow) {
    display.clearScreen();
    display.printText(title, true);
    display.printText("", true);
    printChoices(display, choices);
    display.printText("", true);
    display.locate(promptRow);
    return keyboard.promptNumber("NUMBER: ");
}

}  // namespace

void App::chooseFlashColor() {
    const float answer =
        askFromMenu(display_, keyboard_, "CHOOSE THE COLOR OF THE FLASH:", FLASH_COLOR_CHOICES,
                    FLASH_PROMPT_ROW);
    if (const MenuChoice* choice = findChoice(FLASH_COLOR_CHOICES, answer)) {
        // 18 is found but carries no value, so the current colour is written back.
        settings_.flashColor = choice->value.value_or(settings_.flashColor);
    }
}

void App::chooseLightColor() {
    const float answer =
        askFromMenu(display_, keyboard_, "CHOOSE THE COLOR OF THE LIGHT:", LIGHT_COLOR_CHOICES,
                    LIGHT_PROMPT_ROW);
    const MenuChoice* choice = findChoice(LIGHT_COLOR_CHOICES, answer);
    // 15 keeps the current colour, 16 gives 0, and an unlisted 17 or 2.5 gives 5.
    settings_.lightColor =
        choice != nullptr ? choice->value.value_or(settings_.lightColor) : LIGHT_FOR_OTHER_ANSWERS;
}

void App::toggleLight() {
    settings_.lightMode = settings_.lightMode == LIGHT_BAR ? LIGHT_OFF : LIGHT_BAR;
}

}  // namespace vantorel

/*
 * Drives the program from its first screen to its last: start-up, the main menu, key dispatch and
 * the closing screen. The monitor answer given at start-up decides the rest, since it sets how the
 * light is shown, which lines the menu prints, and what L and F do. waitForCommand feeds keys to
 * dispatchCommand until one runs an operation, after which the caller draws the menu again.
 */
#include <array>
#include <string>

#include "app/app.hpp"
#include "app/display_integer.hpp"
#include "app/strobe_run.hpp"
#include "console/ending.hpp"
#include "pc/font.hpp"

namespace vantorel {

namespace {

// Both bars stop one column short of the screen width, 39 of 40 and 79 of 80; the first also
// serves the main menu.
constexpr int START_UP_BAR_COLUMN = 39;
constexpr int CLOSING_BAR_COLUMN = 79;
constexpr int BAR_FIRST_ROW = 18;
constexpr int BAR_LAST_ROW = 23;
constexpr int LIGHT_ON_COLUMN = 16;
constexpr int CLOSING_CURSOR_ROW = 10;
constexpr const char* ESC = "\x1b";

constexpr std::array<const char*, 15> MENU_LINES = {
    "   Vantorel Version 2.30",
    "           by Quendrimalaxon            ",
    "",
    "0: Extra Fast          -----------    ",
    "1: Very Fast          |   Type    |   ",
    "2: Fast               |   Your    |   ",
    "3: Quick              | Selection |   ",
    "4: Normal 1            -----------    ",
    "5: Normal 2",
    "6: Slow",
    "7: Very Slow",
    "8: Extra Slow",
    "9: Too Slow       D: Save Setup to Disk",
    "M: Manual Speed   S: Set Computer Speed",
    "",
};

bool isEither(const std::string& key, const char* upper, const char* lower) {
    return key == upper || key == lower;
}

}  // namespace

void App::startUp() {
    display_.setScreenMode(ScreenMode::GRAPHICS_40);
    display_.hideKeyLabels();
    display_.clearScreen();
    // Must come before askMonitorType, whose "no" replaces the loaded flash colour; loading
    // afterwards would undo that.
    loadSetup();
    drawLightBar(START_UP_BAR_COLUMN);
    // Written after the bar, over its columns 16 to 23; drawn the other way round, the bar would
    // cover the words.
    display_.locate(BAR_FIRST_ROW, LIGHT_ON_COLUMN);
    display_.printText("LIGHT ON", true);
    display_.locate(1);
    askMonitorType();
}

void App::askMonitorType() {
    const std::string answer = keyboard_.promptText("Do you have a color monitor? (Y/N) ");
    if (answer == "Y" || answer == "y") {
        settings_.colorMonitor = 1;
        settings_.lightMode = LIGHT_BACKGROUND;
    } else {
        // Any answer but Y or y counts as no, an empty one included. The 7 set here is also what a
        // later save writes to the setup file.
        settings_.colorMonitor = 0;
        settings_.flashColor = 7;
        settings_.lightMode = LIGHT_BAR;
    }
}

void App::showMainMenu() {
    display_.clearScreen();
    if (settings_.lightMode == LIGHT_BACKGROUND) {
        // The setup file may hold any number, so the colour is converted first: 2.5 is shown as 2,
        // and 40000 raises an overflow.
        display_.setColor(toDisplayInteger(settings_.lightColor, site::SET_COLOR));
    }
    for (const char* line : MENU_LINES) {
        display_.printText(line, true);
    }
    if (settings_.colorMonitor == 1) {
        display_.printText("F: Change Color Of Flash", true);
        display_.printText("L: Change Color Of Light", true);
    } else {
        display_.printText("L: Light (ON/OFF)", true);
    }
    display_.printText("Q: Quit", true);
    if (settings_.lightMode == LIGHT_BAR) {
        drawLightBar(START_UP_BAR_COLUMN);
        display_.locate(BAR_FIRST_ROW, LIGHT_ON_COLUMN);
        display_.printText("LIGHT ON", true);
    }
}

void App::drawLightBar(int lastColumn) {
    const std::string block(1, static_cast<char>(BLOCK_CHAR));
    for (int row = BAR_FIRST_ROW; row <= BAR_LAST_ROW; ++row) {
        for (int column = 1; column <= lastColumn; ++column) {
            // Each cell is located afresh because printing with true ends the line and moves the
            // cursor off the row.
            display_.locate(row, column);
            display_.printText(block, true);
        }
    }
}

void App::waitForCommand() {
    // An ignored key returns false and leads straight to the next wait, so the menu is not redrawn
    // for it.
    while (!dispatchCommand(keyboard_.waitKey())) {
    }
}

bool App::dispatchCommand(const std::string& key) {
    for (std::size_t digit = 0; digit < SPEED_PRESETS.size(); ++digit) {
        // The preset's index is its key: "3" runs entry 3, so the order of the presets must match
        // the menu lines.
        if (key == std::string(1, static_cast<char>('0' + digit))) {
            runStrobe(SPEED_PRESETS.at(digit).flashCount, SPEED_PRESETS.at(digit).restCount);
            return true;
        }
    }
    if (isEither(key, "M", "m")) {
        manualSpeed();
    } else if (isEither(key, "Q", "q") || key == ESC) {  // no key is both: the order holds
        showClosingScreen();
    } else if (isEither(key, "L", "l")) {
        if (settings_.colorMonitor == 1) {
            chooseLightColor();
        } else {
            toggleLight();
        }
    } else if (isEither(key, "S", "s")) {
        chooseComputerSpeed();
    } else if (isEither(key, "D", "d")) {
        // Without a colour monitor F falls through to the ignored keys, just as the menu leaves
        // out its line.
        saveSetup();
    } else if (settings_.colorMonitor == 1 && isEither(key, "F", "f")) {
        chooseFlashColor();
    } else {
        return false;
    }
    return true;
}

void App::showClosingScreen() {
    display_.setScreenMode(ScreenMode::HIRES_80);
    display_.setScreenMode(ScreenMode::TEXT_80);
    display_.clearScreen();
    if (settings_.colorMonitor == 1) {
        display_.setColor(15);
    }
    drawLightBar(CLOSING_BAR_COLUMN);
    // Set after the bar, so that the bar keeps the 15 chosen for a colour monitor.
    display_.setColor(7);
    display_.locate(CLOSING_CURSOR_ROW);
    // Has to precede endProgram, which does not return.
    display_.keepAtEnd();
    endProgram();
}

}  // namespace vantorel

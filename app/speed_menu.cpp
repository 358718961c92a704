/*
 * Runs two settings screens that both bear on strobe timing. The manual one asks for a flash and a
 * rest count and goes straight into runStrobe, storing neither in the settings. The other only
 * replaces settings_.speedFactor, which runStrobe multiplies into both counts when a run starts,
 * so it scales manual runs too.
 */
#include <array>
#include <cmath>

#include "app/app.hpp"
#include "app/menu_choice.hpp"

namespace vantorel {

namespace {

constexpr float MANUAL_LIMIT = 1500;
constexpr float REST_MULTIPLIER = 10;

constexpr std::array<MenuChoice, 6> SPEED_CHOICES = {{
    {1, "1: Slow (8088, 286)", 0.5F},
    {2, "2: Normal (386-16 MHz) (Default)", 1.0F},
    {3, "3: Fast (386-33 MHz, 486SX)", 2.0F},
    {4, "4: Very Fast (486, 486DX)", 3.0F},
    {5, "5: Faster than above", 4.0F},
    {6, "6: Keep same selection", std::nullopt},
}};

constexpr float SPEED_FOR_OTHER_ANSWERS = 1;

}  // namespace

void App::manualSpeed() {
    display_.clearScreen();
    display_.printText("Higher numbers are slower:", true);
    display_.printText("", true);
    float flashCount = keyboard_.promptNumber("HOW LONG OF FLASH? (0-1500) ");
    while (flashCount > MANUAL_LIMIT) {
        keyboard_.beep();
        flashCount = keyboard_.promptNumber("HOW LONG OF FLASH? (0-1500) ");
    }
    float restCount = keyboard_.promptNumber("HOW LONG OF REST? (0-1500) ");
    while (restCount > MANUAL_LIMIT) {
        keyboard_.beep();
        restCount = keyboard_.promptNumber("HOW LONG OF REST? (0-1500) ");
    }
    // The limit applies to the number as typed, before this step: a rest of 1500 becomes 15000
    // here, and 30000 steps at speed factor 2.
    restCount = restCount * REST_MULTIPLIER;
    runStrobe(flashCount, restCount);
}

void App::chooseComputerSpeed() {
    display_.clearScreen();
    display_.printText("          CHOOSE COMPUTER SPEED", true);
    display_.printText("", true);
    display_.printText("", true);
    display_.printText("Current Setting: ", false);
    // Turns the factor back into its menu number: 0.5 gives floor(1.5) = 1, and 4 gives 5.
    display_.printNumber(std::floor(settings_.speedFactor + 1), true);
    display_.printText("", true);
    display_.printText("", true);
    display_.printText("Enter computer speed:", true);
    display_.printText("", true);
    printChoices(display_, SPEED_CHOICES);
    display_.printText("", true);
    const float answer = keyboard_.promptNumber("Number: ");
    const MenuChoice* choice = findChoice(SPEED_CHOICES, answer);
    // Choice 6 has no value, so value_or keeps the current factor; a null choice sets 1, the same
    // as choice 2.
    settings_.speedFactor =
        choice != nullptr ? choice->value.value_or(settings_.speedFactor) : SPEED_FOR_OTHER_ANSWERS;
}

}  // namespace vantorel

#pragma once

#include <string>

#include "app/settings.hpp"
#include "console/display.hpp"
#include "console/ending.hpp"
#include "console/keyboard.hpp"
#include "console/run_time_error.hpp"
#include "console/step_clock.hpp"
#include "platform/process_facts.hpp"

namespace vantorel {

// The strobe application: the one Settings record and the operations over
// it. It reaches the screen, the keyboard and the clock only through the
// services it is given.
class App {
public:
    App(DisplayService& display, KeyboardService& keyboard, StepClock& clock,
        std::string setupDirectory = ".");

    // Start-up, then the main menu until the closing screen ends the program.
    [[noreturn]] void mainProgram();
    // The whole program and its one ending: an error's report, the final key
    // wait, the display given back, the exit status.
    Ending strobeToEnd(const ProcessFacts& facts);

    // Main program.
    void startUp();
    void askMonitorType();
    void showMainMenu();
    void drawLightBar(int lastColumn);
    void waitForCommand();
    [[noreturn]] void showClosingScreen();

    // Strobe run.
    void runStrobe(float flashCount, float restCount);
    void flashOnce(float color);
    void delaySteps(float limit);

    // Speed and colour menus.
    void manualSpeed();
    void chooseComputerSpeed();
    void chooseFlashColor();
    void chooseLightColor();
    void toggleLight();

    // Setup file.
    void loadSetup();
    void saveSetup();

    Settings& settings() { return settings_; }
    const Settings& settings() const { return settings_; }

private:
    // What waitForCommand found for a key: run an operation and show the menu
    // again, or ignore the key.
    bool dispatchCommand(const std::string& key);
    void runSteadyCycle();
    void runRainbowCycle();
    void runBrightRainbowCycle();
    float readBrightRainbowList();

    DisplayService& display_;
    KeyboardService& keyboard_;
    StepClock& clock_;
    std::string setupDirectory_;
    Settings settings_;

    // The working counts of a run: scaled at its start, 0 between runs.
    float flashCount_ = 0;
    float restCount_ = 0;
    float rainbowColor_ = 0;
    std::size_t brightRainbowPosition_ = 0;
};

}  // namespace vantorel

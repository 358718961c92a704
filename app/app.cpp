/*
 * Runs start-up, then an endless menu and command loop that is left only by an exception, which
 * strobeToEnd catches and passes through endingOfThrown and finishProgram to get the Ending it
 * returns.
 */
#include "app/app.hpp"

#include <utility>

#include "app/program_ending.hpp"

namespace vantorel {

App::App(DisplayService& display, KeyboardService& keyboard, StepClock& clock,
         std::string setupDirectory)
    : display_(display),
      keyboard_(keyboard),
      clock_(clock),
      setupDirectory_(std::move(setupDirectory)) {}

void App::mainProgram() {
    startUp();
    for (;;) {
        showMainMenu();
        waitForCommand();
    }
}

Ending App::strobeToEnd(const ProcessFacts& facts) {
    try {
        mainProgram();
    } catch (...) {
        return finishProgram(display_, keyboard_, endingOfThrown(), facts);
    }
}

}  // namespace vantorel

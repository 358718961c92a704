/*
 * Runs start-up once, since it loads the settings the menu draws from, then alternates menu and
 * command until an exception leaves the loop; runToEnd turns that exception into the returned
 * ending.
 */
#include "app/app.hpp"

#include <utility>

#include "app/run_to_end.hpp"

namespace vantorel {

App::App(DisplayService& display, KeyboardService& keyboard, StepClock& clock,
         std::string setupDirectory)
    : display_(display),
      keyboard_(keyboard),
      clock_(clock),
      setupDirectory_(std::move(setupDirectory)) {}

void App::run() {
    startUp();
    for (;;) {
        showMainMenu();
        waitForCommand();
    }
}

RunEnding App::runToEnd(const ProcessFacts& facts) {
    try {
        run();
    } catch (...) {
        return endRun(display_, keyboard_, endingOfThrown(), facts);
    }
}

}  // namespace vantorel

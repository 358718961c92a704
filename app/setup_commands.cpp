/*
 * Copies the three stored settings between settings_ and the setup file; the monitor answer and
 * the light mode are not kept there.
 */
#include "app/app.hpp"
#include "app/setup_file.hpp"

namespace vantorel {

void App::loadSetup() {
    // Read whole before a field is set, so a failed load leaves settings_ unchanged.
    const StoredSetup stored = loadSetupFile(setupDirectory_);
    settings_.speedFactor = stored.speedFactor;
    settings_.flashColor = stored.flashColor;
    settings_.lightColor = stored.lightColor;
}

void App::saveSetup() {
    display_.clearScreen();
    display_.printText("Writing setup to disk...", true);
    saveSetupFile({settings_.speedFactor, settings_.flashColor, settings_.lightColor},
                  setupDirectory_);
}

}  // namespace vantorel

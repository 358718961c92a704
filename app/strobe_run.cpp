#include "app/strobe_run.hpp"

#include <algorithm>
#include <cmath>

#include "app/app.hpp"
#include "app/display_integer.hpp"
#include "console/run_time_error.hpp"

namespace vantorel {

namespace {

constexpr float RAINBOW_START = 9;
constexpr float RAINBOW_LAST = 15;
constexpr float RAINBOW_WRAP = 8;
constexpr int RAINBOW_FLASHES = 6;
// Longer than any run can last (about 31 years of steps), and far from overflowing the clock.
constexpr double MAX_STEPS = 1e12;

}  // namespace

void App::runStrobe(float flashCount, float restCount) {
    display_.clearScreen();
    flashCount_ = flashCount * settings_.speedFactor;
    restCount_ = restCount * settings_.speedFactor;
    const bool rainbow = settings_.flashColor == RAINBOW_CODE;
    const bool brightRainbow = !rainbow && settings_.flashColor == BRIGHT_RAINBOW_CODE;
    {
        // The run's last colour keeps its hold before the screen is cleared.
        const StrobeRunScope run(clock_);
        while (keyboard_.pollKey().empty()) {
            if (rainbow) {
                runRainbowCycle();
            } else if (brightRainbow) {
                runBrightRainbowCycle();
            } else {
                runSteadyCycle();
            }
        }
    }
    display_.clearScreen();
    flashCount_ = 0;
    restCount_ = 0;
}

void App::runSteadyCycle() {
    flashOnce(settings_.flashColor);
}

void App::runRainbowCycle() {
    rainbowColor_ = RAINBOW_START;
    for (int flash = 0; flash < RAINBOW_FLASHES; ++flash) {
        rainbowColor_ += 2;
        flashOnce(rainbowColor_);
        if (rainbowColor_ == RAINBOW_LAST) {
            rainbowColor_ = RAINBOW_WRAP;
        }
    }
}

void App::runBrightRainbowCycle() {
    for (std::size_t flash = 0; flash < BRIGHT_RAINBOW_LIST.size(); ++flash) {
        flashOnce(readBrightRainbowList());
    }
    brightRainbowPosition_ = 0;
}

float App::readBrightRainbowList() {
    return BRIGHT_RAINBOW_LIST.at(brightRainbowPosition_++);
}

void App::flashOnce(float color) {
    display_.setColor(toDisplayInteger(color, site::FLASH_COLOR));
    delaySteps(flashCount_);
    display_.setColor(0);
    delaySteps(restCount_);
}

void App::delaySteps(float limit) {
    // One step for each whole number from 1 to the limit, counted in a wide
    // type so that counts beyond single precision's whole numbers still end.
    const double whole = std::min(std::floor(static_cast<double>(limit)), MAX_STEPS);
    const StepCount steps = limit >= 1 ? static_cast<StepCount>(whole) : 0;
    clock_.waitSteps(steps);
}

}  // namespace vantorel

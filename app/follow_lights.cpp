#include "app/follow_lights.hpp"

#include <chrono>

#include "app/run_to_end.hpp"

namespace vantorel {

namespace {

// How long one wait for frames lasts before the keys are looked at: a frame
// ends the wait at once, so this only bounds how late a key is seen.
constexpr std::chrono::milliseconds KEY_LOOK_EVERY{5};

}  // namespace

void followLights(DisplayService& display, KeyboardService& keyboard, FollowedLights& source) {
    display.setScreenMode(ScreenMode::GRAPHICS_40);
    display.hideKeyLabels();
    display.clearScreen();
    followedListen(source);
    for (;;) {
        if (!followedReceive(source, KEY_LOOK_EVERY)) {
            throw ProgramEnd{EndingKind::LIGHTS_LOST, followedLostMessage(source)};
        }
        while (const std::optional<std::uint32_t> rgb = followedTakeColor(source)) {
            display.setBackgroundRgb(*rgb);
        }
        // The screen changes the moment a frame arrives, not at the next
        // refresh of a display that is drawn piece by piece.
        display.showPending();
        if (!keyboard.pollKey().empty()) {
            return;
        }
    }
}

RunEnding followLightsToEnd(DisplayService& display, KeyboardService& keyboard,
                            FollowedLights& source, const ProcessFacts& facts) {
    try {
        followLights(display, keyboard, source);
    } catch (...) {
        return endRun(display, keyboard, endingOfThrown(), facts);
    }
    return endRun(display, keyboard, RunEnding{}, facts);
}

}  // namespace vantorel

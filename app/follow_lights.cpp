#include "app/follow_lights.hpp"

#include <algorithm>
#include <chrono>

#include "lights/lights.hpp"

namespace vantorel {

namespace {

// How long one wait for frames lasts before the keys are looked at: a frame
// ends the wait at once, so this only bounds how late a key is seen.
constexpr std::chrono::milliseconds KEY_LOOK_EVERY{5};

std::array<std::uint8_t, DMX_PATCH_CHANNELS> patchChannels(const std::vector<std::uint8_t>& frame,
                                                           const DmxPatch& patch) {
    // Channels a shorter frame does not carry are 0.
    std::array<std::uint8_t, DMX_PATCH_CHANNELS> channels{};
    const auto first = static_cast<std::size_t>(patch.firstChannel - 1);
    for (std::size_t i = 0; i < channels.size() && first + i < frame.size(); ++i) {
        channels.at(i) = frame.at(first + i);
    }
    return channels;
}

}  // namespace

void followLights(DisplayService& display, KeyboardService& keyboard, OlaLink& link,
                  const DmxPatch& patch, const DmxServer& server) {
    display.setScreenMode(ScreenMode::GRAPHICS_40);
    display.hideKeyLabels();
    display.clearScreen();
    link.listen(patch.universe);
    for (;;) {
        if (!link.receive(KEY_LOOK_EVERY)) {
            throw LightsLost{lostConnectionMessage(server)};
        }
        while (const auto frame = link.takeFrame()) {
            display.setBackgroundRgb(colorOfChannels(patchChannels(*frame, patch)));
        }
        // The screen changes the moment a frame arrives, not at the next
        // refresh of a display that is drawn piece by piece.
        display.showPending();
        if (!keyboard.pollKey().empty()) {
            return;
        }
    }
}

}  // namespace vantorel

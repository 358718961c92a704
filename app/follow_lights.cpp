/*
 * Paints the screen with colours taken from a followed light source until a key arrives, then runs
 * the shared program ending. Each pass of the loop receives, takes the waiting colours, checks for
 * silence, draws and then sleeps. Messages go through FollowNotices, which prints them or holds
 * them back.
 */
#include "app/follow_lights.hpp"

#include <chrono>
#include <cstdio>

#include "app/program_ending.hpp"
#include "lights/frame_silence.hpp"

namespace vantorel {

void FollowNotices::write(const std::string& line) {
    if (keepUntilEnd) {
        kept.push_back(line);
    } else {
        std::fprintf(stderr, "%s\n", line.c_str());
    }
}

void FollowNotices::writeKept() {
    for (const std::string& line : kept) {
        std::fprintf(stderr, "%s\n", line.c_str());
    }
    kept.clear();
}

void followLights(DisplayService& display, KeyboardService& keyboard, FollowedLights& source,
                  FollowNotices& notices) {
    display.setScreenMode(ScreenMode::GRAPHICS_40);
    display.hideKeyLabels();
    display.clearScreen();
    followedListen(source, display.now());
    FrameSilence silence;
    for (;;) {
        if (!followedReceive(source, std::chrono::milliseconds{0})) {
            throw ProgramEnd{EndingKind::LIGHTS_LOST, followedLostMessage(source)};
        }
        // One reading of the time serves the whole batch and the silence check after it.
        const HostTime now = display.now();
        // Empties the queue before drawing: with three colours waiting, the background is set
        // three times and showPending runs once, after the last.
        while (const std::optional<std::uint32_t> rgb = followedTakeColor(source)) {
            display.setBackgroundRgb(*rgb);
            if (const std::optional<std::string> line = followedTakeNotice(source)) {
                notices.write(*line);
            }
            if (const std::optional<std::string> line = silence.frameAt(now)) {
                notices.write(*line);
            }
        }
        if (const std::optional<std::string> line = silence.checkAt(now)) {
            notices.write(*line);
        }
        // The screen changes the moment a frame arrives, not at the next
        // refresh of a display that is drawn piece by piece.
        display.showPending();
        // The frames' connection and the keys are waited on together, until
        // the silence is due: a follower with nothing coming sleeps.
        const KeyWait watch = KeyWait::watching(followedDescriptor(source), silence.checkDue());
        // An empty answer means no key, so the loop goes round to receive and check again.
        if (!keyboard.watchKey(watch).empty()) {
            return;
        }
    }
}

Ending followLightsToEnd(DisplayService& display, KeyboardService& keyboard, FollowedLights& source,
                         const ProcessFacts& facts) {
    FollowNotices notices;
    notices.keepUntilEnd = facts.errorIsTerminal && display.drawnInTerminal();
    Ending ending;
    try {
        followLights(display, keyboard, source, notices);
    } catch (...) {
        // A return on a key skips this and keeps the default Ending; the LIGHTS_LOST thrown by
        // followLights gets its kind and reason here.
        ending = endingOfThrown();
    }
    ending = finishProgram(display, keyboard, ending, facts);
    // Comes after finishProgram, so the kept lines follow its own report on standard error.
    notices.writeKept();
    return ending;
}

}  // namespace vantorel

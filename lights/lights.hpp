#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "lights/open_lights.hpp"
#include "platform/clock.hpp"

namespace vantorel {

void lightsShow(Lights& lights, std::uint32_t rgb);
// Every channel the lights were sent goes to 0, now.
void lightsBlackout(Lights& lights);
// The line for standard error once the lights' server was found gone; from
// then on nothing more is sent.
std::optional<std::string> lightsLost(const Lights& lights);

// Sends again what a receiver would otherwise take as lost; never waits.
void lightsKeepAlive(Lights& lights);
// When lightsKeepAlive next has something to send; nothing for lights that
// need no refresh.
std::optional<HostTime> lightsRefreshDue(const Lights& lights);
// Whether anything real is sent to: a run without lights keeps the screen's
// own hold.
bool lightsAreSent(const Lights& lights);

// Turns the lights off however the run ends, the failure of the run-time
// support included.
class LightsOffAtEnd {
public:
    explicit LightsOffAtEnd(Lights& lights) : lights_(lights) {}
    LightsOffAtEnd(const LightsOffAtEnd&) = delete;
    LightsOffAtEnd& operator=(const LightsOffAtEnd&) = delete;
    LightsOffAtEnd(LightsOffAtEnd&&) = delete;
    LightsOffAtEnd& operator=(LightsOffAtEnd&&) = delete;
    ~LightsOffAtEnd() { lightsBlackout(lights_); }

private:
    Lights& lights_;
};

// Asks the source for every frame of its patch's universe.
void followedListen(FollowedLights& source);
// Handles what came, waiting up to `timeout` for something; false once the
// source's server is gone.
bool followedReceive(FollowedLights& source, std::chrono::milliseconds timeout);
// The colour of the oldest frame not yet taken: a flash and the rest that
// follows it at once are both shown.
std::optional<std::uint32_t> followedTakeColor(FollowedLights& source);
// The line for standard error when the source's server went away.
std::string followedLostMessage(const FollowedLights& source);

}  // namespace vantorel

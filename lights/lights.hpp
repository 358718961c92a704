#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "lights/open_lights.hpp"
#include "platform/clock.hpp"

namespace vantorel {

// The lights' operations, dispatched to the member of the same name; what
// each does is said once, at LightsOperations (lights/lights_operations.hpp).
void lightsShow(Lights& lights, std::uint32_t rgb, HostTime now);
bool lightsBlackout(Lights& lights);
std::string lightsRetryNotice(const Lights& lights);
std::optional<std::string> lightsBlackoutAgain(Lights& lights);
std::optional<std::string> lightsLost(const Lights& lights);
void lightsKeepAlive(Lights& lights, HostTime now);
std::optional<HostTime> lightsRefreshDue(const Lights& lights);
// Whether anything real is sent to: a run without lights keeps the screen's
// own hold.
bool lightsAreSent(const Lights& lights);

// A follower's source, dispatched the same way; what each does is said at
// FollowedLightsOperations.
void followedListen(FollowedLights& source, HostTime now);
bool followedReceive(FollowedLights& source, std::chrono::milliseconds timeout);
int followedDescriptor(const FollowedLights& source);
std::optional<std::uint32_t> followedTakeColor(FollowedLights& source);
std::string followedLostMessage(const FollowedLights& source);
// A line for standard error about the frames, once; nothing most of the time.
std::optional<std::string> followedTakeNotice(FollowedLights& source);

}  // namespace vantorel

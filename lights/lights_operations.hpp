#pragma once

#include <chrono>
#include <concepts>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/clock.hpp"

namespace vantorel {

// What every member of the closed set of lights (lights/open_lights.hpp)
// does, stated once: each asserts it beside its class, so lights that miss
// an operation are refused by name there. Lights follow the screen's
// background colour; they never decide it.
template <typename L>
concept LightsOperations = requires(L& lights, const L& seen, std::uint32_t rgb, HostTime now) {
    // Every time the lights are given is the host's (`now`), so a test's
    // clock drives them as it drives the screen.
    // The background colour, 0xRRGGBB, to every fixture. Once the lights'
    // server is found gone nothing more is sent.
    lights.show(rgb, now);
    // Sends again what a receiver would otherwise take as lost, and looks
    // whether the server still answers; never waits.
    lights.keepAlive(now);
    // When keepAlive next has something to do; nothing for lights that need
    // no refresh.
    { seen.refreshDue() } -> std::same_as<std::optional<HostTime>>;
    // Every channel the lights were sent goes to 0, now, once the server has
    // taken the zeros in. False when the server was found gone, before or
    // now: the zeros are owed, and blackoutAgain() tries them for a while
    // (after blackoutRetryNotice(), the line for standard error that says
    // so), giving the line for standard error when they could not be
    // delivered.
    { lights.blackout() } -> std::same_as<bool>;
    { seen.blackoutRetryNotice() } -> std::same_as<std::string>;
    { lights.blackoutAgain() } -> std::same_as<std::optional<std::string>>;
    // The line for standard error once the lights' server was found gone.
    { seen.lost() } -> std::same_as<std::optional<std::string>>;
};

// What every source a follower shows the colour of does.
template <typename S>
concept FollowedLightsOperations = requires(S& source, const S& seen,
                                            std::chrono::milliseconds timeout, HostTime now) {
    // Asks for every frame of the followed patch's universe.
    source.listen(now);
    // Handles what came, waiting up to `timeout` for something; false once
    // the source's server is gone.
    { source.receive(timeout) } -> std::same_as<bool>;
    // What to wait on, beside the keys, for the next receive to have
    // something (a frame, the server's close); -1 for a source with no
    // descriptor, whose frames are always there to take.
    { seen.descriptor() } -> std::same_as<int>;
    // The colour of the oldest frame not yet taken: a flash and the rest
    // that follows it at once are both shown.
    { source.takeColor() } -> std::same_as<std::optional<std::uint32_t>>;
    // The line for standard error when the source's server went away.
    { seen.lostMessage() } -> std::same_as<std::string>;
    // A line for standard error about the frames taken, once: a patch that
    // reads past the end of what its universe carries.
    { source.takeNotice() } -> std::same_as<std::optional<std::string>>;
};

}  // namespace vantorel

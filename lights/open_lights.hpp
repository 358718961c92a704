#pragma once

// The registry of lights: which kinds this build has, and the one place
// that opens them. Only here does the program ask what was built in.

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "lights/dmx_frame.hpp"
#include "lights/plain_lights.hpp"
#if VANTOREL_HAVE_OLA
#include "lights/ola/dmx_receiver.hpp"
#include "lights/ola/dmx_sender.hpp"
#endif

namespace vantorel {

// The closed set of outputs that follow the screen's background colour; each
// states beside its class that it does every operation of LightsOperations
// (lights/lights_operations.hpp).
using Lights = std::variant<NoLights, RecordedLights
#if VANTOREL_HAVE_OLA
                            ,
                            DmxSender
#endif
                            >;

// The closed set of sources a follower shows the colour of; each states that
// it does every operation of FollowedLightsOperations.
using FollowedLights = std::variant<ScriptedFrames
#if VANTOREL_HAVE_OLA
                                    ,
                                    DmxReceiver
#endif
                                    >;

// Whether this build can send to fixtures and follow them.
bool lightsBuiltIn();
// The line --version gives for the lights.
std::string lightsInThisBuild();

// The lights the patches name, connected before anything is shown and
// turned off by a signal that ends the process; none for no patches. Nothing when the server cannot
// be reached, with the reason in `why`.
std::optional<Lights> openLights(const std::vector<DmxPatch>& patches, const DmxServer& server,
                                 std::string& why);
// What a follower reads its frames from, connected the same way.
std::optional<FollowedLights> openFollowedLights(const DmxPatch& patch, const DmxServer& server,
                                                 std::string& why);

}  // namespace vantorel

#pragma once

#include "console/display.hpp"
#include "console/ending.hpp"
#include "console/keyboard.hpp"
#include "lights/lights.hpp"
#include "platform/process_facts.hpp"

namespace vantorel {

// Shows full screen the colour the followed patch carries, changing as each
// frame arrives, until a key or the closing of the window. Ends the program
// with LIGHTS_LOST when the source's server goes away.
void followLights(DisplayService& display, KeyboardService& keyboard, FollowedLights& source);

// The follower's whole run: no menus and no setup file, the strobe's ending.
RunEnding followLightsToEnd(DisplayService& display, KeyboardService& keyboard,
                            FollowedLights& source, const ProcessFacts& facts);

}  // namespace vantorel

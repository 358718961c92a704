#pragma once

#include "console/display.hpp"
#include "console/keyboard.hpp"
#include "lights/dmx_frame.hpp"
#include "lights/ola/ola_link.hpp"

namespace vantorel {

// Shows full screen the colour the four channels of `patch` carry, changing
// as each frame arrives, until a key or the closing of the window. Throws
// LightsLost when olad goes away.
void followLights(DisplayService& display, KeyboardService& keyboard, OlaLink& link,
                  const DmxPatch& patch, const DmxServer& server);

}  // namespace vantorel

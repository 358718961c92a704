#pragma once

#include <string>
#include <vector>

#include "console/display.hpp"
#include "console/ending.hpp"
#include "console/keyboard.hpp"
#include "lights/lights.hpp"
#include "platform/process_facts.hpp"

namespace vantorel {

// The follower's lines for standard error while it runs: written at once,
// or, when standard error is the terminal the picture is drawn in, kept
// until the terminal is given back, so that nothing lands on the picture.
struct FollowNotices {
    bool keepUntilEnd = false;
    std::vector<std::string> kept;

    void write(const std::string& line);
    void writeKept();
};

// Shows full screen the colour the followed patch carries, changing as each
// frame arrives, until a key or the closing of the window. Ends the program
// with LIGHTS_LOST when the source's server goes away. A silence of the
// frames, and their return, are told in `notices`.
void followLights(DisplayService& display, KeyboardService& keyboard, FollowedLights& source,
                  FollowNotices& notices);

// The follower from start to end: no menus and no setup file, the strobe's
// ending.
Ending followLightsToEnd(DisplayService& display, KeyboardService& keyboard, FollowedLights& source,
                         const ProcessFacts& facts);

}  // namespace vantorel

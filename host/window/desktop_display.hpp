#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.hpp"

namespace vantorel {

// One display (monitor) of the desktop, numbered from 1 in the order its
// window system lists them: on X11 as SDL lists them (the primary monitor
// first, then RandR's order), on Wayland in the order the compositor
// announced its outputs.
struct DesktopDisplay {
    int number = 0;
    std::string name;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    // Hz; 0 when the display tells none.
    int refreshRate = 0;
};

// The displays `numbers` picks, in that order (all when empty); nullopt, with
// the line that says so in `why`, when one of them is not there.
std::optional<std::vector<DesktopDisplay>> chosenDisplays(
    const std::vector<DesktopDisplay>& displays, const std::vector<int>& numbers, std::string& why);

// A display picked with --display, as it is known again once the displays
// have changed: by its name, which stays when the desktop moves it; by its
// place as well when another display had the same name (two monitors of one
// model), so that the one left is not taken for the one gone.
struct WantedDisplay {
    std::string name;
    int x = 0;
    int y = 0;
    bool byPlace = false;
};

// How each display `chosen` from `all` is known again.
std::vector<WantedDisplay> wantedDisplays(const std::vector<DesktopDisplay>& all,
                                          const std::vector<DesktopDisplay>& chosen);

// Whether `display` is one of those `wanted`.
bool isWanted(const DesktopDisplay& display, const std::vector<WantedDisplay>& wanted);

// A display counts as the same while its name, place and size are.
bool sameDisplay(const DesktopDisplay& a, const DesktopDisplay& b);

// The --list-displays line of a display: "2: DUMMY1 at 1024,0 800x600 75 Hz".
std::string displayLine(const DesktopDisplay& display);

// With VANTOREL_WINDOW_INFO set: one line on standard error of how many
// windows there are (at the start and whenever a display comes or goes) and
// the refresh a change waits for, which a strobe run holds each colour
// (--flash-hold aside).
void reportWindows(std::size_t windows, HostDuration slowest);

// One refresh of a display running at `refreshRate` Hz; 60 Hz when 0.
HostDuration refreshOf(int refreshRate);

}  // namespace vantorel

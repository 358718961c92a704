#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/display_names.hpp"
#include "platform/clock.hpp"

namespace vantorel {

// Starts SDL's video on the display named, and no other. false, with the
// reason in `why`, when none is named or it cannot be opened or would show
// nothing; SDL_Quit is then already done.
bool startVideo(const DisplayNames& names, std::string& why);

// One display (monitor) of the desktop, numbered from 1 in SDL's order.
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

// The displays of the desktop SDL's video was started on.
std::vector<DesktopDisplay> desktopDisplays();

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

// Starts SDL's video, reads the displays and quits again: for
// --list-displays.
bool listDesktopDisplays(const DisplayNames& names, std::vector<DesktopDisplay>& displays,
                         std::string& why);

// The --list-displays line of a display: "2: DUMMY1 at 1024,0 800x600 75 Hz".
std::string displayLine(const DesktopDisplay& display);

// One refresh of a display running at `refreshRate` Hz; 60 Hz when 0.
HostDuration refreshOf(int refreshRate);

}  // namespace vantorel

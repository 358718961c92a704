#pragma once

#include <string>
#include <vector>

#include "host/display_names.hpp"
#include "host/window/desktop_display.hpp"

namespace vantorel {

// Starts SDL's video on the X display named, and no other. false, with the
// reason in `why`, when none is named or it cannot be opened or would show
// nothing; SDL_Quit is then already done.
bool startVideo(const DisplayNames& names, std::string& why);

// The displays of the desktop SDL's video was started on, in SDL's order.
std::vector<DesktopDisplay> desktopDisplays();

// Starts SDL's video, reads the displays and quits again: for
// --list-displays.
bool listDesktopDisplays(const DisplayNames& names, std::vector<DesktopDisplay>& displays,
                         std::string& why);

}  // namespace vantorel

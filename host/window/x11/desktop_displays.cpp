#include "host/window/x11/desktop_displays.hpp"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>

#include "host/window/x11/wayland_seat.hpp"

namespace vantorel {

namespace {

// The display the environment names, and no other: SDL would try the rest in
// turn (each with messages of its own) and end on one that draws into
// memory. SDL_VIDEODRIVER in the environment still wins; with neither a
// display named nor a driver asked for, SDL is not even started. A Wayland
// compositor is asked for its seat first: SDL dies inside SDL_Init on one
// that has none.
bool chooseVideoDriver(const DisplayNames& names, std::string& why) {
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    const std::string driver = asked != nullptr ? asked : "";
    if (!names.any() && driver.empty()) {
        why = "no graphical display is named (neither DISPLAY nor WAYLAND_DISPLAY is set)";
        return false;
    }
    if (!names.wayland.empty() && (driver.empty() || driver == "wayland")) {
        switch (probeWaylandSeat(names.wayland)) {
            case WaylandSeat::OFFERED:
                SDL_SetHint(SDL_HINT_VIDEODRIVER, "wayland");
                return true;
            case WaylandSeat::NONE:
                why = "the Wayland display " + names.shown() +
                      " offers no seat (no keyboard a window could take keys from)";
                return false;
            case WaylandSeat::NO_CONNECTION:
                why = "cannot open the display " + names.shown();
                return false;
        }
    }
    if (!names.x11.empty()) {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    }
    return true;
}

// SDL falls back to drivers that draw into memory when the display cannot
// be opened: a window no one can see. Those serve only when asked for.
bool showsAnything(const DisplayNames& names, std::string& why) {
    const char* driver = SDL_GetCurrentVideoDriver();
    const std::string name = driver != nullptr ? driver : "";
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    const bool askedFor = asked != nullptr && *asked != '\0';
    if ((name == "offscreen" || name == "dummy") && !askedFor) {
        why = "cannot open the display " + names.shown() + " (SDL found only its " + name +
              " video driver, which shows nothing)";
        return false;
    }
    return true;
}

}  // namespace

bool startVideo(const DisplayNames& names, std::string& why) {
    if (!chooseVideoDriver(names, why)) {
        return false;
    }
    // On Wayland SDL would draw a window's frame through libdecor, and
    // libdecor hands SDL the removal of an output after SDL has let go of
    // that display: unplugging a monitor then crashes the program inside
    // SDL. Without it a full-screen window needs no frame, and a window
    // gets one where the compositor draws frames itself.
    SDL_SetHint(SDL_HINT_VIDEO_WAYLAND_ALLOW_LIBDECOR, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        why = "cannot open the display " + names.shown() + " (" + SDL_GetError() + ")";
        SDL_Quit();
        return false;
    }
    if (!showsAnything(names, why)) {
        SDL_Quit();
        return false;
    }
    return true;
}

std::vector<DesktopDisplay> desktopDisplays() {
    std::vector<DesktopDisplay> displays;
    const int count = SDL_GetNumVideoDisplays();
    for (int index = 0; index < count; ++index) {
        SDL_Rect bounds{};
        if (SDL_GetDisplayBounds(index, &bounds) != 0) {
            continue;
        }
        SDL_DisplayMode mode{};
        const int refreshRate =
            SDL_GetCurrentDisplayMode(index, &mode) == 0 ? std::max(mode.refresh_rate, 0) : 0;
        const char* name = SDL_GetDisplayName(index);
        displays.push_back(DesktopDisplay{index + 1, name != nullptr ? name : "", bounds.x,
                                          bounds.y, bounds.w, bounds.h, refreshRate});
    }
    return displays;
}

std::optional<std::vector<DesktopDisplay>> chosenDisplays(
    const std::vector<DesktopDisplay>& displays, const std::vector<int>& numbers,
    std::string& why) {
    if (numbers.empty()) {
        return displays;
    }
    std::vector<DesktopDisplay> chosen;
    for (const int number : numbers) {
        if (number < 1 || number > static_cast<int>(displays.size())) {
            why = "there is no display " + std::to_string(number) + " (the desktop has " +
                  std::to_string(displays.size()) + "; see --list-displays)";
            return std::nullopt;
        }
        chosen.push_back(displays[static_cast<std::size_t>(number - 1)]);
    }
    return chosen;
}

std::vector<WantedDisplay> wantedDisplays(const std::vector<DesktopDisplay>& all,
                                          const std::vector<DesktopDisplay>& chosen) {
    std::vector<WantedDisplay> wanted;
    for (const DesktopDisplay& display : chosen) {
        const auto sameName = std::count_if(all.begin(), all.end(), [&](const DesktopDisplay& d) {
            return d.name == display.name;
        });
        wanted.push_back(WantedDisplay{display.name, display.x, display.y, sameName > 1});
    }
    return wanted;
}

bool isWanted(const DesktopDisplay& display, const std::vector<WantedDisplay>& wanted) {
    return std::any_of(wanted.begin(), wanted.end(), [&](const WantedDisplay& w) {
        return w.name == display.name && (!w.byPlace || (w.x == display.x && w.y == display.y));
    });
}

bool listDesktopDisplays(const DisplayNames& names, std::vector<DesktopDisplay>& displays,
                         std::string& why) {
    if (!startVideo(names, why)) {
        return false;
    }
    displays = desktopDisplays();
    SDL_Quit();
    return true;
}

std::string displayLine(const DesktopDisplay& display) {
    std::string line = std::to_string(display.number) + ": " +
                       (display.name.empty() ? "(no name)" : display.name) + " at " +
                       std::to_string(display.x) + "," + std::to_string(display.y) + " " +
                       std::to_string(display.width) + "x" + std::to_string(display.height);
    if (display.refreshRate > 0) {
        line += " " + std::to_string(display.refreshRate) + " Hz";
    } else {
        line += " (refresh unknown)";
    }
    return line;
}

HostDuration refreshOf(int refreshRate) {
    if (refreshRate <= 0) {
        return REFRESH_60_HZ;
    }
    return std::chrono::duration_cast<HostDuration>(std::chrono::seconds{1}) / refreshRate;
}

}  // namespace vantorel

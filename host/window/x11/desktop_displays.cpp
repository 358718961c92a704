#include "host/window/x11/desktop_displays.hpp"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>

#include "platform/quoted_text.hpp"

namespace vantorel {

namespace {

// The X display the environment names, and no other: SDL would try the
// rest in turn (each with messages of its own) and end on one that draws
// into memory. SDL_VIDEODRIVER in the environment still wins, but for SDL's
// Wayland driver: a Wayland compositor gets the program's own Wayland window
// (host/window/wayland), which draws without GL. With neither an X display
// named nor a driver asked for, SDL is not even started.
bool chooseVideoDriver(const DisplayNames& names, std::string& why) {
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    const std::string driver = asked != nullptr ? asked : "";
    if (driver == "wayland") {
        why =
            "SDL_VIDEODRIVER=wayland: SDL's Wayland driver is not used, and this build has no "
            "Wayland window of its own";
        return false;
    }
    if (!driver.empty()) {
        return true;
    }
    if (names.x11.empty()) {
        why = names.wayland.empty()
                  ? "no graphical display is named (neither DISPLAY nor WAYLAND_DISPLAY is set)"
                  : "no X display is named (DISPLAY is not set), and this build has no Wayland "
                    "window of its own";
        return false;
    }
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    return true;
}

std::string xDisplayName(const DisplayNames& names) {
    return names.x11.empty() ? names.quoted() : quotedText(names.x11);
}

// SDL falls back to drivers that draw into memory when the display cannot
// be opened: a window no one can see. Those serve only when asked for.
bool showsAnything(const DisplayNames& names, std::string& why) {
    const char* driver = SDL_GetCurrentVideoDriver();
    const std::string name = driver != nullptr ? driver : "";
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    const bool askedFor = asked != nullptr && *asked != '\0';
    if ((name == "offscreen" || name == "dummy") && !askedFor) {
        why = "cannot open the display " + xDisplayName(names) + " (SDL found only its " + name +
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
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        why = "cannot open the display " + xDisplayName(names) + " (" + SDL_GetError() + ")";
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

bool listDesktopDisplays(const DisplayNames& names, std::vector<DesktopDisplay>& displays,
                         std::string& why) {
    if (!startVideo(names, why)) {
        return false;
    }
    displays = desktopDisplays();
    SDL_Quit();
    return true;
}

}  // namespace vantorel

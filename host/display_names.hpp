#pragma once

#include <string>

namespace vantorel {

// The graphical displays the environment names: a Wayland socket
// (WAYLAND_DISPLAY) and an X display (DISPLAY), each empty when unset.
struct DisplayNames {
    std::string wayland;
    std::string x11;

    bool any() const { return !wayland.empty() || !x11.empty(); }
    // The one a window opens on, Wayland's first, for messages.
    std::string shown() const {
        if (!wayland.empty()) {
            return wayland;
        }
        return x11.empty() ? "(none named)" : x11;
    }
};

}  // namespace vantorel

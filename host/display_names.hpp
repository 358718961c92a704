#pragma once

#include <string>

#include "platform/quoted_text.hpp"

namespace vantorel {

// The graphical displays the environment names: a Wayland socket
// (WAYLAND_DISPLAY) and an X display (DISPLAY), each empty when unset.
struct DisplayNames {
    std::string wayland;
    std::string x11;

    bool any() const { return !wayland.empty() || !x11.empty(); }
    // The one a window opens on, Wayland's first, quoted for messages.
    std::string quoted() const {
        if (!wayland.empty()) {
            return quotedText(wayland);
        }
        return x11.empty() ? "(none named)" : quotedText(x11);
    }
};

}  // namespace vantorel

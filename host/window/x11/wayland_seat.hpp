#pragma once

#include <string>

namespace vantorel {

// What a Wayland compositor offers a window before SDL is let near it. SDL
// 2.26 dies inside SDL_Init on a compositor without a seat (a headless one,
// a kiosk without input), so the window host asks first.
enum class WaylandSeat { OFFERED, NONE, NO_CONNECTION };

// One round trip of the compositor's registry on the Wayland display `name`
// (a socket name or path, as WAYLAND_DISPLAY holds it): whether it announces
// a wl_seat.
WaylandSeat probeWaylandSeat(const std::string& name);

}  // namespace vantorel

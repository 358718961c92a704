#include "host/window/x11/wayland_seat.hpp"

#include <wayland-client.h>

#include <cstring>
#include <memory>

namespace vantorel {

namespace {

struct DisplayCloser {
    void operator()(wl_display* display) const { wl_display_disconnect(display); }
};
struct RegistryDestroyer {
    void operator()(wl_registry* registry) const { wl_registry_destroy(registry); }
};

// The registry announces every global of the compositor during the round
// trip; a seat is all this asks about.
void noteGlobal(void* data, wl_registry* /*registry*/, std::uint32_t /*name*/,
                const char* interface, std::uint32_t /*version*/) {
    if (std::strcmp(interface, wl_seat_interface.name) == 0) {
        *static_cast<bool*>(data) = true;
    }
}

void ignoreGlobalRemoved(void* /*data*/, wl_registry* /*registry*/, std::uint32_t /*name*/) {}

constexpr wl_registry_listener REGISTRY_LISTENER{noteGlobal, ignoreGlobalRemoved};

}  // namespace

WaylandSeat probeWaylandSeat(const std::string& name) {
    const std::unique_ptr<wl_display, DisplayCloser> display{wl_display_connect(name.c_str())};
    if (!display) {
        return WaylandSeat::NO_CONNECTION;
    }
    const std::unique_ptr<wl_registry, RegistryDestroyer> registry{
        wl_display_get_registry(display.get())};
    bool seat = false;
    if (!registry || wl_registry_add_listener(registry.get(), &REGISTRY_LISTENER, &seat) != 0 ||
        wl_display_roundtrip(display.get()) < 0) {
        return WaylandSeat::NO_CONNECTION;
    }
    return seat ? WaylandSeat::OFFERED : WaylandSeat::NONE;
}

}  // namespace vantorel

#pragma once

#include <time.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "host/window/wayland/presentation_clock.hpp"
#include "host/window/wayland/wayland_outputs.hpp"
#include "host/window/wayland/wayland_seat.hpp"

struct wl_display;
struct wl_registry;
struct wl_compositor;
struct wl_shm;
struct xdg_wm_base;
struct wp_presentation;
struct zxdg_decoration_manager_v1;
struct zxdg_output_manager_v1;

namespace vantorel {

// What the compositor offers that the windows use; null where it offers
// none (all but the compositor, shm and the shell are optional).
struct WaylandGlobals {
    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
    xdg_wm_base* shell = nullptr;
    wp_presentation* presentation = nullptr;
    PresentationClock presentationClock;
    zxdg_decoration_manager_v1* decorations = nullptr;
    zxdg_output_manager_v1* xdgOutputs = nullptr;
};

// The connection to a Wayland compositor and what every window shares: the
// registry and its globals, the outputs, the seat, the shell's pings. The
// windows and their pictures are the host's; this only connects, keeps the
// compositor's description current, and waits for its events.
class WaylandLink {
public:
    // Connects to the display `name` (a socket name or path, as
    // WAYLAND_DISPLAY holds it) and learns its globals and outputs. Null,
    // with the reason in `why`, when it cannot.
    static std::unique_ptr<WaylandLink> connect(const std::string& name, std::string& why);
    WaylandLink(const WaylandLink&) = delete;
    WaylandLink& operator=(const WaylandLink&) = delete;
    ~WaylandLink();

    wl_display* display() const { return display_; }
    const WaylandGlobals& globals() const { return globals_; }
    const std::vector<std::unique_ptr<WaylandOutput>>& outputs() const { return outputs_; }
    WaylandOutput* output(std::uint32_t globalName) const;
    // The seat, or null when the compositor has none.
    WaylandSeat* seat() const { return seat_.get(); }

    // Sends what was asked, then waits up to `timeoutMs` (0: not at all, -1:
    // for ever) for the compositor's events and handles them all; the wait
    // also ends when one of `watched` (descriptors outside, -1 for none) can
    // be read. False once the connection is lost.
    bool dispatch(int timeoutMs, std::span<const int> watched = {});
    // Sends what was asked and waits until the compositor has handled it
    // all, its answers handled. False once the connection is lost.
    bool roundtrip();
    // Why the connection was lost; empty while it holds.
    const std::string& lost() const { return lost_; }
    // An output came or went, or one of them changed, since the last call.
    bool takeOutputsChanged();

    // The listeners' work.
    void globalAdded(std::uint32_t name, const char* interface, std::uint32_t version);
    void globalRemoved(std::uint32_t name);
    void clockGiven(std::uint32_t clock) {
        globals_.presentationClock = PresentationClock{static_cast<clockid_t>(clock)};
    }

private:
    WaylandLink() = default;
    bool noteLost();

    wl_display* display_ = nullptr;
    wl_registry* registry_ = nullptr;
    WaylandGlobals globals_;
    std::vector<std::unique_ptr<WaylandOutput>> outputs_;
    std::unique_ptr<WaylandSeat> seat_;
    bool outputsChanged_ = false;
    std::string name_;
    std::string lost_;
};

}  // namespace vantorel

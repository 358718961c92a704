/*
 * Opens the connection to a Wayland compositor, binds the globals the windows draw with, and pumps
 * its events. Registry announcements reach the static listeners, which turn their data pointer
 * back into the WaylandLink and call globalAdded, globalRemoved or clockGiven. Those run inside
 * roundtrip() or dispatch(), so the globals, the output list and the seat can change during either
 * call. connect() makes the two roundtrips that fill them before it hands the link out. The first
 * failure is kept in lost_, and from then on both pumping calls return false at once.
 */
#include "host/window/wayland/wayland_link.hpp"

#include <poll.h>
#include <presentation-time-client-protocol.h>
#include <wayland-client.h>
#include <xdg-decoration-unstable-v1-client-protocol.h>
#include <xdg-output-unstable-v1-client-protocol.h>
#include <xdg-shell-client-protocol.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/quoted_text.hpp"

namespace vantorel {

namespace {

// The versions this program speaks: wl_compositor 4 brings damage in
// buffer coordinates, xdg-output 2 the output's name.
constexpr std::uint32_t COMPOSITOR_VERSION = 4;
constexpr std::uint32_t SHELL_VERSION = 2;
constexpr std::uint32_t XDG_OUTPUT_VERSION = 2;

WaylandLink& linkOf(void* data) {
    return *static_cast<WaylandLink*>(data);
}

void noteGlobal(void* data, wl_registry* /*registry*/, std::uint32_t name, const char* interface,
                std::uint32_t version) {
    linkOf(data).globalAdded(name, interface, version);
}
void noteGlobalRemoved(void* data, wl_registry* /*registry*/, std::uint32_t name) {
    linkOf(data).globalRemoved(name);
}
// libwayland keeps the pointer to a listener, not a copy, so the table has to outlive the proxy;
// at namespace scope it does.
constexpr wl_registry_listener REGISTRY_LISTENER{noteGlobal, noteGlobalRemoved};

// The compositor asks whether the program still answers; one that does not
// is taken for hung.
void answerPing(void* /*data*/, xdg_wm_base* shell, std::uint32_t serial) {
    xdg_wm_base_pong(shell, serial);
}
constexpr xdg_wm_base_listener SHELL_LISTENER{answerPing};

void noteClock(void* data, wp_presentation* /*presentation*/, std::uint32_t clock) {
    linkOf(data).clockGiven(clock);
}
constexpr wp_presentation_listener PRESENTATION_LISTENER{noteClock};

// Binds at the lower of the two versions. Asking for more than was announced is a protocol error,
// and taking more than is wanted could bring events the listeners have no handler for. A shell
// offered at 5 is bound at 2, one offered at 1 stays at 1.
template <typename Proxy>
Proxy* bindGlobal(wl_registry* registry, std::uint32_t name, const wl_interface& interface,
                  std::uint32_t offered, std::uint32_t wanted) {
    return static_cast<Proxy*>(
        wl_registry_bind(registry, name, &interface, std::min(offered, wanted)));
}

}  // namespace

// Each failure returns null and lets the unique_ptr destroy the half-built link, which works
// because the destructor tests each pointer before it uses it.
std::unique_ptr<WaylandLink> WaylandLink::connect(const std::string& name, std::string& why) {
    std::unique_ptr<WaylandLink> link(new WaylandLink);
    link->name_ = name;
    link->display_ = wl_display_connect(name.c_str());
    if (link->display_ == nullptr) {
        why = "cannot open the display " + quotedText(name) + " (" + std::strerror(errno) + ")";
        return nullptr;
    }
    link->registry_ = wl_display_get_registry(link->display_);
    if (link->registry_ == nullptr) {
        why = "cannot open the display " + quotedText(name);
        return nullptr;
    }
    // The listener holds the link's raw address, so the object must stay where it was allocated;
    // moving the unique_ptr does not move it.
    wl_registry_add_listener(link->registry_, &REGISTRY_LISTENER, link.get());
    // The globals, then what the outputs, the seat and the clock say of
    // themselves once bound.
    if (!link->roundtrip() || !link->roundtrip()) {
        why = "cannot open the display " + quotedText(name) + " (" + link->lost_ + ")";
        return nullptr;
    }
    const WaylandGlobals& globals = link->globals_;
    // A wl_compositor older than 4 was passed over by globalAdded, so its pointer is still null
    // here and counts as missing.
    if (globals.compositor == nullptr || globals.shm == nullptr || globals.shell == nullptr) {
        why = "the Wayland display " + quotedText(name) +
              " offers no windows this program can draw (it needs wl_compositor 4, wl_shm and "
              "xdg_wm_base)";
        return nullptr;
    }
    link->outputsChanged_ = false;
    return link;
}

// Takes things down in the reverse of their dependence: the seat and outputs first, then the
// managers, the registry, and the connection last, since destroying a proxy needs a live display.
// Windows have to be gone before this runs, because destroying xdg_wm_base while its surfaces live
// is a protocol error.
WaylandLink::~WaylandLink() {
    seat_.reset();
    outputs_.clear();
    if (globals_.xdgOutputs != nullptr) {
        zxdg_output_manager_v1_destroy(globals_.xdgOutputs);
    }
    if (globals_.decorations != nullptr) {
        zxdg_decoration_manager_v1_destroy(globals_.decorations);
    }
    if (globals_.presentation != nullptr) {
        wp_presentation_destroy(globals_.presentation);
    }
    if (globals_.shell != nullptr) {
        xdg_wm_base_destroy(globals_.shell);
    }
    if (globals_.shm != nullptr) {
        wl_shm_destroy(globals_.shm);
    }
    if (globals_.compositor != nullptr) {
        wl_compositor_destroy(globals_.compositor);
    }
    if (registry_ != nullptr) {
        wl_registry_destroy(registry_);
    }
    if (display_ != nullptr) {
        wl_display_disconnect(display_);
    }
}

// Runs once per announced global, in whatever order the compositor chooses, so no branch may count
// on another global being bound already. `name` is the registry's number for the global, the same
// one globalRemoved gets later.
void WaylandLink::globalAdded(std::uint32_t name, const char* interface, std::uint32_t version) {
    const std::string_view offered = interface;
    WaylandGlobals& g = globals_;
    if (offered == wl_compositor_interface.name && version >= COMPOSITOR_VERSION) {
        g.compositor = bindGlobal<wl_compositor>(registry_, name, wl_compositor_interface, version,
                                                 COMPOSITOR_VERSION);
    } else if (offered == wl_shm_interface.name) {
        g.shm = bindGlobal<wl_shm>(registry_, name, wl_shm_interface, version, 1);
    } else if (offered == xdg_wm_base_interface.name) {
        g.shell =
            bindGlobal<xdg_wm_base>(registry_, name, xdg_wm_base_interface, version, SHELL_VERSION);
        xdg_wm_base_add_listener(g.shell, &SHELL_LISTENER, this);
    } else if (offered == wp_presentation_interface.name) {
        g.presentation =
            bindGlobal<wp_presentation>(registry_, name, wp_presentation_interface, version, 1);
        wp_presentation_add_listener(g.presentation, &PRESENTATION_LISTENER, this);
    } else if (offered == zxdg_decoration_manager_v1_interface.name) {
        g.decorations = bindGlobal<zxdg_decoration_manager_v1>(
            registry_, name, zxdg_decoration_manager_v1_interface, version, 1);
    } else if (offered == zxdg_output_manager_v1_interface.name) {
        g.xdgOutputs = bindGlobal<zxdg_output_manager_v1>(
            registry_, name, zxdg_output_manager_v1_interface, version, XDG_OUTPUT_VERSION);
        // Outputs announced before this manager could not ask for their xdg-output then, so they
        // do it now. Those that come later ask in the wl_output branch.
        for (const std::unique_ptr<WaylandOutput>& output : outputs_) {
            describeWithXdgOutput(*output, g.xdgOutputs);
        }
    } else if (offered == wl_output_interface.name) {
        if (std::unique_ptr<WaylandOutput> output = bindOutput(registry_, name, version)) {
            describeWithXdgOutput(*output, g.xdgOutputs);
            outputs_.push_back(std::move(output));
            outputsChanged_ = true;
        }
    } else if (offered == wl_seat_interface.name && !seat_) {
        // The first seat announced is kept and further ones are passed over while it lives. After
        // its removal, a newly announced seat can take its place.
        seat_ = WaylandSeat::bind(registry_, name, version);
    }
}

// Acts on outputs and the seat; the name of another global matches nothing here. Erasing destroys
// the WaylandOutput, so pointers taken from outputs() or output() before the call are dangling
// after it.
void WaylandLink::globalRemoved(std::uint32_t name) {
    const auto gone = std::remove_if(outputs_.begin(), outputs_.end(),
                                     [name](const std::unique_ptr<WaylandOutput>& output) {
                                         return output->globalName == name;
                                     });
    if (gone != outputs_.end()) {
        outputs_.erase(gone, outputs_.end());
        outputsChanged_ = true;
    }
    if (seat_ && seat_->globalName() == name) {
        seat_.reset();
    }
}

// Null once the output has gone. Keeping the global name and looking it up again is how a caller
// survives a removal; the pointer itself belongs to the link.
WaylandOutput* WaylandLink::output(std::uint32_t globalName) const {
    for (const std::unique_ptr<WaylandOutput>& output : outputs_) {
        if (output->globalName == globalName) {
            return output.get();
        }
    }
    return nullptr;
}

bool WaylandLink::takeOutputsChanged() {
    bool changed = std::exchange(outputsChanged_, false);
    for (const std::unique_ptr<WaylandOutput>& output : outputs_) {
        // The exchange stands left of the || so that it runs for each output. The other way round,
        // one change found would leave the later flags set for the next call.
        changed = std::exchange(output->changed, false) || changed;
    }
    return changed;
}

// Records the first cause and keeps it through later failures. The result is false so that a
// failing caller can return it directly.
bool WaylandLink::noteLost() {
    if (lost_.empty()) {
        const int error = wl_display_get_error(display_);
        lost_ = "the connection to the Wayland display " + quotedText(name_) + " was lost";
        if (error != 0) {
            lost_ += std::string(" (") + std::strerror(error) + ")";
        }
    }
    return false;
}

bool WaylandLink::dispatch(int timeoutMs, std::span<const int> watched) {
    if (!lost_.empty()) {
        return false;
    }
    // libwayland lets a thread prepare to read only when its queue is empty, so events already
    // queued are handled first. Once this succeeds, each path must end in wl_display_read_events
    // or wl_display_cancel_read.
    while (wl_display_prepare_read(display_) != 0) {
        if (wl_display_dispatch_pending(display_) < 0) {
            return noteLost();
        }
    }
    // A compositor slow to read keeps the rest of the requests until it has
    // room; the events are read meanwhile.
    short events = POLLIN;
    // Requests go out before the wait; otherwise poll() could sleep for an answer to something the
    // compositor has not been sent.
    if (wl_display_flush(display_) < 0) {
        if (errno != EAGAIN) {
            wl_display_cancel_read(display_);
            return noteLost();
        }
        events = static_cast<short>(events | POLLOUT);
    }
    constexpr std::size_t MOST_WATCHED = 2;
    std::array<pollfd, 1 + MOST_WATCHED> fds{};
    fds[0] = pollfd{wl_display_get_fd(display_), events, 0};
    // Descriptors past the second are left out of the wait.
    const std::size_t count = 1 + std::min(watched.size(), MOST_WATCHED);
    for (std::size_t i = 1; i < count; ++i) {
        fds.at(i) = pollfd{watched[i - 1], POLLIN, 0};  // poll() passes over a negative one
    }
    int ready = 0;
    do {
        ready = poll(fds.data(), count, timeoutMs);
    } while (ready < 0 && errno == EINTR);
    // An error or hang-up goes to the read as well, whose failure then marks the connection lost.
    // Room to write alone does not: the read is cancelled, and the next call's flush sends the
    // rest.
    if (ready > 0 && (fds[0].revents & (POLLIN | POLLERR | POLLHUP)) != 0) {
        if (wl_display_read_events(display_) < 0) {
            return noteLost();
        }
    } else {
        wl_display_cancel_read(display_);
    }
    // Reading only queues the events; the listeners are called here.
    if (wl_display_dispatch_pending(display_) < 0) {
        return noteLost();
    }
    return true;
}

bool WaylandLink::roundtrip() {
    if (!lost_.empty()) {
        return false;
    }
    return wl_display_roundtrip(display_) >= 0 || noteLost();
}

}  // namespace vantorel

#pragma once

// The registry of hosts: which this build has, and the one place that picks
// one. Only here does the program ask whether the window was built in.

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "host/display_names.hpp"
#include "host/host_request.hpp"
#include "host/memory_host.hpp"
#include "host/no_screen_host.hpp"
#include "host/terminal/terminal_host.hpp"
#include "platform/process_facts.hpp"
#ifdef VANTOREL_HAVE_SDL
#include "host/window/x11/window_host.hpp"
#endif
#ifdef VANTOREL_HAVE_WAYLAND
#include "host/window/wayland/wayland_host.hpp"
#endif

namespace vantorel {

// The closed set of hosts; each states beside its class that it does every
// operation of HostOperations (host/host_operations.hpp).
using Host = std::variant<MemoryHost, NoScreenHost, TerminalHost
#ifdef VANTOREL_HAVE_SDL
                          ,
                          WindowHost
#endif
#ifdef VANTOREL_HAVE_WAYLAND
                          ,
                          WaylandHost
#endif
                          >;

// Why no host was opened: the reason for standard error, and whether it is
// a mistake in the command line (a display number that is not there) rather
// than a host that cannot be had.
struct HostRefusal {
    std::string why;
    bool badRequest = false;
};

// The one place that looks at the machine and picks the host: a window when
// a graphical display is named (or asked for), the program's own on Wayland
// (WAYLAND_DISPLAY, unless SDL_VIDEODRIVER asks for another of SDL's
// drivers) and SDL's on X11, else the terminal on standard output, else the
// transcript alone. nullopt when the host asked for cannot
// be opened. A window that was not asked for and cannot be opened is
// reported on standard error and passed over.
std::optional<Host> chooseHost(const HostRequest& request, const ProcessFacts& facts,
                               HostRefusal& refusal);

// The graphical displays named in the environment; read here alone.
DisplayNames namedDisplays();

// The hosts this build has, for --version ("window (Wayland, X11 through
// SDL2), terminal, ...").
const char* hostsBuiltIn();

// The --list-displays lines of the desktop's displays; false, with the
// reason in `why`, when there is no desktop to ask (or no window host).
bool listDisplays(std::vector<std::string>& lines, std::string& why);

}  // namespace vantorel

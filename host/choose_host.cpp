/*
 * Turns the environment, the process facts and the request into one opened host, held in the Host
 * variant. The display names are read once per call and handed down, so the choice between Wayland
 * and X11 and the opening itself work from the same values. An opening that fails returns nullopt
 * with its reason in a HostRefusal. Falling back from window to terminal to transcript belongs to
 * the automatic choice; a host asked for outright is opened or refused. Listing the displays takes
 * the same Wayland or X11 decision as opening a window.
 */
#include "host/choose_host.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <utility>

#ifdef VANTOREL_HAVE_SDL
#include "host/window/x11/desktop_displays.hpp"
#endif

namespace vantorel {

namespace {

#if !defined(VANTOREL_HAVE_SDL) && !defined(VANTOREL_HAVE_WAYLAND)
constexpr const char* NO_WINDOW_HOST =
    "this build has no window host (SDL2 was not found when it was built)";
#elif !defined(VANTOREL_HAVE_SDL)
// Reached after onWayland has said no, so the text speaks of X11 alone.
constexpr const char* NO_WINDOW_HOST =
    "this build has no window on X11 (SDL2 was not found when it was built)";
#endif

// A variable that is unset and one set to nothing both give an empty string, so callers need to
// test only for emptiness.
std::string environment(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr ? value : "";
}

#ifdef VANTOREL_HAVE_WAYLAND
// Whether the window goes to a Wayland compositor: one is named, and SDL is
// not asked for another of its drivers (SDL_VIDEODRIVER=x11 keeps the window
// on X11). SDL's own Wayland driver is never used.
bool onWayland(const DisplayNames& names) {
    // With a Wayland display named, an unset driver or exactly "wayland" gives true, while "x11"
    // gives false.
    const std::string driver = environment("SDL_VIDEODRIVER");
    return !names.wayland.empty() && (driver.empty() || driver == "wayland");
}
#endif

// The one place that says where the keys come from: a redirected standard
// input's bytes, else the host's own input.
KeySource keySourceOf(const ProcessFacts& facts) {
    return facts.inputRedirected ? KeySource{StdinKeys{STDIN_FILENO}} : KeySource{};
}

#ifdef VANTOREL_HAVE_WAYLAND
std::optional<Host> openWaylandWindow(const HostRequest& request, const DisplayNames& names,
                                      const ProcessFacts& facts, HostRefusal& refusal) {
    WaylandOptions options;
    options.display = names.wayland;
    options.displays = request.displays;
    options.keys = keySourceOf(facts);
    options.keysNeeded = request.keysNeeded;
    // Starts as a value other than the bad display number, so a refusal counts as a bad request
    // only when open says so.
    WaylandRefusal why = WaylandRefusal::NO_DISPLAY;
    if (std::optional<WaylandHost> window = WaylandHost::open(refusal.why, options, why)) {
        return Host{std::in_place_type<WaylandHost>, std::move(*window)};
    }
    // chooseHost reads this flag to tell a mistake in the request, which ends the search, from a
    // window that cannot be had, which lets it go on.
    refusal.badRequest = why == WaylandRefusal::NO_SUCH_DISPLAY_NUMBER;
    return std::nullopt;
}
#endif

std::optional<Host> openWindow(const HostRequest& request, const DisplayNames& names,
                               const ProcessFacts& facts, HostRefusal& refusal) {
#ifdef VANTOREL_HAVE_WAYLAND
    // The result is returned either way: a Wayland window that fails to open is not tried again
    // through X11.
    if (onWayland(names)) {
        return openWaylandWindow(request, names, facts, refusal);
    }
#endif
#ifdef VANTOREL_HAVE_SDL
    WindowOptions windowOptions;
    windowOptions.displays = request.displays;
    windowOptions.displayNames = names;
    windowOptions.keys = keySourceOf(facts);
    WindowRefusal why = WindowRefusal::NO_DISPLAY;
    if (std::optional<WindowHost> window = WindowHost::open(refusal.why, windowOptions, why)) {
        return Host{std::in_place_type<WindowHost>, std::move(*window)};
    }
    refusal.badRequest = why == WindowRefusal::NO_SUCH_DISPLAY_NUMBER;
#else
    // In a build with neither window host nothing else uses these parameters; the casts keep the
    // compiler from warning about them.
    static_cast<void>(request);
    static_cast<void>(facts);
    // A missing display is named as the reason before a missing window host, since without a
    // display no build could open a window.
    refusal.why = names.any() ? NO_WINDOW_HOST
                              : "no graphical display is named (neither DISPLAY nor "
                                "WAYLAND_DISPLAY is set)";
#endif
    return std::nullopt;
}

std::optional<Host> openTerminal(const ProcessFacts& facts, HostRefusal& refusal) {
    TerminalSettings settings = TerminalSettings::fromEnvironment();
    // Set after the environment has filled the settings, so the key source follows the process
    // facts.
    settings.keys = keySourceOf(facts);
    if (std::optional<TerminalHost> terminal =
            TerminalHost::open(STDIN_FILENO, STDOUT_FILENO, refusal.why, settings)) {
        return Host{std::in_place_type<TerminalHost>, std::move(*terminal)};
    }
    return std::nullopt;
}

}  // namespace

std::optional<Host> chooseHost(const HostRequest& request, const ProcessFacts& facts,
                               HostRefusal& refusal) {
    const DisplayNames names = namedDisplays();
    // A window or terminal asked for returns from inside the switch, opened or refused; AUTOMATIC
    // alone goes on to the fallbacks below.
    switch (request.choice) {
        case HostChoice::WINDOW:
            return openWindow(request, names, facts, refusal);
        case HostChoice::TERMINAL:
            return openTerminal(facts, refusal);
        case HostChoice::AUTOMATIC:
            break;
    }
    // A display is named but gives no window: say so, and show the strobe
    // where it can be seen rather than in a window no one sees. A display
    // number that is not there is a mistake in the command line: no fallback.
    HostRefusal noWindow;
    if (names.any()) {
        if (std::optional<Host> window = openWindow(request, names, facts, noWindow)) {
            return window;
        }
        if (noWindow.badRequest) {
            // The caller's refusal is written only here, where the search ends; a window that is
            // merely passed over leaves its reason in noWindow for the notices below.
            refusal = noWindow;
            return std::nullopt;
        }
    }
    if (facts.outputIsTerminal) {
        // The reason is empty when no display was named, so a plain terminal session starts
        // without a notice.
        if (!noWindow.why.empty()) {
            std::fprintf(stderr, "vantorel: %s; showing the strobe in this terminal\n",
                         noWindow.why.c_str());
        }
        return openTerminal(facts, refusal);
    }
    if (!noWindow.why.empty()) {
        std::fprintf(stderr, "vantorel: %s; writing the transcript only\n", noWindow.why.c_str());
    }
    // This last resort is built in place with no step that can refuse, so an automatic choice
    // fails only on a bad display number or a terminal that does not open.
    return Host{std::in_place_type<NoScreenHost>, facts.inputIsTerminal, keySourceOf(facts)};
}

DisplayNames namedDisplays() {
    // The order follows the members of DisplayNames, Wayland first; both are strings, so swapping
    // them would still compile.
    return {environment("WAYLAND_DISPLAY"), environment("DISPLAY")};
}

const char* hostsBuiltIn() {
#if defined(VANTOREL_HAVE_SDL) && defined(VANTOREL_HAVE_WAYLAND)
    return "window (Wayland, X11 through SDL2), terminal, transcript";
#elif defined(VANTOREL_HAVE_SDL)
    return "window (X11 through SDL2), terminal, transcript (built without the Wayland "
           "libraries: no window on Wayland)";
#elif defined(VANTOREL_HAVE_WAYLAND)
    return "window (Wayland), terminal, transcript (built without SDL2: no window on X11)";
#else
    return "terminal, transcript (built without SDL2: no window host)";
#endif
}

bool listDisplays(std::vector<std::string>& lines, std::string& why) {
#if defined(VANTOREL_HAVE_SDL) || defined(VANTOREL_HAVE_WAYLAND)
    const DisplayNames names = namedDisplays();
    std::vector<DesktopDisplay> displays;
    bool listed = false;
#ifdef VANTOREL_HAVE_WAYLAND
    // The else of this branch takes the braced block below, which stands alone in a build without
    // Wayland.
    if (onWayland(names)) {
        listed = listWaylandDisplays(names.wayland, displays, why);
    } else
#endif
    {
#ifdef VANTOREL_HAVE_SDL
        listed = listDesktopDisplays(names, displays, why);
#else
        why = NO_WINDOW_HOST;
#endif
    }
    // Lines are appended after whatever the caller already holds, and the result of the listing
    // does not decide whether this loop runs.
    for (const DesktopDisplay& display : displays) {
        lines.push_back(displayLine(display));
    }
    return listed;
#else
    static_cast<void>(lines);
    why = NO_WINDOW_HOST;
    return false;
#endif
}

}  // namespace vantorel

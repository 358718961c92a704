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

#ifndef VANTOREL_HAVE_SDL
constexpr const char* NO_WINDOW_HOST =
    "this build has no window host (SDL2 was not found when it was built)";
#endif

std::string environment(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr ? value : "";
}

// The one place that says where the keys come from: a redirected standard
// input's bytes, else the host's own input.
KeySource keySourceOf(const ProcessFacts& facts) {
    return facts.inputRedirected ? KeySource{StdinKeys{STDIN_FILENO}} : KeySource{};
}

std::optional<Host> openWindow(const HostRequest& request, const DisplayNames& names,
                               const ProcessFacts& facts, HostRefusal& refusal) {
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
    static_cast<void>(request);
    static_cast<void>(names);
    static_cast<void>(facts);
    refusal.why = NO_WINDOW_HOST;
#endif
    return std::nullopt;
}

std::optional<Host> openTerminal(const ProcessFacts& facts, HostRefusal& refusal) {
    TerminalSettings settings = TerminalSettings::fromEnvironment();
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
            refusal = noWindow;
            return std::nullopt;
        }
    }
    if (facts.outputIsTerminal) {
        if (!noWindow.why.empty()) {
            std::fprintf(stderr, "vantorel: %s; showing the strobe in this terminal\n",
                         noWindow.why.c_str());
        }
        return openTerminal(facts, refusal);
    }
    if (!noWindow.why.empty()) {
        std::fprintf(stderr, "vantorel: %s; writing the transcript only\n", noWindow.why.c_str());
    }
    return Host{std::in_place_type<NoScreenHost>, facts.inputIsTerminal, keySourceOf(facts)};
}

DisplayNames namedDisplays() {
    return {environment("WAYLAND_DISPLAY"), environment("DISPLAY")};
}

const char* hostsBuiltIn() {
#ifdef VANTOREL_HAVE_SDL
    return "window (SDL2), terminal, transcript";
#else
    return "terminal, transcript (built without SDL2: no window host)";
#endif
}

bool listDisplays(std::vector<std::string>& lines, std::string& why) {
#ifdef VANTOREL_HAVE_SDL
    std::vector<DesktopDisplay> displays;
    if (!listDesktopDisplays(namedDisplays(), displays, why)) {
        return false;
    }
    for (const DesktopDisplay& display : displays) {
        lines.push_back(displayLine(display));
    }
    return true;
#else
    static_cast<void>(lines);
    why = NO_WINDOW_HOST;
    return false;
#endif
}

}  // namespace vantorel

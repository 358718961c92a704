// Vantorel: a full-screen strobe light. This file picks the host, runs the
// application and turns the way it ended into the exit status.

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "app/app.hpp"
#include "app/follow_lights.hpp"
#include "console/ending.hpp"
#include "console/transcript.hpp"
#include "host/host.hpp"
#include "host/stdin_keys.hpp"
#include "lights/lights.hpp"
#include "options.hpp"
#include "platform/process_facts.hpp"

namespace {

using namespace vantorel;

void printVersion() {
    std::printf("vantorel %s\n", VANTOREL_VERSION);
#ifdef VANTOREL_HAVE_SDL
    std::printf("hosts: window (SDL2), terminal, transcript\n");
#else
    std::printf("hosts: terminal, transcript (built without SDL2: no window host)\n");
#endif
    std::printf("%s\n", lightsInThisBuild().c_str());
}

bool graphicalDisplayNamed() {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 != nullptr && *x11 != '\0') || (wayland != nullptr && *wayland != '\0');
}

std::optional<HostDuration> flashHoldOf(const Options& options) {
    if (!options.flashHoldMs) {
        return std::nullopt;
    }
    return std::chrono::duration_cast<HostDuration>(
        std::chrono::milliseconds{*options.flashHoldMs});
}

constexpr const char* NO_WINDOW_HOST =
    "this build has no window host (SDL2 was not found when it was built)";

// --list-displays: one line per display of the desktop.
int listDisplays() {
#ifdef VANTOREL_HAVE_SDL
    std::string why;
    std::vector<DesktopDisplay> displays;
    if (!listDesktopDisplays(displays, why)) {
        std::fprintf(stderr, "vantorel: %s\n", why.c_str());
        return 1;
    }
    for (const DesktopDisplay& display : displays) {
        std::printf("%s\n", displayLine(display).c_str());
    }
    return 0;
#else
    std::fprintf(stderr, "vantorel: %s\n", NO_WINDOW_HOST);
    return 1;
#endif
}

// A display number that is not there (`badDisplay`) is a mistake in the
// command line, not a display that cannot be opened: no fallback.
std::optional<Host> openWindow(const Options& options, std::string& why, bool& badDisplay) {
#ifdef VANTOREL_HAVE_SDL
    WindowOptions windowOptions;
    windowOptions.displays = options.displays;
    WindowRefusal refusal = WindowRefusal::NO_DISPLAY;
    if (std::optional<WindowHost> window = WindowHost::open(why, windowOptions, refusal)) {
        return Host{std::in_place_type<WindowHost>, std::move(*window)};
    }
    badDisplay = refusal == WindowRefusal::NO_SUCH_DISPLAY_NUMBER;
#else
    static_cast<void>(options);
    static_cast<void>(badDisplay);
    why = NO_WINDOW_HOST;
#endif
    return std::nullopt;
}

std::optional<Host> openTerminal(const ProcessFacts& facts, std::string& why) {
    const int keysFd = facts.inputRedirected ? -1 : STDIN_FILENO;
    if (std::optional<TerminalHost> terminal = TerminalHost::open(keysFd, STDOUT_FILENO, why)) {
        return Host{std::in_place_type<TerminalHost>, std::move(*terminal)};
    }
    return std::nullopt;
}

// The one place that looks at the machine and picks the host.
std::optional<Host> chooseHost(const Options& options, const ProcessFacts& facts, std::string& why,
                               bool& badDisplay) {
    switch (options.host) {
        case HostChoice::WINDOW:
            return openWindow(options, why, badDisplay);
        case HostChoice::TERMINAL:
            return openTerminal(facts, why);
        case HostChoice::AUTOMATIC:
            break;
    }
    // A display is named but gives no window: say so, and show the strobe
    // where it can be seen rather than in a window no one sees.
    std::string noWindow;
    if (graphicalDisplayNamed()) {
        if (std::optional<Host> window = openWindow(options, noWindow, badDisplay)) {
            return window;
        }
        if (badDisplay) {
            why = noWindow;
            return std::nullopt;
        }
    }
    if (facts.outputIsTerminal) {
        if (!noWindow.empty()) {
            std::fprintf(stderr, "vantorel: %s; showing the strobe in this terminal\n",
                         noWindow.c_str());
        }
        return openTerminal(facts, why);
    }
    if (!noWindow.empty()) {
        std::fprintf(stderr, "vantorel: %s; writing the transcript only\n", noWindow.c_str());
    }
    return Host{std::in_place_type<NoScreenHost>, facts.inputIsTerminal};
}

// The report of a failure of the run-time support itself, not of the program.
int lowLevelFailure(const char* code, const char* text) {
    std::fprintf(stderr, "\nrun-time error %s\n%s\n", code, text);
    return EXIT_LOW_LEVEL_FAILURE;
}

int runProgram(Host& host, const Options& options, const ProcessFacts& facts, Lights& lights,
               FollowedLights* followed) {
    const TranscriptWriter transcript =
        facts.outputIsTerminal ? TranscriptWriter{} : TranscriptWriter{STDOUT_FILENO};
    std::optional<StdinKeys> stdinKeys;
    if (facts.inputRedirected) {
        stdinKeys.emplace(STDIN_FILENO);
    }
    DisplayService display(host, transcript);
    display.setFlashHold(flashHoldOf(options));
    display.sendBackgroundTo(lights);
    KeyboardService keyboard(display, host, stdinKeys);
    if (followed != nullptr) {
        return followLightsToEnd(display, keyboard, *followed, facts).status;
    }
    StepClock clock(display, host);
    App app(display, keyboard, clock);
    return app.runToEnd(facts).status;
}

}  // namespace

int main(int argc, char** argv) {
    const ParsedOptions parsed = parseOptions({argv + 1, argv + argc});
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "%s\n", parsed.error.c_str());
        return EXIT_USAGE;
    }
    const Options& options = parsed.options;
    if (options.help) {
        std::fputs(usageText().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        printVersion();
        return 0;
    }
    if (options.listDisplays) {
        return listDisplays();
    }
    // A reader that goes away must not kill the strobe in the middle of a
    // write; the transcript just stops. A lost connection to olad is found
    // by the failing write the same way.
    std::signal(SIGPIPE, SIG_IGN);
    const ProcessFacts facts = readProcessFacts();
    std::string why;
    // olad is reached before anything is shown: for the lights the run
    // sends to, or for the frames a follower shows.
    std::optional<Lights> lights = openLights(options.dmx, options.dmxServer, why);
    std::optional<FollowedLights> followed;
    if (lights && options.followDmx) {
        followed = openFollowedLights(*options.followDmx, options.dmxServer, why);
    }
    if (!lights || (options.followDmx && !followed)) {
        std::fprintf(stderr, "vantorel: %s\n", why.c_str());
        return EXIT_FATAL_ERROR;
    }
    const LightsOffAtEnd lightsOff{*lights};
    bool badDisplay = false;
    std::optional<Host> host = chooseHost(options, facts, why, badDisplay);
    if (!host) {
        std::fprintf(stderr, "vantorel: %s\n", why.c_str());
        return badDisplay ? EXIT_USAGE : 1;
    }
    try {
        return runProgram(*host, options, facts, *lights, followed ? &*followed : nullptr);
    } catch (const std::exception&) {
        return lowLevelFailure("R6015", "- unexpected interrupt");
    }
}

// Vantorel: a full-screen strobe light. This file picks the host, runs the
// application and turns the way it ended into the exit status.

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "app/app.hpp"
#include "console/ending.hpp"
#include "console/host/host.hpp"
#include "console/host/stdin_keys.hpp"
#include "console/host/transcript.hpp"
#include "console/process_facts.hpp"
#include "options.hpp"

namespace {

using namespace vantorel;

void printVersion() {
    std::printf("vantorel %s\n", VANTOREL_VERSION);
#ifdef VANTOREL_HAVE_SDL
    std::printf("hosts: window (SDL2), terminal, transcript\n");
#else
    std::printf("hosts: terminal, transcript (built without SDL2: no window host)\n");
#endif
}

bool graphicalDisplayNamed() {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 != nullptr && *x11 != '\0') || (wayland != nullptr && *wayland != '\0');
}

std::optional<Host> openWindow(std::string& why) {
#ifdef VANTOREL_HAVE_SDL
    if (std::optional<WindowHost> window = WindowHost::open(why)) {
        return Host{std::in_place_type<WindowHost>, std::move(*window)};
    }
#else
    why = "this build has no window host (SDL2 was not found when it was built)";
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
std::optional<Host> chooseHost(HostChoice choice, const ProcessFacts& facts, std::string& why) {
    switch (choice) {
        case HostChoice::WINDOW:
            return openWindow(why);
        case HostChoice::TERMINAL:
            return openTerminal(facts, why);
        case HostChoice::AUTOMATIC:
            break;
    }
    if (graphicalDisplayNamed()) {
        std::string windowWhy;
        if (std::optional<Host> window = openWindow(windowWhy)) {
            return window;
        }
    }
    if (facts.outputIsTerminal) {
        return openTerminal(facts, why);
    }
    return Host{std::in_place_type<NoScreenHost>};
}

// The report of a failure of the run-time support itself, not of the program.
int lowLevelFailure(const char* code, const char* text) {
    std::fprintf(stderr, "\nrun-time error %s\n%s\n", code, text);
    return EXIT_LOW_LEVEL_FAILURE;
}

int runProgram(Host& host, const ProcessFacts& facts) {
    const TranscriptWriter transcript =
        facts.outputIsTerminal ? TranscriptWriter{} : TranscriptWriter{STDOUT_FILENO};
    std::optional<StdinKeys> stdinKeys;
    if (facts.inputRedirected) {
        stdinKeys.emplace(STDIN_FILENO);
    }
    DisplayService display(host, transcript);
    KeyboardService keyboard(display, host, stdinKeys);
    StepClock clock{std::in_place_type<RealStepClock>};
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
    // A reader that goes away must not kill the strobe in the middle of a
    // write; the transcript just stops.
    std::signal(SIGPIPE, SIG_IGN);
    const ProcessFacts facts = readProcessFacts();
    std::string why;
    std::optional<Host> host = chooseHost(options.host, facts, why);
    if (!host) {
        std::fprintf(stderr, "vantorel: %s\n", why.c_str());
        return 1;
    }
    try {
        return runProgram(*host, facts);
    } catch (const std::exception&) {
        return lowLevelFailure("R6015", "- unexpected interrupt");
    }
}

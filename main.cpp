// Vantorel: a full-screen strobe light. This file picks the host, runs the
// application and turns the way it ended into the exit status.

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "app/app.hpp"
#include "console/ending.hpp"
#include "console/host/host.hpp"
#include "console/host/stdin_keys.hpp"
#include "console/host/transcript.hpp"

namespace {

using namespace vantorel;

constexpr const char* USAGE =
    "Usage: vantorel [--window | --terminal]\n"
    "       vantorel --help | --version\n"
    "\n"
    "WARNING: Vantorel flashes the whole screen. Flashing light can trigger\n"
    "seizures in people with photosensitive epilepsy. Do not use it if you or\n"
    "anyone who can see the screen may be affected.\n"
    "\n"
    "A full-screen strobe light. It reads its setup from DIREVO.DAT in the\n"
    "current directory (one line: speed factor, flash colour, light colour,\n"
    "e.g. 1,15,5). A default setup file is installed as\n"
    "  " VANTOREL_DEFAULT_SETUP
    "\n"
    "\n"
    "Options:\n"
    "  --window     show the strobe in a full-screen window (needs a graphical display)\n"
    "  --terminal   show the strobe in this terminal\n"
    "  --help       show this help and exit\n"
    "  --version    show the version and the hosts built in, and exit\n"
    "\n"
    "Without an option the window is used when a graphical display is there,\n"
    "else the terminal. When standard output is not a terminal, everything\n"
    "printed is also written to it as plain text; when standard input is\n"
    "redirected, its bytes are the keys.\n";

enum class HostChoice { AUTOMATIC, WINDOW, TERMINAL };

struct Options {
    HostChoice host = HostChoice::AUTOMATIC;
    bool help = false;
    bool version = false;
    std::string unknown;
};

Options parseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view word = argv[i];
        if (word == "--window") {
            options.host = HostChoice::WINDOW;
        } else if (word == "--terminal") {
            options.host = HostChoice::TERMINAL;
        } else if (word == "--help" || word == "-h") {
            options.help = true;
        } else if (word == "--version") {
            options.version = true;
        } else if (options.unknown.empty()) {
            options.unknown = word;
        }
    }
    return options;
}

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

std::optional<Host> openTerminal(std::string& why) {
    const int keysFd = isRedirected(STDIN_FILENO) ? -1 : STDIN_FILENO;
    if (std::optional<TerminalHost> terminal = TerminalHost::open(keysFd, STDOUT_FILENO, why)) {
        return Host{std::in_place_type<TerminalHost>, std::move(*terminal)};
    }
    return std::nullopt;
}

// The one place that looks at the machine and picks the host.
std::optional<Host> chooseHost(HostChoice choice, std::string& why) {
    const bool outputIsTerminal = isatty(STDOUT_FILENO) == 1;
    switch (choice) {
        case HostChoice::WINDOW:
            return openWindow(why);
        case HostChoice::TERMINAL:
            return openTerminal(why);
        case HostChoice::AUTOMATIC:
            break;
    }
    if (graphicalDisplayNamed()) {
        std::string windowWhy;
        if (std::optional<Host> window = openWindow(windowWhy)) {
            return window;
        }
    }
    if (outputIsTerminal) {
        return openTerminal(why);
    }
    return Host{std::in_place_type<NoScreenHost>};
}

// The report of a failure of the run-time support itself, not of the program.
int lowLevelFailure(const char* code, const char* text) {
    std::fprintf(stderr, "\nrun-time error %s\n%s\n", code, text);
    return EXIT_LOW_LEVEL_FAILURE;
}

int runProgram(Host& host) {
    const TranscriptWriter transcript =
        isatty(STDOUT_FILENO) == 1 ? TranscriptWriter{} : TranscriptWriter{STDOUT_FILENO};
    std::optional<StdinKeys> stdinKeys;
    if (isRedirected(STDIN_FILENO)) {
        stdinKeys.emplace(STDIN_FILENO);
    }
    DisplayService display(host, transcript);
    KeyboardService keyboard(display, host, stdinKeys);
    StepClock clock{std::in_place_type<RealStepClock>};
    App app(display, keyboard, clock);

    EndingKind kind = EndingKind::NORMAL;
    std::optional<RunTimeError> error;
    try {
        app.run();
    } catch (const ProgramEnd& end) {
        kind = end.kind;
    } catch (const RunTimeError& raised) {
        error = raised;
    } catch (const std::bad_alloc&) {
        error = RunTimeError{ErrorNumber::OUT_OF_MEMORY, site::LINE_INPUT};
    }
    if (error) {
        kind = EndingKind::ERROR;
        showFatalReport(display, *error);
    }
    const int status = finishRun(display, keyboard, kind, isRedirected(STDOUT_FILENO));
    if (error) {
        // The picture has gone; the report stays readable here.
        std::fprintf(stderr, "%s\n", fatalReportLine(*error).c_str());
        if (error->number == ErrorNumber::FILE_NOT_FOUND) {
            std::fprintf(stderr, "A default setup file can be copied from %s\n",
                         VANTOREL_DEFAULT_SETUP);
        }
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = parseOptions(argc, argv);
    if (!options.unknown.empty()) {
        std::fprintf(stderr, "vantorel: unknown option '%s'\n\n%s", options.unknown.c_str(), USAGE);
        return 2;
    }
    if (options.help) {
        std::fputs(USAGE, stdout);
        return 0;
    }
    if (options.version) {
        printVersion();
        return 0;
    }
    // A reader that goes away must not kill the strobe in the middle of a
    // write; the transcript just stops.
    std::signal(SIGPIPE, SIG_IGN);
    std::string why;
    std::optional<Host> host = chooseHost(options.host, why);
    if (!host) {
        std::fprintf(stderr, "vantorel: %s\n", why.c_str());
        return 1;
    }
    try {
        return runProgram(*host);
    } catch (const std::exception&) {
        return lowLevelFailure("R6015", "- unexpected interrupt");
    }
}

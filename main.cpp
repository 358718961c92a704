// Vantorel: a full-screen strobe light. This file picks the host, runs the
// application and turns the way it ended into the exit status.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "app/follow_lights.hpp"
#include "app/setup_file.hpp"
#include "console/ending.hpp"
#include "console/run_time_error.hpp"
#include "console/transcript.hpp"
#include "host/choose_host.hpp"
#include "host/host.hpp"
#include "lights/fixtures/fixture_library.hpp"
#include "lights/lights.hpp"
#include "options.hpp"
#include "platform/clock.hpp"
#include "platform/process_facts.hpp"
#include "platform/realtime.hpp"
#include "platform/signals.hpp"

namespace {

using namespace vantorel;

void printVersion() {
    std::printf("vantorel %s\n", VANTOREL_VERSION);
    std::printf("hosts: %s\n", hostsBuiltIn());
    std::printf("%s\n", lightsInThisBuild().c_str());
}

std::optional<HostDuration> flashHoldOf(const Options& options) {
    if (!options.flashHoldMs) {
        return std::nullopt;
    }
    return std::chrono::duration_cast<HostDuration>(
        std::chrono::milliseconds{*options.flashHoldMs});
}

// --list-displays: one line per display of the desktop.
int printDisplays() {
    std::string why;
    std::vector<std::string> lines;
    if (!listDisplays(lines, why)) {
        std::fprintf(stderr, "vantorel: %s\n", why.c_str());
        return EXIT_CANNOT_START;
    }
    for (const std::string& line : lines) {
        std::printf("%s\n", line.c_str());
    }
    return EXIT_NORMAL;
}

// --list-fixtures: one line per mode of the fixture library with all the
// words; the definitions that could not be read are told on standard error.
int printFixtures(const std::vector<std::string>& words) {
    const FixtureLibrary& library = installedFixtureLibrary();
    if (!library.unreadable.empty()) {
        std::fprintf(stderr, "vantorel: %zu fixture definitions could not be read, e.g. %s\n",
                     library.unreadable.size(), library.unreadable.front().c_str());
    }
    std::string why;
    if (library.entries.empty()) {
        static_cast<void>(findFixtureLayout(library, "", why));
        std::fprintf(stderr, "vantorel: %s\n", why.c_str());
        return EXIT_CANNOT_START;
    }
    const std::vector<std::string> lines = listFixtures(library, {words.begin(), words.end()});
    for (const std::string& line : lines) {
        std::printf("%s\n", line.c_str());
    }
    if (lines.empty()) {
        std::fprintf(stderr, "vantorel: no fixture mode of the library has all of these words\n");
        return EXIT_CANNOT_START;
    }
    return EXIT_NORMAL;
}

// Something escaped that is no ending of the program, a bug: the run-time
// support's report as it always was, then the one line that says what it
// was. Called inside a handler, once every destructor has given back what it
// held.
int lowLevelFailure() {
    writeLowLevelReport(UNEXPECTED_INTERRUPT, stderr);
    try {
        std::fprintf(stderr, "vantorel: %s\n", describeThrown().c_str());
    } catch (...) {
        std::fputs("vantorel: no memory left to say what was thrown\n", stderr);
    }
    return EXIT_LOW_LEVEL_FAILURE;
}

int strobeOrFollow(Host& host, const Options& options, const ProcessFacts& facts, Lights& lights,
                   FollowedLights* followed, TimingLog* timingLog, HostDuration watchedMargin) {
    DisplayService display(
        host, facts.outputIsTerminal ? TranscriptWriter{} : TranscriptWriter{STDOUT_FILENO});
    display.setFlashHold(flashHoldOf(options));
    display.sendBackgroundTo(lights);
    display.logTimingInto(timingLog);
    display.setLightsHold(std::chrono::milliseconds{options.dmxHoldMs});
    KeyboardService keyboard(display, host);
    int status = EXIT_NORMAL;
    if (followed != nullptr) {
        status = followLightsToEnd(display, keyboard, *followed, facts).status;
    } else {
        StepClock clock(display, host, watchedMargin);
        App app(display, keyboard, clock);
        status = app.strobeToEnd(facts).status;
    }
    // The program went on without its transcript, but a transcript that
    // could not be written is no success.
    return status == EXIT_NORMAL && display.transcriptFailed() ? EXIT_FATAL_ERROR : status;
}

// --help, --version, --list-displays and --list-fixtures answer at once;
// nothing starts.
std::optional<int> answerAtOnce(const Options& options) {
    if (options.help) {
        std::fputs(usageText().c_str(), stdout);
        return EXIT_NORMAL;
    }
    if (options.version) {
        printVersion();
        return EXIT_NORMAL;
    }
    if (options.listDisplays) {
        return printDisplays();
    }
    if (options.listFixtures) {
        return printFixtures(*options.listFixtures);
    }
    return std::nullopt;
}

// Only this thread keeps the schedule; threads started later (SDL's,
// OLA's) run at normal priority.
Scheduling takeSchedule(const Options& options) {
    const Scheduling scheduling = options.realtime ? takeRealtimePriority() : currentScheduling();
    wakeWithoutSlack();
    return scheduling;
}

// Only a thread at real-time priority watches the clock before its
// deadlines: at normal priority it would be preempted while it watches.
HostDuration watchedMarginOf(const Scheduling& scheduling) {
    return scheduling.policy == Scheduling::Policy::OTHER ? HostDuration::zero()
                                                          : REALTIME_WATCHED_MARGIN;
}

// olad is reached before anything is shown: for the lights the strobe sends
// to, or for the frames a follower shows. False, with the reason, when it
// cannot be.
bool reachLights(const Options& options, std::optional<Lights>& lights,
                 std::optional<FollowedLights>& followed, std::string& why) {
    lights = openLights(options.dmx, options.dmxServer, why);
    if (lights && options.followDmx) {
        followed = openFollowedLights(*options.followDmx, options.dmxServer, why);
    }
    return lights && (!options.followDmx || followed);
}

// The strobe or the follower, then the timing log's last lines; a failure
// of the run-time support itself ends with its own report.
int programStatus(Host& host, const Options& options, const ProcessFacts& facts, Lights& lights,
                  FollowedLights* followed, std::optional<TimingLog>& timingLog,
                  HostDuration watchedMargin) {
    try {
        const int status = strobeOrFollow(host, options, facts, lights, followed,
                                          timingLog ? &*timingLog : nullptr, watchedMargin);
        const std::string logFailure = timingLog ? timingLog->finish() : std::string{};
        if (!logFailure.empty()) {
            std::fprintf(stderr, "vantorel: %s\n", logFailure.c_str());
        }
        return status;
    } catch (...) {
        return lowLevelFailure();
    }
}

// Turns the lights off however the program ends, the failure of the run-time
// support included: on the program's connection, or, once their server was
// found gone, on fresh ones for a while, saying so on standard error.
class LightsOffAtEnd {
public:
    explicit LightsOffAtEnd(Lights& lights) : lights_(lights) {}
    LightsOffAtEnd(const LightsOffAtEnd&) = delete;
    LightsOffAtEnd& operator=(const LightsOffAtEnd&) = delete;
    LightsOffAtEnd(LightsOffAtEnd&&) = delete;
    LightsOffAtEnd& operator=(LightsOffAtEnd&&) = delete;
    ~LightsOffAtEnd() { static_cast<void>(turnOff()); }

    // The program's status, or a failure's when lights may still be lit.
    int afterProgram(int status) {
        return turnOff() || status != EXIT_NORMAL ? status : EXIT_FATAL_ERROR;
    }

private:
    // Whether the lights are dark.
    bool turnOff() {
        if (!done_) {
            done_ = true;
            dark_ = lightsBlackout(lights_);
        }
        if (!dark_ && !retried_) {
            retried_ = true;
            std::fprintf(stderr, "%s\n", lightsRetryNotice(lights_).c_str());
            const std::optional<std::string> stillLit = lightsBlackoutAgain(lights_);
            dark_ = !stillLit;
            if (stillLit) {
                std::fprintf(stderr, "%s\n", stillLit->c_str());
            }
        }
        return dark_;
    }

    Lights& lights_;
    bool done_ = false;
    bool retried_ = false;
    bool dark_ = false;
};

// From the options to the exit status.
int start(int argc, char** argv) {
    const ParsedOptions parsed = parseOptions({argv + 1, argv + argc});
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "%s\n", parsed.error.c_str());
        return EXIT_USAGE;
    }
    const Options& options = parsed.options;
    if (const std::optional<int> answered = answerAtOnce(options)) {
        return *answered;
    }
    // Every signal from here on is handled by the one table, a signal that
    // comes before anything is armed too.
    const SignalsTaken signals;
    const ProcessFacts facts = readProcessFacts();
    std::string why;
    const Scheduling scheduling = takeSchedule(options);
    // The log is opened before the setup file is read, so it must never be it.
    TimingLog::Refusal logRefusal;
    std::optional<TimingLog> timingLog =
        options.timingLog.empty() ? std::nullopt
                                  : TimingLog::open(options.timingLog, schedulingText(scheduling),
                                                    SETUP_FILE_NAME, logRefusal);
    if (!options.timingLog.empty() && !timingLog) {
        std::fprintf(stderr, "vantorel: %s\n", logRefusal.why.c_str());
        return logRefusal.badRequest ? EXIT_USAGE : EXIT_CANNOT_START;
    }
    std::optional<Lights> lights;
    std::optional<FollowedLights> followed;
    if (!reachLights(options, lights, followed, why)) {
        std::fprintf(stderr, "vantorel: %s\n", why.c_str());
        return EXIT_FATAL_ERROR;
    }
    LightsOffAtEnd lightsOff{*lights};
    HostRefusal refusal;
    // A follower reads no keys: it runs on a compositor without a seat.
    HostRequest request = options.host;
    request.keysNeeded = !options.followDmx.has_value();
    std::optional<Host> host = chooseHost(request, facts, refusal);
    if (!host) {
        std::fprintf(stderr, "vantorel: %s\n", refusal.why.c_str());
        return refusal.badRequest ? EXIT_USAGE : EXIT_CANNOT_START;
    }
    // The display is given back by then: the lights may take a while.
    return lightsOff.afterProgram(programStatus(*host, options, facts, *lights,
                                                followed ? &*followed : nullptr, timingLog,
                                                watchedMarginOf(scheduling)));
}

}  // namespace

int main(int argc, char** argv) {
    // Whatever escapes the start (memory running out while the options are
    // read, the lights reached or the host made) ends with the run-time
    // support's own report, after every destructor has given back what it
    // held, not with an abort.
    try {
        return start(argc, argv);
    } catch (...) {
        return lowLevelFailure();
    }
}

// How precisely a real strobe run keeps its schedule: preset 4 (10 + 100
// steps of 1 ms) for 200 cycles, on the in-memory host (on the monotonic
// clock) and on the no-screen host writing its transcript, beside the
// simplest loop this machine allows (a deadline sleep and the palette
// change, nothing else).
//
//   build/bench/strobe_timing_bench [cycles]

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/app.hpp"
#include "app/strobe_run.hpp"
#include "host/host.hpp"
#include "host/stdin_keys.hpp"
#include "platform/clock.hpp"

namespace {

using namespace vantorel;
using Clock = std::chrono::steady_clock;
using Timing = StepClock::PhaseTiming;

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void report(const char* name, const std::vector<Timing>& trace, double wallSeconds, double cpu) {
    std::vector<double> lateness;
    for (const Timing& t : trace) {
        lateness.push_back(std::chrono::duration<double, std::micro>(t.woke - t.deadline).count());
    }
    std::sort(lateness.begin(), lateness.end());
    const auto at = [&](double q) {
        return lateness[static_cast<std::size_t>(q * static_cast<double>(lateness.size() - 1))];
    };
    // Period: from the first phase's end to the last, against the schedule.
    const double cycles = static_cast<double>(trace.size() / 2 - 1);
    const double measured =
        std::chrono::duration<double, std::milli>(trace.back().woke - trace[1].woke).count();
    const double periodError = (measured / cycles - 110.0) / 110.0 * 100.0;
    std::printf(
        "%-28s phases %4zu  lateness us p50 %7.1f p99 %7.1f max %7.1f  period error %+.4f %%"
        "  cpu %.2f %% of wall\n",
        name, trace.size(), at(0.5), at(0.99), lateness.back(), periodError,
        cpu / wallSeconds * 100.0);
}

struct Run {
    std::vector<Timing> trace;
    double wall = 0;
    double cpu = 0;
};

Run runPreset4(Host& host, TranscriptWriter transcript, int cycles) {
    DisplayService display(host, transcript);
    KeyboardService keyboard(display, host);
    StepClock clock(display, host);
    Run run;
    clock.traceInto(&run.trace);
    App app(display, keyboard, clock);
    if (auto* memory = std::get_if<MemoryHost>(&host)) {
        memory->keepRealTime();
        memory->holdPolls(cycles);
        memory->type(" ");
    }
    app.settings().speedFactor = 1;
    app.settings().flashColor = 15;
    display.setScreenMode(ScreenMode::GRAPHICS_40);
    const double cpu0 = cpuSeconds();
    const auto start = Clock::now();
    app.runStrobe(SPEED_PRESETS[4].flashCount, SPEED_PRESETS[4].restCount);
    run.wall = std::chrono::duration<double>(Clock::now() - start).count();
    run.cpu = cpuSeconds() - cpu0;
    return run;
}

// The floor: sleep to each deadline and change the palette, nothing else.
Run runBaseline(int cycles) {
    Host host{std::in_place_type<NoScreenHost>, false};
    DisplayService display(host);
    display.setScreenMode(ScreenMode::GRAPHICS_40);
    StepClock clock(display, host);
    Run run;
    clock.traceInto(&run.trace);
    const double cpu0 = cpuSeconds();
    const auto start = Clock::now();
    clock.startRun();
    for (int i = 0; i < cycles; ++i) {
        display.setColor(15);
        clock.waitSteps(10);
        display.setColor(0);
        clock.waitSteps(100);
    }
    run.wall = std::chrono::duration<double>(Clock::now() - start).count();
    run.cpu = cpuSeconds() - cpu0;
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    const int cycles = argc > 1 ? std::max(10, std::atoi(argv[1])) : 200;
    std::printf("preset 4 (10 + 100 steps of 1 ms), %d cycles\n", cycles);
    // As the program does at its start.
    wakeWithoutSlack();

    const Run baseline = runBaseline(cycles);
    report("baseline (sleep + palette)", baseline.trace, baseline.wall, baseline.cpu);

    Host memory{std::in_place_type<MemoryHost>};
    const Run inMemory = runPreset4(memory, TranscriptWriter{}, cycles);
    report("in-memory host", inMemory.trace, inMemory.wall, inMemory.cpu);

    // The transcript host with its keys from a pipe: a key written at a known
    // moment must stop the run within one cycle of the poll.
    const int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    int keys[2];
    if (pipe(keys) != 0) {
        return 1;
    }
    Host noScreen{std::in_place_type<NoScreenHost>, false, KeySource{StdinKeys{keys[0]}}};
    Clock::time_point typedAt{};
    std::thread typist([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(110LL * cycles + 37));
        typedAt = Clock::now();
        const char key = ' ';
        (void)!write(keys[1], &key, 1);
    });
    const Run transcript = runPreset4(noScreen, TranscriptWriter{devNull}, cycles);
    const auto stoppedAt = Clock::now();
    typist.join();
    report("transcript host, pipe keys", transcript.trace, transcript.wall, transcript.cpu);
    std::printf("key to stop: %.1f ms (one cycle is 110 ms)\n",
                std::chrono::duration<double, std::milli>(stoppedAt - typedAt).count());
    close(devNull);
    close(keys[0]);
    close(keys[1]);
    return 0;
}

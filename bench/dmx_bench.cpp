// How closely DMX frames follow the strobe's schedule: a real run on the
// in-memory host sends through a private olad (its port the argument) to a
// receiving client registered for the universe; for each received frame,
// the time from the phase's deadline to its arrival, and the period of the
// received flashes against the schedule. With a pseudo-terminal follower's
//
//   bench/dmx_bench.sh    (starts olad and the follower, then runs this)

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/app.hpp"
#include "app/strobe_run.hpp"
#include "host/host.hpp"
#include "lights/lights.hpp"

namespace {

using namespace vantorel;
using Clock = std::chrono::steady_clock;

constexpr unsigned UNIVERSE = 1;

struct Arrival {
    Clock::time_point at;
    bool flash;
};

// The period of the flashes as a least-squares line through their arrival
// times, so that one late first or last frame does not decide it.
double fittedPeriodMs(const std::vector<Clock::time_point>& flashes) {
    const auto n = static_cast<double>(flashes.size());
    double sumK = 0;
    double sumT = 0;
    double sumKK = 0;
    double sumKT = 0;
    for (std::size_t k = 0; k < flashes.size(); ++k) {
        const auto kd = static_cast<double>(k);
        const double t =
            std::chrono::duration<double, std::milli>(flashes[k] - flashes.front()).count();
        sumK += kd;
        sumT += t;
        sumKK += kd * kd;
        sumKT += kd * t;
    }
    return (n * sumKT - sumK * sumT) / (n * sumKK - sumK * sumK);
}

void report(const char* name, const std::vector<StepClock::PhaseTiming>& trace,
            const std::vector<Arrival>& arrivals, double periodMs, std::size_t expected) {
    std::vector<double> delays;
    std::vector<Clock::time_point> flashes;
    for (const Arrival& a : arrivals) {
        // The phase whose end sent this frame: the latest deadline before it.
        auto due = std::upper_bound(
            trace.begin(), trace.end(), a.at,
            [](Clock::time_point t, const StepClock::PhaseTiming& p) { return t < p.deadline; });
        if (due == trace.begin()) {
            continue;  // sent at the start of the run, before any deadline
        }
        delays.push_back(
            std::chrono::duration<double, std::micro>(a.at - (due - 1)->deadline).count());
        if (a.flash) {
            flashes.push_back(a.at);
        }
    }
    if (delays.empty() || flashes.size() < 2) {
        std::printf("%-34s no frames\n", name);
        return;
    }
    std::sort(delays.begin(), delays.end());
    const auto at = [&](double q) {
        return delays[static_cast<std::size_t>(q * static_cast<double>(delays.size() - 1))];
    };
    const double periodError = (fittedPeriodMs(flashes) - periodMs) / periodMs * 100.0;
    std::printf(
        "%-34s frames %5zu of %5zu  deadline to arrival us p50 %6.1f p99 %6.1f max %7.1f"
        "  period error %+.4f %%\n",
        name, arrivals.size(), expected, at(0.5), at(0.99), delays.back(), periodError);
}

// The screen's own timing: how late each phase began.
void reportLateness(const char* name, const std::vector<StepClock::PhaseTiming>& trace) {
    std::vector<double> lateness;
    for (const auto& t : trace) {
        lateness.push_back(std::chrono::duration<double, std::micro>(t.woke - t.deadline).count());
    }
    std::sort(lateness.begin(), lateness.end());
    std::printf("%-34s phase lateness us p50 %6.1f p99 %6.1f max %7.1f\n", name,
                lateness[lateness.size() / 2],
                lateness[static_cast<std::size_t>(0.99 * static_cast<double>(lateness.size() - 1))],
                lateness.back());
}

// Under the DMX hold: how late each flash reached the receiver after its
// deadline (a flash the hold keeps is sent on it), and how long each colour
// stayed there, against the hold.
void reportHeld(const char* name, const std::vector<StepClock::PhaseTiming>& trace,
                const std::vector<Arrival>& arrivals) {
    std::vector<double> flashDelays;
    std::vector<double> lengths;
    for (std::size_t i = 0; i < arrivals.size(); ++i) {
        const Arrival& a = arrivals[i];
        // The black of the cleared screen before the run, and the one the
        // run's end sends at once, are held by nothing.
        if (i >= 1 && i + 2 < arrivals.size()) {
            lengths.push_back(
                std::chrono::duration<double, std::milli>(arrivals[i + 1].at - a.at).count());
        }
        auto due = std::upper_bound(
            trace.begin(), trace.end(), a.at,
            [](Clock::time_point t, const StepClock::PhaseTiming& p) { return t < p.deadline; });
        if (a.flash && due != trace.begin()) {
            flashDelays.push_back(
                std::chrono::duration<double, std::micro>(a.at - (due - 1)->deadline).count());
        }
    }
    if (flashDelays.empty() || lengths.empty()) {
        std::printf("%-34s no frames\n", name);
        return;
    }
    std::sort(flashDelays.begin(), flashDelays.end());
    std::sort(lengths.begin(), lengths.end());
    const auto at = [](const std::vector<double>& v, double q) {
        return v[static_cast<std::size_t>(q * static_cast<double>(v.size() - 1))];
    };
    std::printf(
        "%-34s frames %5zu  flash deadline to arrival us p50 %6.1f p99 %6.1f"
        "  colour at the receiver ms min %5.1f p1 %5.1f p50 %5.1f\n",
        name, arrivals.size(), at(flashDelays, 0.5), at(flashDelays, 0.99), lengths.front(),
        at(lengths, 0.01), at(lengths, 0.5));
}

struct Leader {
    std::vector<StepClock::PhaseTiming> trace;
};

Leader lead(Lights* lights, int preset, int cycles,
            std::chrono::milliseconds hold = std::chrono::milliseconds{0}) {
    Host host{std::in_place_type<MemoryHost>};
    DisplayService display(host);
    if (lights != nullptr) {
        display.sendBackgroundTo(*lights);
        display.setLightsHold(hold);
    }
    KeyboardService keyboard(display, host);
    std::get<MemoryHost>(host).keepRealTime();
    StepClock clock(display, host);
    Leader leader;
    clock.traceInto(&leader.trace);
    App app(display, keyboard, clock);
    app.settings().speedFactor = 1;
    app.settings().flashColor = 15;
    display.setScreenMode(ScreenMode::GRAPHICS_40);
    std::get<MemoryHost>(host).holdPolls(cycles);
    std::get<MemoryHost>(host).type(" ");
    const SpeedPreset& p = SPEED_PRESETS.at(static_cast<std::size_t>(preset));
    app.runStrobe(p.flashCount, p.restCount);
    return leader;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: dmx_bench PORT [CYCLES [DEADLINES_FILE]]\n");
        return 2;
    }
    const DmxServer server{"127.0.0.1", static_cast<std::uint16_t>(std::atoi(argv[1]))};
    const int cycles = argc > 2 ? std::max(10, std::atoi(argv[2])) : 200;
    std::string why;
    std::optional<OlaLink> receiver = OlaLink::connect(server, why);
    std::optional<DmxSender> sender = DmxSender::open(server, {{UNIVERSE, 1}}, why);
    if (!receiver || !sender) {
        std::fprintf(stderr, "dmx_bench: %s\n", why.c_str());
        return 1;
    }
    Lights lights{std::in_place_type<DmxSender>, std::move(*sender)};
    receiver->listen(UNIVERSE, HostClock::now());
    std::atomic<bool> stop = false;
    std::vector<Arrival> arrivals;
    std::mutex arrivalsHeld;
    std::thread listening([&] {
        while (!stop) {
            receiver->receive(std::chrono::milliseconds(5));
            while (const auto frame = receiver->takeFrame()) {
                const std::lock_guard<std::mutex> held(arrivalsHeld);
                arrivals.push_back({Clock::now(), !frame->empty() && (*frame)[3] != 0});
            }
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Every deadline of the runs that send, for a follower's times to be
    // matched against (monotonic nanoseconds, one a line).
    std::FILE* deadlines = argc > 3 ? std::fopen(argv[3], "w") : nullptr;
    for (const int preset : {4, 0}) {
        {
            const std::lock_guard<std::mutex> held(arrivalsHeld);
            arrivals.clear();
        }
        const Leader leader = lead(&lights, preset, cycles);
        for (const auto& phase : leader.trace) {
            if (deadlines != nullptr) {
                std::fprintf(
                    deadlines, "%lld\n",
                    static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                               phase.deadline.time_since_epoch())
                                               .count()));
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const std::lock_guard<std::mutex> held(arrivalsHeld);
        const SpeedPreset& p = SPEED_PRESETS.at(static_cast<std::size_t>(preset));
        const std::string name =
            "preset " + std::to_string(preset) + ", " + std::to_string(cycles) + " cycles";
        // Two changes a cycle, and the black of the cleared screen first.
        report(name.c_str(), leader.trace, arrivals, p.flashCount + p.restCount,
               2 * static_cast<std::size_t>(cycles) + 1);
        if (preset == 4) {
            reportLateness("  screen timing with --dmx", leader.trace);
        }
    }
    if (deadlines != nullptr) {
        std::fclose(deadlines);
    }
    constexpr std::chrono::milliseconds HOLD{25};
    for (const int preset : {0, 4}) {
        {
            const std::lock_guard<std::mutex> held(arrivalsHeld);
            arrivals.clear();
        }
        const Leader leader = lead(&lights, preset, cycles, HOLD);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const std::lock_guard<std::mutex> held(arrivalsHeld);
        const std::string name = "preset " + std::to_string(preset) + ", --dmx-hold 25";
        reportHeld(name.c_str(), leader.trace, arrivals);
    }
    reportLateness("  screen timing without", lead(nullptr, 4, cycles).trace);
    stop = true;
    listening.join();
    return 0;
}

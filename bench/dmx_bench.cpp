// How closely DMX frames follow the strobe's schedule: a real run on the
// in-memory host sends through a private olad (its port the argument) to a
// receiving client registered for the universe; for each received frame,
// the time from the phase's deadline to its arrival, and the period of the
// received flashes against the schedule. With a pseudo-terminal follower's
//
//   bench/dmx_bench.sh    (starts olad and the follower, then runs this)
//
// With --universes N,...: the same preset-4 run patched on universes 1 to N
// (rgbi at channel 1 of each), received on the first and the last: how much
// later the last universe arrives than the first, since each goes out in
// turn.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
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
    lateness.reserve(trace.size());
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

// A receiving client of one universe on a thread of its own, noting when
// each frame arrived and whether it was a flash (channel `flashChannel`, 1
// up, not 0).
class Listener {
public:
    Listener(OlaLink link, unsigned universe, std::size_t flashChannel)
        : link_(std::move(link)), flashChannel_(flashChannel) {
        link_.listen(universe, HostClock::now());
        thread_ = std::thread([this] { listen(); });
    }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;
    Listener(Listener&&) = delete;
    Listener& operator=(Listener&&) = delete;
    ~Listener() {
        stop_ = true;
        thread_.join();
    }

    void clear() {
        const std::lock_guard<std::mutex> held(held_);
        arrivals_.clear();
    }
    std::vector<Arrival> arrivals() {
        const std::lock_guard<std::mutex> held(held_);
        return arrivals_;
    }

private:
    void listen() {
        while (!stop_) {
            link_.receive(std::chrono::milliseconds(5));
            while (const auto frame = link_.takeFrame()) {
                const std::lock_guard<std::mutex> held(held_);
                arrivals_.push_back({Clock::now(), frame->size() >= flashChannel_ &&
                                                       (*frame)[flashChannel_ - 1] != 0});
            }
        }
    }

    OlaLink link_;
    std::size_t flashChannel_;
    std::atomic<bool> stop_ = false;
    std::mutex held_;
    std::vector<Arrival> arrivals_;
    std::thread thread_;
};

std::unique_ptr<Listener> listenTo(const DmxServer& server, unsigned universe,
                                   std::size_t flashChannel) {
    std::string why;
    std::optional<OlaLink> link = OlaLink::connect(server, why);
    if (!link) {
        std::fprintf(stderr, "dmx_bench: %s\n", why.c_str());
        return nullptr;
    }
    return std::make_unique<Listener>(std::move(*link), universe, flashChannel);
}

// Deadline to arrival of each frame of a universe, sorted, in microseconds.
std::vector<double> arrivalDelays(const std::vector<StepClock::PhaseTiming>& trace,
                                  const std::vector<Arrival>& arrivals) {
    std::vector<double> delays;
    for (const Arrival& a : arrivals) {
        auto due = std::upper_bound(
            trace.begin(), trace.end(), a.at,
            [](Clock::time_point t, const StepClock::PhaseTiming& p) { return t < p.deadline; });
        if (due != trace.begin()) {
            delays.push_back(
                std::chrono::duration<double, std::micro>(a.at - (due - 1)->deadline).count());
        }
    }
    std::sort(delays.begin(), delays.end());
    return delays;
}

double quantile(const std::vector<double>& sorted, double q) {
    return sorted.empty()
               ? 0
               : sorted[static_cast<std::size_t>(q * static_cast<double>(sorted.size() - 1))];
}

// Universes 1 to `count` in one sender, a preset-4 run of `cycles`; the
// first and the last universe as they arrive.
int benchUniverses(const DmxServer& server, unsigned count, int cycles) {
    std::vector<DmxPatch> patches;
    patches.reserve(count);
    for (unsigned universe = 1; universe <= count; ++universe) {
        patches.push_back(DmxPatch{universe, 1});
    }
    std::string why;
    std::optional<DmxSender> sender = DmxSender::open(server, patches, why);
    if (!sender) {
        std::fprintf(stderr, "dmx_bench: %s\n", why.c_str());
        return 1;
    }
    // rgbi: the intensity, channel 4, is 0 in a rest.
    constexpr std::size_t INTENSITY = 4;
    const std::unique_ptr<Listener> first = listenTo(server, 1, INTENSITY);
    const std::unique_ptr<Listener> last = listenTo(server, count, INTENSITY);
    if (!first || !last) {
        return 1;
    }
    Lights lights{std::in_place_type<DmxSender>, std::move(*sender)};
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    first->clear();
    last->clear();
    const Leader leader = lead(&lights, 4, cycles);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::vector<double> early = arrivalDelays(leader.trace, first->arrivals());
    const std::vector<double> late = arrivalDelays(leader.trace, last->arrivals());
    const double perUniverse =
        count > 1 ? (quantile(late, 0.5) - quantile(early, 0.5)) / (count - 1) : 0;
    std::printf(
        "%4u universes, preset 4: frames %4zu/%4zu  deadline to arrival us, universe 1 p50 %6.1f "
        "p99 %6.1f; universe %u p50 %7.1f p99 %7.1f max %7.1f; the last later by %.2f us a "
        "universe\n",
        count, early.size(), late.size(), quantile(early, 0.5), quantile(early, 0.99), count,
        quantile(late, 0.5), quantile(late, 0.99), late.empty() ? 0 : late.back(), perUniverse);
    return 0;
}

// --universes N,...: each count in turn.
int benchUniverseCounts(const DmxServer& server, const char* counts, int cycles) {
    for (const char* at = counts; *at != '\0';) {
        char* end = nullptr;
        const unsigned long count = std::strtoul(at, &end, 10);
        if (end == at || count == 0) {
            std::fprintf(stderr, "dmx_bench: --universes takes counts such as 1,128,1024\n");
            return 2;
        }
        if (benchUniverses(server, static_cast<unsigned>(count), cycles) != 0) {
            return 1;
        }
        at = *end == ',' ? end + 1 : end;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr,
                     "usage: dmx_bench PORT [CYCLES [DEADLINES_FILE]]\n"
                     "       dmx_bench PORT --universes N,... [CYCLES]\n");
        return 2;
    }
    const DmxServer server{"127.0.0.1", static_cast<std::uint16_t>(std::atoi(argv[1]))};
    if (argc > 3 && std::string(argv[2]) == "--universes") {
        return benchUniverseCounts(server, argv[3],
                                   argc > 4 ? std::max(10, std::atoi(argv[4])) : 100);
    }
    const int cycles = argc > 2 ? std::max(10, std::atoi(argv[2])) : 200;
    std::string why;
    std::optional<DmxSender> sender = DmxSender::open(server, {{UNIVERSE, 1}}, why);
    const std::unique_ptr<Listener> receiver = listenTo(server, UNIVERSE, 4);
    if (!receiver || !sender) {
        std::fprintf(stderr, "dmx_bench: %s\n", why.c_str());
        return 1;
    }
    Lights lights{std::in_place_type<DmxSender>, std::move(*sender)};
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Every deadline of the runs that send, for a follower's times to be
    // matched against (monotonic nanoseconds, one a line).
    std::FILE* deadlines = argc > 3 ? std::fopen(argv[3], "w") : nullptr;
    for (const int preset : {4, 0}) {
        receiver->clear();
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
        const std::vector<Arrival> arrivals = receiver->arrivals();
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
        receiver->clear();
        const Leader leader = lead(&lights, preset, cycles, HOLD);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const std::vector<Arrival> arrivals = receiver->arrivals();
        const std::string name = "preset " + std::to_string(preset) + ", --dmx-hold 25";
        reportHeld(name.c_str(), leader.trace, arrivals);
    }
    reportLateness("  screen timing without", lead(nullptr, 4, cycles).trace);
    return 0;
}

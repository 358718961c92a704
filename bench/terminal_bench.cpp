// The terminal host's costs: the bytes of one flash (setColor in
// GRAPHICS_40) on a blank screen and under the full menu, the time of one
// flash written into a pseudo-terminal against a plain write of the same
// bytes, and drawing the main menu from a cleared screen.

#include <benchmark/benchmark.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app/app.hpp"
#include "console/display.hpp"
#include "console/keyboard.hpp"
#include "host/host.hpp"
#include "host/terminal/terminal_host.hpp"

namespace {

using namespace vantorel;
using Clock = std::chrono::steady_clock;

enum class Screen { BLANK, MENU };

TerminalCaps benchCaps() {
    TerminalCaps caps;
    caps.depth = ColorDepth::TRUE_COLOR;
    caps.background = BackgroundMethod::DEFAULT_COLORS;
    caps.answersQueries = true;
    return caps;
}

// The main menu of a colour monitor on its light colour, as the program draws
// it after every operation.
void drawMenu(App& app) {
    app.settings().colorMonitor = 1;
    app.settings().lightMode = LIGHT_BACKGROUND;
    app.settings().lightColor = 5;
    app.showMainMenu();
}

// A pseudo-terminal whose other end is read as fast as it is written, like a
// terminal emulator that keeps up.
class DrainedTerminal {
public:
    DrainedTerminal() {
        winsize size{};
        size.ws_col = 80;
        size.ws_row = 25;
        if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) {
            master_ = slave_ = -1;
            return;
        }
        reader_ = std::thread([this] { drain(); });
    }
    ~DrainedTerminal() {
        stop_ = true;
        if (reader_.joinable()) {
            reader_.join();
        }
        if (master_ >= 0) {
            ::close(master_);
            ::close(slave_);
        }
    }
    DrainedTerminal(const DrainedTerminal&) = delete;
    DrainedTerminal& operator=(const DrainedTerminal&) = delete;

    bool ok() const { return master_ >= 0; }
    int slave() const { return slave_; }
    // Bytes read so far, once the terminal has had the time to read them all.
    long long settledBytes() const {
        long long seen = -1;
        while (seen != bytes_.load()) {
            seen = bytes_.load();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return seen;
    }

private:
    void drain() {
        std::array<char, 65536> buffer{};
        while (!stop_) {
            pollfd request{master_, POLLIN, 0};
            if (::poll(&request, 1, 10) > 0) {
                const ssize_t n = ::read(master_, buffer.data(), buffer.size());
                if (n > 0) {
                    bytes_ += n;
                }
            }
        }
    }

    int master_ = -1;
    int slave_ = -1;
    std::atomic<long long> bytes_{0};
    std::atomic<bool> stop_{false};
    std::thread reader_;
};

// The application on the terminal host, writing into a drained
// pseudo-terminal, in the graphics mode; the display is given back at the end.
class AppOnPty {
public:
    AppOnPty() {
        TerminalSettings settings;
        settings.assumedCaps = benchCaps();
        std::optional<TerminalHost> opened =
            terminal.ok() ? TerminalHost::open(terminal.slave(), terminal.slave(), why, settings)
                          : std::nullopt;
        if (!opened) {
            return;
        }
        host.emplace(std::in_place_type<TerminalHost>, std::move(*opened));
        display.emplace(*host);
        keyboard.emplace(*display, *host);
        clock.emplace(*display, *host);
        app.emplace(*display, *keyboard, *clock);
        display->setScreenMode(ScreenMode::GRAPHICS_40);
    }
    ~AppOnPty() {
        if (display) {
            display->giveBack(false);
        }
    }
    AppOnPty(const AppOnPty&) = delete;
    AppOnPty& operator=(const AppOnPty&) = delete;
    AppOnPty(AppOnPty&&) = delete;
    AppOnPty& operator=(AppOnPty&&) = delete;

    DrainedTerminal terminal;
    std::string why;
    std::optional<Host> host;
    std::optional<DisplayService> display;
    std::optional<KeyboardService> keyboard;
    std::optional<StepClock> clock;
    std::optional<App> app;
};

// Median and 99th percentile of per-call times, as counters.
void reportTimes(benchmark::State& state, std::vector<double>& micros) {
    if (micros.empty()) {
        return;
    }
    std::sort(micros.begin(), micros.end());
    state.counters["median_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
}

// The renderer alone: what one setColor costs in bytes, whatever is on the
// screen, and in time.
void BM_SetColorBytes(benchmark::State& state) {
    const auto screen = static_cast<Screen>(state.range(0));
    Host host{std::in_place_type<MemoryHost>};
    DisplayService display(host);
    KeyboardService keyboard(display, host);
    StepClock clock(display, host);
    App app(display, keyboard, clock);
    display.setScreenMode(ScreenMode::GRAPHICS_40);
    if (screen == Screen::MENU) {
        drawMenu(app);
    }
    TerminalRenderer renderer(benchCaps());
    renderer.resize(80, 25);
    DisplayState model = display.state();
    model.changes = ScreenChanges{};
    model.changes.markAllRows();
    std::string out;
    renderer.show(model, out);
    model.changes = ScreenChanges{};
    model.changes.palette = true;
    std::size_t bytes = 0;
    long long calls = 0;
    for (auto _ : state) {
        model.background = model.background == 15 ? 0 : 15;
        model.lightSet = model.background >= 8;
        out.clear();
        renderer.show(model, out);
        bytes += out.size();
        ++calls;
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes_per_setColor"] =
        calls > 0 ? static_cast<double>(bytes) / static_cast<double>(calls) : 0;
}
BENCHMARK(BM_SetColorBytes)
    ->Arg(static_cast<int>(Screen::BLANK))
    ->Arg(static_cast<int>(Screen::MENU))
    ->ArgName("menu");

// setColor through the display service and the terminal host into a
// pseudo-terminal: the flash as the strobe makes it.
void BM_SetColorIntoPty(benchmark::State& state) {
    const auto screen = static_cast<Screen>(state.range(0));
    AppOnPty pty;
    if (!pty.app) {
        state.SkipWithError(("no pseudo-terminal: " + pty.why).c_str());
        return;
    }
    DrainedTerminal& terminal = pty.terminal;
    DisplayService& display = *pty.display;
    App& app = *pty.app;
    if (screen == Screen::MENU) {
        drawMenu(app);
    }
    const long long before = terminal.settledBytes();
    std::vector<double> micros;
    micros.reserve(1 << 20);
    int color = 15;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        display.setColor(color);
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        color = color == 15 ? 0 : 15;
    }
    const long long written = terminal.settledBytes() - before;
    state.counters["bytes_per_setColor"] =
        static_cast<double>(written) / static_cast<double>(std::max<std::size_t>(micros.size(), 1));
    reportTimes(state, micros);
}
BENCHMARK(BM_SetColorIntoPty)
    ->Arg(static_cast<int>(Screen::BLANK))
    ->Arg(static_cast<int>(Screen::MENU))
    ->ArgName("menu");

// The floor: write() of the same bytes into the same kind of pseudo-terminal.
void BM_PlainWriteIntoPty(benchmark::State& state) {
    DrainedTerminal terminal;
    if (!terminal.ok()) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    std::string white;
    std::string black;
    appendDefaultColors(white, BackgroundMethod::DEFAULT_COLORS, CGA_RGB.at(15), CGA_RGB.at(15));
    appendDefaultColors(black, BackgroundMethod::DEFAULT_COLORS, CGA_RGB.at(7), CGA_RGB.at(0));
    std::vector<double> micros;
    micros.reserve(1 << 20);
    bool flash = true;
    for (auto _ : state) {
        const std::string& bytes = flash ? white : black;
        const Clock::time_point start = Clock::now();
        benchmark::DoNotOptimize(::write(terminal.slave(), bytes.data(), bytes.size()));
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        flash = !flash;
    }
    state.counters["bytes_per_write"] = static_cast<double>(white.size());
    reportTimes(state, micros);
}
BENCHMARK(BM_PlainWriteIntoPty);

// The main menu drawn from a cleared screen, one display operation after the
// other, into a pseudo-terminal.
void BM_DrawMainMenu(benchmark::State& state) {
    AppOnPty pty;
    if (!pty.app) {
        state.SkipWithError(("no pseudo-terminal: " + pty.why).c_str());
        return;
    }
    DrainedTerminal& terminal = pty.terminal;
    DisplayService& display = *pty.display;
    App& app = *pty.app;
    const long long before = terminal.settledBytes();
    drawMenu(app);
    state.counters["bytes_per_menu"] = static_cast<double>(terminal.settledBytes() - before);
    std::vector<double> micros;
    for (auto _ : state) {
        state.PauseTiming();
        display.clearScreen();
        state.ResumeTiming();
        const Clock::time_point start = Clock::now();
        drawMenu(app);
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    reportTimes(state, micros);
}
BENCHMARK(BM_DrawMainMenu);

}  // namespace

BENCHMARK_MAIN();

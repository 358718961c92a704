// The flash in a window: one setColor in GRAPHICS_40 until it is on the
// screen, on a blank screen and under a full menu, in a 960x720 window and
// full screen, with the software renderer on the window's plain surface (the
// program's choice) and with the OpenGL renderer.
// Beside it the parts: the renderer's copy and present of an unchanged
// picture, and SDL_RenderPresent alone (SDL's present). Each figure is the
// median and the 99th percentile of single calls, in microseconds.
//
// Needs a graphical display (run it under Xvfb for the figure that holds
// everywhere); without one it measures nothing and says so.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#ifdef VANTOREL_HAVE_SDL

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "console/display.hpp"
#include "host/choose_host.hpp"
#include "host/host.hpp"
#include "host/window/x11/window_host.hpp"
#include "pc/font.hpp"

namespace {

using namespace vantorel;

// Serves both as the fixed iteration count of each benchmark and as the capacity reserved for its
// samples, so the sample vector doesn't grow while calls are being timed.
constexpr int CALLS = 1000;
// Kept even because setColor alternates two colours: after 20 calls the next colour is 15 again,
// and the first measured call is a real change from 0 to 15.
constexpr int WARM_UP_CALLS = 20;

enum class Content { BLANK, MENU };
// SET_COLOR runs through the display service and the host, REDRAW calls the host directly, and
// SDL_PRESENT bypasses both, so comparing the three shows where the time goes.
enum class Part { SET_COLOR, REDRAW, SDL_PRESENT };

// The rows in registerAll fill this by position, so a change in the order of the fields must be
// made there too.
struct Setup {
    std::string renderer;
    bool fullScreen;
    Content content;
    Part part;
};

// Fills rows 1 to 23 with fixed text, without an App. Each row is placed with locate and printed
// without a line end, so filling the rows never scrolls the screen.
void drawMenu(DisplayService& display) {
    const std::string line = "7: Very Slow            D: Save Setup  ";
    for (int row = 1; row <= 17; ++row) {
        display.locate(row, 1);
        display.printText(line, false);
    }
    for (int row = 18; row <= 23; ++row) {
        display.locate(row, 1);
        display.printText(std::string(39, static_cast<char>(BLOCK_CHAR)), false);
    }
    // Overwrites columns 16 to 23 of the first block row.
    display.locate(18, 16);
    display.printText("LIGHT ON", true);
}

// The clock is read while the argument is built, before push_back runs, so storing a sample is not
// part of its own time.
void recordCall(std::vector<double>& micros, const std::chrono::steady_clock::time_point start) {
    micros.push_back(
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
            .count());
}

// Sorts the caller's samples in place, so their call order is lost. With no samples it sets no
// counters.
void reportPercentiles(benchmark::State& state, std::vector<double>& micros) {
    if (micros.empty()) {
        return;
    }
    std::sort(micros.begin(), micros.end());
    const auto at = [&](double fraction) {
        // With 1000 samples, 0.5 picks index 500 and 0.99 picks index 990. The min keeps the index
        // inside the vector for a fraction of 1.
        return micros[std::min(
            micros.size() - 1,
            static_cast<std::size_t>(fraction * static_cast<double>(micros.size())))];
    };
    state.counters["median_us"] = at(0.5);
    state.counters["p99_us"] = at(0.99);
}

// Opens a window for one setup, draws its content, warms up, then times single calls of the chosen
// part. Opening, drawing and warming up stay outside the timed loop.
void measure(benchmark::State& state, const Setup& setup) {
    std::string why;
    WindowOptions options;
    options.fullScreen = setup.fullScreen;
    options.width = 960;
    options.height = 720;
    options.renderDriver = setup.renderer;
    options.displayNames = namedDisplays();
    std::optional<WindowHost> window = WindowHost::open(why, options);
    if (!window) {
        state.SkipWithError(why.c_str());
        return;
    }
    Host host{std::in_place_type<WindowHost>, std::move(*window)};
    // Refers to the window inside the host variant, since the optional has been moved from. It
    // holds only while the host keeps that same alternative.
    WindowHost& windowHost = std::get<WindowHost>(host);
    DisplayService display(host);
    display.setScreenMode(ScreenMode::GRAPHICS_40);
    if (setup.content == Content::MENU) {
        drawMenu(display);
    }
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(windowHost.renderer(), &info);
    int width = 0;
    int height = 0;
    SDL_GetRendererOutputSize(windowHost.renderer(), &width, &height);
    // The label gives the renderer SDL reports and the real output size, which the names of the
    // full-screen benchmarks leave out.
    state.SetLabel(std::string(info.name) + " " + std::to_string(width) + "x" +
                   std::to_string(height));

    int color = 15;
    const auto call = [&] {
        switch (setup.part) {
            case Part::SET_COLOR:
                // The program shows the change when it next waits.
                display.setColor(color);
                // setColor may leave the change pending until the host's refresh interval has
                // passed. Without this call many samples would time only the change to the model.
                display.showPending();
                // The colour must differ on every call, because setColor returns early for the
                // colour already in force.
                color = color == 0 ? 15 : 0;
                break;
            case Part::REDRAW:
                windowHost.present();
                break;
            case Part::SDL_PRESENT:
                SDL_RenderPresent(windowHost.renderer());
                break;
        }
    };
    for (int i = 0; i < WARM_UP_CALLS; ++i) {
        call();
    }
    std::vector<double> micros;
    micros.reserve(CALLS);
    // Google Benchmark times the whole loop itself. The samples taken inside it are what give the
    // median and the 99th percentile.
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        call();
        recordCall(micros, start);
    }
    reportPercentiles(state, micros);
    // Runs while the host still exists, and switches the display back to 80-column text before the
    // host finishes.
    display.giveBack(true);
}

void registerAll() {
    struct Named {
        const char* name;
        Setup setup;
    };
    const std::vector<Named> all = {
        {"setColor/software/960x720/blank", {"software", false, Content::BLANK, Part::SET_COLOR}},
        {"setColor/software/960x720/menu", {"software", false, Content::MENU, Part::SET_COLOR}},
        {"setColor/software/full/blank", {"software", true, Content::BLANK, Part::SET_COLOR}},
        {"setColor/software/full/menu", {"software", true, Content::MENU, Part::SET_COLOR}},
        {"redraw/software/960x720", {"software", false, Content::MENU, Part::REDRAW}},
        {"redraw/software/full", {"software", true, Content::MENU, Part::REDRAW}},
        {"sdlPresent/software/960x720", {"software", false, Content::MENU, Part::SDL_PRESENT}},
        {"sdlPresent/software/full", {"software", true, Content::MENU, Part::SDL_PRESENT}},
        {"setColor/opengl/960x720/blank", {"opengl", false, Content::BLANK, Part::SET_COLOR}},
        {"setColor/opengl/960x720/menu", {"opengl", false, Content::MENU, Part::SET_COLOR}},
        {"setColor/opengl/full/blank", {"opengl", true, Content::BLANK, Part::SET_COLOR}},
        {"setColor/opengl/full/menu", {"opengl", true, Content::MENU, Part::SET_COLOR}},
        {"redraw/opengl/960x720", {"opengl", false, Content::MENU, Part::REDRAW}},
        {"redraw/opengl/full", {"opengl", true, Content::MENU, Part::REDRAW}},
        {"sdlPresent/opengl/960x720", {"opengl", false, Content::MENU, Part::SDL_PRESENT}},
        {"sdlPresent/opengl/full", {"opengl", true, Content::MENU, Part::SDL_PRESENT}},
        {"setColor/opengles2/full/blank", {"opengles2", true, Content::BLANK, Part::SET_COLOR}},
        {"setColor/opengles2/full/menu", {"opengles2", true, Content::MENU, Part::SET_COLOR}},
    };
    for (const Named& named : all) {
        // The lambda captures this copy by value, because the benchmarks run after registerAll has
        // returned and its table is gone.
        const Setup setup = named.setup;
        // The fixed iteration count turns off the library's own search for one, so each setup
        // yields 1000 samples. The unit affects only the library's time columns, as the counters
        // are already in microseconds.
        benchmark::RegisterBenchmark(named.name,
                                     [setup](benchmark::State& state) { measure(state, setup); })
            ->Iterations(CALLS)
            ->Unit(benchmark::kMicrosecond);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // An empty variable counts as unset, and either variable alone is enough to go on. The exit
    // status is 0, so a machine without a display doesn't count as a failure.
    if ((display == nullptr || *display == '\0') && (wayland == nullptr || *wayland == '\0')) {
        std::printf("window_bench: no graphical display (DISPLAY is not set): nothing measured\n");
        return 0;
    }
    // Must come before RunSpecifiedBenchmarks, which runs only what is registered by then.
    registerAll();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

#else

// Keeps the target building and exiting with 0 when SDL is absent.
int main() {
    std::printf("window_bench: built without SDL2: no window host to measure\n");
    return 0;
}

#endif

// The display model's costs: the flash (one palette change) on a blank and on
// a full screen, and printing and clearing a whole screen of text.

#include <benchmark/benchmark.h>

#include <string>

#include "console/display.hpp"

namespace {

using namespace vantorel;

// Fills rows 1 to 24 with 40 copies of one letter each, from B in row 1 to Y in row 24: 960
// characters.
void fillScreen(DisplayService& display) {
    for (int row = 1; row <= 24; ++row) {
        display.locate(row, 1);
        display.printText(std::string(40, static_cast<char>('A' + row % 26)), false);
    }
}

// The host, the screen mode and the text are prepared before the loop, so their cost stays out of
// the measured time.
void setColorOn(benchmark::State& state, bool full) {
    Host host{std::in_place_type<MemoryHost>};
    DisplayService display(host);
    display.setScreenMode(ScreenMode::GRAPHICS_40);
    if (full) {
        fillScreen(display);
    }
    int color = 15;
    for (auto _ : state) {
        display.setColor(color);
        // Alternates 15 and 0 so that no two calls in a row ask for the same colour.
        color = color == 15 ? 0 : 15;
    }
}

void BM_SetColorBlankScreen(benchmark::State& state) {
    setColorOn(state, false);
}
void BM_SetColorFullScreen(benchmark::State& state) {
    setColorOn(state, true);
}

void BM_PrintFullScreenAndClear(benchmark::State& state) {
    Host host{std::in_place_type<MemoryHost>};
    std::get<MemoryHost>(host).keepTranscript(false);
    DisplayService display(host);
    display.setScreenMode(ScreenMode::GRAPHICS_40);
    for (auto _ : state) {
        fillScreen(display);
        // Clearing inside the timed loop lets each pass print onto an empty screen; the result is
        // the cost of both together.
        display.clearScreen();
    }
}

BENCHMARK(BM_SetColorBlankScreen);
BENCHMARK(BM_SetColorFullScreen);
BENCHMARK(BM_PrintFullScreenAndClear)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

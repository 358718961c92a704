#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/app.hpp"
#include "console/display.hpp"
#include "console/ending.hpp"
#include "console/keyboard.hpp"
#include "console/run_time_error.hpp"
#include "host/host.hpp"
#include "host/stdin_keys.hpp"
#include "platform/process_facts.hpp"
#include "support/screen.hpp"

namespace vantorel::testing {

// The console on the in-memory host: scripted keys in, the screen model out.
struct TestConsole {
    TestConsole() = default;
    // Keys from standard input's bytes, as when it is redirected.
    explicit TestConsole(const StdinKeys& stdinKeys)
        : host{std::in_place_type<MemoryHost>, KeySource{stdinKeys}} {}

    Host host{std::in_place_type<MemoryHost>};
    DisplayService display{host};
    KeyboardService keyboard{display, host};

    MemoryHost& memory() { return std::get<MemoryHost>(host); }
    const DisplayState& screen() const { return display.state(); }
    std::string row(int r) const { return screenRow(display.state(), r); }
};

// The console on the 40-column graphics screen the strobe works in; the
// cursor as a (row, column) pair.
struct Console40 : TestConsole {
    Console40() { display.setScreenMode(ScreenMode::GRAPHICS_40); }
    explicit Console40(const StdinKeys& stdinKeys) : TestConsole(stdinKeys) {
        display.setScreenMode(ScreenMode::GRAPHICS_40);
    }
    std::pair<int, int> cursor() const { return {screen().row, screen().column}; }
};

// One phase of a strobe run as the memory host saw it: the background shown
// and how many steps it lasted.
struct Phase {
    ColorNumber background = 0;
    StepCount steps = 0;
    friend bool operator==(const Phase&, const Phase&) = default;
};

// The whole application on the in-memory host, whose clock takes no time,
// and a setup directory of its own.
struct TestApp : TestConsole {
    explicit TestApp(const std::string& setupLine = "1,15,5\r\n");
    ~TestApp();
    TestApp(const TestApp&) = delete;
    TestApp& operator=(const TestApp&) = delete;
    TestApp(TestApp&&) = delete;
    TestApp& operator=(TestApp&&) = delete;

    StepClock clock{display, host};
    std::string directory;
    App app;

    std::optional<RunTimeError> error;  // set when the program ended with a fatal error
    int status = -1;                    // the exit status of the program that ended

    // The phases of the strobe runs so far, in steps.
    std::vector<Phase> phases() const;
    void clearPhases() { memory().clearWaits(); }
    int strobeRuns() const { return clock.runsStarted(); }
    std::string setupFileBytes() const;
    // Runs the program through its ending, as at the user's console unless
    // told otherwise; returns how it ended. The screen is given back by then:
    // memory().screenAtLastWait() holds what was last shown.
    EndingKind strobeToEnd(const ProcessFacts& facts = {});
};

}  // namespace vantorel::testing

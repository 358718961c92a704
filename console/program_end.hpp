#pragma once

#include <optional>
#include <string>

#include "console/display.hpp"
#include "console/run_time_error.hpp"

namespace vantorel {

// What an ending of the program is: its kind, the exception that carries it
// out through every destructor, the exit status it gives. What the ending
// then does (the report, the final key wait) is console/ending.hpp.

// How the program ends: normally (the closing screen, the input's end, the
// window closed), with a reported error, with a break, or with the lights'
// server gone, which gives the display back at once with one line on
// standard error.
// A display that went away (a compositor that ended) is the same as lost
// lights: one line and status 1.
enum class EndingKind { NORMAL, ERROR, BREAK, LIGHTS_LOST, DISPLAY_LOST };

// Thrown to end the program, so every destructor on the way out runs (the
// host gives the terminal back) before the common ending.
struct ProgramEnd {
    EndingKind kind = EndingKind::NORMAL;
    // The line for standard error once the display is given back, if any.
    std::string reason;
};

[[noreturn]] void endProgram();
// Where the host's input closed: a window closed is a normal end, a display
// that went away (DISPLAY_LOST) is not.
[[noreturn]] void endAtClose(const DisplayService& display);
// Every wait of the program ends it here once the lights' server was found
// gone, the way the closing of a window does.
void endIfLightsLost(const DisplayService& display);

// Exit statuses: a failure is never reported as success.
constexpr int EXIT_NORMAL = 0;
constexpr int EXIT_FATAL_ERROR = 1;
// Nothing to run with (no host, no lights): one line on standard error says why.
constexpr int EXIT_CANNOT_START = 1;
constexpr int EXIT_BREAK = 130;
constexpr int EXIT_LOW_LEVEL_FAILURE = 255;

int exitStatusOf(EndingKind kind);

// How the program ended: the way it ended, the error that ended it, the exit
// status.
struct Ending {
    EndingKind kind = EndingKind::NORMAL;
    std::optional<RunTimeError> error;
    // The line for standard error when the lights' server went away.
    std::string reason;
    int status = EXIT_NORMAL;
};

}  // namespace vantorel

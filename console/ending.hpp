#pragma once

#include "console/display.hpp"
#include "console/keyboard.hpp"
#include "console/program_end.hpp"
#include "console/run_time_error.hpp"

namespace vantorel {

// What the ending of the program does; what an ending is, and the statuses,
// are console/program_end.hpp.

// The fatal error report on the screen, at the cursor, in the current mode.
void showFatalReport(DisplayService& display, const RunTimeError& error);

// The common ending of the strobe and the follower: the final key wait
// after an error or a break when the console is really the user's, the
// display given back. Files are closed by then: each one is closed by the
// operation that opened it.
// Ends with a ProgramEnd of LIGHTS_LOST when the lights go during the wait.
void waitAndGiveBack(DisplayService& display, KeyboardService& keyboard, EndingKind kind,
                     bool outputRedirected);

}  // namespace vantorel

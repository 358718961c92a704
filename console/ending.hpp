#pragma once

#include <optional>

#include "console/display.hpp"
#include "console/keyboard.hpp"
#include "console/run_time_error.hpp"
#include "console/termination.hpp"

namespace vantorel {

// The fatal error report on the screen, at the cursor, in the current mode.
void showFatalReport(DisplayService& display, const RunTimeError& error);

// The common ending of every run: the final key wait after an error or a
// break when the console is really the user's, the display given back. Files
// are closed by then: each one is closed by the operation that opened it.
// Returns the exit status.
int finishRun(DisplayService& display, KeyboardService& keyboard, EndingKind kind,
              bool outputRedirected);

}  // namespace vantorel

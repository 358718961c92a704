#pragma once

#include "console/display.hpp"
#include "console/ending.hpp"
#include "console/keyboard.hpp"
#include "platform/process_facts.hpp"

namespace vantorel {

// How the program ended, from the exception being handled: called inside a
// catch (...) handler. What is no ending of the program (a failure of the
// run-time support itself) goes on up.
Ending endingOfThrown();

// The one ending of the strobe and of the follower: an error's report on
// the screen, the final key wait, the display given back, then what stays
// readable on standard error, and the exit status.
Ending finishProgram(DisplayService& display, KeyboardService& keyboard, Ending ending,
                     const ProcessFacts& facts);

}  // namespace vantorel

#include "app/app.hpp"

#include <cstdio>
#include <new>
#include <string>
#include <utility>

#include "app/default_setup.hpp"

namespace vantorel {

namespace {

// What stays readable once the picture has gone: the report on standard
// error, and for a setup file that is missing or cannot be read what it must
// hold and where a default one can be found.
void reportAfterGiveBack(const RunTimeError& error) {
    std::fprintf(stderr, "%s\n", fatalReportLine(error).c_str());
    for (const std::string& hint : setupFileHints(error, findDefaultSetup())) {
        std::fprintf(stderr, "%s\n", hint.c_str());
    }
}

}  // namespace

App::App(DisplayService& display, KeyboardService& keyboard, StepClock& clock,
         std::string setupDirectory)
    : display_(display),
      keyboard_(keyboard),
      clock_(clock),
      setupDirectory_(std::move(setupDirectory)) {}

void App::run() {
    startUp();
    for (;;) {
        showMainMenu();
        waitForCommand();
    }
}

RunEnding App::runToEnd(const ProcessFacts& facts) {
    RunEnding ending;
    try {
        run();
    } catch (const ProgramEnd& end) {
        ending.kind = end.kind;
    } catch (const RunTimeError& raised) {
        ending.error = raised;
    } catch (const std::bad_alloc&) {
        ending.error = RunTimeError{ErrorNumber::OUT_OF_MEMORY, site::LINE_INPUT};
    } catch (const LightsLost& gone) {
        ending.lightsLost = gone.message;
    }
    if (ending.error) {  // never with lightsLost: one catch took the run
        ending.kind = EndingKind::ERROR;
        showFatalReport(display_, *ending.error);
    }
    finishOrLoseLights(ending, facts);
    // Whatever else the run holds is given back here, after the display.
    if (ending.lightsLost) {
        std::fprintf(stderr, "%s\n", ending.lightsLost->c_str());
        ending.status = EXIT_FATAL_ERROR;
        return ending;
    }
    if (ending.error) {
        reportAfterGiveBack(*ending.error);
    }
    ending.status = exitStatusOf(ending.kind);
    return ending;
}

void App::finishOrLoseLights(RunEnding& ending, const ProcessFacts& facts) {
    // The lights' server found gone, during the run or on the way out: the
    // display is given back at once, with no report to wait on.
    if (!ending.lightsLost) {
        try {
            finishRun(display_, keyboard_, ending.kind, facts.outputRedirected);
            return;
        } catch (const LightsLost& gone) {
            ending.lightsLost = gone.message;
        }
    }
    ending.kind = EndingKind::ERROR;
    display_.giveBack(false);
}

}  // namespace vantorel

#include "app/program_ending.hpp"

#include <cstdio>
#include <new>
#include <string>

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

Ending endingOfThrown() {
    Ending ending;
    try {
        throw;
    } catch (const ProgramEnd& end) {
        ending.kind = end.kind;
        ending.reason = end.reason;
    } catch (const RunTimeError& raised) {
        ending.kind = EndingKind::ERROR;
        ending.error = raised;
    } catch (const std::bad_alloc&) {
        ending.kind = EndingKind::ERROR;
        ending.error = RunTimeError{ErrorNumber::OUT_OF_MEMORY, site::LINE_INPUT};
    }
    return ending;
}

Ending finishProgram(DisplayService& display, KeyboardService& keyboard, Ending ending,
                     const ProcessFacts& facts) {
    if (ending.error) {
        showFatalReport(display, *ending.error);
    }
    try {
        waitAndGiveBack(display, keyboard, ending.kind, facts.outputRedirected);
    } catch (const ProgramEnd& end) {
        // The lights' server went away during the final key wait: the
        // display is given back at once, with no report to wait on.
        ending.kind = end.kind;
        ending.reason = end.reason;
        display.giveBack(false);
    }
    // Whatever else the program holds is given back after the display.
    ending.status = exitStatusOf(ending.kind);
    if (ending.kind == EndingKind::LIGHTS_LOST || ending.kind == EndingKind::DISPLAY_LOST) {
        std::fprintf(stderr, "%s\n", ending.reason.c_str());
    } else if (ending.error) {
        reportAfterGiveBack(*ending.error);
    }
    return ending;
}

}  // namespace vantorel

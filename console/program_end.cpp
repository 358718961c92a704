/*
 * Ends the program by throwing, so that nothing after the call runs, and turns the kind of ending
 * into an exit status.
 */
#include "console/program_end.hpp"

#include <utility>

namespace vantorel {

void endProgram() {
    throw ProgramEnd{EndingKind::NORMAL, {}};
}

// The lost display is asked about first, since only its absence makes this a normal end.
void endAtClose(const DisplayService& display) {
    if (std::optional<std::string> lost = display.displayLost()) {
        throw ProgramEnd{EndingKind::DISPLAY_LOST, std::move(*lost)};
    }
    endProgram();
}

void endIfLightsLost(const DisplayService& display) {
    if (std::optional<std::string> lost = display.lightsLost()) {
        throw ProgramEnd{EndingKind::LIGHTS_LOST, std::move(*lost)};
    }
}

int exitStatusOf(EndingKind kind) {
    switch (kind) {
        case EndingKind::ERROR:
        case EndingKind::LIGHTS_LOST:
        case EndingKind::DISPLAY_LOST:
            return EXIT_FATAL_ERROR;
        case EndingKind::BREAK:
            return EXIT_BREAK;
        case EndingKind::NORMAL:
            break;
    }
    return EXIT_NORMAL;
}

}  // namespace vantorel

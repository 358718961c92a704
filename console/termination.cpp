/*
 * Ends the program by throwing a ProgramEnd, and turns the kind of ending into the process's exit
 * status.
 */
#include "console/termination.hpp"

namespace vantorel {

void endProgram() {
    throw ProgramEnd{EndingKind::NORMAL};
}

int exitStatusOf(EndingKind kind) {
    switch (kind) {
        case EndingKind::ERROR:
            return EXIT_FATAL_ERROR;
        case EndingKind::BREAK:
            return EXIT_BREAK;
        case EndingKind::NORMAL:
            break;
    }
    return EXIT_NORMAL;
}

}  // namespace vantorel

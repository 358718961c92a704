#include "console/ending.hpp"

#include <chrono>
#include <thread>

namespace vantorel {

namespace {

// The short pause before the last key wait, so a key still held from the
// moment of the error does not dismiss the report unseen.
constexpr std::chrono::milliseconds PAUSE_BEFORE_KEY_WAIT{200};

}  // namespace

void showFatalReport(DisplayService& display, const RunTimeError& error) {
    display.setCursorShape(CursorShape::HIDDEN);
    display.lineEnd();
    display.printText(fatalReportLine(error), true);
}

void waitAndGiveBack(DisplayService& display, KeyboardService& keyboard, EndingKind kind,
                     bool outputRedirected) {
    // Lights found gone leave nothing on the screen to wait on.
    const bool reported = kind == EndingKind::ERROR || kind == EndingKind::BREAK;
    // With the output redirected no one may be there to dismiss the report,
    // unless the picture is in a window of its own.
    const bool someoneSees = !outputRedirected || display.seenOnAScreen();
    if (reported && !keyboard.inputRedirected() && someoneSees) {
        display.lineEnd();
        display.printText("Hit any key to return to system", false);
        display.showPending();
        std::this_thread::sleep_for(PAUSE_BEFORE_KEY_WAIT);
        keyboard.discardTypeAhead();
        keyboard.waitAnyKey();
        display.lineEnd();
    }
    display.giveBack(kind == EndingKind::NORMAL);
}

}  // namespace vantorel

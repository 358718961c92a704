#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "console/run_presenter.hpp"
#include "console/timing_log.hpp"
#include "console/transcript.hpp"
#include "host/host.hpp"
#include "lights/lights.hpp"
#include "pc/screen_model.hpp"

namespace vantorel {

// The program's only way to the screen. Every operation changes the model;
// the host shows what changed when the program waits (showPending, called
// by every key read and every step-clock wait), or when a change has waited
// one refresh of the display while the program keeps drawing. That is the
// one rule for every host of when the screen catches up with the model: a
// whole screen drawn between two waits is shown once, not once per
// character, and nothing is shown that no one would see. The transcript is
// written as each operation prints.
class DisplayService {
public:
    DisplayService(Host& host, TranscriptWriter transcript = {});

    // The host's clock, which every time of the program is read from.
    HostTime now() const { return hostNow(host_); }

    void setScreenMode(ScreenMode mode);
    void hideKeyLabels();
    void clearScreen();
    void setColor(int n);
    // GRAPHICS_40: palette entry 0 as any colour, 0xRRGGBB.
    void setBackgroundRgb(std::uint32_t rgb);
    // From now on every change of the background colour also goes to the
    // lights, in the same step as to the host.
    void sendBackgroundTo(Lights& lights) { lights_ = &lights; }
    // The line for standard error once the lights' server was found gone.
    std::optional<std::string> lightsLost() const;
    // The line for standard error once the host's display went away (a
    // compositor that ended).
    std::optional<std::string> displayLost() const { return hostDisplayLost(host_); }
    // How long each colour sent to the lights stays at least in a strobe
    // run (a fixture's interface sends its latest frame at its own rate).
    // With lights the run's hold is the larger of this and the screen's, for
    // both: the lights show what the screen shows, flash for flash. Zero
    // sends every change at once and leaves the screen its own hold.
    void setLightsHold(HostDuration hold) { lightsHold_ = hold; }
    // For every wait: the lights' frames sent again before a receiver would
    // take them as lost, and when that is next due; never waits.
    void keepLightsAlive();
    std::optional<HostTime> lightsRefreshDue() const;
    void locate(int row);
    void locate(int row, int column);
    void printText(std::string_view text, bool lineEnd);
    void printNumber(float value, bool lineEnd);

    // For the line editor: characters drawn as typed (not printed, so not in
    // the transcript), the line end after an accepted line, the cursor.
    void echoCharacter(std::uint8_t c);
    void lineEnd();
    void appendTranscript(std::string_view text);
    // Some of what was printed could not be written to the transcript.
    bool transcriptFailed() const { return transcript_.failed(); }
    void setCursorShape(CursorShape shape);
    void toggleKeyLabels();
    void moveCursor(int row, int column);
    // The editor's echoes and cursor moves are pending changes like any
    // other: shown at the next wait, or once they have waited a refresh.
    void noteEdits() { changed(); }
    // The program is about to wait: the host shows what changed.
    void showPending();

    // The flash hold of a strobe run: `hold`, or with nullopt one refresh of
    // the display of a host that shows a screen (a host that shows none
    // holds nothing).
    void setFlashHold(std::optional<HostDuration> hold) { flashHold_ = hold; }
    // Between these, each change of the background goes through the hold:
    // the run's presenting decides which colour the screen shows, and when.
    // The start shows the screen as it stands and makes the host ready, and
    // returns when the run's first colour is due; the end keeps the last
    // colour its hold, on the screen and the lights, before the model's
    // picture is shown again.
    HostTime startStrobeRun();
    void endStrobeRun();
    // Every colour a strobe run shows is written down in `log` from now on,
    // with when the display says it was shown where it can.
    void logTimingInto(TimingLog* log) { presenter_.logTimingInto(log); }
    // When the colour on the screen has had its hold: before then no change
    // can reach the screen. Nullopt when nothing is held.
    std::optional<HostTime> holdEnds() const { return presenter_.holdEnds(); }
    // Waits until `deadline` (the host answering its own events), showing
    // what the hold kept back when it falls due. CLOSE, at once, when the
    // window was closed. In a run whose colours go to the host ahead of
    // their time, it returns that lead before the deadline, so that what the
    // program sets next is handed over for its time; the deadline is the
    // caller's, never moved. The last `watched` of each wait is on the clock
    // (sleepUntilPrecisely).
    HostInput waitUntil(HostTime deadline, HostDuration watched);

    // The picture now on the screen is the one to leave there after a normal
    // end (the closing screen).
    void keepAtEnd() { keepAtEnd_ = true; }
    // End of the program: back to the console's start-up mode when the
    // program left it, labels off, the text cursor shown again; then the
    // host gives back.
    void giveBack(bool normalEnd);

    // Whether the picture is shown where a person sees it (a window, a
    // terminal), not only written down.
    bool seenOnAScreen() { return hostShowsScreen(host_); }
    bool drawnInTerminal() const { return hostDrawsInTerminal(host_); }

    const DisplayState& state() const { return state_; }

private:
    void switchMode(ScreenMode mode, int width);
    void lineAdvance();
    void scrollWindow();
    void applyFitRule(std::size_t length);
    void drawCell(int row, int column, std::uint8_t c);
    void blankRow(int row);
    void drawLabels();
    void clearAll();
    void changed();
    void showHeld();
    void showLights();
    void showHeldLights(ColorNumber color);
    bool lightsHeld() const;
    void sendToLights(std::uint32_t rgb);

    Host& host_;
    TranscriptWriter transcript_;
    DisplayState state_;
    Lights* lights_ = nullptr;
    std::optional<std::uint32_t> lightsRgb_;
    HostDuration lightsHold_{};
    std::size_t transcribed_ = 0;  // how much of state_.changes.printed is written
    std::optional<HostTime> pendingSince_;
    std::optional<HostDuration> flashHold_;
    RunPresenter presenter_;
    // When what the program sets next is due: the run's first colour, then
    // the deadline each wait was for.
    HostTime phaseScheduled_{};
    bool keepAtEnd_ = false;
    bool lightsFollowHold_ = false;
    bool strobeRun_ = false;
};

}  // namespace vantorel

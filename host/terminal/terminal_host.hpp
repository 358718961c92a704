#pragma once

#include <termios.h>

#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "host/host_input.hpp"
#include "host/host_operations.hpp"
#include "host/key_source.hpp"
#include "host/shown_report.hpp"
#include "host/terminal/raw_mode.hpp"
#include "host/terminal/terminal_caps.hpp"
#include "host/terminal/terminal_input.hpp"
#include "host/terminal/terminal_renderer.hpp"
#include "pc/screen_model.hpp"
#include "platform/clock.hpp"

namespace vantorel {

// What the terminal host takes from its surroundings. The program uses the
// environment; tests and benchmarks pass their own.
struct TerminalSettings {
    std::string term;       // TERM
    std::string colorTerm;  // COLORTERM
    // How long the probe waits for replies; the device attributes reply ends
    // the wait early.
    int probeTimeoutMs = 200;
    // Known capabilities: no probe is sent.
    std::optional<TerminalCaps> assumedCaps;
    // Redirected keys: the terminal's own input is then not read for keys.
    KeySource keys;

    static TerminalSettings fromEnvironment();
};

// The screen and the keyboard in a real terminal: the alternate screen in raw
// mode, the picture centred in the window, keys decoded from the byte stream.
// Everything it changes is given back by finish(), by the destructor when
// finish() was not reached, and by a signal handler on the way out or at a
// stop, after which the terminal is taken again and drawn anew.
class TerminalHost {
public:
    // Takes the terminal on inFd/outFd (raw mode, alternate screen, probe).
    // Fails, with the reason in `why`, when outFd is not a terminal. A
    // negative inFd, or keys redirected in the settings, means the keys come
    // from elsewhere.
    static std::optional<TerminalHost> open(int inFd, int outFd, std::string& why);
    static std::optional<TerminalHost> open(int inFd, int outFd, std::string& why,
                                            const TerminalSettings& settings);

    static constexpr std::string_view NAME = "terminal";
    // A colour is on its way once the write returns; the terminal never says
    // when it drew it.
    static constexpr PresentMode PRESENT_MODE = PresentMode::WRITE;
    void show(const DisplayState& state);
    void beep();
    HostInput readKey(KeyWait wait);
    HostInput idle();
    HostInput watch(KeyWait wait) { return readKey(wait); }
    KeySource& keySource() { return keySource_; }
    void discardTypeAhead();
    void finish(const DisplayState& state, ScreenAtEnd atEnd);
    bool showsScreen() const { return true; }
    // A terminal that goes away ends the program with its hang-up signal.
    std::optional<std::string> displayLost() const { return std::nullopt; }
    HostTime now() const { return HostClock::now(); }
    // A terminal emulator draws about 60 frames a second.
    HostDuration refreshInterval() const { return REFRESH_60_HZ; }
    // A terminal draws a colour when it reads it; no frame can be chosen.
    RunFrames prepareRun() const { return {1, false, {}, {}, "none (a terminal)"}; }
    void showBackground(const RunColor& color);
    std::optional<HostTime> presentedAt() const { return presentedAt_; }
    HostInput waitUntil(HostTime time, HostDuration watched);
    // A terminal never says when it drew a colour.
    bool reportsShown() const { return false; }
    std::optional<ShownReport> takeShown() { return std::nullopt; }

    const TerminalCaps& caps() const { return caps_; }

private:
    TerminalHost(int inFd, int outFd, int ttyFd);

    bool take(const TerminalSettings& settings, std::string& why);
    void probe(int timeoutMs);
    ProbeReplies ask(TerminalInput& replies, std::string_view queries, int timeoutMs);
    void mendColors();
    std::string takeBytes() const;
    std::string giveBackBytes(std::string_view colors, std::string_view closingScreen) const;
    std::string restoreBytes() const;
    std::string closingScreenBytes(const DisplayState& state) const;
    void updateSize();
    bool followTerminal();
    void redrawIfNeeded();
    void write(std::string_view bytes);
    void writeBackgroundIfReady();

    KeySource keySource_;
    int inFd_;
    int outFd_;
    int ttyFd_;  // the one whose termios is changed
    std::optional<RawMode> raw_;
    TerminalCaps caps_;
    int probeTimeoutMs_ = 0;
    TerminalInput input_;
    TerminalRenderer renderer_;
    std::deque<KeyPress> typedAhead_;  // keys that came in while waiting for replies
    std::string out_;
    bool outputGone_ = false;
    // A strobe phase's background is written only when the terminal takes
    // it without waiting, so a slow terminal can delay a colour but never
    // the schedule, and what waits is the one latest colour, never a queue.
    std::optional<ColorNumber> backgroundBehind_;
    std::optional<HostTime> presentedAt_;
};
static_assert(HostOperations<TerminalHost>);

}  // namespace vantorel

#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "host/host_input.hpp"
#include "host/host_operations.hpp"
#include "host/key_source.hpp"
#include "host/shown_report.hpp"
#include "host/terminal/raw_mode.hpp"
#include "host/terminal/terminal_input.hpp"
#include "pc/screen_model.hpp"
#include "platform/clock.hpp"

namespace vantorel {

// Shown in nothing: the host when standard output is not a terminal and no
// graphical display is there. The transcript is the only output; keys come
// from the terminal on standard input when there is one, in raw mode.
class NoScreenHost {
public:
    // Keys are read from standard input, the terminal's in raw mode when it
    // is one, unless `keys` are redirected.
    explicit NoScreenHost(bool inputIsTerminal, const KeySource& keys = {});

    static constexpr std::string_view NAME = "transcript";
    static constexpr PresentMode PRESENT_MODE = PresentMode::UNKNOWN;
    void show(const DisplayState& /*state*/) {}
    void beep() {}
    HostInput readKey(KeyWait wait);
    HostInput idle() { return HostInput::none(); }
    HostInput watch(KeyWait wait);
    KeySource& keySource() { return keySource_; }
    void discardTypeAhead();
    void finish(const DisplayState& state, ScreenAtEnd atEnd);
    bool showsScreen() const { return false; }
    // Nothing of it can go away under it.
    std::optional<std::string> displayLost() const { return std::nullopt; }
    HostTime now() const { return HostClock::now(); }
    HostDuration refreshInterval() const { return REFRESH_60_HZ; }
    RunFrames prepareRun() const { return {1, false, {}, {}, "none (no screen)"}; }
    void showBackground(const RunColor& /*color*/) {}
    std::optional<HostTime> presentedAt() const { return std::nullopt; }
    // Nothing is shown and no event comes: the wait is only the time.
    HostInput waitUntil(HostTime time, HostDuration watched) {
        sleepUntilPrecisely(time, watched);
        return HostInput::none();
    }
    bool reportsShown() const { return false; }
    std::optional<ShownReport> takeShown() { return std::nullopt; }

private:
    KeySource keySource_;
    std::optional<RawMode> raw_;
    TerminalInput input_;
};
static_assert(HostOperations<NoScreenHost>);

}  // namespace vantorel

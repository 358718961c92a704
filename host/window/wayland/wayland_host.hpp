#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/host_input.hpp"
#include "host/host_operations.hpp"
#include "host/key_source.hpp"
#include "host/shown_report.hpp"
#include "host/window/desktop_display.hpp"
#include "host/window/window_bell.hpp"
#include "host/window/window_picture.hpp"
#include "pc/screen_model.hpp"
#include "platform/clock.hpp"

namespace vantorel {

class WaylandLink;
class WaylandScreen;

// How the windows open on Wayland.
struct WaylandOptions {
    bool fullScreen = true;
    // The Wayland display (WAYLAND_DISPLAY: a socket name or path).
    std::string display;
    // The outputs to show on, numbered from 1 as --list-displays numbers
    // them; empty for every output.
    std::vector<int> displays;
    // Redirected keys: the windows' own are then passed over.
    KeySource keys;
    // Whether the program needs keys at all (a follower does not): without
    // a seat and without redirected keys it is refused.
    bool keysNeeded = true;
};

// Why no window was opened.
enum class WaylandRefusal { NO_DISPLAY, NO_SUCH_DISPLAY_NUMBER };

// The picture in windows of the program's own on a Wayland compositor, one
// on each output shown, each full screen on its own output; all show the
// same picture, a key typed into any of them is a key, and outputs that
// come and go get a window or lose theirs. Nothing draws through EGL or
// GL: the picture is scaled into shared-memory buffers, and a strobe run's
// colour is a buffer filled once, so a flash is an attach and a commit.
// Everything is driven by the compositor's events, on the program's one
// thread: frame callbacks pace the commits, releases return buffers,
// presentation feedback says when each colour was shown.
class WaylandHost {
public:
    static std::optional<WaylandHost> open(std::string& why, const WaylandOptions& options,
                                           WaylandRefusal& refusal);

    WaylandHost(WaylandHost&&) noexcept;
    WaylandHost& operator=(WaylandHost&&) noexcept;
    WaylandHost(const WaylandHost&) = delete;
    WaylandHost& operator=(const WaylandHost&) = delete;
    ~WaylandHost();

    // Host operations.
    static constexpr std::string_view NAME = "window";
    static constexpr PresentMode PRESENT_MODE = PresentMode::UNKNOWN;
    void show(const DisplayState& state);
    void beep() { bell_.ring(); }
    HostInput readKey(KeyWait wait);
    HostInput idle();
    HostInput watch(KeyWait wait);
    KeySource& keySource() { return keySource_; }
    void discardTypeAhead();
    void finish(const DisplayState& state, ScreenAtEnd atEnd);
    bool showsScreen() const { return true; }
    HostTime now() const { return HostClock::now(); }
    // One refresh of the slowest output shown: a change is on every output
    // by then.
    HostDuration refreshInterval() const;
    RunFrames prepareRun();
    void showBackground(const RunColor& color);
    std::optional<HostTime> presentedAt() const { return presentedAt_; }
    HostInput waitUntil(HostTime time, HostDuration watched);
    // Each window asks the compositor when each colour was shown
    // (presentation-time), reported as the display of its place.
    bool reportsShown() const;
    std::optional<ShownReport> takeShown();
    // Why the compositor was lost; nullopt while it is there.
    std::optional<std::string> displayLost() const;

    // Whether the windows are full screen (switched all together).
    bool fullScreen() const { return fullScreen_; }
    // How many windows are open: one per output shown.
    std::size_t windows() const { return screens_.size(); }

private:
    WaylandHost();
    bool openScreens(const std::vector<DesktopDisplay>& chosen, std::string& why);
    bool awaitConfigured(std::string& why);
    bool serveEvents(int timeoutMs, std::span<const int> watched = {});
    std::optional<HostInput> serveWatch();
    void followOutputs();
    void present(std::optional<std::uint64_t> serial, const RunColor* framed = nullptr);
    void awaitFeedback();
    std::optional<HostTime> commitDue() const;
    void turnBlink();
    void toggleFullScreen();
    std::optional<HostInput> takeKey();
    int waitMs(int longest) const;
    int eventWaitMs(int timeoutMs) const;
    std::chrono::milliseconds sinceStart() const;

    KeySource keySource_;
    // Declared in the order they are made; destroyed the other way round.
    std::unique_ptr<WaylandLink> link_;
    std::vector<std::unique_ptr<WaylandScreen>> screens_;
    WindowPicture picture_;
    WindowBell bell_;
    HostTime start_ = HostClock::now();
    // The outputs asked for (all when empty), known by name.
    std::vector<WantedDisplay> wanted_;
    std::optional<HostTime> presentedAt_;
    bool backgroundWaits_ = false;
    // The run's colours are committed for the frames chosen for them.
    bool framesTargeted_ = false;
    std::string lost_;
    bool fullScreen_ = true;
    bool closed_ = false;
};

static_assert(HostOperations<WaylandHost>);

// Connects, reads the outputs and disconnects again: for --list-displays.
bool listWaylandDisplays(const std::string& display, std::vector<DesktopDisplay>& displays,
                         std::string& why);

}  // namespace vantorel

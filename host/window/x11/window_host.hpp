#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/display_names.hpp"
#include "host/host_input.hpp"
#include "host/host_operations.hpp"
#include "host/key_source.hpp"
#include "host/shown_report.hpp"
#include "host/window/window_bell.hpp"
#include "host/window/window_picture.hpp"
#include "host/window/x11/window_screen.hpp"
#include "pc/screen_model.hpp"
#include "platform/clock.hpp"

union SDL_Event;

namespace vantorel {

// How the windows open. The program takes the defaults: full screen on
// every display at its resolution, the video driver's renderer.
struct WindowOptions {
    bool fullScreen = true;
    // The size of each window when not full screen; 0 x 0 is 4:3 within
    // three quarters of its display.
    int width = 0;
    int height = 0;
    // An SDL render driver by name ("software", "opengl", ...), empty for
    // the default (SDL_RENDER_DRIVER in the environment still wins).
    std::string renderDriver;
    // The displays to show on, numbered from 1 as desktopDisplays() numbers
    // them; empty for every display.
    std::vector<int> displays;
    // The graphical displays the environment names; without one the window
    // opens only on a video driver SDL_VIDEODRIVER asks for.
    DisplayNames displayNames;
    // Redirected keys: the window's own are then passed over.
    KeySource keys;
};

// Why no window was opened.
enum class WindowRefusal { NO_DISPLAY, NO_SUCH_DISPLAY_NUMBER };

// The picture in windows of its own, through SDL2: one on each display
// shown, each with a 4:3 picture centred on the window or the whole
// monitor, everything around it border; all show the same picture, and a
// key typed into any of them is a key. Displays that come and go while it
// runs get a window or lose theirs.
class WindowHost {
public:
    // Opens the windows. nullopt, with the reason in `why`, when no
    // graphical display can be opened or a display asked for is not there.
    static std::optional<WindowHost> open(std::string& why);
    static std::optional<WindowHost> open(std::string& why, const WindowOptions& options);
    static std::optional<WindowHost> open(std::string& why, const WindowOptions& options,
                                          WindowRefusal& refusal);

    WindowHost(WindowHost&&) noexcept = default;
    WindowHost& operator=(WindowHost&&) noexcept = default;
    WindowHost(const WindowHost&) = delete;
    WindowHost& operator=(const WindowHost&) = delete;
    ~WindowHost() = default;

    // The operations of HostOperations (host/host_operations.hpp).
    static constexpr std::string_view NAME = "window";
    static constexpr PresentMode PRESENT_MODE = PresentMode::UNKNOWN;
    void show(const DisplayState& state);
    void beep();
    HostInput readKey(KeyWait wait);
    HostInput idle();
    HostInput watch(KeyWait wait);
    KeySource& keySource() { return keySource_; }
    void discardTypeAhead();
    void finish(const DisplayState& state, ScreenAtEnd atEnd);
    bool showsScreen() const { return true; }
    // Never says: SDL tells the program nothing of an X server gone.
    std::optional<std::string> displayLost() const { return std::nullopt; }
    HostTime now() const { return ownTime_ ? *ownTime_ : HostClock::now(); }
    // One refresh of the slowest display shown: a change is on every
    // display by then.
    HostDuration refreshInterval() const;
    RunFrames prepareRun();
    void showBackground(const RunColor& color);
    std::optional<HostTime> presentedAt() const { return presentedAt_; }
    HostInput waitUntil(HostTime time, HostDuration watched);
    // In a run whose colours the X server shows at their frames, each
    // window says when each colour reached its screen.
    bool reportsShown() const;
    std::optional<ShownReport> takeShown();

    // Whether the windows are full screen (switched all together).
    bool fullScreen() const;
    // How many windows are open: one per display shown.
    std::size_t windows() const { return screens_.size(); }
    // Whether the bell has a sound device (opened at the first beep).
    bool hasSound() const { return bell_.hasSound(); }
    // The first window as presented last, 0xRRGGBB, row by row; for the
    // tests, with the software renderer.
    std::vector<std::uint32_t> readPixels(int& width, int& height) const;
    // For the benchmark: the first window's SDL renderer, and a present of
    // the unchanged picture.
    SDL_Renderer* renderer() const;
    void present();
    // How many pictures have been presented.
    long presents() const { return presents_; }
    // For the tests: from now on the host's clock is its own, as the memory
    // host's is. It stands still but for the waits, which take no time and
    // move it on by what they would have waited; the blink follows it.
    void keepOwnTime() { ownTime_ = now(); }

private:
    KeySource keySource_;
    // SDL itself, initialised by open(); SDL_Quit when the last owner goes.
    struct SdlSession {
        bool owned = false;
        SdlSession() = default;
        explicit SdlSession(bool isOwned) : owned(isOwned) {}
        SdlSession(SdlSession&& other) noexcept : owned(other.owned) { other.owned = false; }
        SdlSession& operator=(SdlSession&& other) noexcept;
        SdlSession(const SdlSession&) = delete;
        SdlSession& operator=(const SdlSession&) = delete;
        ~SdlSession();
    };
    WindowHost() = default;
    bool openScreens(const std::vector<DesktopDisplay>& chosen, std::string& why);
    void followDisplays();
    void openJoining(const DesktopDisplay& display);
    void handle(const SDL_Event& event);
    void handleWindowEvent(const SDL_Event& event);
    void handleRenderReset(const SDL_Event& event);
    void handleKeyDown(const SDL_Event& event);
    void handleText(const SDL_Event& event);
    void drainEvents();
    std::optional<HostInput> takeKey();
    std::optional<HostInput> serveWatch();
    int watchTimeoutMs(KeyWait wait) const;
    void turnBlink();
    void toggleFullScreen();
    std::chrono::milliseconds sinceStart() const;
    bool waitForEvent(SDL_Event& event, int timeoutMs);
    void sleepUntil(HostTime time, HostDuration watched);

    // Declared in the order they are made; destroyed the other way round.
    SdlSession sdl_;
    // One window per display shown, in the order the displays were chosen.
    std::vector<WindowScreen> screens_;

    WindowPicture picture_;
    HostTime start_ = HostClock::now();
    std::optional<HostTime> ownTime_;
    // Keys taken from SDL, in order; nullopt for a typed character that code
    // page 437 does not have (it beeps when its turn comes).
    std::deque<std::optional<KeyPress>> keys_;
    long presents_ = 0;
    std::optional<HostTime> presentedAt_;
    WindowBell bell_;
    ScreenLook look_;
    // The displays asked for (all when empty), known by name rather than by
    // number, so that one keeps its window when another display comes or
    // goes before it in the order.
    std::vector<WantedDisplay> wanted_;
    bool swallowText_ = false;
    bool closed_ = false;
    // The run's colours go to the X server as pixmaps for their frames, and
    // the last one did.
    bool framesTargeted_ = false;
    bool lastAtFrame_ = false;
};
static_assert(HostOperations<WindowHost>);

}  // namespace vantorel

#include "host/window/x11/window_host.hpp"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "host/window/x11/desktop_displays.hpp"
#include "host/window/x11/lost_x_server.hpp"
#include "host/window/x11/sdl_keys.hpp"
#include "platform/fd_io.hpp"
#include "platform/quoted_text.hpp"

namespace vantorel {

namespace {

// Longest wait for an event while nothing blinks; the wait ends early on any
// event, so this only bounds how long a lost wake-up could last.
constexpr int LONGEST_WAIT_MS = 1000;
// Longest watch: SDL keeps the screen saver off from its event pump, which
// must run every 30 s for that.
constexpr int LONGEST_WATCH_MS = 10000;
// How often a watch looks at SDL's events where it cannot wait on the
// display server's connection (a video driver other than X11's).
constexpr int WATCH_SLICE_MS = 5;

// SDL's settings for a strobe, before its video starts.
void setSdlHints() {
    // The flash must not wait for the monitor's refresh: a strobe run counts
    // its own time.
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    // A full-screen strobe left for another window stays where it is.
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    // SIGINT and SIGTERM end the program at once, with the signal's status,
    // as in the terminal; SDL would make them a quit event that a strobe run
    // sees only at the end of its cycle.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // SDL would back even the software renderer's surface with a GL texture
    // unless frame-buffer acceleration is off.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
}

// The windows by the size of their display, the smallest first. Each
// present hands the whole window's image to the display server and the next
// starts when it is done, so a display's first row shows one present after
// the one before it; a present takes the longer the larger its window, so
// the largest goes last and the displays' first rows come closest together
// (docs/benchmarks.md, bench/window_monitors.sh).
std::vector<WindowScreen*> smallestFirst(std::vector<WindowScreen>& screens) {
    std::vector<WindowScreen*> order;
    order.reserve(screens.size());
    for (WindowScreen& screen : screens) {
        order.push_back(&screen);
    }
    const auto area = [](const WindowScreen* screen) {
        return static_cast<long>(screen->display().width) * screen->display().height;
    };
    std::stable_sort(order.begin(), order.end(), [&](const WindowScreen* a, const WindowScreen* b) {
        return area(a) < area(b);
    });
    return order;
}

}  // namespace

WindowHost::SdlSession& WindowHost::SdlSession::operator=(SdlSession&& other) noexcept {
    if (this != &other) {
        if (owned) {
            SDL_Quit();
        }
        owned = std::exchange(other.owned, false);
    }
    return *this;
}

WindowHost::SdlSession::~SdlSession() {
    if (owned) {
        SDL_Quit();
    }
}

std::optional<WindowHost> WindowHost::open(std::string& why) {
    return open(why, WindowOptions{});
}

std::optional<WindowHost> WindowHost::open(std::string& why, const WindowOptions& options) {
    WindowRefusal refusal = WindowRefusal::NO_DISPLAY;
    return open(why, options, refusal);
}

std::optional<WindowHost> WindowHost::open(std::string& why, const WindowOptions& options,
                                           WindowRefusal& refusal) {
    refusal = WindowRefusal::NO_DISPLAY;
    setSdlHints();
    if (!startVideo(options.displayNames, why)) {
        return std::nullopt;
    }
    WindowHost host;
    host.keySource_ = options.keys;
    host.sdl_ = SdlSession{true};
    const std::optional<std::vector<DesktopDisplay>> chosen =
        chosenDisplays(desktopDisplays(), options.displays, why);
    if (!chosen) {
        refusal = WindowRefusal::NO_SUCH_DISPLAY_NUMBER;
        return std::nullopt;
    }
    if (!options.displays.empty()) {
        host.wanted_ = wantedDisplays(desktopDisplays(), *chosen);
    }
    host.look_ =
        ScreenLook{options.fullScreen, options.width, options.height, options.renderDriver};
    if (!host.openScreens(*chosen, why)) {
        return std::nullopt;
    }
    // Every window shares SDL's one connection to the X server.
    endWhenXServerIsLost(host.screens_.front().windowId());
    reportWindows(host.screens_.size(), host.refreshInterval());
    SDL_ShowCursor(SDL_DISABLE);
    SDL_StartTextInput();
    host.start_ = host.now();
    host.picture_.markAllDirty();
    host.present();
    return std::optional<WindowHost>{std::move(host)};
}

bool WindowHost::openScreens(const std::vector<DesktopDisplay>& chosen, std::string& why) {
    for (const DesktopDisplay& display : chosen) {
        std::optional<WindowScreen> screen = WindowScreen::open(display, look_, why);
        if (!screen) {
            return false;
        }
        screens_.push_back(std::move(*screen));
    }
    if (screens_.empty()) {
        why = "cannot open a window: the display has no monitor";
        return false;
    }
    return true;
}

void WindowHost::show(const DisplayState& state) {
    if (screens_.empty()) {
        return;
    }
    picture_.update(state, blinkOnAt(sinceStart()));
    present();
}

namespace {

// The server counts frames at the mode's rate, or at its own where it has no
// monitor to follow (a virtual display): two frames measured tell which,
// though not to better than a tenth or so.
HostDuration serverRefresh(const PresentPixmaps::Frames& frames, HostDuration mode) {
    constexpr double NEAR_THE_MODE = 0.2;
    if (frames.refresh <= HostDuration::zero() || mode <= HostDuration::zero()) {
        return mode;
    }
    const double off =
        std::chrono::duration<double>(frames.refresh - mode) / std::chrono::duration<double>(mode);
    return std::abs(off) < NEAR_THE_MODE ? mode : frames.refresh;
}

}  // namespace

// Each window gets its pixmaps and its display's last frame before the run;
// a window that cannot be shown a colour at a frame leaves the whole run to
// pictures presented whole, as they come, so that every display shows the
// same way.
RunFrames WindowHost::prepareRun() {
    RunFrames frames;
    framesTargeted_ = false;
    if (screens_.empty()) {
        frames.present = "none (no window is open)";
        return frames;
    }
    if (screens_.size() > MOST_FRAMED_DISPLAYS) {
        frames.present = "none (more windows than frames can be chosen for)";
        return frames;
    }
    if (!picture_.blank()) {
        frames.present = "none (the picture is not one colour)";
        return frames;
    }
    // For the benchmarks: the pictures presented whole, as before, beside
    // the frames chosen, in the same series of measurements.
    if (const char* pictures = std::getenv("VANTOREL_PRESENT_PICTURES");
        pictures != nullptr && *pictures != '\0') {
        frames.present = "none (VANTOREL_PRESENT_PICTURES)";
        return frames;
    }
    for (std::size_t d = 0; d < screens_.size(); ++d) {
        std::string why;
        const std::optional<PresentPixmaps::Frames> first = screens_[d].prepareFrames(why);
        if (!first) {
            frames.present = "none (" + why + ")";
            return frames;
        }
        frames.first.at(d) = first->last;
        frames.refresh.at(d) = serverRefresh(*first, screens_[d].refresh());
    }
    frames.displays = screens_.size();
    frames.targetsFrames = true;
    frames.present = "pixmap";
    framesTargeted_ = true;
    return frames;
}

void WindowHost::showBackground(const RunColor& color) {
    if (screens_.empty()) {
        return;
    }
    picture_.showBackground(color.color);
    lastAtFrame_ = false;
    if (framesTargeted_ && color.framesChosen) {
        bool queued = true;
        for (std::size_t d = 0; d < screens_.size(); ++d) {
            queued = screens_[d].presentAtFrame(color.serial, picture_.borderColor(),
                                                color.targetMsc.at(d)) &&
                     queued;
        }
        if (queued) {
            presentedAt_ = now();
            lastAtFrame_ = true;
            return;
        }
    }
    // The colour reaches the screens during the present, and the next one,
    // presented as long, as late: its time is when the present began.
    const HostTime presenting = now();
    present();
    presentedAt_ = presenting;
}

bool WindowHost::reportsShown() const {
    return lastAtFrame_ &&
           std::all_of(screens_.begin(), screens_.end(),
                       [](const WindowScreen& screen) { return screen.reportsShown(); });
}

std::optional<ShownReport> WindowHost::takeShown() {
    for (std::size_t d = 0; d < screens_.size(); ++d) {
        if (std::optional<ShownReport> report = screens_[d].takeShown(d)) {
            return report;
        }
    }
    return std::nullopt;
}

HostInput WindowHost::waitUntil(HostTime time, HostDuration watched) {
    // Below this the wait finishes on the clock alone; above it, the
    // window's events wake it.
    constexpr std::chrono::milliseconds EVENT_WAIT_MARGIN{2};
    for (;;) {
        if (!sdl_.owned) {
            return HostInput::none();
        }
        drainEvents();
        if (closed_) {
            return HostInput::close();
        }
        const HostTime at = now();
        if (at >= time) {
            return HostInput::none();
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(time - at);
        if (left > EVENT_WAIT_MARGIN) {
            const auto timeout = std::min<std::chrono::milliseconds::rep>(
                (left - EVENT_WAIT_MARGIN / 2).count(), LONGEST_WAIT_MS);
            SDL_Event event;
            if (waitForEvent(event, static_cast<int>(timeout))) {
                handle(event);
            }
            continue;
        }
        sleepUntil(time, watched);
    }
}

void WindowHost::present() {
    if (screens_.empty()) {
        return;
    }
    const LineRange lines = picture_.dirtyLines();
    bool uploaded = true;
    for (WindowScreen& screen : screens_) {
        uploaded = screen.upload(picture_, lines) && uploaded;
    }
    // Lines a window could not take stay to be uploaded at the next present.
    if (uploaded) {
        picture_.markDrawn();
    }
    // Every window drawn first, then presented one right after the other:
    // a flash reaches all the displays as nearly together as it can.
    for (WindowScreen& screen : screens_) {
        screen.draw(picture_);
    }
    for (WindowScreen* screen : smallestFirst(screens_)) {
        screen->present();
    }
    ++presents_;
}

HostDuration WindowHost::refreshInterval() const {
    HostDuration slowest = screens_.empty() ? REFRESH_60_HZ : HostDuration::zero();
    for (const WindowScreen& screen : screens_) {
        slowest = std::max(slowest, screen.refresh());
    }
    return slowest;
}

SDL_Renderer* WindowHost::renderer() const {
    return screens_.empty() ? nullptr : screens_.front().renderer();
}

void WindowHost::beep() {
    bell_.ring();
}

HostInput WindowHost::readKey(KeyWait wait) {
    for (;;) {
        if (!sdl_.owned) {
            return HostInput::close();
        }
        drainEvents();
        turnBlink();
        if (closed_) {
            return HostInput::close();
        }
        if (const std::optional<HostInput> key = takeKey()) {
            return *key;
        }
        if (wait == KeyWait::POLL || wait.isOver(now())) {
            return HostInput::none();
        }
        int timeout = LONGEST_WAIT_MS;
        if (picture_.blinks()) {
            const std::chrono::milliseconds sinceOpened = sinceStart();
            timeout = static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(
                (nextBlinkTurn(sinceOpened) - sinceOpened).count(), 1, LONGEST_WAIT_MS));
        }
        if (wait.kind == KeyWait::Kind::UNTIL) {
            timeout = std::min(timeout, wait.timeoutMs(now()));
        }
        SDL_Event event;
        if (waitForEvent(event, timeout)) {
            handle(event);
        }
    }
}

// The display server's connection and the watched descriptors are waited
// on together, and SDL's events pumped after. SDL has taken in everything
// the connection held just before the wait, so nothing waits there unseen.
HostInput WindowHost::watch(KeyWait wait) {
    if (const std::optional<HostInput> input = serveWatch()) {
        return *input;
    }
    if (wait.isOver(now())) {
        return HostInput::none();
    }
    const int server = screens_.empty() ? -1 : screens_.front().eventDescriptor();
    const std::array<int, 3> fds{server, wait.watched[0], wait.watched[1]};
    const int timeout = watchTimeoutMs(wait);
    waitReadable(fds, server < 0 ? std::min(timeout, WATCH_SLICE_MS) : timeout);
    return serveWatch().value_or(HostInput::none());
}

// The window's events answered for a watch: CLOSE, or a key of its own.
std::optional<HostInput> WindowHost::serveWatch() {
    if (!sdl_.owned) {
        return HostInput::close();
    }
    turnBlink();
    drainEvents();
    if (closed_) {
        return HostInput::close();
    }
    if (keySource_.isRedirected()) {
        keys_.clear();  // what is typed into the window is no input then
        return std::nullopt;
    }
    return takeKey();
}

// How long a watch may wait before the window needs its own look: the
// watch's moment, the next turn of the blink, or the longest watch.
int WindowHost::watchTimeoutMs(KeyWait wait) const {
    int timeout = wait.timeoutMs(now());
    timeout = timeout < 0 ? LONGEST_WATCH_MS : std::min(timeout, LONGEST_WATCH_MS);
    if (picture_.blinks()) {
        const std::chrono::milliseconds at = sinceStart();
        timeout = std::min(timeout, static_cast<int>(std::max<std::chrono::milliseconds::rep>(
                                        (nextBlinkTurn(at) - at).count(), 1)));
    }
    return timeout;
}

std::optional<HostInput> WindowHost::takeKey() {
    while (!keys_.empty()) {
        const std::optional<KeyPress> key = keys_.front();
        keys_.pop_front();
        if (key) {
            return HostInput::of(*key);
        }
        beep();  // a character the PC keyboard cannot type
    }
    return std::nullopt;
}

HostInput WindowHost::idle() {
    if (!sdl_.owned) {
        return HostInput::close();
    }
    drainEvents();
    turnBlink();
    // The keys come from elsewhere; what is typed into the window is no input.
    keys_.clear();
    return closed_ ? HostInput::close() : HostInput::none();
}

void WindowHost::discardTypeAhead() {
    if (sdl_.owned) {
        SDL_PumpEvents();
        // Only the keys go; the closing of the window stays.
        SDL_FlushEvents(SDL_KEYDOWN, SDL_TEXTINPUT);
    }
    keys_.clear();
    swallowText_ = false;
}

void WindowHost::finish(const DisplayState& /*state*/, ScreenAtEnd /*atEnd*/) {
    keys_.clear();
    bell_.close();
    screens_.clear();
    sdl_ = SdlSession{};
}

bool WindowHost::fullScreen() const {
    return !screens_.empty() && screens_.front().fullScreen();
}

std::vector<std::uint32_t> WindowHost::readPixels(int& width, int& height) const {
    width = 0;
    height = 0;
    return screens_.empty() ? std::vector<std::uint32_t>{}
                            : screens_.front().readPixels(width, height);
}

void WindowHost::drainEvents() {
    SDL_Event event;
    while (sdl_.owned && SDL_PollEvent(&event) == 1) {
        handle(event);
    }
}

void WindowHost::handle(const SDL_Event& event) {
    switch (event.type) {
        case SDL_QUIT:
            closed_ = true;
            break;
        case SDL_WINDOWEVENT:
            handleWindowEvent(event);
            break;
        case SDL_DISPLAYEVENT:
            if (event.display.event == SDL_DISPLAYEVENT_CONNECTED ||
                event.display.event == SDL_DISPLAYEVENT_DISCONNECTED) {
                followDisplays();
            }
            break;
        case SDL_RENDER_DEVICE_RESET:
        case SDL_RENDER_TARGETS_RESET:
            handleRenderReset(event);
            break;
        case SDL_KEYDOWN:
            handleKeyDown(event);
            break;
        case SDL_KEYUP:
            // SDL sends a press's text right after its key-down; later text is
            // typed by something else (an input method).
            swallowText_ = false;
            break;
        case SDL_TEXTINPUT:
            handleText(event);
            break;
        default:
            break;
    }
}

// The renderer lost what it held: the textures with a lost device, the
// render targets alone otherwise. Drawn again from the picture.
void WindowHost::handleRenderReset(const SDL_Event& event) {
    if (event.type == SDL_RENDER_DEVICE_RESET) {
        for (WindowScreen& screen : screens_) {
            // Without its texture the window draws nothing more: say why.
            if (std::string why; !screen.remakeTextures(why)) {
                std::fprintf(stderr, "vantorel: %s\n", why.c_str());
            }
        }
        picture_.markAllDirty();
    } else {
        for (WindowScreen& screen : screens_) {
            screen.targetsLost();
        }
    }
    present();
}

void WindowHost::handleWindowEvent(const SDL_Event& event) {
    switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
            // Closing any of the windows ends the program.
            closed_ = true;
            break;
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESTORED:
            present();
            break;
        default:
            break;
    }
}

void WindowHost::handleKeyDown(const SDL_Event& event) {
    const WindowKeyAction action = keyDownAction(event.key);
    swallowText_ = action.takesCharacter;
    if (action.kind == WindowKeyAction::Kind::TOGGLE_FULL_SCREEN) {
        toggleFullScreen();
    } else if (action.kind == WindowKeyAction::Kind::KEY) {
        keys_.emplace_back(action.key);
    }
}

void WindowHost::handleText(const SDL_Event& event) {
    if (swallowText_) {
        swallowText_ = false;
        return;
    }
    for (const std::optional<std::uint8_t> code : textInputCharacters(event.text.text)) {
        if (code) {
            keys_.emplace_back(characterKey(*code));
        } else {
            keys_.emplace_back(std::nullopt);
        }
    }
}

// A display came or went: each display shown keeps its window, a display
// gone takes its window with it, and a new one (of those asked for) gets
// one. No display left ends the program as a closed window does.
void WindowHost::followDisplays() {
    std::vector<DesktopDisplay> chosen = desktopDisplays();
    if (!wanted_.empty()) {
        std::erase_if(chosen,
                      [&](const DesktopDisplay& display) { return !isWanted(display, wanted_); });
    }
    std::erase_if(screens_, [&](const WindowScreen& screen) {
        return std::none_of(chosen.begin(), chosen.end(), [&](const DesktopDisplay& display) {
            return sameDisplay(display, screen.display());
        });
    });
    for (const DesktopDisplay& display : chosen) {
        if (std::none_of(screens_.begin(), screens_.end(), [&](const WindowScreen& screen) {
                return sameDisplay(display, screen.display());
            })) {
            openJoining(display);
        }
    }
    if (screens_.empty()) {
        closed_ = true;
        return;
    }
    // The run's frames were chosen for the windows it began with: the rest
    // of it is shown in pictures, as they come.
    framesTargeted_ = false;
    reportWindows(screens_.size(), refreshInterval());
    picture_.markAllDirty();
    present();
}

// A new window joins the others as they are, full screen or not. One that
// does not open leaves that display dark; the others go on.
void WindowHost::openJoining(const DesktopDisplay& display) {
    std::string why;
    std::optional<WindowScreen> screen = WindowScreen::open(display, look_, why);
    if (!screen) {
        std::fprintf(stderr, "vantorel: display %s stays dark: %s\n",
                     quotedText(display.name).c_str(), why.c_str());
        return;
    }
    if (!screens_.empty() && screens_.front().fullScreen() != screen->fullScreen()) {
        screen->setFullScreen(screens_.front().fullScreen());
    }
    screens_.push_back(std::move(*screen));
}

void WindowHost::turnBlink() {
    if (picture_.setBlinkPhase(blinkOnAt(sinceStart()))) {
        present();
    }
}

void WindowHost::toggleFullScreen() {
    const bool full = !fullScreen();
    for (WindowScreen& screen : screens_) {
        screen.setFullScreen(full);
    }
    present();
}

std::chrono::milliseconds WindowHost::sinceStart() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(now() - start_);
}

// A wait on the host's own clock takes no time: only an event already there
// ends it early.
bool WindowHost::waitForEvent(SDL_Event& event, int timeoutMs) {
    if (!ownTime_) {
        return SDL_WaitEventTimeout(&event, timeoutMs) == 1;
    }
    if (SDL_PollEvent(&event) == 1) {
        return true;
    }
    *ownTime_ += std::chrono::milliseconds(timeoutMs);
    return false;
}

void WindowHost::sleepUntil(HostTime time, HostDuration watched) {
    if (ownTime_) {
        *ownTime_ = std::max(*ownTime_, time);
        return;
    }
    sleepUntilPrecisely(time, watched);
}

}  // namespace vantorel

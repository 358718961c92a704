#include "host/window/wayland/wayland_host.hpp"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

#include "host/window/wayland/wayland_link.hpp"
#include "host/window/wayland/wayland_screen.hpp"
#include "platform/quoted_text.hpp"

namespace vantorel {

namespace {

// Longest wait for an event while nothing blinks or repeats; the wait ends
// early on any event, so this only bounds how long a lost wake-up could
// last.
constexpr int LONGEST_WAIT_MS = 1000;
// How long the compositor may take to give the windows their size.
constexpr std::chrono::seconds CONFIGURE_WAIT{10};

// The earlier of two waits for poll(), where -1 is for ever.
int earlier(int a, int b) {
    return a < 0 ? b : std::min(a, b);
}

std::string noSeat(const std::string& display) {
    return "the Wayland display " + quotedText(display) +
           " offers no seat (no keyboard a window could take keys from)";
}

}  // namespace

WaylandHost::WaylandHost() = default;
WaylandHost::WaylandHost(WaylandHost&&) noexcept = default;
WaylandHost& WaylandHost::operator=(WaylandHost&&) noexcept = default;
WaylandHost::~WaylandHost() = default;

std::optional<WaylandHost> WaylandHost::open(std::string& why, const WaylandOptions& options,
                                             WaylandRefusal& refusal) {
    refusal = WaylandRefusal::NO_DISPLAY;
    WaylandHost host;
    host.keySource_ = options.keys;
    host.fullScreen_ = options.fullScreen;
    host.link_ = WaylandLink::connect(options.display, why);
    if (!host.link_) {
        return std::nullopt;
    }
    // A follower needs no keys, nor does a strobe whose keys are
    // redirected; any other needs a seat.
    if (host.link_->seat() == nullptr && options.keysNeeded && !options.keys.isRedirected()) {
        why = noSeat(options.display);
        return std::nullopt;
    }
    const std::vector<DesktopDisplay> displays = displaysOf(host.link_->outputs());
    const std::optional<std::vector<DesktopDisplay>> chosen =
        chosenDisplays(displays, options.displays, why);
    if (!chosen) {
        refusal = WaylandRefusal::NO_SUCH_DISPLAY_NUMBER;
        return std::nullopt;
    }
    if (!options.displays.empty()) {
        host.wanted_ = wantedDisplays(displays, *chosen);
    }
    if (!host.openScreens(*chosen, why) || !host.awaitConfigured(why)) {
        return std::nullopt;
    }
    reportWindows(host.screens_.size(), host.refreshInterval());
    host.start_ = host.now();
    host.picture_.markAllDirty();
    host.present(std::nullopt);
    return std::optional<WaylandHost>{std::move(host)};
}

bool WaylandHost::openScreens(const std::vector<DesktopDisplay>& chosen, std::string& why) {
    std::vector<const WaylandOutput*> described;
    for (const std::unique_ptr<WaylandOutput>& output : link_->outputs()) {
        if (output->described) {
            described.push_back(output.get());
        }
    }
    for (const DesktopDisplay& display : chosen) {
        const WaylandOutput& output = *described.at(static_cast<std::size_t>(display.number - 1));
        std::unique_ptr<WaylandScreen> screen =
            WaylandScreen::open(*link_, output, fullScreen_, why);
        if (!screen) {
            return false;
        }
        screens_.push_back(std::move(screen));
    }
    if (screens_.empty()) {
        why = "cannot open a window: the display has no monitor";
        return false;
    }
    return true;
}

// The compositor answers each new window with its size before the window
// may show anything.
bool WaylandHost::awaitConfigured(std::string& why) {
    const HostTime until = now() + CONFIGURE_WAIT;
    const auto configured = [this] {
        return std::all_of(screens_.begin(), screens_.end(),
                           [](const std::unique_ptr<WaylandScreen>& s) { return s->configured(); });
    };
    while (!configured()) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - now()).count();
        if (left <= 0) {
            why = "the Wayland compositor did not give the windows their size";
            return false;
        }
        if (!serveEvents(static_cast<int>(left))) {
            why = link_->lost();
            return false;
        }
    }
    return true;
}

void WaylandHost::show(const DisplayState& state) {
    if (screens_.empty()) {
        return;
    }
    picture_.update(state, blinkOnAt(sinceStart()));
    present(std::nullopt);
}

// Each window's last frame is the one the compositor reported for its
// last commit (the run's cleared screen): waited for here, before the run's
// first colour is due. A compositor whose frames have no counter (weston
// without a screen: msc 0) leaves every colour to the next frame, as do
// more windows than frames are chosen for.
RunFrames WaylandHost::prepareRun() {
    RunFrames frames;
    framesTargeted_ = false;
    frames.displays = std::clamp<std::size_t>(screens_.size(), 1, MOST_FRAMED_DISPLAYS);
    if (!link_ || link_->globals().presentation == nullptr || screens_.empty()) {
        frames.present = "none (the compositor offers no presentation-time)";
        return frames;
    }
    const std::string nextFrame =
        "presentation-time (each colour committed for the compositor's next frame: ";
    if (screens_.size() > MOST_FRAMED_DISPLAYS) {
        frames.present = nextFrame + "more windows than frames can be chosen for)";
        return frames;
    }
    awaitFeedback();
    for (std::size_t d = 0; d < screens_.size(); ++d) {
        const WaylandScreen& screen = *screens_[d];
        const std::optional<FrameMark>& last = screen.timing().lastFrame();
        if (!last || screen.timing().refresh() <= HostDuration::zero()) {
            frames.present = nextFrame + (screen.framesUncounted()
                                              ? "its frames have no counter, msc 0)"
                                              : "no frame of display " + std::to_string(d + 1) +
                                                    " was reported)");
            return frames;
        }
        frames.first.at(d) = *last;
        frames.refresh.at(d) = screen.timing().refresh();
    }
    frames.targetsFrames = true;
    frames.present =
        "presentation-time (each colour committed for its frame, after the compositor drew the "
        "one before)";
    framesTargeted_ = true;
    return frames;
}

// Until every window's last commit was reported, for at most a few frames
// (a compositor drawing into another's window reports 40 ms late).
void WaylandHost::awaitFeedback() {
    constexpr int FRAMES_AWAITED = 10;
    const HostTime until = now() + FRAMES_AWAITED * refreshInterval();
    const auto awaited = [this] {
        return std::any_of(
            screens_.begin(), screens_.end(),
            [](const std::unique_ptr<WaylandScreen>& s) { return s->awaitsFeedback(); });
    };
    while (awaited() && now() < until) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - now()).count();
        if (!serveEvents(static_cast<int>(std::max<decltype(left)>(left, 1)))) {
            return;
        }
    }
}

void WaylandHost::showBackground(const RunColor& color) {
    if (screens_.empty()) {
        return;
    }
    picture_.showBackground(color.color);
    present(color.serial, framesTargeted_ && color.framesChosen ? &color : nullptr);
    backgroundWaits_ = true;
    presentedAt_ = screens_.front()->committedAt();
    backgroundWaits_ = !presentedAt_.has_value();
}

// Every window is told what changed, then each shows the picture now or at
// its next frame callback.
void WaylandHost::present(std::optional<std::uint64_t> serial, const RunColor* framed) {
    const LineRange lines = picture_.dirtyLines();
    for (const std::unique_ptr<WaylandScreen>& screen : screens_) {
        screen->changed(lines);
    }
    picture_.markDrawn();
    for (std::size_t display = 0; display < screens_.size(); ++display) {
        // Displays past those a run tells apart show the colour unwatched.
        const bool watched = serial && display < MOST_FRAMED_DISPLAYS;
        const std::optional<std::uint64_t> target =
            framed != nullptr && watched ? std::optional{framed->targetMsc.at(display)}
                                         : std::nullopt;
        screens_[display]->show(picture_, watched ? serial : std::nullopt, display, target);
    }
}

// The first moment a window's colour is to be committed, if one waits.
std::optional<HostTime> WaylandHost::commitDue() const {
    std::optional<HostTime> first;
    for (const std::unique_ptr<WaylandScreen>& screen : screens_) {
        if (const std::optional<HostTime> due = screen->commitDue();
            due && (!first || *due < *first)) {
            first = due;
        }
    }
    return first;
}

// Handles what the compositor sent within `timeoutMs`: outputs that came or
// went, the windows' configures, frame callbacks and released buffers, keys.
bool WaylandHost::serveEvents(int timeoutMs, std::span<const int> watched) {
    if (!link_ || !lost_.empty()) {
        return false;
    }
    if (!link_->dispatch(timeoutMs, watched)) {
        lost_ = link_->lost();
        closed_ = true;
        return false;
    }
    if (link_->takeOutputsChanged()) {
        followOutputs();
    }
    for (const std::unique_ptr<WaylandScreen>& screen : screens_) {
        screen->serve(picture_);
        closed_ = closed_ || screen->closed();
    }
    if (backgroundWaits_ && !screens_.empty()) {
        presentedAt_ = screens_.front()->committedAt();
        backgroundWaits_ = !presentedAt_.has_value();
    }
    if (WaylandSeat* seat = link_->seat()) {
        seat->repeatUntil(now());
    }
    return true;
}

// An output came or went, or changed: each output shown keeps its window, an
// output gone takes its window with it, and a new one (of those asked for)
// gets one. No output left ends the program as a closed window does.
void WaylandHost::followOutputs() {
    std::erase_if(screens_, [this](const std::unique_ptr<WaylandScreen>& screen) {
        return link_->output(screen->outputName()) == nullptr;
    });
    const std::vector<DesktopDisplay> displays = displaysOf(link_->outputs());
    std::size_t index = 0;
    for (const std::unique_ptr<WaylandOutput>& output : link_->outputs()) {
        if (!output->described) {
            continue;
        }
        const DesktopDisplay& display = displays.at(index++);
        const auto existing = std::find_if(screens_.begin(), screens_.end(),
                                           [&](const std::unique_ptr<WaylandScreen>& s) {
                                               return s->outputName() == output->globalName;
                                           });
        if (existing != screens_.end()) {
            (*existing)->describe(*output);
            continue;
        }
        if (!wanted_.empty() && !isWanted(display, wanted_)) {
            continue;
        }
        std::string why;
        std::unique_ptr<WaylandScreen> screen =
            WaylandScreen::open(*link_, *output, fullScreen_, why);
        if (!screen) {
            std::fprintf(stderr, "vantorel: display %s stays dark: %s\n", display.name.c_str(),
                         why.c_str());
            continue;
        }
        screens_.push_back(std::move(screen));
    }
    if (screens_.empty()) {
        closed_ = true;
        return;
    }
    reportWindows(screens_.size(), refreshInterval());
    picture_.markAllDirty();
    present(std::nullopt);
}

std::optional<HostInput> WaylandHost::takeKey() {
    WaylandSeat* seat = link_ ? link_->seat() : nullptr;
    while (seat != nullptr && !seat->presses().empty()) {
        const XkbPress press = seat->presses().front();
        seat->presses().pop_front();
        switch (press.kind) {
            case XkbPress::Kind::KEY:
                return HostInput::of(press.key);
            case XkbPress::Kind::UNTYPABLE:
                beep();  // a character the PC keyboard cannot type
                break;
            case XkbPress::Kind::TOGGLE_FULL_SCREEN:
                toggleFullScreen();
                break;
            case XkbPress::Kind::NOTHING:
                break;
        }
    }
    return std::nullopt;
}

// How long a wait for events may last: until the blink turns or the key
// held repeats, at most `longest` ms (-1: no bound of its own).
int WaylandHost::waitMs(int longest) const {
    return eventWaitMs(longest < 0 ? LONGEST_WAIT_MS : std::min(longest, LONGEST_WAIT_MS));
}

// The same without a bound of its own: `timeoutMs`, -1 for ever, unless the
// blink turns, the key held repeats or a colour is due to be committed first.
int WaylandHost::eventWaitMs(int timeoutMs) const {
    int timeout = timeoutMs;
    if (picture_.blinks()) {
        const std::chrono::milliseconds at = sinceStart();
        timeout = earlier(timeout, static_cast<int>(std::max<std::chrono::milliseconds::rep>(
                                       (nextBlinkTurn(at) - at).count(), 1)));
    }
    std::optional<HostTime> wake = commitDue();
    if (link_ && link_->seat() != nullptr) {
        if (const std::optional<HostTime> repeat = link_->seat()->nextRepeat();
            repeat && (!wake || *repeat < *wake)) {
            wake = repeat;
        }
    }
    if (wake) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(*wake - now()).count();
        timeout = earlier(timeout, static_cast<int>(std::max<decltype(left)>(left, 0)));
    }
    return timeout;
}

HostInput WaylandHost::readKey(KeyWait wait) {
    for (;;) {
        if (!serveEvents(0) || closed_) {
            return HostInput::close();
        }
        turnBlink();
        if (const std::optional<HostInput> key = takeKey()) {
            return *key;
        }
        if (closed_) {
            return HostInput::close();
        }
        if (wait == KeyWait::POLL || wait.isOver(now())) {
            return HostInput::none();
        }
        if (!serveEvents(waitMs(wait.timeoutMs(now())))) {
            return HostInput::close();
        }
    }
}

// The compositor's connection and the watched descriptors are waited on
// together, the events dispatched after.
HostInput WaylandHost::watch(KeyWait wait) {
    if (const std::optional<HostInput> input = serveWatch()) {
        return *input;
    }
    if (wait.isOver(now())) {
        return HostInput::none();
    }
    if (!serveEvents(eventWaitMs(wait.timeoutMs(now())), wait.watched)) {
        return HostInput::close();
    }
    return serveWatch().value_or(HostInput::none());
}

// The windows' events answered for a watch: CLOSE, or a key of their own.
std::optional<HostInput> WaylandHost::serveWatch() {
    if (!serveEvents(0) || closed_) {
        return HostInput::close();
    }
    turnBlink();
    if (keySource_.isRedirected()) {
        if (WaylandSeat* seat = link_->seat()) {
            seat->presses().clear();  // what is typed into the window is no input then
        }
        return std::nullopt;
    }
    const std::optional<HostInput> key = takeKey();
    return closed_ ? HostInput::close() : key;
}

HostInput WaylandHost::idle() {
    if (!serveEvents(0) || closed_) {
        return HostInput::close();
    }
    turnBlink();
    // The keys come from elsewhere; what is typed into the window is no input.
    if (WaylandSeat* seat = link_->seat()) {
        seat->presses().clear();
    }
    return HostInput::none();
}

HostInput WaylandHost::waitUntil(HostTime time, HostDuration watched) {
    // Below this the wait finishes on the clock alone; above it, the
    // compositor's events wake it.
    constexpr std::chrono::milliseconds EVENT_WAIT_MARGIN{2};
    for (;;) {
        if (!serveEvents(0) || closed_) {
            return HostInput::close();
        }
        const HostTime at = now();
        if (at >= time) {
            return HostInput::none();
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(time - at);
        if (left > EVENT_WAIT_MARGIN) {
            serveEvents(waitMs(static_cast<int>((left - EVENT_WAIT_MARGIN / 2).count())));
            continue;
        }
        // A colour due to be committed meanwhile is, at its time.
        const std::optional<HostTime> due = commitDue();
        sleepUntilPrecisely(due && *due > at ? std::min(time, *due) : time, watched);
    }
}

void WaylandHost::discardTypeAhead() {
    serveEvents(0);
    if (link_ && link_->seat() != nullptr) {
        link_->seat()->presses().clear();
    }
}

void WaylandHost::finish(const DisplayState& /*state*/, ScreenAtEnd /*atEnd*/) {
    bell_.close();
    screens_.clear();
    if (link_ && lost_.empty()) {
        link_->roundtrip();
    }
    link_.reset();
}

HostDuration WaylandHost::refreshInterval() const {
    HostDuration slowest = screens_.empty() ? REFRESH_60_HZ : HostDuration::zero();
    for (const std::unique_ptr<WaylandScreen>& screen : screens_) {
        slowest = std::max(slowest, screen->refresh());
    }
    return slowest;
}

bool WaylandHost::reportsShown() const {
    return !screens_.empty() && screens_.front()->reportsShown();
}

std::optional<ShownReport> WaylandHost::takeShown() {
    for (const std::unique_ptr<WaylandScreen>& screen : screens_) {
        if (!screen->reports().empty()) {
            const ShownReport report = screen->reports().front();
            screen->reports().pop_front();
            return report;
        }
    }
    return std::nullopt;
}

std::optional<std::string> WaylandHost::displayLost() const {
    return lost_.empty() ? std::nullopt : std::optional<std::string>{"vantorel: " + lost_};
}

void WaylandHost::turnBlink() {
    if (picture_.setBlinkPhase(blinkOnAt(sinceStart()))) {
        present(std::nullopt);
    }
}

void WaylandHost::toggleFullScreen() {
    fullScreen_ = !fullScreen_;
    for (const std::unique_ptr<WaylandScreen>& screen : screens_) {
        screen->setFullScreen(fullScreen_);
    }
}

bool listWaylandDisplays(const std::string& display, std::vector<DesktopDisplay>& displays,
                         std::string& why) {
    const std::unique_ptr<WaylandLink> link = WaylandLink::connect(display, why);
    if (!link) {
        return false;
    }
    displays = displaysOf(link->outputs());
    return true;
}

std::chrono::milliseconds WaylandHost::sinceStart() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(now() - start_);
}

}  // namespace vantorel

/*
 * Shows the program's picture in one Wayland window on one output and reports when each picture
 * reached the screen. open() creates the surface and commits it empty; the configure events that
 * follow are only noted by the listeners and take effect in applyConfigure(), at the next serve().
 * show() marks a picture as waiting, and serve() commits it once a size is applied, the previous
 * frame callback has come and its chosen time is reached. Presentation feedback then feeds timing_
 * and reports_. The window holds a plain pointer to the WaylandLink, which must outlive it.
 */
#include "host/window/wayland/wayland_screen.hpp"

#include <presentation-time-client-protocol.h>
#include <wayland-client.h>
#include <xdg-decoration-unstable-v1-client-protocol.h>
#include <xdg-shell-client-protocol.h>

#include <chrono>
#include <climits>

#include "host/window/wayland/wayland_link.hpp"

namespace vantorel {

namespace {

constexpr const char* WINDOW_TITLE = "Vantorel";
constexpr const char* APP_ID = "vantorel";
constexpr int DEFAULT_WIDTH = 960;
constexpr int DEFAULT_HEIGHT = 720;

WaylandScreen& screenOf(void* data) {
    return *static_cast<WaylandScreen*>(data);
}

// The array's size is in bytes, so it is divided by the width of one state to get the count.
bool holdsFullScreen(const wl_array* states) {
    const auto* state = static_cast<const std::uint32_t*>(states->data);
    for (std::size_t i = 0; i < states->size / sizeof(std::uint32_t); ++i) {
        if (state[i] == XDG_TOPLEVEL_STATE_FULLSCREEN) {
            return true;
        }
    }
    return false;
}

void noteToplevelConfigure(void* data, xdg_toplevel* /*toplevel*/, std::int32_t width,
                           std::int32_t height, wl_array* states) {
    screenOf(data).toplevelConfigured(width, height, holdsFullScreen(states));
}
void noteClose(void* data, xdg_toplevel* /*toplevel*/) {
    screenOf(data).closeAsked();
}
// The shell's version 2 sends neither configure_bounds nor wm_capabilities.
constexpr xdg_toplevel_listener TOPLEVEL_LISTENER{noteToplevelConfigure, noteClose, nullptr,
                                                  nullptr};

void noteSurfaceConfigure(void* data, xdg_surface* /*surface*/, std::uint32_t serial) {
    screenOf(data).surfaceConfigured(serial);
}
constexpr xdg_surface_listener SURFACE_LISTENER{noteSurfaceConfigure};

void noteFrameDone(void* data, wl_callback* /*callback*/, std::uint32_t /*time*/) {
    screenOf(data).frameDone();
}
constexpr wl_callback_listener FRAME_LISTENER{noteFrameDone};

void ignoreSyncOutput(void* /*data*/, struct wp_presentation_feedback* /*feedback*/,
                      wl_output* /*output*/) {}
void notePresented(void* data, struct wp_presentation_feedback* feedback, std::uint32_t secondsHigh,
                   std::uint32_t secondsLow, std::uint32_t nanoseconds, std::uint32_t refresh,
                   std::uint32_t sequenceHigh, std::uint32_t sequenceLow, std::uint32_t flags) {
    // The protocol splits 64-bit values into two 32-bit halves. The cast comes before the shift,
    // which would otherwise push the high half out of a 32-bit type: high 1 and low 5 give
    // 4294967301.
    constexpr unsigned HIGH = 32;
    screenOf(data).feedbackPresented(
        feedback, (static_cast<std::uint64_t>(secondsHigh) << HIGH) | secondsLow, nanoseconds,
        refresh, (static_cast<std::uint64_t>(sequenceHigh) << HIGH) | sequenceLow, flags);
}
void noteDiscarded(void* data, struct wp_presentation_feedback* feedback) {
    screenOf(data).feedbackDiscarded(feedback);
}
constexpr wp_presentation_feedback_listener FEEDBACK_LISTENER{ignoreSyncOutput, notePresented,
                                                              noteDiscarded};

void ignoreDecorationMode(void* /*data*/, zxdg_toplevel_decoration_v1* /*decoration*/,
                          std::uint32_t /*mode*/) {}
constexpr zxdg_toplevel_decoration_v1_listener DECORATION_LISTENER{ignoreDecorationMode};

// A period in nanoseconds is 10^12 over the rate in millihertz: 60000 gives 16666666 ns. An output
// that states no rate is taken for 60 Hz, which also keeps the division from zero.
HostDuration refreshOfMillihertz(int millihertz) {
    constexpr std::int64_t PICOSECONDS_PER_SECOND = 1'000'000'000'000;
    if (millihertz <= 0) {
        return REFRESH_60_HZ;
    }
    return std::chrono::duration_cast<HostDuration>(
        std::chrono::nanoseconds{PICOSECONDS_PER_SECOND / millihertz});
}

}  // namespace

// Builds the chain wl_surface, xdg_surface, xdg_toplevel, each step skipped when the one before
// failed, so a single test of the last covers all three. On failure the destructor releases what
// was made.
std::unique_ptr<WaylandScreen> WaylandScreen::open(WaylandLink& link, const WaylandOutput& output,
                                                   bool fullScreen, std::string& why) {
    const WaylandGlobals& globals = link.globals();
    std::unique_ptr<WaylandScreen> screen(new WaylandScreen);
    screen->link_ = &link;
    screen->outputName_ = output.globalName;
    screen->output_ = output.output;
    screen->fullScreen_ = fullScreen;
    // Called before the surface exists, so describe() takes the output's scale without treating it
    // as a change that needs a redraw.
    screen->describe(output);
    screen->surface_ = wl_compositor_create_surface(globals.compositor);
    screen->xdgSurface_ = screen->surface_ != nullptr
                              ? xdg_wm_base_get_xdg_surface(globals.shell, screen->surface_)
                              : nullptr;
    screen->toplevel_ =
        screen->xdgSurface_ != nullptr ? xdg_surface_get_toplevel(screen->xdgSurface_) : nullptr;
    if (screen->toplevel_ == nullptr) {
        why = "cannot open a window on " + displayLine(screen->display_);
        return nullptr;
    }
    xdg_surface_add_listener(screen->xdgSurface_, &SURFACE_LISTENER, screen.get());
    xdg_toplevel_add_listener(screen->toplevel_, &TOPLEVEL_LISTENER, screen.get());
    xdg_toplevel_set_title(screen->toplevel_, WINDOW_TITLE);
    xdg_toplevel_set_app_id(screen->toplevel_, APP_ID);
    // A window out of full screen gets the compositor's frame where it
    // draws frames; elsewhere it has none.
    if (globals.decorations != nullptr) {
        screen->decoration_ = zxdg_decoration_manager_v1_get_toplevel_decoration(
            globals.decorations, screen->toplevel_);
        zxdg_toplevel_decoration_v1_add_listener(screen->decoration_, &DECORATION_LISTENER,
                                                 screen.get());
        zxdg_toplevel_decoration_v1_set_mode(screen->decoration_,
                                             ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE);
    }
    wl_surface_set_buffer_scale(screen->surface_, screen->scale_);
    if (fullScreen) {
        xdg_toplevel_set_fullscreen(screen->toplevel_, screen->output_);
    }
    // The first commit carries no picture: the compositor answers with the
    // window's size.
    wl_surface_commit(screen->surface_);
    return screen;
}

// Roles go before what they were given to: the decoration before its toplevel, the toplevel before
// the xdg_surface, that before the wl_surface. The shell protocols treat another order as an
// error.
WaylandScreen::~WaylandScreen() {
    for (const Feedback& asked : feedbacks_) {
        wp_presentation_feedback_destroy(asked.feedback);
    }
    if (frame_ != nullptr) {
        wl_callback_destroy(frame_);
    }
    if (decoration_ != nullptr) {
        zxdg_toplevel_decoration_v1_destroy(decoration_);
    }
    if (toplevel_ != nullptr) {
        xdg_toplevel_destroy(toplevel_);
    }
    if (xdgSurface_ != nullptr) {
        xdg_surface_destroy(xdgSurface_);
    }
    if (surface_ != nullptr) {
        wl_surface_destroy(surface_);
    }
}

// Takes over the output's current description, keeping the number the display already has.
void WaylandScreen::describe(const WaylandOutput& output) {
    display_ = displayOf(output, display_.number);
    refresh_ = refreshOfMillihertz(output.refreshMillihertz);
    if (output.scale != scale_ && surface_ != nullptr) {
        // A new scale is a new size of the buffers, set with the next
        // configure's picture.
        wholeDamaged_ = true;
        // Serial 0 stands for a configure of the window's own making, which applyConfigure() does
        // not acknowledge; a real one still pending is kept. With a 960x720 window going from
        // scale 1 to 2, the size asked stays 960x720, and the buffers are resized to 1920x1440.
        configureSerial_ = configureSerial_.value_or(0);
        askedWidth_ = askedWidth_ > 0 ? askedWidth_ : width_;
        askedHeight_ = askedHeight_ > 0 ? askedHeight_ : height_;
    }
    scale_ = output.scale;
    logicalWidth_ = output.logicalWidth();
    logicalHeight_ = output.logicalHeight();
}

// Only notes the request. The xdg_surface configure that follows closes the batch, and
// applyConfigure() uses the values after it.
void WaylandScreen::toplevelConfigured(std::int32_t width, std::int32_t height, bool fullScreen) {
    askedWidth_ = width;
    askedHeight_ = height;
    askedFullScreen_ = fullScreen;
}

// A newer serial replaces one not yet answered; acknowledging the latest covers those before it.
void WaylandScreen::surfaceConfigured(std::uint32_t serial) {
    configureSerial_ = serial;
}

// 4:3 within three quarters of the output.
void WaylandScreen::windowedSize(int& width, int& height) const {
    width = DEFAULT_WIDTH;
    height = DEFAULT_HEIGHT;
    // Without a known output size the defaults stand.
    if (logicalWidth_ <= 0 || logicalHeight_ <= 0) {
        return;
    }
    // On a logical 1920x1080 output the picture is fitted into 1440x810.
    const PictureArea area = fitPicture(logicalWidth_ * 3 / 4, logicalHeight_ * 3 / 4);
    width = area.width;
    height = area.height;
}

// Turns the noted configure into a size and buffers. It runs from serve() rather than from the
// listener, so several configures arriving in one dispatch cost one resize.
void WaylandScreen::applyConfigure() {
    if (!configureSerial_) {
        return;
    }
    // The acknowledgement has to precede the commit that answers it, and serve() commits after
    // this.
    if (*configureSerial_ != 0) {
        xdg_surface_ack_configure(xdgSurface_, *configureSerial_);
    }
    configureSerial_.reset();
    int width = askedWidth_;
    int height = askedHeight_;
    // A zero size leaves the choice to the window: the whole output when full screen, otherwise
    // windowedSize().
    if (width <= 0 || height <= 0) {
        if (askedFullScreen_ && logicalWidth_ > 0 && logicalHeight_ > 0) {
            width = logicalWidth_;
            height = logicalHeight_;
        } else {
            windowedSize(width, height);
        }
    }
    // The third test catches a change of scale alone, where the logical size is the same but the
    // buffers' pixels are not.
    if (width != width_ || height != height_ || pictures_.width() != width * scale_) {
        width_ = width;
        height_ = height;
        wholeDamaged_ = true;
        damage_ = {0, WindowPicture::HEIGHT};
        wl_surface_set_buffer_scale(surface_, scale_);
        pictures_.resize(width_ * scale_, height_ * scale_);
    }
    configured_ = true;
    // A configure is answered with a picture of its size.
    waiting_ = true;
}

// Lines are noted twice, for two purposes: damage_ is what the compositor must redraw since the
// last commit, while pictures_ tracks what its buffers have yet to catch up with.
void WaylandScreen::changed(LineRange lines) {
    damage_.add(lines.first, lines.end);
    pictures_.changed(lines);
}

// A picture still waiting is replaced, and its serial with it, so no feedback is ever asked for
// that one. Without a target it goes out as soon as serve() may commit.
void WaylandScreen::show(const WindowPicture& picture, std::optional<std::uint64_t> serial,
                         std::size_t display, std::optional<std::uint64_t> targetMsc) {
    waiting_ = true;
    waitingSerial_ = serial;
    waitingDisplay_ = display;
    waitingTarget_ = targetMsc;
    committedAt_.reset();
    serve(picture);
}

// The moment to call serve() again. Empty when nothing waits, no target was chosen, or the commit
// hangs on an event instead: a size to apply or the frame callback.
std::optional<HostTime> WaylandScreen::commitDue() const {
    if (!waiting_ || !waitingTarget_ || !configured_ || frame_ != nullptr) {
        return std::nullopt;
    }
    return timing_.commitAt(*waitingTarget_);
}

// Meant to be called repeatedly: when a condition is not met it returns with the picture still
// waiting, and a later call tries again. One frame callback outstanding at a time keeps commits
// from running ahead of the compositor.
void WaylandScreen::serve(const WindowPicture& picture) {
    applyConfigure();
    if (!waiting_ || !configured_ || frame_ != nullptr) {
        return;
    }
    if (const std::optional<HostTime> due = commitDue(); due && *due > HostClock::now()) {
        return;  // the compositor has not drawn the frame before the chosen one
    }
    commit(picture);
}

// On failure nothing has been requested and the waiting state is untouched, so the next serve()
// starts over.
bool WaylandScreen::commit(const WindowPicture& picture) {
    // A picture of one colour is that colour's buffer, scaled.
    const bool oneColor = picture.blank() && picture.colors()[0] == picture.borderColor();
    // When no buffer is to be had for the colour, the ordinary path is tried with the same
    // picture.
    const bool attached =
        (oneColor && attachColor(picture.borderColor())) || attachPicture(picture);
    if (!attached) {
        return false;  // no buffer free: the next release brings one
    }
    // The frame callback and the feedback belong to the next commit of the surface, so both are
    // requested before it.
    frame_ = wl_surface_frame(surface_);
    if (frame_ != nullptr) {
        wl_callback_add_listener(frame_, &FRAME_LISTENER, this);
    }
    const HostTime now = HostClock::now();
    askFeedback(now);
    wl_surface_commit(surface_);
    // Sends the commit now instead of at the next dispatch, since its time was chosen. Whatever
    // does not fit in the socket is left for the flush in WaylandLink::dispatch().
    wl_display_flush(link_->display());
    committedAt_ = now;
    waiting_ = false;
    waitingSerial_.reset();
    waitingTarget_.reset();
    return true;
}

// Uses a buffer that already holds the colour where there is one, and fills one otherwise.
bool WaylandScreen::attachColor(std::uint32_t rgb) {
    bool filled = false;
    ShmBuffer* buffer = pictures_.freeFor(link_->globals().shm, rgb, filled);
    if (buffer == nullptr) {
        return false;
    }
    if (!filled) {
        pictures_.filled(*buffer, rgb);
    }
    wl_surface_attach(surface_, buffer->buffer, 0, 0);
    // The rectangle reaches past the buffer; the compositor clips it, so the size need not be
    // known here.
    wl_surface_damage_buffer(surface_, 0, 0, INT32_MAX, INT32_MAX);
    buffer->busy = true;
    // The picture shown next replaces the colour everywhere.
    wholeDamaged_ = true;
    damage_ = {};
    return true;
}

// Two ranges are at work. `stale` is what this buffer has missed since it was last drawn, and
// decides what is painted; damage_ is what differs from the last commit, and decides what the
// compositor is told. With several buffers in turn, the first can be larger than the second.
bool WaylandScreen::attachPicture(const WindowPicture& picture) {
    LineRange stale;
    ShmBuffer* buffer = pictures_.free(link_->globals().shm, stale);
    if (buffer == nullptr) {
        return false;
    }
    scaler_.resize(buffer->width, buffer->height, picture.width());
    // The border is painted only when each picture line is stale, so a new border colour has to be
    // passed to changed() as the whole range.
    const bool whole = stale.first <= 0 && stale.end >= WindowPicture::HEIGHT;
    if (whole) {
        scaler_.drawBorder(picture.borderColor(), buffer->pixels, buffer->width);
    }
    scaler_.draw(picture, stale, buffer->pixels, buffer->width);
    pictures_.drawn(*buffer);
    wl_surface_attach(surface_, buffer->buffer, 0, 0);
    const bool wholeDamage =
        wholeDamaged_ || (damage_.first <= 0 && damage_.end >= WindowPicture::HEIGHT);
    if (wholeDamage) {
        wl_surface_damage_buffer(surface_, 0, 0, INT32_MAX, INT32_MAX);
    } else if (const LineRange rows = scaler_.rowsOf(damage_); !rows.empty()) {
        wl_surface_damage_buffer(surface_, 0, rows.first, buffer->width, rows.end - rows.first);
    }
    // Marked in use until the compositor releases it; drawing into it earlier could change a
    // picture on the screen.
    buffer->busy = true;
    damage_ = {};
    wholeDamaged_ = false;
    return true;
}

// Clearing frame_ is what lets serve() commit again; this does not commit by itself. The time is
// also given to the feedback that waits for it, as the moment the compositor drew.
void WaylandScreen::frameDone() {
    if (frame_ != nullptr) {
        wl_callback_destroy(frame_);
        frame_ = nullptr;
    }
    for (Feedback& asked : feedbacks_) {
        if (asked.awaitsCallback) {
            asked.awaitsCallback = false;
            asked.drawn = HostClock::now();
        }
    }
}

void WaylandScreen::askFeedback(HostTime committed) {
    wp_presentation* presentation = link_->globals().presentation;
    if (presentation == nullptr) {
        return;
    }
    // A compositor that answers none (a window never shown) keeps no more
    // than these waiting.
    constexpr std::size_t MOST_AWAITED = 32;
    // The oldest request is dropped. Destroying its proxy also means no event for it can arrive
    // later, so it gets no report.
    if (feedbacks_.size() == MOST_AWAITED) {
        wp_presentation_feedback_destroy(feedbacks_.front().feedback);
        feedbacks_.pop_front();
    }
    struct wp_presentation_feedback* feedback = wp_presentation_feedback(presentation, surface_);
    if (feedback == nullptr) {
        return;
    }
    wp_presentation_feedback_add_listener(feedback, &FEEDBACK_LISTENER, this);
    // A frame callback answers the latest commit, so older requests must not take its time for
    // theirs.
    for (Feedback& asked : feedbacks_) {
        asked.awaitsCallback = false;
    }
    feedbacks_.push_back(
        {feedback, waitingSerial_, waitingDisplay_, committed, std::nullopt, frame_ != nullptr});
}

bool WaylandScreen::reportsShown() const {
    return link_->globals().presentation != nullptr;
}

// Matches the event to its commit by the proxy's address. The timing is updated for each match,
// but a report is made only for a commit that carried a serial.
void WaylandScreen::feedbackPresented(struct wp_presentation_feedback* feedback,
                                      std::uint64_t seconds, std::uint32_t nanoseconds,
                                      std::uint32_t refresh, std::uint64_t sequence,
                                      std::uint32_t flags) {
    for (auto asked = feedbacks_.begin(); asked != feedbacks_.end(); ++asked) {
        if (asked->feedback != feedback) {
            continue;
        }
        const FrameMark frame{sequence,
                              link_->globals().presentationClock.toHost(seconds, nanoseconds)};
        // A compositor that gives no refresh (sway drawing into an X window)
        // still shows frames at its output's rate.
        timing_.frameShown(
            frame, refresh > 0 ? HostDuration{std::chrono::nanoseconds{refresh}} : refresh_);
        // Stays set once a frame came with sequence 0, which the protocol sends when the output
        // has no frame counter.
        framesUncounted_ = framesUncounted_ || sequence == 0;
        if (asked->drawn) {
            timing_.drawSeen(*asked->drawn, frame);
        }
        // A buffer the display scanned out itself is a flip; one the
        // compositor drew into its own frame, a copy.
        const bool flipped = (flags & WP_PRESENTATION_FEEDBACK_KIND_ZERO_COPY) != 0;
        if (asked->serial) {
            reports_.push_back(ShownReport{*asked->serial, asked->display, frame.at, sequence,
                                           flipped ? PresentMode::FLIP : PresentMode::COPY});
        }
        // Erasing ends the iterator's life, so the loop must stop here; the entry's values were
        // used above.
        feedbacks_.erase(asked);
        break;
    }
    wp_presentation_feedback_destroy(feedback);
}

// The picture still gets its report if it had a serial, so that whoever waits for it is answered.
// timing_ is left alone, since no frame was shown.
void WaylandScreen::feedbackDiscarded(struct wp_presentation_feedback* feedback) {
    for (auto asked = feedbacks_.begin(); asked != feedbacks_.end(); ++asked) {
        if (asked->feedback == feedback) {
            // Replaced before any frame showed it: no frame, no time of its
            // own but that of its commit.
            if (asked->serial) {
                reports_.push_back(ShownReport{*asked->serial, asked->display, asked->committed, 0,
                                               PresentMode::SKIP});
            }
            feedbacks_.erase(asked);
            break;
        }
    }
    wp_presentation_feedback_destroy(feedback);
}

// Sends the wish and leaves the size as it is; the change comes with the configure the compositor
// answers with. fullScreen_ is what was asked for, askedFullScreen_ what the compositor's states
// said.
void WaylandScreen::setFullScreen(bool full) {
    if (full == fullScreen_) {
        return;
    }
    fullScreen_ = full;
    if (full) {
        xdg_toplevel_set_fullscreen(toplevel_, output_);
    } else {
        xdg_toplevel_unset_fullscreen(toplevel_);
    }
}

}  // namespace vantorel

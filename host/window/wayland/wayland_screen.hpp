#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "host/shown_report.hpp"
#include "host/window/desktop_display.hpp"
#include "host/window/wayland/commit_timing.hpp"
#include "host/window/wayland/picture_scaler.hpp"
#include "host/window/wayland/shm_buffers.hpp"
#include "host/window/window_picture.hpp"
#include "platform/clock.hpp"

struct wl_callback;
struct wl_output;
struct wl_surface;
struct xdg_surface;
struct xdg_toplevel;
struct wp_presentation_feedback;
struct zxdg_toplevel_decoration_v1;

namespace vantorel {

class WaylandLink;
struct WaylandOutput;

// One window on one output: an xdg_toplevel full screen on its own output
// (set_fullscreen with that output), or a window of 4:3 within three
// quarters of it, with the compositor's frame where it draws frames
// (xdg-decoration). Its commits are paced by its frame callbacks: a picture
// is committed at once while the compositor has shown the one before, else
// at the next frame callback, the newest picture then; a run's colour with
// a frame chosen for it waits, beyond that, until the compositor has drawn
// the frame before (CommitTiming). Every commit asks for its presentation
// feedback: the frames it reports are what the frames are predicted from. The picture goes
// into wl_shm buffers made once and reused; a picture of one colour (a
// strobe run's, a follower's) is a buffer filled once with that colour and
// attached again while it lasts.
class WaylandScreen {
public:
    // Null, with the reason in `why`, when the window cannot be made.
    static std::unique_ptr<WaylandScreen> open(WaylandLink& link, const WaylandOutput& output,
                                               bool fullScreen, std::string& why);
    WaylandScreen(const WaylandScreen&) = delete;
    WaylandScreen& operator=(const WaylandScreen&) = delete;
    ~WaylandScreen();

    std::uint32_t outputName() const { return outputName_; }
    const DesktopDisplay& display() const { return display_; }
    // The compositor closed the window (its close button, a key of its own).
    bool closed() const { return closed_; }
    // The window has its size: the compositor configured it once.
    bool configured() const { return configured_; }
    // One refresh of its output.
    HostDuration refresh() const { return refresh_; }
    void describe(const WaylandOutput& output);

    // Lines of the picture changed: the next picture shown draws them.
    void changed(LineRange lines);
    // Shows the picture as it stands: now, or at the next frame callback,
    // or for frame `targetMsc` of the output when one is chosen. A run's
    // colour (`serial`) is watched: the compositor says when it was shown,
    // reported as display `display`.
    void show(const WindowPicture& picture, std::optional<std::uint64_t> serial,
              std::size_t display, std::optional<std::uint64_t> targetMsc = std::nullopt);
    // When the picture waiting is to be committed, while it waits for a
    // time and not for the compositor.
    std::optional<HostTime> commitDue() const;
    // After a dispatch: takes the compositor's configure, and commits at a
    // frame callback or a buffer's release what waited for one.
    void serve(const WindowPicture& picture);
    // When the picture shown last was committed; nullopt while it waits.
    std::optional<HostTime> committedAt() const { return committedAt_; }
    // What the compositor said of the pictures watched, oldest first.
    std::deque<ShownReport>& reports() { return reports_; }
    // Whether each picture watched will be reported.
    bool reportsShown() const;
    // Whether a commit's presentation feedback is still to come from a
    // compositor that has sent some (one that never does is not waited for).
    bool awaitsFeedback() const {
        return !feedbacks_.empty() && (timing_.lastFrame() || framesUncounted_);
    }
    // The output's frames as the compositor reported them.
    const CommitTiming& timing() const { return timing_; }
    // Whether the compositor reported frames without a counter (msc 0).
    bool framesUncounted() const { return framesUncounted_; }

    bool fullScreen() const { return fullScreen_; }
    void setFullScreen(bool full);

    // The listeners' work.
    void toplevelConfigured(std::int32_t width, std::int32_t height, bool fullScreen);
    void surfaceConfigured(std::uint32_t serial);
    void closeAsked() { closed_ = true; }
    void frameDone();
    void feedbackPresented(struct wp_presentation_feedback* feedback, std::uint64_t seconds,
                           std::uint32_t nanoseconds, std::uint32_t refresh, std::uint64_t sequence,
                           std::uint32_t flags);
    void feedbackDiscarded(struct wp_presentation_feedback* feedback);

private:
    WaylandScreen() = default;
    void applyConfigure();
    bool commit(const WindowPicture& picture);
    bool attachColor(std::uint32_t rgb);
    bool attachPicture(const WindowPicture& picture);
    void askFeedback(HostTime committed);
    void windowedSize(int& width, int& height) const;

    struct Feedback {
        struct wp_presentation_feedback* feedback = nullptr;
        // A run's colour, reported; other pictures only tell the frames.
        std::optional<std::uint64_t> serial;
        std::size_t display = 0;
        HostTime committed;
        // When the commit's frame callback came: the compositor drew it.
        std::optional<HostTime> drawn;
        bool awaitsCallback = false;
    };

    WaylandLink* link_ = nullptr;
    std::uint32_t outputName_ = 0;
    wl_output* output_ = nullptr;
    DesktopDisplay display_;
    HostDuration refresh_ = REFRESH_60_HZ;
    int scale_ = 1;
    int logicalWidth_ = 0;
    int logicalHeight_ = 0;
    wl_surface* surface_ = nullptr;
    xdg_surface* xdgSurface_ = nullptr;
    xdg_toplevel* toplevel_ = nullptr;
    zxdg_toplevel_decoration_v1* decoration_ = nullptr;
    wl_callback* frame_ = nullptr;

    // The size the compositor asks for (0: the window's choice), the serial
    // to acknowledge, and the size in use, in surface units.
    std::int32_t askedWidth_ = 0;
    std::int32_t askedHeight_ = 0;
    bool askedFullScreen_ = false;
    std::optional<std::uint32_t> configureSerial_;
    int width_ = 0;
    int height_ = 0;
    bool configured_ = false;
    bool fullScreen_ = true;
    bool closed_ = false;

    PictureBuffers pictures_;
    PictureScaler scaler_;
    // What the compositor has not been shown yet: lines of the picture, and
    // the whole window (a new size, a colour shown before).
    LineRange damage_{0, WindowPicture::HEIGHT};
    bool wholeDamaged_ = true;
    // A picture waits for the frame callback or a free buffer.
    bool waiting_ = false;
    std::optional<std::uint64_t> waitingSerial_;
    std::size_t waitingDisplay_ = 0;
    std::optional<std::uint64_t> waitingTarget_;
    CommitTiming timing_;
    bool framesUncounted_ = false;
    std::optional<HostTime> committedAt_;
    std::deque<Feedback> feedbacks_;
    std::deque<ShownReport> reports_;
};

}  // namespace vantorel

#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "host/shown_report.hpp"
#include "platform/clock.hpp"

struct SDL_Window;

namespace vantorel {

// When each picture presented in a window on X11 reached the screen, told by
// the X server's Present extension on a connection of its own to the
// window's server; SDL keeps drawing in the window and reading its input on
// its own connection. After each present it asks to be told of the next
// frame (PresentNotifyMSC): the picture is in the window by then, so that
// frame is the first to show it. That is the lighter way: measured on Xvfb
// at 1024x768 (600 frames of a full-window fill), the X server spent 0.25 ms
// a frame on the fill alone, 0.30 ms with a NotifyMSC per frame, and
// 0.72 ms drawing into a pixmap presented with PresentPixmap, which copies
// it into the window once more and would take the drawing from SDL.
// Elsewhere (Wayland, a build without xcb-present, a server without
// Present) there is none.
class PresentFeedback {
public:
    static std::optional<PresentFeedback> open(SDL_Window* window);

    // The picture of the run's colour `serial` is in the window now.
    void askWhenShown(std::uint64_t serial);
    // The next report the server sent, in the order of the presents asked
    // about; nullopt when none has come. Never waits.
    std::optional<ShownReport> take();
    // Whether every present asked about will be reported: false once the
    // connection failed.
    bool working() const;

private:
    // The connection and the presents asked about, in the build's source.
    struct Connection;
    struct ConnectionCloser {
        void operator()(Connection* connection) const;
    };
    explicit PresentFeedback(std::unique_ptr<Connection, ConnectionCloser> connection)
        : connection_(std::move(connection)) {}

    std::unique_ptr<Connection, ConnectionCloser> connection_;
};

}  // namespace vantorel

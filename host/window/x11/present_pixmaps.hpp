#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "host/shown_report.hpp"
#include "platform/clock.hpp"

struct SDL_Window;

namespace vantorel {

// A strobe run's colours shown in one window on X11 by the X server itself,
// each at the frame chosen for it, through the Present extension on a
// connection of its own to the window's server (SDL keeps drawing the
// window and reading its input on its own connection).
//
// During a run the screen is one colour, so no picture is uploaded per
// colour: a few pixmaps of the window's size are filled on the server with
// a solid colour and presented to the window with PresentPixmap for a frame
// (target_msc). The server copies or flips each at the start of that frame,
// so a colour never changes in the middle of a scan-out, and answers with
// its completion (when the frame began, its number, copy, flip or skip) and,
// once the pixmap is free again, its IdleNotify: only then is a pixmap
// filled anew. A pixmap that already holds the colour is presented again
// as it is, so a run of white and black fills nothing after its first two
// colours. The pixmaps are made before a run (again when the window's size
// changed), with the window's last frame asked of the server then, so
// nothing in the timed path waits for an answer.
// Elsewhere (Wayland, a build without xcb-present, a server without
// Present) there is none, and open() says why.
class PresentPixmaps {
public:
    static std::optional<PresentPixmaps> open(SDL_Window* window, std::string& why);

    // What a run starts from: the window's display's last frame, and the
    // time from one of its frames to the next as the server counts them.
    struct Frames {
        FrameMark last;
        HostDuration refresh{};
    };
    // Before a run: the pixmaps made for the window's size, and the frames
    // of the window's display; their refresh is measured once, at the first
    // run (a server's frame clock need not run at the mode's rate). Nullopt,
    // with the reason, when the window cannot be presented to (not mapped
    // yet, the connection lost).
    std::optional<Frames> prepare(std::string& why);
    // Queues `rgb` (0xRRGGBB) for frame `targetMsc`; the completion will be
    // reported as colour `serial`. False when no pixmap could take it (all
    // busy with other colours) or the connection failed: the colour was not
    // queued.
    bool present(std::uint64_t serial, std::uint32_t rgb, std::uint64_t targetMsc);
    // The next completion of a colour presented, for display `display`;
    // nullopt when none has come. Never waits.
    std::optional<ShownReport> take(std::size_t display);
    // Whether every colour presented will be reported.
    bool working() const;

private:
    // The connection, the pixmaps and the colours in flight, in the build's
    // source.
    struct Connection;
    struct ConnectionCloser {
        void operator()(Connection* connection) const;
    };
    explicit PresentPixmaps(std::unique_ptr<Connection, ConnectionCloser> connection)
        : connection_(std::move(connection)) {}

    std::unique_ptr<Connection, ConnectionCloser> connection_;
};

}  // namespace vantorel

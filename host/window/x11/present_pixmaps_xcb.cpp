#include <SDL.h>
#include <SDL_syswm.h>
#include <poll.h>
#include <xcb/present.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "host/window/x11/present_pixmaps.hpp"

namespace vantorel {

namespace {

// Pixmaps in turn: a colour queued a frame ahead, the one on the screen,
// and one the server is done with. A rainbow would need 15 to keep one per
// colour; three cost a full-screen run three window-sized pixmaps.
constexpr std::size_t PIXMAPS = 3;
// Colours queued and not yet completed; more means the server stopped
// answering, and the oldest are given up.
constexpr std::size_t MOST_IN_FLIGHT = 64;
// How long a run's start waits for the server to tell the window's frame.
constexpr int FRAME_ANSWER_MS = 500;
// While no colour is in flight, a frame is asked for this many frames on,
// so that a run's frame clock stays fed through a long rest (half a second
// at 60 Hz). Not sooner: every answer wakes the server, and one asked for
// a frame in which no colour is shown is a wake-up of its own (measured in
// docs/benchmarks.md). While colours are in flight their completions feed
// the clock, and none is asked.
constexpr std::uint64_t IDLE_FRAMES_ASKED = 30;

// The X server's unadjusted system time is CLOCK_MONOTONIC in microseconds,
// the clock HostTime counts in.
HostTime fromUst(std::uint64_t ust) {
    return HostTime{std::chrono::duration_cast<HostDuration>(
        std::chrono::microseconds{static_cast<std::int64_t>(ust)})};
}

PresentMode modeOf(std::uint8_t mode) {
    switch (mode) {
        case XCB_PRESENT_COMPLETE_MODE_FLIP:
            return PresentMode::FLIP;
        case XCB_PRESENT_COMPLETE_MODE_SKIP:
            return PresentMode::SKIP;
        default:
            return PresentMode::COPY;  // a suboptimal copy is a copy too
    }
}

// Where a channel of 0xRRGGBB goes in the window's pixel value.
struct Channel {
    int shift = 0;
    int bits = 8;
};

Channel channelOf(std::uint32_t mask) {
    if (mask == 0) {
        return {};
    }
    return {std::countr_zero(mask), std::popcount(mask)};
}

template <typename Reply>
using ReplyPtr = std::unique_ptr<Reply, decltype(&std::free)>;

template <typename Reply>
ReplyPtr<Reply> owned(Reply* reply) {
    return ReplyPtr<Reply>(reply, &std::free);
}

}  // namespace

struct PresentPixmaps::Connection {
    struct Pixmap {
        xcb_pixmap_t id = 0;
        std::optional<std::uint32_t> rgb;
        int uses = 0;  // presents the server has not said it is done with
    };
    struct InFlight {
        std::uint32_t presentSerial = 0;
        std::uint64_t colorSerial = 0;
    };

    xcb_connection_t* x = nullptr;
    xcb_window_t window = 0;
    xcb_gcontext_t gc = 0;
    std::uint8_t presentOpcode = 0;
    std::uint32_t presentSerial = 0;
    std::array<Channel, 3> channels{};  // red, green, blue
    int width = 0;
    int height = 0;
    std::uint8_t depth = 0;
    std::array<Pixmap, PIXMAPS> pixmaps{};
    std::array<InFlight, MOST_IN_FLIGHT> inFlight{};
    std::size_t inFlightCount = 0;
    std::array<ShownReport, MOST_IN_FLIGHT> reports{};
    std::size_t reportCount = 0;
    // The answer to the frame asked for at a run's start.
    std::optional<FrameMark> frameAnswer;
    std::uint32_t frameQuestion = 0;
    // The display's refresh as the server counts frames, once measured.
    HostDuration refresh{};
    // The frame asked for while no colour is in flight (0: none asked);
    // the chain ends when the run no longer reads its answers.
    std::uint32_t idleQuestion = 0;

    std::uint32_t pixelOf(std::uint32_t rgb) const;
    bool readVisual(std::string& why);
    void handle(const xcb_generic_event_t* event);
    void complete(const xcb_present_complete_notify_event_t& complete);
    void pollEvents();
    bool makePixmaps(std::string& why);
    void freePixmaps();
    bool askFrame(std::uint64_t msc, std::string& why);
    void measureRefresh();
    void askIfIdle(std::uint64_t msc);
    void report(const ShownReport& shown);
};

std::uint32_t PresentPixmaps::Connection::pixelOf(std::uint32_t rgb) const {
    std::uint32_t pixel = 0;
    for (std::size_t c = 0; c < channels.size(); ++c) {
        const std::uint32_t value = (rgb >> (16 - 8 * c)) & 0xFFU;
        const Channel& channel = channels.at(c);
        const std::uint32_t scaled =
            channel.bits >= 8 ? value << (channel.bits - 8) : value >> (8 - channel.bits);
        pixel |= scaled << channel.shift;
    }
    return pixel;
}

// The window's visual, for turning a colour into its pixel value.
bool PresentPixmaps::Connection::readVisual(std::string& why) {
    const auto attributes =
        owned(xcb_get_window_attributes_reply(x, xcb_get_window_attributes(x, window), nullptr));
    if (!attributes) {
        why = "the X server does not describe the window";
        return false;
    }
    for (auto screens = xcb_setup_roots_iterator(xcb_get_setup(x)); screens.rem != 0;
         xcb_screen_next(&screens)) {
        for (auto depths = xcb_screen_allowed_depths_iterator(screens.data); depths.rem != 0;
             xcb_depth_next(&depths)) {
            for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem != 0;
                 xcb_visualtype_next(&visuals)) {
                const bool masked = visuals.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR ||
                                    visuals.data->_class == XCB_VISUAL_CLASS_DIRECT_COLOR;
                if (visuals.data->visual_id == attributes->visual && masked) {
                    channels = {channelOf(visuals.data->red_mask),
                                channelOf(visuals.data->green_mask),
                                channelOf(visuals.data->blue_mask)};
                    return true;
                }
            }
        }
    }
    why = "the window's visual has no colour masks";
    return false;
}

void PresentPixmaps::Connection::handle(const xcb_generic_event_t* event) {
    if ((event->response_type & 0x7F) != XCB_GE_GENERIC) {
        return;
    }
    const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
    if (generic->extension != presentOpcode) {
        return;
    }
    if (generic->event_type == XCB_PRESENT_COMPLETE_NOTIFY) {
        complete(*reinterpret_cast<const xcb_present_complete_notify_event_t*>(event));
    } else if (generic->event_type == XCB_PRESENT_IDLE_NOTIFY) {
        const auto* idle = reinterpret_cast<const xcb_present_idle_notify_event_t*>(event);
        for (Pixmap& pixmap : pixmaps) {
            if (pixmap.id == idle->pixmap && pixmap.uses > 0) {
                --pixmap.uses;
            }
        }
    }
}

void PresentPixmaps::Connection::complete(const xcb_present_complete_notify_event_t& complete) {
    if (complete.kind == XCB_PRESENT_COMPLETE_KIND_NOTIFY_MSC) {
        if (complete.serial == frameQuestion) {
            frameAnswer = FrameMark{complete.msc, fromUst(complete.ust)};
        } else if (complete.serial == idleQuestion) {
            idleQuestion = 0;
            report(ShownReport{0, 0, fromUst(complete.ust), complete.msc, PresentMode::UNKNOWN});
            askIfIdle(complete.msc);
        }
        return;
    }
    const auto first = inFlight.begin();
    const auto last = first + static_cast<std::ptrdiff_t>(inFlightCount);
    const auto found = std::find_if(
        first, last, [&](const InFlight& f) { return f.presentSerial == complete.serial; });
    if (found == last) {
        return;
    }
    report(ShownReport{found->colorSerial, 0, fromUst(complete.ust), complete.msc,
                       modeOf(complete.mode)});
    // The server completes presents in order: those before it are done too.
    std::move(found + 1, last, first);
    inFlightCount -= static_cast<std::size_t>(found + 1 - first);
    askIfIdle(complete.msc);
}

void PresentPixmaps::Connection::report(const ShownReport& shown) {
    if (reportCount == reports.size()) {
        // Nobody read them: the oldest go.
        std::move(reports.begin() + 1, reports.end(), reports.begin());
        --reportCount;
    }
    reports.at(reportCount++) = shown;
}

// After frame `msc` was reported: with no colour in flight and none asked
// yet, a frame some way on, so the clock still hears of the display.
void PresentPixmaps::Connection::askIfIdle(std::uint64_t msc) {
    if (inFlightCount != 0 || idleQuestion != 0) {
        return;
    }
    idleQuestion = ++presentSerial;
    xcb_present_notify_msc(x, window, idleQuestion, msc + IDLE_FRAMES_ASKED, 0, 0);
    xcb_flush(x);
}

void PresentPixmaps::Connection::pollEvents() {
    while (xcb_generic_event_t* event = xcb_poll_for_event(x)) {
        handle(event);
        std::free(event);
    }
}

bool PresentPixmaps::Connection::makePixmaps(std::string& why) {
    for (Pixmap& pixmap : pixmaps) {
        pixmap.id = xcb_generate_id(x);
        pixmap.rgb.reset();
        pixmap.uses = 0;
        const xcb_void_cookie_t made = xcb_create_pixmap_checked(
            x, depth, pixmap.id, window, static_cast<std::uint16_t>(width),
            static_cast<std::uint16_t>(height));
        if (xcb_generic_error_t* error = xcb_request_check(x, made)) {
            std::free(error);
            pixmap.id = 0;
            why = "the X server made no pixmap of the window's size";
            return false;
        }
    }
    return true;
}

void PresentPixmaps::Connection::freePixmaps() {
    for (Pixmap& pixmap : pixmaps) {
        if (pixmap.id != 0) {
            xcb_free_pixmap(x, pixmap.id);
        }
        pixmap = Pixmap{};
    }
}

// Frame `msc` of the window's display, answered as it begins; for one that
// has passed (0) the server answers at once with the frame it is in.
bool PresentPixmaps::Connection::askFrame(std::uint64_t msc, std::string& why) {
    frameAnswer.reset();
    frameQuestion = ++presentSerial;
    xcb_present_notify_msc(x, window, frameQuestion, msc, 0, 0);
    xcb_flush(x);
    pollfd wait{xcb_get_file_descriptor(x), POLLIN, 0};
    const HostTime until = HostClock::now() + std::chrono::milliseconds{FRAME_ANSWER_MS};
    while (!frameAnswer && xcb_connection_has_error(x) == 0 && HostClock::now() < until) {
        pollEvents();
        if (!frameAnswer) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(until - HostClock::now());
            ::poll(&wait, 1, static_cast<int>(std::max<std::int64_t>(1, left.count())));
        }
    }
    if (!frameAnswer || frameAnswer->at.time_since_epoch() == HostDuration::zero()) {
        why = "the X server did not tell the window's frame";
        return false;
    }
    return true;
}

// Two frames on from the last one: their span is the refresh the server's
// frame counter keeps, which a virtual or odd display may not share with
// its mode.
void PresentPixmaps::Connection::measureRefresh() {
    constexpr std::uint64_t FRAMES = 2;
    const FrameMark first = *frameAnswer;
    std::string why;
    if (askFrame(first.msc + FRAMES, why) && frameAnswer->msc > first.msc &&
        frameAnswer->at > first.at) {
        refresh =
            (frameAnswer->at - first.at) / static_cast<std::int64_t>(frameAnswer->msc - first.msc);
    }
}

void PresentPixmaps::ConnectionCloser::operator()(Connection* connection) const {
    if (connection->x != nullptr) {
        xcb_disconnect(connection->x);
    }
    delete connection;
}

namespace {

// Whether the server has Present and sends this connection the window's
// completions and idle pixmaps.
bool selectEvents(xcb_connection_t* x, xcb_window_t window, std::uint8_t& opcode,
                  std::string& why) {
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(x, &xcb_present_id);
    if (extension == nullptr || extension->present == 0) {
        why = "the X server has no Present extension";
        return false;
    }
    opcode = extension->major_opcode;
    if (!owned(xcb_present_query_version_reply(
            x, xcb_present_query_version(x, XCB_PRESENT_MAJOR_VERSION, XCB_PRESENT_MINOR_VERSION),
            nullptr))) {
        why = "the X server's Present extension does not answer";
        return false;
    }
    const xcb_void_cookie_t selected = xcb_present_select_input_checked(
        x, xcb_generate_id(x), window,
        XCB_PRESENT_EVENT_MASK_COMPLETE_NOTIFY | XCB_PRESENT_EVENT_MASK_IDLE_NOTIFY);
    if (xcb_generic_error_t* error = xcb_request_check(x, selected)) {
        std::free(error);
        why = "the X server's Present extension refused the window";
        return false;
    }
    return true;
}

}  // namespace

std::optional<PresentPixmaps> PresentPixmaps::open(SDL_Window* window, std::string& why) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE ||
        info.subsystem != SDL_SYSWM_X11) {
        why = "not a window on X11";
        return std::nullopt;
    }
    // The server SDL's window is on, whatever DISPLAY says now.
    std::unique_ptr<Connection, ConnectionCloser> connection(new Connection);
    connection->x = xcb_connect(DisplayString(info.info.x11.display), nullptr);
    connection->window = static_cast<xcb_window_t>(info.info.x11.window);
    if (xcb_connection_has_error(connection->x) != 0) {
        why = "no second connection to the X server";
        return std::nullopt;
    }
    if (!selectEvents(connection->x, connection->window, connection->presentOpcode, why) ||
        !connection->readVisual(why)) {
        return std::nullopt;
    }
    connection->gc = xcb_generate_id(connection->x);
    xcb_create_gc(connection->x, connection->gc, connection->window, 0, nullptr);
    return PresentPixmaps(std::move(connection));
}

std::optional<PresentPixmaps::Frames> PresentPixmaps::prepare(std::string& why) {
    Connection& c = *connection_;
    if (!working()) {
        why = "the connection to the X server was lost";
        return std::nullopt;
    }
    const auto attributes = owned(
        xcb_get_window_attributes_reply(c.x, xcb_get_window_attributes(c.x, c.window), nullptr));
    const auto geometry =
        owned(xcb_get_geometry_reply(c.x, xcb_get_geometry(c.x, c.window), nullptr));
    if (!attributes || !geometry || attributes->map_state != XCB_MAP_STATE_VIEWABLE) {
        why = "the window is not mapped yet";
        return std::nullopt;
    }
    // A frame asked for during the last run is not this run's: its answer
    // starts no chain.
    c.idleQuestion = 0;
    c.pollEvents();
    if (geometry->width != c.width || geometry->height != c.height || geometry->depth != c.depth ||
        c.pixmaps.front().id == 0) {
        c.freePixmaps();
        c.width = geometry->width;
        c.height = geometry->height;
        c.depth = geometry->depth;
        if (!c.makePixmaps(why)) {
            return std::nullopt;
        }
    }
    // The frame the display is in, at once; its time is not always that
    // frame's start (a server whose frames are a timer of its own answers
    // with the time it was asked), so the next frame is waited for: the
    // server tells it as it begins.
    if (!c.askFrame(0, why) || !c.askFrame(c.frameAnswer->msc + 1, why)) {
        return std::nullopt;
    }
    if (c.refresh <= HostDuration::zero()) {
        c.measureRefresh();
    }
    // The run's first colour is queued at once: its completion is the
    // first report, and none is asked before it.
    const Frames frames{*c.frameAnswer, c.refresh};
    c.reportCount = 0;
    return frames;
}

bool PresentPixmaps::present(std::uint64_t serial, std::uint32_t rgb, std::uint64_t targetMsc) {
    Connection& c = *connection_;
    if (!working() || c.pixmaps.front().id == 0) {
        return false;
    }
    c.pollEvents();
    // A pixmap that holds the colour already is presented again as it is,
    // even while the server still shows it: nothing in it changes.
    auto pixmap = std::find_if(c.pixmaps.begin(), c.pixmaps.end(),
                               [&](const Connection::Pixmap& p) { return p.rgb == rgb; });
    if (pixmap == c.pixmaps.end()) {
        pixmap = std::find_if(c.pixmaps.begin(), c.pixmaps.end(),
                              [](const Connection::Pixmap& p) { return p.uses == 0; });
        if (pixmap == c.pixmaps.end()) {
            return false;
        }
        const std::uint32_t pixel = c.pixelOf(rgb);
        xcb_change_gc(c.x, c.gc, XCB_GC_FOREGROUND, &pixel);
        const xcb_rectangle_t whole{0, 0, static_cast<std::uint16_t>(c.width),
                                    static_cast<std::uint16_t>(c.height)};
        xcb_poly_fill_rectangle(c.x, pixmap->id, c.gc, 1, &whole);
        pixmap->rgb = rgb;
    }
    if (c.inFlightCount == c.inFlight.size()) {
        std::move(c.inFlight.begin() + 1, c.inFlight.end(), c.inFlight.begin());
        --c.inFlightCount;
    }
    const std::uint32_t presentSerial = ++c.presentSerial;
    c.inFlight.at(c.inFlightCount++) = {presentSerial, serial};
    ++pixmap->uses;
    xcb_present_pixmap(c.x, c.window, pixmap->id, presentSerial, 0, 0, 0, 0, 0, 0, 0,
                       XCB_PRESENT_OPTION_NONE, targetMsc, 0, 0, 0, nullptr);
    xcb_flush(c.x);
    return true;
}

std::optional<ShownReport> PresentPixmaps::take(std::size_t display) {
    Connection& c = *connection_;
    if (working()) {
        c.pollEvents();
    }
    if (c.reportCount == 0) {
        return std::nullopt;
    }
    ShownReport report = c.reports.front();
    std::move(c.reports.begin() + 1, c.reports.begin() + static_cast<std::ptrdiff_t>(c.reportCount),
              c.reports.begin());
    --c.reportCount;
    report.display = display;
    return report;
}

bool PresentPixmaps::working() const {
    return connection_ && xcb_connection_has_error(connection_->x) == 0;
}

}  // namespace vantorel

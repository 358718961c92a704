/*
 * Tells when pictures reached the screen over a second X connection, matching each answer of the
 * server to its request by serial number. Opening selects completion events for SDL's window;
 * after that a request is sent and remembered in a queue, and polling turns a completion event
 * into a report by finding its serial there. The connection and the queue live in one heap object
 * that the methods share. Once the connection has an error, nothing more is asked or read.
 */
#include <SDL.h>
#include <SDL_syswm.h>
#include <xcb/present.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <string_view>

#include "host/window/x11/present_feedback.hpp"

namespace vantorel {

namespace {

// Presents asked about and not yet reported; more means the server stopped
// answering, and the oldest are given up.
constexpr std::size_t MOST_ASKED = 256;

ShownMode modeOf(std::uint8_t mode) {
    switch (mode) {
        case XCB_PRESENT_COMPLETE_MODE_FLIP:
            return ShownMode::FLIP;
        case XCB_PRESENT_COMPLETE_MODE_SKIP:
            return ShownMode::SKIP;
        default:
            return ShownMode::COPY;  // a suboptimal copy is a copy too
    }
}

// The X server's unadjusted system time is CLOCK_MONOTONIC in microseconds,
// the clock HostTime counts in.
HostTime fromUst(std::uint64_t ust) {
    // The cast keeps this right whatever tick HostDuration has: a ust of 2500000 is 2.5 seconds on
    // the clock.
    return HostTime{std::chrono::duration_cast<HostDuration>(
        std::chrono::microseconds{static_cast<std::int64_t>(ust)})};
}

}  // namespace

struct PresentFeedback::Connection {
    struct Asked {
        std::uint32_t serial = 0;
        std::uint64_t color = 0;
    };
    xcb_connection_t* x = nullptr;
    xcb_window_t window = 0;
    // The server hands this number out at run time, so events are compared with the stored value
    // and not with a constant.
    std::uint8_t presentOpcode = 0;
    // Raised before each request, so the first one carries 1.
    std::uint32_t serial = 0;
    std::deque<Asked> asked;
};

void PresentFeedback::ConnectionCloser::operator()(Connection* connection) const {
    // xcb_connect gives back an object even when it fails, and that one too must go through
    // xcb_disconnect; a failed open() therefore ends here as well.
    if (connection->x != nullptr) {
        xcb_disconnect(connection->x);
    }
    delete connection;
}

namespace {

// Whether the server has Present and sends this connection the window's
// completions.
bool selectCompletions(xcb_connection_t* x, xcb_window_t window, std::uint8_t& opcode) {
    // This reply belongs to xcb's own cache and must not be freed, unlike the version reply below.
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(x, &xcb_present_id);
    if (extension == nullptr || extension->present == 0) {
        return false;
    }
    opcode = extension->major_opcode;
    xcb_present_query_version_reply_t* version = xcb_present_query_version_reply(
        x, xcb_present_query_version(x, XCB_PRESENT_MAJOR_VERSION, XCB_PRESENT_MINOR_VERSION),
        nullptr);
    if (version == nullptr) {
        return false;
    }
    std::free(version);
    // The checked form lets xcb_request_check wait for a refusal here; unchecked, the error would
    // turn up later among the events.
    const xcb_void_cookie_t selected = xcb_present_select_input_checked(
        x, xcb_generate_id(x), window, XCB_PRESENT_EVENT_MASK_COMPLETE_NOTIFY);
    xcb_generic_error_t* error = xcb_request_check(x, selected);
    if (error != nullptr) {
        std::free(error);
        return false;
    }
    return true;
}

}  // namespace

std::optional<PresentFeedback> PresentFeedback::open(SDL_Window* window) {
    SDL_SysWMinfo info;
    // SDL reads the version to learn which layout of the struct the caller was built with, so it
    // is filled in before the call.
    SDL_VERSION(&info.version);
    if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE ||
        info.subsystem != SDL_SYSWM_X11) {
        return std::nullopt;
    }
    // The server SDL's window is on, whatever DISPLAY says now.
    std::unique_ptr<Connection, ConnectionCloser> connection(new Connection);
    connection->x = xcb_connect(DisplayString(info.info.x11.display), nullptr);
    connection->window = static_cast<xcb_window_t>(info.info.x11.window);
    if (xcb_connection_has_error(connection->x) != 0 ||
        !selectCompletions(connection->x, connection->window, connection->presentOpcode)) {
        return std::nullopt;
    }
    return PresentFeedback(std::move(connection));
}

void PresentFeedback::askWhenShown(std::uint64_t color) {
    Connection& c = *connection_;
    if (!working()) {
        return;
    }
    // Divisor 1 and remainder 0 with no target: the next frame to begin.
    xcb_present_notify_msc(c.x, c.window, ++c.serial, 0, 1, 0);
    xcb_flush(c.x);
    c.asked.push_back({c.serial, color});
    // The 257th unanswered request pushes out the first. An answer that still comes for it finds
    // no entry and is passed over.
    if (c.asked.size() > MOST_ASKED) {
        c.asked.pop_front();
    }
}

std::optional<ShownReport> PresentFeedback::take() {
    Connection& c = *connection_;
    // Events that give no report are freed and the loop reads on, so nullopt means that no event
    // is left or the connection failed.
    while (working()) {
        xcb_generic_event_t* event = xcb_poll_for_event(c.x);
        if (event == nullptr) {
            return std::nullopt;
        }
        std::optional<ShownReport> report;
        const auto* complete = reinterpret_cast<const xcb_present_complete_notify_event_t*>(event);
        // The top bit only marks an event sent by another client and is masked off. Generic events
        // are shared by extensions, so the opcode and type are checked before the serial is used.
        if ((event->response_type & 0x7F) == XCB_GE_GENERIC &&
            complete->extension == c.presentOpcode &&
            complete->event_type == XCB_PRESENT_COMPLETE_NOTIFY) {
            // With 5, 6 and 7 waiting, an answer to 6 reports 6, drops 5 with it and leaves 7.
            const auto asked = std::find_if(
                c.asked.begin(), c.asked.end(),
                [&](const Connection::Asked& a) { return a.serial == complete->serial; });
            if (asked != c.asked.end()) {
                report = ShownReport{asked->color, 0, fromUst(complete->ust), complete->msc,
                                     modeOf(complete->mode)};
                // Those asked before it and not reported never will be.
                c.asked.erase(c.asked.begin(), asked + 1);
            }
        }
        std::free(event);
        if (report) {
            return report;
        }
    }
    return std::nullopt;
}

bool PresentFeedback::working() const {
    return connection_ && xcb_connection_has_error(connection_->x) == 0;
}

}  // namespace vantorel

#include "host/window/x11/present_pixmaps.hpp"

namespace vantorel {

// This build has no xcb-present: the window shows every colour as a picture.
struct PresentPixmaps::Connection {};

void PresentPixmaps::ConnectionCloser::operator()(Connection* connection) const {
    delete connection;
}

std::optional<PresentPixmaps> PresentPixmaps::open(SDL_Window* /*window*/, std::string& why) {
    why = "this build has no xcb-present";
    return std::nullopt;
}

std::optional<PresentPixmaps::Frames> PresentPixmaps::prepare(std::string& why) {
    why = "this build has no xcb-present";
    return std::nullopt;
}

bool PresentPixmaps::present(std::uint64_t /*serial*/, std::uint32_t /*rgb*/,
                             std::uint64_t /*targetMsc*/) {
    return false;
}

std::optional<ShownReport> PresentPixmaps::take(std::size_t /*display*/) {
    return std::nullopt;
}

bool PresentPixmaps::working() const {
    return false;
}

}  // namespace vantorel

#include "host/window/x11/present_feedback.hpp"

namespace vantorel {

// This build has no xcb-present: no window says when a picture was shown.
struct PresentFeedback::Connection {};

void PresentFeedback::ConnectionCloser::operator()(Connection* connection) const {
    delete connection;
}

std::optional<PresentFeedback> PresentFeedback::open(SDL_Window* /*window*/) {
    return std::nullopt;
}

void PresentFeedback::askWhenShown(std::uint64_t /*serial*/) {}

std::optional<ShownReport> PresentFeedback::take() {
    return std::nullopt;
}

bool PresentFeedback::working() const {
    return false;
}

}  // namespace vantorel

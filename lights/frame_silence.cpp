/*
 * Keeps the time of the last frame and whether a silence was told, so each silence yields one line
 * at its start and one at its end.
 */
#include "lights/frame_silence.hpp"

namespace vantorel {

std::optional<std::string> FrameSilence::frameAt(HostTime now) {
    lastFrame_ = now;
    if (!silent_) {
        return std::nullopt;
    }
    silent_ = false;
    return "vantorel: DMX frames are coming again";
}

std::optional<std::string> FrameSilence::checkAt(HostTime now) {
    // Exactly 2.5 s already counts, so a check made at checkDue() gives the line.
    if (silent_ || !lastFrame_ || now - *lastFrame_ < SILENT_AFTER) {
        return std::nullopt;
    }
    silent_ = true;
    return "vantorel: no DMX frame for 2.5 s; the last colour stays on the screen";
}

HostTime FrameSilence::checkDue() const {
    return silent_ || !lastFrame_ ? HostTime::max() : *lastFrame_ + SILENT_AFTER;
}

}  // namespace vantorel

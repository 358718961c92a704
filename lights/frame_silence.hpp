#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "platform/clock.hpp"

namespace vantorel {

// A follower's watch on its frames. A leader sends its frame again at least
// every second, so a universe that has carried nothing for 2.5 s (what an
// E1.31 receiver takes as data lost) has lost its leader or the network:
// the follower says so once, keeps showing the last colour, and says so once
// more when frames come back. Before the first frame nothing was lost.
class FrameSilence {
public:
    static constexpr std::chrono::milliseconds SILENT_AFTER{2500};

    // A frame came at `now`: the line to write when it ends a silence.
    std::optional<std::string> frameAt(HostTime now);
    // No frame yet at `now`: the line to write when a silence begins.
    std::optional<std::string> checkAt(HostTime now);
    // When checkAt next has a line to give, unless a frame comes first;
    // HostTime::max() when nothing is awaited: before the first frame, and
    // in a silence already told.
    HostTime checkDue() const;

private:
    std::optional<HostTime> lastFrame_;
    bool silent_ = false;
};

}  // namespace vantorel

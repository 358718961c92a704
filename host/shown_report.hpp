#pragma once

#include <cstdint>
#include <string_view>

#include "platform/clock.hpp"

namespace vantorel {

// What a display said of a background once it reached the screen: for the
// present that began at `presented`, the frame it was shown in (`msc`, the
// display's frame counter), when that frame began, and how it got there
// ("copy", "flip", or "skip": a newer picture took its place first).
struct ShownReport {
    HostTime presented;
    HostTime shown;
    std::uint64_t msc = 0;
    std::string_view mode;
};

}  // namespace vantorel

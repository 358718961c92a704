#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "pc/palette.hpp"
#include "platform/clock.hpp"

namespace vantorel {

// How a colour of a strobe run reached the screen, as the host knows it:
// written to a terminal; copied into the window or flipped onto the screen
// at a frame; skipped (a newer colour took its place before any frame
// showed it); unknown where the display says nothing.
enum class PresentMode { UNKNOWN, WRITE, COPY, FLIP, SKIP };

constexpr std::string_view modeText(PresentMode mode) {
    switch (mode) {
        case PresentMode::WRITE:
            return "write";
        case PresentMode::COPY:
            return "copy";
        case PresentMode::FLIP:
            return "flip";
        case PresentMode::SKIP:
            return "skip";
        case PresentMode::UNKNOWN:
            break;
    }
    return "";
}

// The displays of a host whose frames a run tells apart; a host with more
// shows the same colours there without a frame of their own chosen.
constexpr std::size_t MOST_FRAMED_DISPLAYS = 8;

// A frame of a display: its number (the display's frame counter, msc) and
// when it began, on the host's clock.
struct FrameMark {
    std::uint64_t msc = 0;
    HostTime at;
    friend bool operator==(const FrameMark&, const FrameMark&) = default;
};

// What a host has ready for a strobe run, asked at its start: whatever the
// host needs to show the run's colours (connections, buffers, a first frame
// of each display) is made then, so that nothing is made or asked of the
// display while the colours are timed.
struct RunFrames {
    // How many displays report their frames apart; at least 1.
    std::size_t displays = 1;
    // Whether each colour can be given the frame it is to be shown in;
    // then `first` and `refresh` hold each display's last frame and its
    // refresh.
    bool targetsFrames = false;
    std::array<FrameMark, MOST_FRAMED_DISPLAYS> first{};
    std::array<HostDuration, MOST_FRAMED_DISPLAYS> refresh{};
    // For the timing log's header: how the colours are presented, or
    // "none" and why no display will say when each was shown.
    std::string present = "none";
};

// A colour of a run handed to the host, numbered in the order given; with
// `framesChosen`, the frame of each display it is to be shown in, else as
// soon as the display takes it.
struct RunColor {
    std::uint64_t serial = 0;
    ColorNumber color = 0;
    bool framesChosen = false;
    std::array<std::uint64_t, MOST_FRAMED_DISPLAYS> targetMsc{};
};

// What a display said of a colour it was given: the frame it was shown in
// (`msc`), when that frame began, and how it got there. Serial 0 is a frame
// of the display alone, no colour's: a host may report the frames between
// colours, for the frame clocks.
struct ShownReport {
    std::uint64_t serial = 0;
    std::size_t display = 0;
    HostTime shown;
    std::uint64_t msc = 0;
    PresentMode mode = PresentMode::UNKNOWN;
};

}  // namespace vantorel

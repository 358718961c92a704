#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantorel {

// Channels in one DMX512 universe.
constexpr int DMX_UNIVERSE_CHANNELS = 512;

// What one channel of a fixture carries of the screen's colour.
enum class DmxRole : std::uint8_t {
    RED,
    GREEN,
    BLUE,
    // The largest of red, green and blue: a dimmer.
    INTENSITY,
    WHITE,
    AMBER,
    CYAN,
    UV,
    LIME,
    INDIGO,
    // The filters of a lamp that mixes its colour by taking some out of
    // white (a moving head's CMY): each lets through one of red, green, blue.
    CYAN_FILTER,
    MAGENTA_FILTER,
    YELLOW_FILTER,
    // Always the same value: a shutter held open, a pan at its centre.
    CONSTANT,
};

struct DmxChannel {
    DmxRole role = DmxRole::CONSTANT;
    // The low byte of the role's 16-bit value; the high byte is a channel
    // of the same role without it.
    bool fine = false;
    // What a CONSTANT channel carries.
    std::uint8_t value = 0;
    friend bool operator==(const DmxChannel&, const DmxChannel&) = default;
};

// What each channel of a patch carries, from its first channel on, and the
// name the user gave it: the letters, or the fixture and mode of the
// library.
struct DmxLayout {
    std::vector<DmxChannel> channels;
    std::string name;
    friend bool operator==(const DmxLayout&, const DmxLayout&) = default;
};

// The letters of a layout, one a channel: the colour's red, green and blue,
// its intensity (the largest of the three), white, amber and cyan taken out
// of the colour; UV, lime and indigo (always 0: the screen has no such
// light); a channel always 255 and one always 0. An uppercase letter is the
// same as a 16-bit pair: the channel and its fine channel after it. A number
// from 0 to 255 is a channel always at that value; a comma parts two numbers.
constexpr std::string_view DMX_LAYOUT_LETTERS = "rgbiwaculnoz";
// Today's layout, and that of a patch that names none.
constexpr std::string_view DMX_DEFAULT_LAYOUT = "rgbi";

// Reads a layout of letters; nothing, with the reason in `why`, when the
// text is not one.
std::optional<DmxLayout> parseDmxLayout(std::string_view letters, std::string& why);
// The layout of letters known to be right (the default's, a test's).
DmxLayout dmxLayout(std::string_view letters);

// The channel values of a colour given as 0xRRGGBB, one for each channel of
// the layout. With an intensity channel the colour channels go out at full
// scale (the largest at 255, the others in proportion) and the intensity is
// the colour's largest component, so that a fixture, which shows colour x
// intensity / 255, shows the colour itself; without one the colour goes out
// as it is. White is the smallest of red, green and blue, taken out of all
// three; amber then the smaller of red and green, taken out of both; cyan
// the smaller of green and blue, taken out of both. A 16-bit pair carries
// the same level in both bytes (level x 257), so full is 65535.
std::vector<std::uint8_t> dmxChannelsOf(std::uint32_t rgb, const DmxLayout& layout);

// The colour the channels of a layout carry: white, amber and cyan added
// back, the intensity scaling the rest; a layout of a dimmer alone carries
// white at its level. The first channel of each role counts (the heads of a
// fixture carry the same colour); those past the frame's end count as 0.
std::uint32_t colorOfChannels(const std::vector<std::uint8_t>& channels, const DmxLayout& layout);

// "the 3 channels of 'rgb'", "the four channels of a colour" for the
// default: what a patch needs room for.
std::string channelsOfLayout(const DmxLayout& layout);

}  // namespace vantorel

/*
 * Translates in both directions between text, colours and the bytes of DMX channels. The two
 * parsers turn user text into a patch or a server, or give nothing and put the reason in `why`. A
 * patch's layout then drives dmxChannelsOf, which splits a colour into channels, and
 * colorOfChannels, which joins them again. universeFrame and blackoutFrame lay the channels of
 * several patches into one frame through place, which relies on the channel range that
 * parseDmxPatch has checked. Nothing here keeps state between calls.
 */
#include "lights/dmx_frame.hpp"

#include <algorithm>
#include <charconv>

#include "pc/palette.hpp"

namespace vantorel {

namespace {

// This value itself is refused as a universe, so 4294967294 is the largest one accepted.
constexpr unsigned MAX_UNIVERSE = 0xFFFFFFFFU;
constexpr int MAX_PORT = 65535;
constexpr unsigned CHANNEL_MAX = 255;

// Accepts a number only when it fills the whole text. On false, `value` may already have changed:
// "12x" stores 12 before the leftover x is noticed.
template <typename Number>
bool readWhole(std::string_view text, Number& value) {
    // from_chars would take a minus for a signed type, so signs are refused here for signed and
    // unsigned numbers alike.
    if (text.empty() || text.front() == '+' || text.front() == '-') {
        return false;
    }
    const auto* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    // An overflowing number shows in ec, trailing characters in ptr.
    return result.ec == std::errc{} && result.ptr == end;
}

std::uint8_t scaled(std::uint8_t level, std::uint8_t intensity) {
    // Rounded to the nearest level, so full intensity changes nothing.
    return static_cast<std::uint8_t>(
        (static_cast<std::uint32_t>(level) * intensity + CHANNEL_MAX / 2) / CHANNEL_MAX);
}

bool hasLetter(std::string_view layout, char letter) {
    return layout.find(letter) != std::string_view::npos;
}

// A component of a colour whose largest is `largest`, scaled so that the
// largest is 255; rounded to the nearest level.
std::uint32_t fullScale(std::uint32_t level, std::uint32_t largest) {
    // `largest` must not be 0. A level of 50 with a largest of 100 gives (12750 + 50) / 100 = 128.
    return (level * CHANNEL_MAX + largest / 2) / largest;
}

// Writes `why` only on failure. A letter may occur more than once; each occurrence is a channel of
// its own.
bool layoutIsValid(std::string_view layout, std::string& why) {
    if (layout.empty()) {
        why = "the layout after ':' is empty (letters r g b i w a o z)";
        return false;
    }
    if (layout.size() > DMX_LAYOUT_MAX) {
        why = "the layout '" + std::string(layout) + "' is longer than " +
              std::to_string(DMX_LAYOUT_MAX) + " channels";
        return false;
    }
    for (const char letter : layout) {
        if (!hasLetter(DMX_LAYOUT_LETTERS, letter)) {
            why = "'" + std::string(1, letter) + "' in the layout '" + std::string(layout) +
                  "' is not one of r g b i w a o z";
            return false;
        }
    }
    return true;
}

// "the four channels of a colour" for today's layout, else the layout's own.
std::string channelsOfLayout(const std::string& layout) {
    if (layout == DMX_DEFAULT_LAYOUT) {
        return "four channels of a colour";
    }
    const std::string count =
        layout.size() == 1 ? "channel" : std::to_string(layout.size()) + " channels";
    return count + " of '" + layout + "'";
}

// Puts a patch's channels into the frame, making it long enough.
void place(std::vector<std::uint8_t>& frame, const DmxPatch& patch,
           const std::vector<std::uint8_t>& channels) {
    // Channels count from 1 and bytes from 0, so firstChannel must be at least 1 here.
    const auto first = static_cast<std::size_t>(patch.firstChannel - 1);
    // Only ever grows the frame, so patches may come in any order: one at channel 10 with four
    // channels makes 13 bytes, and a later one at channel 1 keeps them. Gaps are filled with 0.
    frame.resize(std::max(frame.size(), first + channels.size()), 0);
    // Where patches overlap, the one placed later wins.
    std::copy(channels.begin(), channels.end(), frame.begin() + static_cast<std::ptrdiff_t>(first));
}

}  // namespace

// The steps build on each other: scaling first, then white, then amber out of what white left. For
// 0x804020 and "rgbi" the largest is 128, so the channels are 255, 128, 64 and 128.
std::vector<std::uint8_t> dmxChannelsOf(std::uint32_t rgb, std::string_view layout) {
    std::uint32_t red = redOf(rgb);
    std::uint32_t green = greenOf(rgb);
    std::uint32_t blue = blueOf(rgb);
    const std::uint32_t largest = std::max({red, green, blue});
    // Black has no largest component to divide by; it stays all 0 with intensity 0.
    if (hasLetter(layout, 'i') && largest > 0) {
        red = fullScale(red, largest);
        green = fullScale(green, largest);
        blue = fullScale(blue, largest);
    }
    std::uint32_t white = 0;
    if (hasLetter(layout, 'w')) {
        // At least one component becomes 0 here. With "rgbwa", 255, 200, 100 gives white 100 and
        // leaves 155, 100, 0; amber then takes 100 and leaves 55, 0, 0.
        white = std::min({red, green, blue});
        red -= white;
        green -= white;
        blue -= white;
    }
    std::uint32_t amber = 0;
    if (hasLetter(layout, 'a')) {
        amber = std::min(red, green);
        red -= amber;
        green -= amber;
    }
    std::vector<std::uint8_t> channels;
    for (const char letter : layout) {
        // The last case covers 'z', and any letter the layout check would have refused.
        const std::uint32_t value = letter == 'r'   ? red
                                    : letter == 'g' ? green
                                    : letter == 'b' ? blue
                                    : letter == 'i' ? largest
                                    : letter == 'w' ? white
                                    : letter == 'a' ? amber
                                    : letter == 'o' ? CHANNEL_MAX
                                                    : 0;
        channels.push_back(static_cast<std::uint8_t>(value));
    }
    return channels;
}

// Undoes dmxChannelsOf up to rounding: 255, 128, 64 with intensity 128 comes back as 128, 64, 32.
std::uint32_t colorOfChannels(const std::vector<std::uint8_t>& channels, std::string_view layout) {
    std::array<std::uint32_t, 3> rgb{};  // red, green, blue
    // Full intensity stands in when the layout has no 'i', so the colour then passes unscaled.
    std::uint32_t intensity = CHANNEL_MAX;
    bool colored = false;
    for (std::size_t i = 0; i < layout.size(); ++i) {
        const std::uint32_t value = i < channels.size() ? channels[i] : 0;
        const char letter = layout[i];
        const std::uint32_t add[3] = {
            (letter == 'r' || letter == 'w' || letter == 'a') ? value : 0,
            (letter == 'g' || letter == 'w' || letter == 'a') ? value : 0,
            (letter == 'b' || letter == 'w') ? value : 0,
        };
        for (std::size_t c = 0; c < rgb.size(); ++c) {
            // A frame from elsewhere can hold sums above 255, such as red 200 with white 100; the
            // cap keeps them from wrapping in the later cast to a byte.
            rgb.at(c) = std::min(CHANNEL_MAX, rgb.at(c) + add[c]);
        }
        colored = colored || (letter != 'i' && letter != 'o' && letter != 'z');
        // Only remembered here and applied after the loop, since 'i' may stand before the colour
        // letters. With several, the last counts.
        intensity = letter == 'i' ? value : intensity;
    }
    if (!colored) {
        // "i" at 128 therefore reads as 128, 128, 128.
        rgb.fill(CHANNEL_MAX);  // a dimmer alone: white at its level
    }
    const auto at = [&](std::size_t c) {
        return scaled(static_cast<std::uint8_t>(rgb.at(c)), static_cast<std::uint8_t>(intensity));
    };
    return rgbOf(at(0), at(1), at(2));
}

// The layout is split off first, so '@' is looked for only in front of the colon. For "2@509:rgbi"
// the universe is 2, the channel 509 and the last possible first channel 512 - 4 + 1 = 509, so it
// just fits.
std::optional<DmxPatch> parseDmxPatch(std::string_view text, std::string& why) {
    const std::size_t colon = text.find(':');
    const std::string_view place = text.substr(0, colon);
    const std::size_t at = place.find('@');
    DmxPatch patch;
    // Without '@' the channel keeps its default of 1, but "2@" is refused because the number after
    // it is empty.
    if (!readWhole(place.substr(0, at), patch.universe) || patch.universe == MAX_UNIVERSE ||
        (at != std::string_view::npos && !readWhole(place.substr(at + 1), patch.firstChannel))) {
        why = "'" + std::string(text) + "' is not UNIVERSE[@CHANNEL][:LAYOUT]";
        return std::nullopt;
    }
    // No colon keeps the default layout; a colon with nothing after it is an error.
    if (colon != std::string_view::npos) {
        patch.layout = std::string(text.substr(colon + 1));
        if (!layoutIsValid(patch.layout, why)) {
            return std::nullopt;
        }
    }
    const int channels = static_cast<int>(patch.layout.size());
    const int lastFirst = DMX_UNIVERSE_CHANNELS - channels + 1;
    // Only 0 gets here, since readWhole refuses a minus sign.
    if (patch.firstChannel < 1) {
        why = "channel " + std::to_string(patch.firstChannel) +
              " is not a channel (CHANNEL is 1 to " + std::to_string(lastFirst) + ")";
        return std::nullopt;
    }
    if (patch.firstChannel > lastFirst) {
        why = "channel " + std::to_string(patch.firstChannel) + " leaves no room for the " +
              channelsOfLayout(patch.layout) + " (1 to " + std::to_string(lastFirst) + ")";
        return std::nullopt;
    }
    return patch;
}

// The frame ends at the highest channel patched in this universe, and is empty when no patch names
// it.
std::vector<std::uint8_t> universeFrame(const std::vector<DmxPatch>& patches, unsigned universe,
                                        std::uint32_t rgb) {
    std::vector<std::uint8_t> frame;
    for (const DmxPatch& patch : patches) {
        if (patch.universe == universe) {
            place(frame, patch, dmxChannelsOf(rgb, patch.layout));
        }
    }
    return frame;
}

// Uses the same placement as universeFrame, so for the same patches both frames have the same
// length and no lit channel is left out.
std::vector<std::uint8_t> blackoutFrame(const std::vector<DmxPatch>& patches, unsigned universe) {
    std::vector<std::uint8_t> frame;
    for (const DmxPatch& patch : patches) {
        if (patch.universe == universe) {
            place(frame, patch, std::vector<std::uint8_t>(patch.layout.size(), 0));
        }
    }
    return frame;
}

std::vector<unsigned> patchedUniverses(const std::vector<DmxPatch>& patches) {
    std::vector<unsigned> universes;
    for (const DmxPatch& patch : patches) {
        if (std::find(universes.begin(), universes.end(), patch.universe) == universes.end()) {
            universes.push_back(patch.universe);
        }
    }
    return universes;
}

std::optional<DmxServer> parseDmxServer(std::string_view text, std::string& why) {
    DmxServer server;
    // An IPv6 address is written in brackets, so that its colons are not
    // taken for the one before the port.
    const bool bracketed = text.starts_with('[');
    const std::size_t close = bracketed ? text.find(']') : std::string_view::npos;
    if (bracketed && close == std::string_view::npos) {
        why = "'" + std::string(text) + "' is not HOST:PORT";
        return std::nullopt;
    }
    // Without any colon both searches give npos and are equal, so a bare host passes.
    if (!bracketed && text.find(':') != text.rfind(':')) {
        why = "'" + std::string(text) + "' is not HOST:PORT (an IPv6 address goes in brackets)";
        return std::nullopt;
    }
    const std::size_t hostEnd = bracketed ? close + 1 : text.rfind(':');
    // hostEnd is npos for a bare host, and substr would throw on it; the cap makes `rest` empty,
    // which keeps the default port.
    const std::string_view rest = text.substr(std::min(hostEnd, text.size()));
    if (bracketed && !rest.empty() && !rest.starts_with(':')) {
        why = "'" + std::string(text) + "' is not HOST:PORT";
        return std::nullopt;
    }
    // In "[::1]:9010" the bracket closes at 4, so the host is the three characters "::1" and
    // `rest` is ":9010".
    server.host = std::string(bracketed ? text.substr(1, close - 1) : text.substr(0, hostEnd));
    if (!rest.empty()) {
        int port = 0;
        // Read as an int so that 65536 is caught before the narrowing to 16 bits. "host:" fails
        // too, its number being empty.
        if (!readWhole(rest.substr(1), port) || port < 1 || port > MAX_PORT) {
            why = "'" + std::string(text) + "' is not HOST:PORT";
            return std::nullopt;
        }
        server.port = static_cast<std::uint16_t>(port);
    }
    // Catches ":9010" and "[]".
    if (server.host.empty()) {
        why = "'" + std::string(text) + "' names no host";
        return std::nullopt;
    }
    return server;
}

// The port is always written, even when the user left it out, and the result can be read again by
// parseDmxServer.
std::string serverName(const DmxServer& server) {
    const bool ipv6 = server.host.find(':') != std::string::npos;
    return (ipv6 ? "[" + server.host + "]" : server.host) + ":" + std::to_string(server.port);
}

}  // namespace vantorel

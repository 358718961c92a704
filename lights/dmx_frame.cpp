#include "lights/dmx_frame.hpp"

#include <algorithm>
#include <charconv>

#include "pc/palette.hpp"

namespace vantorel {

namespace {

constexpr unsigned MAX_UNIVERSE = 0xFFFFFFFFU;
constexpr int MAX_PORT = 65535;
constexpr unsigned CHANNEL_MAX = 255;

template <typename Number>
bool readWhole(std::string_view text, Number& value) {
    if (text.empty() || text.front() == '+' || text.front() == '-') {
        return false;
    }
    const auto* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    return result.ec == std::errc{} && result.ptr == end;
}

std::uint8_t scaled(std::uint8_t level, std::uint8_t intensity) {
    // Rounded to the nearest level, so full intensity changes nothing.
    return static_cast<std::uint8_t>(
        (static_cast<std::uint32_t>(level) * intensity + CHANNEL_MAX / 2) / CHANNEL_MAX);
}

}  // namespace

std::array<std::uint8_t, DMX_PATCH_CHANNELS> dmxChannelsOf(std::uint32_t rgb) {
    const std::uint8_t red = redOf(rgb);
    const std::uint8_t green = greenOf(rgb);
    const std::uint8_t blue = blueOf(rgb);
    return {red, green, blue, std::max({red, green, blue})};
}

std::uint32_t colorOfChannels(const std::array<std::uint8_t, DMX_PATCH_CHANNELS>& channels) {
    const std::uint8_t intensity = channels[3];
    return rgbOf(scaled(channels[0], intensity), scaled(channels[1], intensity),
                 scaled(channels[2], intensity));
}

std::optional<DmxPatch> parseDmxPatch(std::string_view text, std::string& why) {
    const std::size_t at = text.find('@');
    DmxPatch patch;
    if (!readWhole(text.substr(0, at), patch.universe) || patch.universe == MAX_UNIVERSE) {
        why = "'" + std::string(text) + "' is not UNIVERSE[@CHANNEL]";
        return std::nullopt;
    }
    if (at != std::string_view::npos && !readWhole(text.substr(at + 1), patch.firstChannel)) {
        why = "'" + std::string(text) + "' is not UNIVERSE[@CHANNEL]";
        return std::nullopt;
    }
    if (patch.firstChannel < 1) {
        why = "channel " + std::to_string(patch.firstChannel) +
              " is not a channel (CHANNEL is 1 to " + std::to_string(DMX_LAST_FIRST_CHANNEL) + ")";
        return std::nullopt;
    }
    if (patch.firstChannel > DMX_LAST_FIRST_CHANNEL) {
        why = "channel " + std::to_string(patch.firstChannel) +
              " leaves no room for the four channels of a colour (1 to " +
              std::to_string(DMX_LAST_FIRST_CHANNEL) + ")";
        return std::nullopt;
    }
    return patch;
}

std::vector<std::uint8_t> universeFrame(const std::vector<DmxPatch>& patches, unsigned universe,
                                        std::uint32_t rgb) {
    std::vector<std::uint8_t> frame;
    const auto channels = dmxChannelsOf(rgb);
    for (const DmxPatch& patch : patches) {
        if (patch.universe != universe) {
            continue;
        }
        const auto first = static_cast<std::size_t>(patch.firstChannel - 1);
        frame.resize(std::max(frame.size(), first + DMX_PATCH_CHANNELS), 0);
        std::copy(channels.begin(), channels.end(),
                  frame.begin() + static_cast<std::ptrdiff_t>(first));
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
    if (!bracketed && text.find(':') != text.rfind(':')) {
        why = "'" + std::string(text) + "' is not HOST:PORT (an IPv6 address goes in brackets)";
        return std::nullopt;
    }
    const std::size_t hostEnd = bracketed ? close + 1 : text.rfind(':');
    const std::string_view rest = text.substr(std::min(hostEnd, text.size()));
    if (bracketed && !rest.empty() && !rest.starts_with(':')) {
        why = "'" + std::string(text) + "' is not HOST:PORT";
        return std::nullopt;
    }
    server.host = std::string(bracketed ? text.substr(1, close - 1) : text.substr(0, hostEnd));
    if (!rest.empty()) {
        int port = 0;
        if (!readWhole(rest.substr(1), port) || port < 1 || port > MAX_PORT) {
            why = "'" + std::string(text) + "' is not HOST:PORT";
            return std::nullopt;
        }
        server.port = static_cast<std::uint16_t>(port);
    }
    if (server.host.empty()) {
        why = "'" + std::string(text) + "' names no host";
        return std::nullopt;
    }
    return server;
}

std::string serverName(const DmxServer& server) {
    const bool ipv6 = server.host.find(':') != std::string::npos;
    return (ipv6 ? "[" + server.host + "]" : server.host) + ":" + std::to_string(server.port);
}

}  // namespace vantorel

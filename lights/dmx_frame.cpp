/*
 * Reads DMX patches and server names from text, and turns a list of patches into one channel frame
 * per universe. A patch's text is split, its layout parsed and its fit checked before it is handed
 * back; the frame builders count on that, as they place channels without checking the range again.
 * The colour frames and the blackout frames share one builder and differ only in the values they
 * put in. Parsers that fail leave the reason in `why`.
 */
#include "lights/dmx_frame.hpp"

#include <algorithm>
#include <charconv>
#include <unordered_map>
#include <unordered_set>

#include "platform/quoted_text.hpp"

namespace vantorel {

namespace {

// Refused itself as a universe, so the highest one accepted is 4294967294.
constexpr unsigned MAX_UNIVERSE = 0xFFFFFFFFU;
constexpr int MAX_PORT = 65535;

// The whole text must be the number: "12x" stops short of the end and fails, as does a value too
// large for the type. The sign is tested first because from_chars would take a minus for a signed
// type.
template <typename Number>
bool readWhole(std::string_view text, Number& value) {
    if (text.empty() || text.front() == '+' || text.front() == '-') {
        return false;
    }
    const auto* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    return result.ec == std::errc{} && result.ptr == end;
}

// Puts a patch's channels into the frame, making it long enough.
void place(std::vector<std::uint8_t>& frame, const DmxPatch& patch,
           const std::vector<std::uint8_t>& channels) {
    // Channels count from 1, the frame from 0, so firstChannel must be at least 1 or the index
    // wraps. Three channels at 4 make an empty frame 6 long and fill indexes 3 to 5; the gap
    // before them is 0. Where patches overlap, the later one wins.
    const auto first = static_cast<std::size_t>(patch.firstChannel - 1);
    frame.resize(std::max(frame.size(), first + channels.size()), 0);
    std::copy(channels.begin(), channels.end(), frame.begin() + static_cast<std::ptrdiff_t>(first));
}

// Each universe's frame, every patch's channels put in place in one pass
// over the patches: a thousand universes cost a thousand patches' work, not
// a million comparisons.
template <typename ChannelsOf>
DmxUniverseFrames framesOf(const std::vector<DmxPatch>& patches, ChannelsOf channelsOf) {
    DmxUniverseFrames frames;
    std::unordered_map<unsigned, std::size_t> frameOf;
    frameOf.reserve(patches.size());
    for (const DmxPatch& patch : patches) {
        // The map keeps an index, not a reference, since frames may move as the vector grows. A
        // new universe gets the index of the frame appended just below, so frames stand in the
        // order their universes are first patched.
        const auto [at, added] = frameOf.try_emplace(patch.universe, frames.size());
        if (added) {
            frames.emplace_back(patch.universe, std::vector<std::uint8_t>{});
        }
        place(frames[at->second].second, patch, channelsOf(patch));
    }
    return frames;
}

}  // namespace

bool splitDmxPatch(std::string_view text, DmxPatch& patch, std::optional<std::string_view>& layout,
                   std::string& why) {
    // The colon is looked for first, so an @ after it belongs to the layout. "3@10:x" gives
    // universe 3, channel 10 and layout "x"; without an @ the patch keeps the first channel it
    // came with.
    const std::size_t colon = text.find(':');
    const std::string_view place = text.substr(0, colon);
    const std::size_t at = place.find('@');
    if (!readWhole(place.substr(0, at), patch.universe) || patch.universe == MAX_UNIVERSE ||
        (at != std::string_view::npos && !readWhole(place.substr(at + 1), patch.firstChannel))) {
        why = quotedText(text) + " is not UNIVERSE[@CHANNEL][:LAYOUT]";
        return false;
    }
    // A view into `text`, which must outlive it. "3:" gives an empty layout, not nullopt.
    layout = colon == std::string_view::npos ? std::nullopt : std::optional{text.substr(colon + 1)};
    return true;
}

bool dmxPatchFits(const DmxPatch& patch, std::string& why) {
    const int channels = static_cast<int>(patch.layout.channels.size());
    // The highest first channel that still holds the whole layout: with 512 channels in a
    // universe, a layout of 3 may start at 510 at the latest.
    const int lastFirst = DMX_UNIVERSE_CHANNELS - channels + 1;
    if (patch.firstChannel < 1) {
        why = "channel " + std::to_string(patch.firstChannel) +
              " is not a channel (CHANNEL is 1 to " + std::to_string(lastFirst) + ")";
        return false;
    }
    if (patch.firstChannel > lastFirst) {
        why = "channel " + std::to_string(patch.firstChannel) + " leaves no room for the " +
              channelsOfLayout(patch.layout) + " (1 to " + std::to_string(lastFirst) + ")";
        return false;
    }
    return true;
}

std::optional<DmxPatch> parseDmxPatch(std::string_view text, std::string& why) {
    DmxPatch patch;
    std::optional<std::string_view> letters;
    if (!splitDmxPatch(text, patch, letters, why)) {
        return std::nullopt;
    }
    if (letters) {
        std::optional<DmxLayout> layout = parseDmxLayout(*letters, why);
        if (!layout) {
            return std::nullopt;
        }
        patch.layout = std::move(*layout);
    }
    // Checked last, as the room needed depends on the layout just parsed, or on the patch's
    // default one.
    if (!dmxPatchFits(patch, why)) {
        return std::nullopt;
    }
    return patch;
}

DmxUniverseFrames universeFrames(const std::vector<DmxPatch>& patches, std::uint32_t rgb) {
    return framesOf(patches,
                    [rgb](const DmxPatch& patch) { return dmxChannelsOf(rgb, patch.layout); });
}

DmxUniverseFrames blackoutFrames(const std::vector<DmxPatch>& patches) {
    return framesOf(patches, [](const DmxPatch& patch) {
        return std::vector<std::uint8_t>(patch.layout.channels.size(), 0);
    });
}

std::optional<std::string> shortFrameNotice(std::size_t channels, const DmxPatch& patch) {
    // The last channel read, counted from 1: a layout of 3 at channel 10 ends at 12, so a frame of
    // 11 channels gives the notice and one of 12 does not.
    const std::size_t last =
        static_cast<std::size_t>(patch.firstChannel - 1) + patch.layout.channels.size();
    if (channels >= last) {
        return std::nullopt;
    }
    return "vantorel: universe " + std::to_string(patch.universe) + " carried " +
           std::to_string(channels) + (channels == 1 ? " channel" : " channels") +
           ", but the patch reads channels " + std::to_string(patch.firstChannel) + " to " +
           std::to_string(last) + "; what is not there counts as 0";
}

std::vector<unsigned> patchedUniverses(const std::vector<DmxPatch>& patches) {
    std::vector<unsigned> universes;
    std::unordered_set<unsigned> named;
    for (const DmxPatch& patch : patches) {
        // The set only tells whether a universe is new; the vector keeps the order of first
        // mention.
        if (named.insert(patch.universe).second) {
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
        why = quotedText(text) + " is not HOST:PORT";
        return std::nullopt;
    }
    // With no colon both searches give npos and with one the same place, so only two or more
    // colons are refused here.
    if (!bracketed && text.find(':') != text.rfind(':')) {
        why = quotedText(text) + " is not HOST:PORT (an IPv6 address goes in brackets)";
        return std::nullopt;
    }
    const std::size_t hostEnd = bracketed ? close + 1 : text.rfind(':');
    // Without a colon hostEnd is npos, and substr would throw past the end; the clamp leaves
    // `rest` empty and the server's default port stands. "[a::b]:80" leaves ":80".
    const std::string_view rest = text.substr(std::min(hostEnd, text.size()));
    if (bracketed && !rest.empty() && !rest.starts_with(':')) {
        why = quotedText(text) + " is not HOST:PORT";
        return std::nullopt;
    }
    server.host = std::string(bracketed ? text.substr(1, close - 1) : text.substr(0, hostEnd));
    if (!rest.empty()) {
        int port = 0;
        // Read as an int so that 70000 is caught by the range instead of being cut to 16 bits. A
        // colon with nothing after it fails too.
        if (!readWhole(rest.substr(1), port) || port < 1 || port > MAX_PORT) {
            why = quotedText(text) + " is not HOST:PORT";
            return std::nullopt;
        }
        server.port = static_cast<std::uint16_t>(port);
    }
    if (server.host.empty()) {
        why = quotedText(text) + " names no host";
        return std::nullopt;
    }
    return server;
}

// A host with a colon gets its brackets back, so that parseDmxServer can tell it from the port.
std::string serverName(const DmxServer& server) {
    const bool ipv6 = server.host.find(':') != std::string::npos;
    return (ipv6 ? "[" + server.host + "]" : server.host) + ":" + std::to_string(server.port);
}

}  // namespace vantorel

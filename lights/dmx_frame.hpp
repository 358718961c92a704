#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lights/dmx_layout.hpp"

namespace vantorel {

// Where one fixture (or follower) takes the screen's colour: a universe, the
// first of its channels counted from 1, and what each channel from there
// carries.
struct DmxPatch {
    unsigned universe = 0;
    int firstChannel = 1;
    DmxLayout layout = dmxLayout(DMX_DEFAULT_LAYOUT);
    friend bool operator==(const DmxPatch&, const DmxPatch&) = default;
};

// Reads UNIVERSE[@CHANNEL][:LAYOUT] with a layout of letters; on a
// malformed text, a bad layout or a channel whose layout does not fit in the
// universe, gives nothing and says why.
std::optional<DmxPatch> parseDmxPatch(std::string_view text, std::string& why);

// UNIVERSE[@CHANNEL] read into `patch`, and the text after the first ':',
// if any; false, with the reason in `why`, for a malformed text.
bool splitDmxPatch(std::string_view text, DmxPatch& patch, std::optional<std::string_view>& layout,
                   std::string& why);
// Whether the patch's layout fits in the universe from its first channel;
// the reason in `why` when not.
bool dmxPatchFits(const DmxPatch& patch, std::string& why);

// A frame for each universe the patches name, in the order first named.
using DmxUniverseFrames = std::vector<std::pair<unsigned, std::vector<std::uint8_t>>>;

// The frames of every universe, made in one pass over the patches: each
// patch set to the colour, the channels before them 0, nothing after the
// last patch of its universe.
DmxUniverseFrames universeFrames(const std::vector<DmxPatch>& patches, std::uint32_t rgb);
// The frames that turn every patch dark: each channel of its layout 0, the
// open ones included.
DmxUniverseFrames blackoutFrames(const std::vector<DmxPatch>& patches);

// The line for a follower whose patch reads past the end of a frame of
// `channels` channels; nothing when the frame holds the whole patch.
std::optional<std::string> shortFrameNotice(std::size_t channels, const DmxPatch& patch);

// The universes the patches name, each once, in the order first named.
std::vector<unsigned> patchedUniverses(const std::vector<DmxPatch>& patches);

// Where olad listens: HOST:PORT, or HOST alone for its usual port; an IPv6
// address in brackets ([::1]:9010).
struct DmxServer {
    std::string host = "localhost";
    std::uint16_t port = 9010;
};
std::optional<DmxServer> parseDmxServer(std::string_view text, std::string& why);
// HOST:PORT as the user writes it, an IPv6 address in brackets.
std::string serverName(const DmxServer& server);

}  // namespace vantorel

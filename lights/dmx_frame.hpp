#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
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

// The frame sent to one universe: every patch of that universe set to the
// colour, the channels before them 0, nothing after the last.
std::vector<std::uint8_t> universeFrame(const std::vector<DmxPatch>& patches, unsigned universe,
                                        std::uint32_t rgb);
// The frame that turns every patch of the universe dark: each channel of its
// layout 0, the open ones included.
std::vector<std::uint8_t> blackoutFrame(const std::vector<DmxPatch>& patches, unsigned universe);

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

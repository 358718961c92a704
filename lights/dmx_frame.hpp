#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantorel {

// Channels in one DMX512 universe.
constexpr int DMX_UNIVERSE_CHANNELS = 512;
// Each patch takes red, green, blue and intensity, in that order.
constexpr int DMX_PATCH_CHANNELS = 4;
constexpr int DMX_LAST_FIRST_CHANNEL = DMX_UNIVERSE_CHANNELS - DMX_PATCH_CHANNELS + 1;

// Where one fixture (or follower) takes the screen's colour: a universe and
// the first of its four channels, counted from 1.
struct DmxPatch {
    unsigned universe = 0;
    int firstChannel = 1;
    friend bool operator==(const DmxPatch&, const DmxPatch&) = default;
};

// The four channel values of a colour given as 0xRRGGBB: red, green, blue,
// then the intensity, which is the largest of the three.
std::array<std::uint8_t, DMX_PATCH_CHANNELS> dmxChannelsOf(std::uint32_t rgb);

// The colour four channels carry, the intensity scaling red, green and blue.
std::uint32_t colorOfChannels(const std::array<std::uint8_t, DMX_PATCH_CHANNELS>& channels);

// Reads UNIVERSE[@CHANNEL]; on a malformed text or a channel whose four do
// not fit in the universe, gives nothing and says why.
std::optional<DmxPatch> parseDmxPatch(std::string_view text, std::string& why);

// The frame sent to one universe: every patch of that universe set to the
// colour, the channels before them 0, nothing after the last.
std::vector<std::uint8_t> universeFrame(const std::vector<DmxPatch>& patches, unsigned universe,
                                        std::uint32_t rgb);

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

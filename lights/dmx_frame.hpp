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
// The longest layout a patch can have.
constexpr std::size_t DMX_LAYOUT_MAX = 32;
// The letters of a layout, one a channel: the colour's red, green and blue,
// its intensity (the largest of the three), white and amber taken out of the
// colour, a channel always open (255) and one always 0.
constexpr std::string_view DMX_LAYOUT_LETTERS = "rgbiwaoz";
// Today's layout, and that of a patch that names none.
constexpr std::string_view DMX_DEFAULT_LAYOUT = "rgbi";

// Where one fixture (or follower) takes the screen's colour: a universe, the
// first of its channels counted from 1, and what each channel from there
// carries.
struct DmxPatch {
    unsigned universe = 0;
    int firstChannel = 1;
    std::string layout{DMX_DEFAULT_LAYOUT};
    friend bool operator==(const DmxPatch&, const DmxPatch&) = default;
};

// The channel values of a colour given as 0xRRGGBB, one for each letter of
// the layout. With an intensity channel the colour channels go out at full
// scale (the largest at 255, the others in proportion) and the intensity is
// the colour's largest component, so that a fixture, which shows colour x
// intensity / 255, shows the colour itself; without one the colour goes out
// as it is. White is the smallest of red, green and blue, taken out of all
// three; amber then the smaller of red and green, taken out of both.
std::vector<std::uint8_t> dmxChannelsOf(std::uint32_t rgb,
                                        std::string_view layout = DMX_DEFAULT_LAYOUT);

// The colour channels in a layout carry: white and amber added back, the
// intensity scaling the rest; a layout of a dimmer alone carries white at
// its level. Channels the layout does not have count as 0.
std::uint32_t colorOfChannels(const std::vector<std::uint8_t>& channels,
                              std::string_view layout = DMX_DEFAULT_LAYOUT);

// Reads UNIVERSE[@CHANNEL][:LAYOUT]; on a malformed text, a bad layout or a
// channel whose layout does not fit in the universe, gives nothing and says
// why.
std::optional<DmxPatch> parseDmxPatch(std::string_view text, std::string& why);

// The frame sent to one universe: every patch of that universe set to the
// colour, the channels before them 0, nothing after the last.
std::vector<std::uint8_t> universeFrame(const std::vector<DmxPatch>& patches, unsigned universe,
                                        std::uint32_t rgb);
// The frame that turns every patch of the universe dark: each channel of its
// layout 0, the open ones included.
std::vector<std::uint8_t> blackoutFrame(const std::vector<DmxPatch>& patches, unsigned universe);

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

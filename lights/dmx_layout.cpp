/*
 * Turns a layout's text into a list of channels, a colour into the values for those channels, and
 * received values back into a colour. Text goes through readChannel one letter or number at a
 * time, and the reason for a failure comes back in `why`. On the way out mixOf splits the colour
 * once for the whole layout and levelOf picks a value for each channel. On the way in levelsRead
 * gathers one level for each role and colorOfChannels adds them up. The functions share only
 * constant tables, so no order of calls is needed.
 */
#include "lights/dmx_layout.hpp"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "pc/palette.hpp"
#include "platform/quoted_text.hpp"

namespace vantorel {

namespace {

constexpr unsigned CHANNEL_MAX = 255;
constexpr unsigned FINE_MAX = 65535;
constexpr unsigned DECIMAL = 10;

constexpr std::string_view LETTERS_HELP =
    "letters r g b i w a c u l n o z, uppercase for a 16-bit pair, or a number from 0 to 255";

struct LetterRole {
    char letter;
    DmxRole role;
    std::uint8_t value;
};

constexpr std::array LETTER_ROLES = {
    LetterRole{'r', DmxRole::RED, 0},        LetterRole{'g', DmxRole::GREEN, 0},
    LetterRole{'b', DmxRole::BLUE, 0},       LetterRole{'i', DmxRole::INTENSITY, 0},
    LetterRole{'w', DmxRole::WHITE, 0},      LetterRole{'a', DmxRole::AMBER, 0},
    LetterRole{'c', DmxRole::CYAN, 0},       LetterRole{'u', DmxRole::UV, 0},
    LetterRole{'l', DmxRole::LIME, 0},       LetterRole{'n', DmxRole::INDIGO, 0},
    LetterRole{'o', DmxRole::CONSTANT, 255}, LetterRole{'z', DmxRole::CONSTANT, 0},
};

// Case makes no difference to the role; readChannel looks at it again to decide on a pair. The
// result points into a constant table, so it stays valid.
const LetterRole* roleOfLetter(char letter) {
    const char lower =
        letter >= 'A' && letter <= 'Z' ? static_cast<char>(letter - 'A' + 'a') : letter;
    for (const LetterRole& row : LETTER_ROLES) {
        if (row.letter == lower) {
            return &row;
        }
    }
    return nullptr;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// A constant's digits from `at`; false when they make more than 255.
bool readConstant(std::string_view letters, std::size_t& at, std::uint8_t& value) {
    unsigned number = 0;
    for (; at < letters.size() && isDigit(letters[at]); ++at) {
        number = number * DECIMAL + static_cast<unsigned>(letters[at] - '0');
        // Checked after each digit, so `number` cannot pass 2559 however long the text is. Leading
        // zeros do no harm: 007 reads as 7.
        if (number > CHANNEL_MAX) {
            return false;
        }
    }
    value = static_cast<std::uint8_t>(number);
    return true;
}

// One letter, or a number, from `at`: its channels, or the reason it is none.
bool readChannel(std::string_view letters, std::size_t& at, std::vector<DmxChannel>& channels,
                 std::string& why) {
    const char c = letters[at];
    if (isDigit(c)) {
        std::uint8_t value = 0;
        if (!readConstant(letters, at, value)) {
            why = "a number in the layout " + quotedText(letters) + " is above 255";
            return false;
        }
        channels.push_back(DmxChannel{DmxRole::CONSTANT, false, value});
        return true;
    }
    const LetterRole* row = roleOfLetter(c);
    if (row == nullptr) {
        why = quotedText({&c, 1}) + " in the layout " + quotedText(letters) + " is not one of " +
              std::string(LETTERS_HELP);
        return false;
    }
    ++at;
    channels.push_back(DmxChannel{row->role, false, row->value});
    // An uppercase constant becomes two plain channels with the same fixed value, since a constant
    // has no low byte: O gives 255 and 255, while R gives red and its fine channel.
    if (c >= 'A' && c <= 'Z') {
        channels.push_back(DmxChannel{row->role, row->role != DmxRole::CONSTANT, row->value});
    }
    return true;
}

// One colour split for one layout, each level from 0 to 255. White, amber and cyan hold what was
// taken out of red, green and blue, and stay 0 when the layout lacks the role.
struct Mix {
    unsigned red = 0;
    unsigned green = 0;
    unsigned blue = 0;
    unsigned intensity = 0;
    unsigned white = 0;
    unsigned amber = 0;
    unsigned cyan = 0;
    std::array<unsigned, 3> filters{};  // cyan, magenta, yellow
};

bool hasRole(const DmxLayout& layout, DmxRole role) {
    return std::any_of(layout.channels.begin(), layout.channels.end(),
                       [role](const DmxChannel& c) { return c.role == role; });
}

// A component of a colour whose largest is `largest`, scaled so that the
// largest is 255; rounded to the nearest level.
unsigned fullScale(unsigned level, unsigned largest) {
    // `largest` must not be 0; mixOf sees to that. Level 64 with a largest of 128 gives (16320 +
    // 64) / 128 = 128.
    return (level * CHANNEL_MAX + largest / 2) / largest;
}

// Takes the smaller of two components out of both; what was taken.
unsigned takeOut(unsigned& one, unsigned& other) {
    const unsigned taken = std::min(one, other);
    one -= taken;
    other -= taken;
    return taken;
}

// The order of the steps decides the result. Scaling comes first so that everything after it works
// on the full-scale colour, and the filters are set before white, amber and cyan reduce the
// components. Amber and cyan both draw on green, and amber goes first: 200, 150, 100 with amber
// and cyan but no white or intensity gives amber 150, leaves 50, 0, 100, and so cyan is 0.
Mix mixOf(std::uint32_t rgb, const DmxLayout& layout) {
    Mix mix{redOf(rgb), greenOf(rgb), blueOf(rgb)};
    mix.intensity = std::max({mix.red, mix.green, mix.blue});
    if (hasRole(layout, DmxRole::INTENSITY) && mix.intensity > 0) {
        mix.red = fullScale(mix.red, mix.intensity);
        mix.green = fullScale(mix.green, mix.intensity);
        mix.blue = fullScale(mix.blue, mix.intensity);
    }
    // A filter lets through what of its component the lamp's white should keep.
    mix.filters = {CHANNEL_MAX - mix.red, CHANNEL_MAX - mix.green, CHANNEL_MAX - mix.blue};
    if (hasRole(layout, DmxRole::WHITE)) {
        mix.white = std::min({mix.red, mix.green, mix.blue});
        mix.red -= mix.white;
        mix.green -= mix.white;
        mix.blue -= mix.white;
    }
    if (hasRole(layout, DmxRole::AMBER)) {
        mix.amber = takeOut(mix.red, mix.green);
    }
    if (hasRole(layout, DmxRole::CYAN)) {
        mix.cyan = takeOut(mix.green, mix.blue);
    }
    return mix;
}

// The fine flag plays no part here, which is how both channels of a pair get the same level.
unsigned levelOf(const Mix& mix, const DmxChannel& channel) {
    switch (channel.role) {
        case DmxRole::RED:
            return mix.red;
        case DmxRole::GREEN:
            return mix.green;
        case DmxRole::BLUE:
            return mix.blue;
        case DmxRole::INTENSITY:
            return mix.intensity;
        case DmxRole::WHITE:
            return mix.white;
        case DmxRole::AMBER:
            return mix.amber;
        case DmxRole::CYAN:
            return mix.cyan;
        case DmxRole::CYAN_FILTER:
            return mix.filters[0];
        case DmxRole::MAGENTA_FILTER:
            return mix.filters[1];
        case DmxRole::YELLOW_FILTER:
            return mix.filters[2];
        case DmxRole::CONSTANT:
            return channel.value;
        case DmxRole::UV:
        case DmxRole::LIME:
        case DmxRole::INDIGO:
            break;
    }
    return 0;
}

// Holds only while CONSTANT is the last role: one added after it would be past the end of the
// arrays in levelsRead, where at() throws.
constexpr std::size_t ROLE_COUNT = static_cast<std::size_t>(DmxRole::CONSTANT) + 1;

// The 16-bit value of each role's first channel and its fine channel, as
// a level from 0 to 255; nothing for a role the layout does not have.
std::array<std::optional<unsigned>, ROLE_COUNT> levelsRead(
    const std::vector<std::uint8_t>& channels, const DmxLayout& layout) {
    std::array<std::optional<unsigned>, ROLE_COUNT> coarse{};
    std::array<std::optional<unsigned>, ROLE_COUNT> fine{};
    for (std::size_t i = 0; i < layout.channels.size(); ++i) {
        const DmxChannel& channel = layout.channels[i];
        auto& kept = channel.fine ? fine : coarse;
        auto& slot = kept.at(static_cast<std::size_t>(channel.role));
        // The first channel of a role wins and later ones are passed over. A channel beyond the
        // frame still fills its slot, with 0, so colorOfChannels sees the role as present.
        if (!slot) {
            slot = i < channels.size() ? channels[i] : 0U;
        }
    }
    for (std::size_t role = 0; role < ROLE_COUNT; ++role) {
        // Without both halves the coarse value stands as it is. With both, coarse 200 and fine 200
        // make 51400 and read as 200, while coarse 200 and fine 0 make 51200 and read as 199. The
        // largest product, 65535 x 255, fits in 32 bits.
        if (coarse.at(role) && fine.at(role)) {
            const unsigned wide = *coarse.at(role) * (CHANNEL_MAX + 1) + *fine.at(role);
            coarse.at(role) = (wide * CHANNEL_MAX + FINE_MAX / 2) / FINE_MAX;
        }
    }
    return coarse;
}

std::uint8_t scaled(unsigned level, unsigned intensity) {
    // Rounded to the nearest level, so full intensity changes nothing.
    return static_cast<std::uint8_t>((level * intensity + CHANNEL_MAX / 2) / CHANNEL_MAX);
}

}  // namespace

std::optional<DmxLayout> parseDmxLayout(std::string_view letters, std::string& why) {
    if (letters.empty()) {
        why = "the layout after ':' is empty (" + std::string(LETTERS_HELP) + ")";
        return std::nullopt;
    }
    DmxLayout layout{{}, std::string(letters)};
    std::size_t at = 0;
    while (at < letters.size()) {
        // A comma is skipped only between two digits, so "255,128" is two channels. Anywhere else,
        // as in "r,g" or at the end, it reaches readChannel and is refused as an unknown letter.
        if (letters[at] == ',' && at > 0 && isDigit(letters[at - 1]) && at + 1 < letters.size() &&
            isDigit(letters[at + 1])) {
            ++at;  // parts two numbers
        }
        if (!readChannel(letters, at, layout.channels, why)) {
            return std::nullopt;
        }
        // Checked after every read, so a long text stops early: a read adds at most two channels,
        // and the list cannot pass 514.
        if (layout.channels.size() > static_cast<std::size_t>(DMX_UNIVERSE_CHANNELS)) {
            why = "the layout " + quotedText(letters) + " has more channels than a universe (512)";
            return std::nullopt;
        }
    }
    return layout;
}

DmxLayout dmxLayout(std::string_view letters) {
    std::string why;
    std::optional<DmxLayout> layout = parseDmxLayout(letters, why);
    if (!layout) {
        throw std::invalid_argument(why);
    }
    // The move spares a copy, which returning the optional's content directly would make.
    return std::move(*layout);
}

std::vector<std::uint8_t> dmxChannelsOf(std::uint32_t rgb, const DmxLayout& layout) {
    const Mix mix = mixOf(rgb, layout);
    std::vector<std::uint8_t> channels;
    channels.reserve(layout.channels.size());
    for (const DmxChannel& channel : layout.channels) {
        // A 16-bit level x 257 has the level in both bytes.
        channels.push_back(static_cast<std::uint8_t>(levelOf(mix, channel)));
    }
    return channels;
}

std::uint32_t colorOfChannels(const std::vector<std::uint8_t>& channels, const DmxLayout& layout) {
    const auto levels = levelsRead(channels, layout);
    const auto level = [&](DmxRole role) {
        return levels.at(static_cast<std::size_t>(role)).value_or(0);
    };
    const auto has = [&](DmxRole role) {
        return levels.at(static_cast<std::size_t>(role)).has_value();
    };
    const unsigned white = level(DmxRole::WHITE);
    std::array<unsigned, 3> rgb = {
        level(DmxRole::RED) + white + level(DmxRole::AMBER),
        level(DmxRole::GREEN) + white + level(DmxRole::AMBER) + level(DmxRole::CYAN),
        level(DmxRole::BLUE) + white + level(DmxRole::CYAN),
    };
    const std::array<DmxRole, 3> filters = {DmxRole::CYAN_FILTER, DmxRole::MAGENTA_FILTER,
                                            DmxRole::YELLOW_FILTER};
    bool colored = false;
    // Any one of these roles makes the layout a colour-adding one, even when its level is 0; the
    // filters are then ignored.
    for (const DmxRole role : {DmxRole::RED, DmxRole::GREEN, DmxRole::BLUE, DmxRole::WHITE,
                               DmxRole::AMBER, DmxRole::CYAN}) {
        colored = colored || has(role);
    }
    for (std::size_t c = 0; c < rgb.size(); ++c) {
        if (!colored) {
            // A dimmer alone carries white at its level, through the filters.
            rgb.at(c) = CHANNEL_MAX - level(filters.at(c));
        }
        // The sums can pass 255 when the frame's values were not split by mixOf, for example red
        // 200 with white 100.
        rgb.at(c) = std::min(CHANNEL_MAX, rgb.at(c));
    }
    // Asks whether the role is there, not whether its level is 0: a dimmer at 0 must give black,
    // while a layout without one must not be dimmed. For "rgbi", 255, 128, 64 at intensity 128
    // comes back as 128, 64, 32.
    const unsigned intensity = has(DmxRole::INTENSITY) ? level(DmxRole::INTENSITY) : CHANNEL_MAX;
    return rgbOf(scaled(rgb[0], intensity), scaled(rgb[1], intensity), scaled(rgb[2], intensity));
}

std::string channelsOfLayout(const DmxLayout& layout) {
    // Goes by the name, not the channels, so the same four channels under another name are counted
    // and quoted instead.
    if (layout.name == DMX_DEFAULT_LAYOUT) {
        return "four channels of a colour";
    }
    const std::size_t size = layout.channels.size();
    const std::string count = size == 1 ? "channel" : std::to_string(size) + " channels";
    return count + " of " + quotedText(layout.name);
}

}  // namespace vantorel

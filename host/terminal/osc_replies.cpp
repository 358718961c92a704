/*
 * Turns a framed colour reply into a COLOR_REPLY event. operatingSystemEvent strips the colour
 * number and the model prefix, then hands each piece between slashes to colorChannel. One piece
 * that does not fit makes the whole reply IGNORED, so a half-read colour never gets out.
 */
#include "host/terminal/osc_replies.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>

#include "host/terminal/key_decoding.hpp"

namespace vantorel::key_decoding {

namespace {

// Longer than any colour a terminal reports; anything longer is not one.
constexpr std::size_t MAX_COLOR_TEXT = 64;

// One colour channel of 1 to 4 hex digits, scaled to 8 bits.
std::optional<std::uint32_t> colorChannel(std::string_view digits) {
    if (digits.empty() || digits.size() > 4) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    for (const char c : digits) {
        std::uint32_t digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<std::uint32_t>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<std::uint32_t>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<std::uint32_t>(c - 'A' + 10);
        } else {
            return std::nullopt;
        }
        value = value * 16 + digit;
    }
    // The largest value of that many digits maps to 255, and adding half of it rounds to nearest:
    // "8" gives (8 * 255 + 7) / 15 = 136, "8080" gives 128. Four digits at most keep the product
    // within 32 bits.
    const std::uint32_t largest = (1U << (4 * digits.size())) - 1;
    return (value * 255 + largest / 2) / largest;
}

}  // namespace

TerminalEvent operatingSystemEvent(std::string_view payload) {
    int colorNumber = 0;
    if (payload.starts_with("10;")) {
        colorNumber = 10;
    } else if (payload.starts_with("11;")) {
        colorNumber = 11;
    } else {
        return eventOf(Kind::IGNORED);
    }
    payload.remove_prefix(3);
    if (payload.size() > MAX_COLOR_TEXT) {
        return eventOf(Kind::IGNORED);
    }
    // Kept before the model prefix goes, so colorText still begins with "rgb:" or "rgba:" and can
    // be sent back as it came.
    const std::string_view text = payload;
    std::size_t channels = 3;
    if (payload.starts_with("rgb:")) {
        payload.remove_prefix(4);
    } else if (payload.starts_with("rgba:")) {
        payload.remove_prefix(5);
        channels = 4;
    } else {
        return eventOf(Kind::IGNORED);
    }
    std::uint32_t rgb = 0;
    for (std::size_t i = 0; i < channels; ++i) {
        const std::size_t slash = payload.find('/');
        const bool last = i + 1 == channels;
        // A slash must follow each channel but the last: "rgb:ff/ff" and "rgb:ff/ff/ff/ff" are
        // both refused.
        if (last != (slash == std::string_view::npos)) {
            return eventOf(Kind::IGNORED);
        }
        const std::optional<std::uint32_t> channel = colorChannel(payload.substr(0, slash));
        if (!channel) {
            return eventOf(Kind::IGNORED);
        }
        // Alpha has to be valid hex too, but stays out of the 0xRRGGBB value.
        if (i < 3) {
            rgb = (rgb << 8) | *channel;
        }
        payload.remove_prefix(last ? payload.size() : slash + 1);
    }
    TerminalEvent event = eventOf(Kind::COLOR_REPLY);
    event.colorNumber = colorNumber;
    event.colorText = text;
    event.rgb = rgb;
    return event;
}

}  // namespace vantorel::key_decoding

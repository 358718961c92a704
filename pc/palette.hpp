#pragma once

#include <array>
#include <cstdint>

namespace vantorel {

// A colour number 0..15 of the colour graphics adapter.
using ColorNumber = std::uint8_t;

// The CGA colours as 0xRRGGBB.
constexpr std::array<std::uint32_t, 16> CGA_RGB = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// Entries 1..3 of the four-colour palette: the light set on a bright
// background (8..15), the dim set on a dark one (0..7).
constexpr std::array<ColorNumber, 3> LIGHT_SET = {11, 13, 15};
constexpr std::array<ColorNumber, 3> DIM_SET = {3, 5, 7};

constexpr bool takesLightSet(ColorNumber background) {
    return background >= 8;
}

constexpr const std::array<ColorNumber, 3>& inkSetFor(ColorNumber background) {
    return takesLightSet(background) ? LIGHT_SET : DIM_SET;
}

// The channels of a colour given as 0xRRGGBB, and the colour of three.
constexpr std::uint8_t redOf(std::uint32_t rgb) {
    return static_cast<std::uint8_t>((rgb >> 16U) & 0xFFU);
}
constexpr std::uint8_t greenOf(std::uint32_t rgb) {
    return static_cast<std::uint8_t>((rgb >> 8U) & 0xFFU);
}
constexpr std::uint8_t blueOf(std::uint32_t rgb) {
    return static_cast<std::uint8_t>(rgb & 0xFFU);
}
constexpr std::uint32_t rgbOf(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    return (std::uint32_t{red} << 16U) | (std::uint32_t{green} << 8U) | std::uint32_t{blue};
}

// How far apart two colours look, as the sum of the squared differences of
// their channels.
constexpr int rgbDistance(std::uint32_t a, std::uint32_t b) {
    const auto squared = [](int d) { return d * d; };
    return squared(int{redOf(a)} - int{redOf(b)}) + squared(int{greenOf(a)} - int{greenOf(b)}) +
           squared(int{blueOf(a)} - int{blueOf(b)});
}

// The CGA colour nearest to any colour; of two as near, the lower number.
ColorNumber nearestCgaColor(std::uint32_t rgb);

}  // namespace vantorel

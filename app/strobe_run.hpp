#pragma once

#include <array>

namespace vantorel {

struct SpeedPreset {
    float flashCount;  // unscaled delay steps
    float restCount;
};

// Keys 0 to 9 of the main menu. For keys 1 to 9 the rest is ten times the flash.
constexpr std::array<SpeedPreset, 10> SPEED_PRESETS = {{
    {0, 9},       // 0: Extra Fast
    {3, 30},      // 1: Very Fast
    {5, 50},      // 2: Fast
    {7, 70},      // 3: Quick
    {10, 100},    // 4: Normal 1
    {15, 150},    // 5: Normal 2
    {25, 250},    // 6: Slow
    {50, 500},    // 7: Very Slow
    {90, 900},    // 8: Extra Slow
    {180, 1800},  // 9: Too Slow
}};

// Colours of the bright-rainbow cycle, read in order and reset every cycle.
constexpr std::array<float, 4> BRIGHT_RAINBOW_LIST = {10, 11, 14, 15};

}  // namespace vantorel

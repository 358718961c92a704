#pragma once

namespace vantorel {

// How the main menu shows the light.
constexpr float LIGHT_OFF = 0;
constexpr float LIGHT_BACKGROUND = 1;
constexpr float LIGHT_BAR = 2;

// Flash colours that select a rainbow cycle instead of a steady colour.
constexpr float RAINBOW_CODE = 100;
constexpr float BRIGHT_RAINBOW_CODE = 200;

// The one settings record of the program. Every field is single precision, like
// every number the program keeps.
struct Settings {
    float speedFactor = 0;
    float flashColor = 0;
    float lightColor = 0;
    float colorMonitor = 0;
    float lightMode = 0;
};

}  // namespace vantorel

#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#ifdef VANTOREL_HAVE_OLA
#include "lights/ola/dmx_sender.hpp"
#endif

namespace vantorel {

// For tests: keeps every colour the lights were given.
class RecordedLights {
public:
    void show(std::uint32_t rgb) { shown_.push_back(rgb); }
    void blackout() { shown_.push_back(0); }
    const std::vector<std::uint32_t>& shown() const { return shown_; }

private:
    std::vector<std::uint32_t> shown_;
};

// The closed set of outputs that follow the screen's background colour.
using Lights = std::variant<RecordedLights
#ifdef VANTOREL_HAVE_OLA
                            ,
                            DmxSender
#endif
                            >;

// Thrown when the lights' server went away during the run; `message` is the
// line for standard error once the display is given back.
struct LightsLost {
    std::string message;
};

void lightsShow(Lights& lights, std::uint32_t rgb);
void lightsBlackout(Lights& lights);

}  // namespace vantorel

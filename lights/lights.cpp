#include "lights/lights.hpp"

namespace vantorel {

void lightsShow(Lights& lights, std::uint32_t rgb) {
    std::visit([&](auto& l) { l.show(rgb); }, lights);
}

void lightsBlackout(Lights& lights) {
    std::visit([](auto& l) { l.blackout(); }, lights);
}

}  // namespace vantorel

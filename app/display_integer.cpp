#include "app/display_integer.hpp"

#include <cmath>

namespace vantorel {

namespace {

constexpr int INT16_MIN_VALUE = -32768;
constexpr int INT16_MAX_VALUE = 32767;

}  // namespace

int toDisplayInteger(float value, ErrorLocation where) {
    // nearbyint rounds half to even in the default rounding mode: 7.5 and 8.5 both give 8.
    const double rounded = std::nearbyint(static_cast<double>(value));
    if (!(rounded >= INT16_MIN_VALUE && rounded <= INT16_MAX_VALUE)) {
        raiseError(ErrorNumber::OVERFLOW, where);
    }
    return static_cast<int>(rounded);
}

}  // namespace vantorel

/*
 * Scans the CGA colours for the smallest rgbDistance, starting from 0; the strict comparison keeps
 * the lower number on a tie.
 */
#include "pc/palette.hpp"

namespace vantorel {

ColorNumber nearestCgaColor(std::uint32_t rgb) {
    std::size_t best = 0;
    for (std::size_t color = 1; color < CGA_RGB.size(); ++color) {
        if (rgbDistance(rgb, CGA_RGB.at(color)) < rgbDistance(rgb, CGA_RGB.at(best))) {
            best = color;
        }
    }
    return static_cast<ColorNumber>(best);
}

}  // namespace vantorel

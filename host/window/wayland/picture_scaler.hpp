#pragma once

#include <cstdint>
#include <vector>

#include "host/window/window_picture.hpp"

namespace vantorel {

// The picture drawn into a window's buffer by the rule every window follows:
// 4:3, centred, as large as fits (fitPicture), everything around it border;
// each picture pixel a block of whole buffer pixels, the largest that fits,
// and one smooth (bilinear) step from there to the 4:3 area, so no column
// is drawn 3 wide beside one 4 wide. The window on X11 has its renderer do
// the same; here it is done once per changed line, into memory the
// compositor reads.
class PictureScaler {
public:
    // The buffer's size and the picture's width (320 or 640); the tables are
    // made again only when one of them changes.
    void resize(int width, int height, int pictureWidth);
    const PictureArea& area() const { return area_; }

    // Draws picture lines `lines` into `pixels` (the buffer, `stride`
    // pixels a row): every buffer row they reach. Returns those rows.
    LineRange draw(const WindowPicture& picture, LineRange lines, std::uint32_t* pixels,
                   int stride);
    // Fills the border: the buffer outside the picture's area.
    void drawBorder(std::uint32_t rgb, std::uint32_t* pixels, int stride) const;
    // The buffer rows that picture lines `lines` reach.
    LineRange rowsOf(LineRange lines) const;

private:
    // Where a buffer column or row takes its colour from: two picture
    // pixels, weighted 256 - weight and weight.
    struct Tap {
        int near = 0;
        int far = 0;
        std::uint32_t weight = 0;
    };
    static std::vector<Tap> taps(int outputs, int blocks, int pictureSize);
    void scaleLine(const std::uint32_t* in, std::uint32_t* out) const;

    int width_ = 0;
    int height_ = 0;
    int pictureWidth_ = 0;
    PictureArea area_{};
    std::vector<Tap> columns_;
    std::vector<Tap> rows_;
    // Picture lines as colours, and as scaled to the area's width.
    std::vector<std::uint32_t> line_;
    std::vector<std::uint32_t> scaled_;
};

}  // namespace vantorel

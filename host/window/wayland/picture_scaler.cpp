/*
 * Scales the picture into the window's buffer in two passes: the picture lines needed are
 * stretched sideways into scaled_, then blended downwards into buffer rows. resize builds the
 * tables both passes read, so it has to come before draw, and again when the window or the picture
 * width changes. draw leaves the border alone and drawBorder leaves the picture alone; together
 * they cover the buffer.
 */
#include "host/window/wayland/picture_scaler.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vantorel {

namespace {

constexpr std::uint32_t WHOLE = 256;
constexpr std::uint32_t OPAQUE = 0xFF000000U;

// Two colours weighted 256 - weight and weight, channel by channel.
std::uint32_t blend(std::uint32_t a, std::uint32_t b, std::uint32_t weight) {
    if (weight == 0 || a == b) {
        return a;
    }
    const std::uint32_t keep = WHOLE - weight;
    // Red and blue share one multiplication. The weights add up to 256, so a channel reaches at
    // most 255 * 256 = 65280, which fits 16 bits: blue can't spill into red. From 0 to 255 at
    // weight 64 gives 63.
    const std::uint32_t redBlue = ((a & 0xFF00FFU) * keep + (b & 0xFF00FFU) * weight) >> 8U;
    const std::uint32_t green = ((a & 0x00FF00U) * keep + (b & 0x00FF00U) * weight) >> 8U;
    return OPAQUE | (redBlue & 0xFF00FFU) | (green & 0x00FF00U);
}

}  // namespace

// Output pixel i of `outputs` samples the sharp picture (each picture pixel
// `blocks` wide) at its centre, as a bilinear filter does.
std::vector<PictureScaler::Tap> PictureScaler::taps(int outputs, int blocks, int pictureSize) {
    std::vector<Tap> result(static_cast<std::size_t>(std::max(outputs, 0)));
    const int sharp = blocks * pictureSize;
    for (int i = 0; i < outputs; ++i) {
        // With 1000 outputs, 3 wide blocks and 320 picture pixels, the sharp picture is 960 wide.
        // Output 3 lands at 2.86, between sharp pixels 2 and 3, so it blends picture pixels 0 and
        // 1 with weight 220. Output 1 lands at 0.94, inside the first block, and needs no blend.
        // Output 0 lands at -0.02, hence the clamp.
        const double at = (i + 0.5) * sharp / outputs - 0.5;
        const double clamped = std::clamp(at, 0.0, static_cast<double>(sharp - 1));
        const int first = static_cast<int>(std::floor(clamped));
        const int second = std::min(first + 1, sharp - 1);
        Tap& tap = result[static_cast<std::size_t>(i)];
        tap.near = first / blocks;
        tap.far = second / blocks;
        tap.weight = tap.near == tap.far
                         ? 0
                         : static_cast<std::uint32_t>(std::lround((clamped - first) * WHOLE));
        // Rounding can reach 256, as 0.999 does. That is the far pixel alone, and storing it so
        // keeps rowsOf from counting a near line that adds nothing.
        if (tap.weight >= WHOLE) {
            tap.near = tap.far;
            tap.weight = 0;
        }
    }
    return result;
}

void PictureScaler::resize(int width, int height, int pictureWidth) {
    if (width == width_ && height == height_ && pictureWidth == pictureWidth_) {
        return;
    }
    width_ = width;
    height_ = height;
    pictureWidth_ = pictureWidth;
    area_ = fitPicture(width, height);
    // An area smaller than the picture would give 0 blocks, and taps divides by the block size.
    const int wide = std::max(1, area_.width / pictureWidth);
    const int high = std::max(1, area_.height / WindowPicture::HEIGHT);
    columns_ = taps(area_.width, wide, pictureWidth);
    rows_ = taps(area_.height, high, WindowPicture::HEIGHT);
    line_.assign(static_cast<std::size_t>(WindowPicture::MAX_WIDTH), 0);
    // One slot for each picture line, so draw can index it by line number.
    scaled_.assign(static_cast<std::size_t>(std::max(area_.width, 0)) * WindowPicture::HEIGHT, 0);
}

LineRange PictureScaler::rowsOf(LineRange lines) const {
    LineRange rows;
    for (int y = 0; y < area_.height; ++y) {
        const Tap& tap = rows_[static_cast<std::size_t>(y)];
        // A row that blends in a changed line from its neighbour has to be redrawn too; a far line
        // of weight 0 doesn't count.
        if ((tap.near >= lines.first && tap.near < lines.end) ||
            (tap.weight != 0 && tap.far >= lines.first && tap.far < lines.end)) {
            rows.add(area_.y + y, area_.y + y + 1);
        }
    }
    return rows;
}

void PictureScaler::scaleLine(const std::uint32_t* in, std::uint32_t* out) const {
    for (int x = 0; x < area_.width; ++x) {
        const Tap& tap = columns_[static_cast<std::size_t>(x)];
        out[x] = blend(in[tap.near], in[tap.far], tap.weight);
    }
}

LineRange PictureScaler::draw(const WindowPicture& picture, LineRange lines, std::uint32_t* pixels,
                              int stride) {
    const LineRange rows = rowsOf(lines);
    // The column table holds indices for pictureWidth_ only, so a picture of another width is not
    // drawn until resize is told of it.
    if (rows.empty() || picture.width() != pictureWidth_) {
        return {};
    }
    // The picture lines those rows read, each converted and scaled once.
    const Tap& top = rows_[static_cast<std::size_t>(rows.first - area_.y)];
    const Tap& bottom = rows_[static_cast<std::size_t>(rows.end - 1 - area_.y)];
    const int firstLine = std::min(top.near, top.far);
    const int endLine = std::max(bottom.near, bottom.far) + 1;
    const auto scaledLine = [this](int line) {
        return &scaled_[static_cast<std::size_t>(line) * static_cast<std::size_t>(area_.width)];
    };
    for (int line = firstLine; line < endLine; ++line) {
        picture.convert(line, line + 1, line_.data(), WindowPicture::MAX_WIDTH);
        scaleLine(line_.data(), scaledLine(line));
    }
    for (int y = rows.first; y < rows.end; ++y) {
        const Tap& tap = rows_[static_cast<std::size_t>(y - area_.y)];
        std::uint32_t* out = pixels + static_cast<std::ptrdiff_t>(y) * stride + area_.x;
        const std::uint32_t* near = scaledLine(tap.near);
        if (tap.weight == 0) {
            std::memcpy(out, near, static_cast<std::size_t>(area_.width) * sizeof(std::uint32_t));
            continue;
        }
        const std::uint32_t* far = scaledLine(tap.far);
        for (int x = 0; x < area_.width; ++x) {
            out[x] = blend(near[x], far[x], tap.weight);
        }
    }
    return rows;
}

void PictureScaler::drawBorder(std::uint32_t rgb, std::uint32_t* pixels, int stride) const {
    const std::uint32_t color = OPAQUE | rgb;
    for (int y = 0; y < height_; ++y) {
        std::uint32_t* row = pixels + static_cast<std::ptrdiff_t>(y) * stride;
        // Rows above and below the picture are filled whole, the others only beside it.
        if (y < area_.y || y >= area_.y + area_.height) {
            std::fill_n(row, width_, color);
            continue;
        }
        std::fill_n(row, area_.x, color);
        std::fill_n(row + area_.x + area_.width, width_ - area_.x - area_.width, color);
    }
}

}  // namespace vantorel

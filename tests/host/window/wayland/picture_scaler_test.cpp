/*
 * Checks how a PictureScaler draws a WindowPicture into a plain array of 32-bit pixels. A
 * synthetic frame goes through WindowPicture::update, then the scaler paints border and picture
 * into a Buffer that the tests read back pixel by pixel. Three things serve as the yardstick: a
 * slow floating-point model of the scaling rule, exact blocks where the size is a whole multiple,
 * and a second drawing from scratch for a partial redraw. The scaler has to be given its size
 * before it draws, and a partial redraw builds on a buffer that already holds the earlier picture.
 */
#include "host/window/wayland/picture_scaler.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "pc/screen_model.hpp"

namespace vantorel {
namespace {

constexpr std::uint32_t OPAQUE = 0xFF000000U;
constexpr int WIDTH_40 = 320;

// A GRAPHICS_40 picture whose every pixel differs from its neighbours in
// some way: stripes of the four pixel values at prime periods.
DisplayState patterned(int frameWidth) {
    // The mode and all rows are marked as changed because the whole frame is new to the picture
    // that takes it in.
    DisplayState state;
    state.mode = ScreenMode::GRAPHICS_40;
    state.width = frameWidth == WIDTH_40 ? 40 : 80;
    state.frameWidth = frameWidth;
    state.background = 1;
    for (int y = 0; y < FRAME_HEIGHT; ++y) {
        for (int x = 0; x < frameWidth; ++x) {
            state.frame[static_cast<std::size_t>(y) * frameWidth + x] =
                static_cast<std::uint8_t>((x / 3 + y / 7 + (x * y) % 5) % 4);
        }
    }
    state.changes.mode = true;
    state.changes.markAllRows();
    return state;
}

// Rows are packed without padding, so the width is also the stride handed to the scaler. Pixels
// start at 0, with a zero top byte, so one the scaler never wrote fails the opaque check.
struct Buffer {
    int width;
    int height;
    std::vector<std::uint32_t> pixels;
    Buffer(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h, 0) {}
    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

void drawWhole(PictureScaler& scaler, const WindowPicture& picture, Buffer& buffer) {
    scaler.resize(buffer.width, buffer.height, picture.width());
    scaler.drawBorder(picture.borderColor(), buffer.pixels.data(), buffer.width);
    scaler.draw(picture, {0, WindowPicture::HEIGHT}, buffer.pixels.data(), buffer.width);
}

int channel(std::uint32_t rgb, int shift) {
    return static_cast<int>((rgb >> static_cast<unsigned>(shift)) & 0xFFU);
}

// The window on X11 draws the picture with SDL's renderer: each picture
// pixel a block of whole pixels, the largest that fits (a nearest-neighbour
// texture), then the 4:3 area sampled from that at each pixel's centre with
// a linear filter. Here that rule is worked out in floating point, one
// channel of one pixel at a time.
double sharpSample(const WindowPicture& picture, const PictureArea& area, int x, int y, int shift) {
    // The floor of 1 covers an area smaller than the picture, where the division gives 0 and texel
    // would then divide by zero. A 1440x1080 area with a 320x200 picture gives blocks of 4x5, so a
    // sharp image of 1280x1000.
    const int wide = std::max(1, area.width / picture.width());
    const int high = std::max(1, area.height / WindowPicture::HEIGHT);
    const int sharpWidth = wide * picture.width();
    const int sharpHeight = high * WindowPicture::HEIGHT;
    const auto axis = [](int i, int outputs, int sharp, double& weight) {
        // Pixel centres are mapped, hence the two halves. With 1440 outputs over 1280 sharp
        // pixels, output 0 lands at -0.06 and is clamped to 0, while output 1 lands at 0.83: sharp
        // pixel 0 with weight 0.83 for its right neighbour.
        const double at =
            std::clamp((i + 0.5) * sharp / outputs - 0.5, 0.0, static_cast<double>(sharp - 1));
        weight = at - std::floor(at);
        return static_cast<int>(std::floor(at));
    };
    double wx = 0;
    double wy = 0;
    const int sx = axis(x, area.width, sharpWidth, wx);
    const int sy = axis(y, area.height, sharpHeight, wy);
    const auto texel = [&](int tx, int ty) {
        // At the last sharp pixel the caller still asks for the one after it. Its weight is 0
        // there, but the lookup must stay inside the picture.
        tx = std::min(tx, sharpWidth - 1);
        ty = std::min(ty, sharpHeight - 1);
        return static_cast<double>(channel(picture.color(tx / wide, ty / high), shift));
    };
    const double top = texel(sx, sy) * (1 - wx) + texel(sx + 1, sy) * wx;
    const double bottom = texel(sx, sy + 1) * (1 - wx) + texel(sx + 1, sy + 1) * wx;
    return top * (1 - wy) + bottom * wy;
}

TEST(PictureScaler, DrawsThePictureAsTheWindowOnX11Does) {
    struct Size {
        int width;
        int height;
        int frameWidth;
    };
    for (const Size size : {Size{1920, 1080, 320}, Size{1024, 768, 320}, Size{1366, 768, 640},
                            Size{800, 600, 320}, Size{333, 250, 320}}) {
        const std::string name = std::to_string(size.width) + "x" + std::to_string(size.height) +
                                 " of " + std::to_string(size.frameWidth);
        WindowPicture picture;
        picture.update(patterned(size.frameWidth), true);
        PictureScaler scaler;
        Buffer buffer(size.width, size.height);
        drawWhole(scaler, picture, buffer);
        const PictureArea area = fitPicture(size.width, size.height);
        EXPECT_EQ(scaler.area(), area) << name;
        int worst = 0;
        for (int y = 0; y < size.height; ++y) {
            for (int x = 0; x < size.width; ++x) {
                const std::uint32_t got = buffer.at(x, y);
                ASSERT_EQ(got & OPAQUE, OPAQUE) << name;
                const bool inside = x >= area.x && x < area.x + area.width && y >= area.y &&
                                    y < area.y + area.height;
                if (!inside) {
                    ASSERT_EQ(got, OPAQUE | picture.borderColor()) << name << " " << x << "," << y;
                    continue;
                }
                for (const int shift : {0, 8, 16}) {
                    const double want = sharpSample(picture, area, x - area.x, y - area.y, shift);
                    // Only the largest error is kept, so a size that is off reports once instead
                    // of for each pixel.
                    worst = std::max(
                        worst, static_cast<int>(std::lround(std::abs(channel(got, shift) - want))));
                }
            }
        }
        // Across and then down, each blend in 1/256 steps, rounded down.
        EXPECT_LE(worst, 3) << name;
    }
}

TEST(PictureScaler, AWholeMultipleIsSharpBlocks) {
    // 1600x1200: each picture pixel exactly 5x6 pixels, nothing blended.
    WindowPicture picture;
    picture.update(patterned(WIDTH_40), true);
    PictureScaler scaler;
    Buffer buffer(1600, 1200);
    drawWhole(scaler, picture, buffer);
    for (int y = 0; y < buffer.height; ++y) {
        for (int x = 0; x < buffer.width; ++x) {
            // The sharp image is as large as the area here, so each centre falls exactly on a
            // sharp pixel and both weights are 0. That is why equality is asked for, with no
            // tolerance.
            ASSERT_EQ(buffer.at(x, y), OPAQUE | picture.color(x / 5, y / 6)) << x << "," << y;
        }
    }
}

TEST(PictureScaler, ChangedLinesRedrawnAloneMatchAWholeDrawing) {
    DisplayState state = patterned(WIDTH_40);
    WindowPicture picture;
    picture.update(state, true);
    PictureScaler scaler;
    Buffer reused(1920, 1080);
    drawWhole(scaler, picture, reused);
    // Kept from before the change, to tell below which pixels the new picture really alters.
    const Buffer before = reused;
    picture.markDrawn();

    // Text row 13 (picture lines 96..103) changes.
    for (int y = 96; y < 104; ++y) {
        for (int x = 0; x < WIDTH_40; ++x) {
            std::uint8_t& pixel = state.frame[static_cast<std::size_t>(y) * WIDTH_40 + x];
            // Adding 1 modulo 4 gives each pixel of the row another value, 3 becoming 0.
            pixel = static_cast<std::uint8_t>((pixel + 1) % 4);
        }
    }
    state.changes = {};
    state.changes.markRow(13);
    picture.update(state, true);
    const LineRange lines = picture.dirtyLines();
    EXPECT_EQ(lines.first, 96);
    EXPECT_EQ(lines.end, 104);
    const LineRange rows = scaler.draw(picture, lines, reused.pixels.data(), reused.width);
    EXPECT_EQ(rows.first, scaler.rowsOf(lines).first);
    EXPECT_EQ(rows.end, scaler.rowsOf(lines).end);

    // A new scaler and an empty buffer, so nothing from the earlier drawing can carry over into
    // the reference.
    Buffer fresh(1920, 1080);
    PictureScaler other;
    drawWhole(other, picture, fresh);
    for (int y = 0; y < fresh.height; ++y) {
        for (int x = 0; x < fresh.width; ++x) {
            ASSERT_EQ(reused.at(x, y), fresh.at(x, y)) << x << "," << y;
            // Only the rows the lines reach changed: the damage given is enough.
            if (before.at(x, y) != fresh.at(x, y)) {
                ASSERT_TRUE(y >= rows.first && y < rows.end) << x << "," << y;
            }
        }
    }
}

}  // namespace
}  // namespace vantorel

#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/shown_report.hpp"
#include "host/window/window_picture.hpp"
#include "host/window/x11/desktop_displays.hpp"
#include "host/window/x11/present_pixmaps.hpp"
#include "platform/clock.hpp"

// SDL stays inside the window host's own sources.
struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace vantorel {

// How a window on a display is made.
struct ScreenLook {
    bool fullScreen = true;
    // The size when not full screen; 0 x 0 is 4:3 within three quarters of
    // the display.
    int width = 0;
    int height = 0;
    // An SDL render driver by name, empty for the video driver's own choice.
    std::string renderDriver;
};

// One window on one display of the desktop, with its renderer and textures:
// the picture shown 4:3, centred, as large as fits, border around it.
class WindowScreen {
public:
    static std::optional<WindowScreen> open(const DesktopDisplay& display, const ScreenLook& look,
                                            std::string& why);

    // Converts lines of the picture into this window's texture; false, said
    // once on standard error, when the texture could not be written, so the
    // lines are tried again at the next present.
    bool upload(const WindowPicture& picture, LineRange lines);
    // Draws the picture as uploaded, and the border; shown at present().
    void draw(const WindowPicture& picture);
    void present();
    // Before a strobe run: the window made ready to be shown a colour at a
    // frame by its X server (X11 with Present), the last frame of its
    // display and its refresh. Nullopt, with the reason, where it cannot be.
    std::optional<PresentPixmaps::Frames> prepareFrames(std::string& why);
    // A run's colour queued for frame `targetMsc` of the window's display;
    // false when it could not be.
    bool presentAtFrame(std::uint64_t serial, std::uint32_t rgb, std::uint64_t targetMsc);
    // Whether each colour queued will be reported, and the reports that
    // came, in order, as display `display`'s.
    bool reportsShown() const { return pixmaps_ && pixmaps_->working(); }
    std::optional<ShownReport> takeShown(std::size_t display);

    const DesktopDisplay& display() const { return display_; }
    std::uint32_t windowId() const;
    // The connection to the display server that the window's events come
    // in on, to wait on beside other descriptors; -1 where the video driver
    // is not X11's.
    int eventDescriptor() const;
    // One refresh of the display the window is on.
    HostDuration refresh() const;
    bool fullScreen() const;
    void setFullScreen(bool full);
    // After the renderer lost its textures (SDL_RENDER_DEVICE_RESET) or its
    // target textures' contents (SDL_RENDER_TARGETS_RESET).
    bool remakeTextures(std::string& why);
    void targetsLost() { scaledCurrent_ = false; }

    // The whole window as presented last, 0xRRGGBB, row by row.
    std::vector<std::uint32_t> readPixels(int& width, int& height) const;
    SDL_Renderer* renderer() const { return renderer_.get(); }

private:
    struct WindowDeleter {
        void operator()(SDL_Window* window) const;
    };
    struct RendererDeleter {
        void operator()(SDL_Renderer* renderer) const;
    };
    struct TextureDeleter {
        void operator()(SDL_Texture* texture) const;
    };

    // Where a window goes on the desktop, and its size.
    struct WindowPlace {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
    };

    WindowScreen() = default;
    WindowPlace placeFor(const ScreenLook& look) const;
    bool createTexture(std::string& why);
    void drawScaled(const WindowPicture& picture, int width, int height);
    void windowedSize(int& width, int& height) const;

    // Declared in the order they are made; destroyed the other way round.
    std::unique_ptr<SDL_Window, WindowDeleter> window_;
    std::unique_ptr<SDL_Renderer, RendererDeleter> renderer_;
    std::unique_ptr<SDL_Texture, TextureDeleter> texture_;
    // The picture at a whole multiple of its size, smoothed from there to
    // the window's; made again when the size changes.
    std::unique_ptr<SDL_Texture, TextureDeleter> scaled_;
    // Opened before the first strobe run; why not, where it cannot be.
    std::optional<PresentPixmaps> pixmaps_;
    std::string pixmapsRefused_;
    bool pixmapsTried_ = false;
    DesktopDisplay display_;
    int scaledWidth_ = 0;
    int scaledHeight_ = 0;
    bool scaledCurrent_ = false;
    bool uploadFailureSaid_ = false;
};

}  // namespace vantorel

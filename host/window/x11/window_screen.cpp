#include "host/window/x11/window_screen.hpp"

#include <SDL.h>
#include <SDL_syswm.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "pc/palette.hpp"
#include "platform/quoted_text.hpp"

namespace vantorel {

namespace {

constexpr const char* WINDOW_TITLE = "Vantorel";
constexpr int DEFAULT_WIDTH = 960;
constexpr int DEFAULT_HEIGHT = 720;

std::string sdlError(const char* what) {
    return std::string(what) + ": " + SDL_GetError();
}

// The renderer, by measurement (docs/benchmarks.md, the window's renderer):
// on X11 SDL's software renderer straight on the window's own surface is
// both faster and far lighter than OpenGL, which without a GPU is llvmpipe
// and its threads. SDL_RENDER_DRIVER in the environment wins over this
// hint; SDL takes the next renderer that works when the one named does not.
constexpr const char* RENDERER = "software";

// With VANTOREL_WINDOW_INFO set, one line on standard error of what SDL
// really gave: the renderer named may not have worked.
void reportRenderer(SDL_Renderer* renderer, const DesktopDisplay& display) {
    const char* asked = std::getenv("VANTOREL_WINDOW_INFO");
    if (asked == nullptr || *asked == '\0') {
        return;
    }
    SDL_RendererInfo info{};
    const char* name = SDL_GetRendererInfo(renderer, &info) == 0 ? info.name : "(unknown)";
    std::fprintf(stderr, "vantorel: window on %s: video driver %s, renderer %s\n",
                 displayLine(display).c_str(), SDL_GetCurrentVideoDriver(), name);
}

}  // namespace

void WindowScreen::WindowDeleter::operator()(SDL_Window* window) const {
    SDL_DestroyWindow(window);
}

void WindowScreen::RendererDeleter::operator()(SDL_Renderer* renderer) const {
    SDL_DestroyRenderer(renderer);
}

void WindowScreen::TextureDeleter::operator()(SDL_Texture* texture) const {
    SDL_DestroyTexture(texture);
}

std::optional<WindowScreen> WindowScreen::open(const DesktopDisplay& display,
                                               const ScreenLook& look, std::string& why) {
    WindowScreen screen;
    screen.display_ = display;
    const WindowPlace place = screen.placeFor(look);
    Uint32 flags = SDL_WINDOW_RESIZABLE;
    if (look.fullScreen) {
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    }
    screen.window_.reset(
        SDL_CreateWindow(WINDOW_TITLE, place.x, place.y, place.width, place.height, flags));
    if (!screen.window_) {
        why = sdlError("cannot open a window");
        return std::nullopt;
    }
    SDL_SetHint(SDL_HINT_RENDER_DRIVER,
                look.renderDriver.empty() ? RENDERER : look.renderDriver.c_str());
    screen.renderer_.reset(SDL_CreateRenderer(screen.window_.get(), -1, 0));
    if (!screen.renderer_) {
        why = sdlError("cannot draw in the window");
        return std::nullopt;
    }
    if (!screen.createTexture(why)) {
        return std::nullopt;
    }
    reportRenderer(screen.renderer_.get(), display);
    return std::optional<WindowScreen>{std::move(screen)};
}

// A full-screen window is made as large as its display in the first place:
// without a window manager to honour the full-screen request, the window
// would otherwise stay at its windowed size while drawing for the display's.
// A window of another size is centred on its display.
WindowScreen::WindowPlace WindowScreen::placeFor(const ScreenLook& look) const {
    WindowPlace place{display_.x, display_.y, look.width, look.height};
    if (place.width <= 0 || place.height <= 0) {
        if (look.fullScreen && display_.width > 0 && display_.height > 0) {
            place.width = display_.width;
            place.height = display_.height;
        } else {
            windowedSize(place.width, place.height);
        }
    }
    if (!look.fullScreen || place.width != display_.width || place.height != display_.height) {
        place.x = display_.x + (display_.width - place.width) / 2;
        place.y = display_.y + (display_.height - place.height) / 2;
    }
    return place;
}

// 4:3 within three quarters of the display.
void WindowScreen::windowedSize(int& width, int& height) const {
    width = DEFAULT_WIDTH;
    height = DEFAULT_HEIGHT;
    if (display_.width <= 0 || display_.height <= 0) {
        return;
    }
    const PictureArea area = fitPicture(display_.width * 3 / 4, display_.height * 3 / 4);
    width = area.width;
    height = area.height;
}

bool WindowScreen::createTexture(std::string& why) {
    // The window's own format spares the software renderer a conversion on
    // every present.
    Uint32 format = SDL_GetWindowPixelFormat(window_.get());
    if (format != SDL_PIXELFORMAT_RGB888 && format != SDL_PIXELFORMAT_ARGB8888) {
        format = SDL_PIXELFORMAT_ARGB8888;
    }
    texture_.reset(SDL_CreateTexture(renderer_.get(), format, SDL_TEXTUREACCESS_STREAMING,
                                     WindowPicture::MAX_WIDTH, WindowPicture::HEIGHT));
    if (!texture_) {
        why = sdlError("cannot make the picture's texture");
        return false;
    }
    SDL_SetTextureBlendMode(texture_.get(), SDL_BLENDMODE_NONE);
    SDL_SetTextureScaleMode(texture_.get(), SDL_ScaleModeNearest);
    return true;
}

bool WindowScreen::remakeTextures(std::string& why) {
    scaled_.reset();
    texture_.reset();
    return createTexture(why);
}

bool WindowScreen::upload(const WindowPicture& picture, LineRange lines) {
    if (!texture_ || lines.empty()) {
        return true;
    }
    const SDL_Rect rect{0, lines.first, picture.width(), lines.end - lines.first};
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture_.get(), &rect, &pixels, &pitch) != 0) {
        if (!uploadFailureSaid_) {
            uploadFailureSaid_ = true;
            std::fprintf(stderr, "vantorel: the window on display %s cannot be updated: %s\n",
                         quotedText(display_.name).c_str(), SDL_GetError());
        }
        return false;
    }
    picture.convert(lines.first, lines.end, static_cast<std::uint32_t*>(pixels),
                    pitch / static_cast<int>(sizeof(std::uint32_t)));
    SDL_UnlockTexture(texture_.get());
    scaledCurrent_ = false;
    return true;
}

void WindowScreen::draw(const WindowPicture& picture) {
    if (!texture_) {
        return;
    }
    int width = 0;
    int height = 0;
    SDL_GetRendererOutputSize(renderer_.get(), &width, &height);
    const std::uint32_t border = picture.borderColor();
    SDL_SetRenderDrawColor(renderer_.get(), redOf(border), greenOf(border), blueOf(border),
                           SDL_ALPHA_OPAQUE);
    SDL_RenderClear(renderer_.get());
    // A strobe run's screen is the background alone: the fill has drawn it.
    if (!(picture.blank() && picture.colors()[0] == border)) {
        drawScaled(picture, width, height);
    }
}

void WindowScreen::present() {
    SDL_RenderPresent(renderer_.get());
}

std::optional<PresentPixmaps::Frames> WindowScreen::prepareFrames(std::string& why) {
    if (!pixmapsTried_) {
        pixmapsTried_ = true;
        pixmaps_ = PresentPixmaps::open(window_.get(), pixmapsRefused_);
    }
    if (!pixmaps_) {
        why = pixmapsRefused_;
        return std::nullopt;
    }
    return pixmaps_->prepare(why);
}

bool WindowScreen::presentAtFrame(std::uint64_t serial, std::uint32_t rgb,
                                  std::uint64_t targetMsc) {
    return pixmaps_ && pixmaps_->present(serial, rgb, targetMsc);
}

std::optional<ShownReport> WindowScreen::takeShown(std::size_t display) {
    return pixmaps_ ? pixmaps_->take(display) : std::nullopt;
}

void WindowScreen::drawScaled(const WindowPicture& picture, int width, int height) {
    // Sharp pixels: each picture pixel becomes a block of whole window
    // pixels, the largest that fits, and one smooth step takes that to the
    // 4:3 area, so no column is drawn 3 wide beside one 4 wide.
    const PictureArea area = fitPicture(width, height);
    const SDL_Rect source{0, 0, picture.width(), WindowPicture::HEIGHT};
    const SDL_Rect target{area.x, area.y, area.width, area.height};
    const int wide = std::max(1, area.width / picture.width()) * picture.width();
    const int high = std::max(1, area.height / WindowPicture::HEIGHT) * WindowPicture::HEIGHT;
    if (wide == area.width && high == area.height) {
        SDL_RenderCopy(renderer_.get(), texture_.get(), &source, &target);
        return;
    }
    if (!scaled_ || wide != scaledWidth_ || high != scaledHeight_) {
        scaled_.reset(SDL_CreateTexture(renderer_.get(), SDL_GetWindowPixelFormat(window_.get()),
                                        SDL_TEXTUREACCESS_TARGET, wide, high));
        scaledWidth_ = wide;
        scaledHeight_ = high;
        scaledCurrent_ = false;
        if (!scaled_) {
            SDL_RenderCopy(renderer_.get(), texture_.get(), &source, &target);
            return;
        }
        SDL_SetTextureBlendMode(scaled_.get(), SDL_BLENDMODE_NONE);
        SDL_SetTextureScaleMode(scaled_.get(), SDL_ScaleModeLinear);
    }
    if (!scaledCurrent_) {
        SDL_SetRenderTarget(renderer_.get(), scaled_.get());
        SDL_RenderCopy(renderer_.get(), texture_.get(), &source, nullptr);
        SDL_SetRenderTarget(renderer_.get(), nullptr);
        scaledCurrent_ = true;
    }
    SDL_RenderCopy(renderer_.get(), scaled_.get(), nullptr, &target);
}

std::uint32_t WindowScreen::windowId() const {
    return SDL_GetWindowID(window_.get());
}

int WindowScreen::eventDescriptor() const {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window_.get(), &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
        return -1;
    }
    return ConnectionNumber(info.info.x11.display);
}

HostDuration WindowScreen::refresh() const {
    // The display the window is on now: a window manager may have moved it.
    SDL_DisplayMode mode{};
    const int index = SDL_GetWindowDisplayIndex(window_.get());
    if (index >= 0 && SDL_GetCurrentDisplayMode(index, &mode) == 0 && mode.refresh_rate > 0) {
        return refreshOf(mode.refresh_rate);
    }
    return refreshOf(display_.refreshRate);
}

bool WindowScreen::fullScreen() const {
    return (SDL_GetWindowFlags(window_.get()) & SDL_WINDOW_FULLSCREEN_DESKTOP) ==
           SDL_WINDOW_FULLSCREEN_DESKTOP;
}

void WindowScreen::setFullScreen(bool full) {
    SDL_SetWindowFullscreen(window_.get(), full ? Uint32{SDL_WINDOW_FULLSCREEN_DESKTOP} : 0U);
    if (!full) {
        int width = 0;
        int height = 0;
        windowedSize(width, height);
        SDL_SetWindowSize(window_.get(), width, height);
        SDL_SetWindowPosition(window_.get(), display_.x + (display_.width - width) / 2,
                              display_.y + (display_.height - height) / 2);
    }
}

std::vector<std::uint32_t> WindowScreen::readPixels(int& width, int& height) const {
    width = 0;
    height = 0;
    SDL_GetRendererOutputSize(renderer_.get(), &width, &height);
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) *
                                      static_cast<std::size_t>(height));
    if (SDL_RenderReadPixels(renderer_.get(), nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(),
                             width * static_cast<int>(sizeof(std::uint32_t))) != 0) {
        return {};
    }
    for (std::uint32_t& pixel : pixels) {
        pixel &= 0xFFFFFFU;
    }
    return pixels;
}

}  // namespace vantorel

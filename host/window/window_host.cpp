#include "host/window/window_host.hpp"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "host/window/desktop_displays.hpp"
#include "host/window/window_keys.hpp"
#include "pc/palette.hpp"

namespace vantorel {

namespace {

constexpr const char* WINDOW_TITLE = "Vantorel";
constexpr int DEFAULT_WIDTH = 960;
constexpr int DEFAULT_HEIGHT = 720;
// Longest wait for an event while nothing blinks; the wait ends early on any
// event, so this only bounds how long a lost wake-up could last.
constexpr int LONGEST_WAIT_MS = 1000;

// The bell: a short square-wave tone, as the PC speaker gave.
constexpr int TONE_RATE = 22050;
constexpr int TONE_HZ = 800;
constexpr int TONE_MS = 150;
constexpr std::int16_t TONE_AMPLITUDE = 4000;
constexpr int AUDIO_BUFFER_SAMPLES = 512;

std::string sdlError(const char* what) {
    return std::string(what) + ": " + SDL_GetError();
}

// 4:3 within three quarters of the desktop.
void defaultWindowSize(int& width, int& height) {
    width = DEFAULT_WIDTH;
    height = DEFAULT_HEIGHT;
    SDL_DisplayMode desktop{};
    if (SDL_GetDesktopDisplayMode(0, &desktop) != 0 || desktop.w <= 0 || desktop.h <= 0) {
        return;
    }
    const PictureArea area = fitPicture(desktop.w * 3 / 4, desktop.h * 3 / 4);
    width = area.width;
    height = area.height;
}

// A full-screen window is made as large as the desktop in the first place:
// without a window manager to honour the full-screen request, the window
// would otherwise stay at its windowed size while drawing for the desktop's.
void fullScreenWindowSize(int& width, int& height) {
    SDL_DisplayMode desktop{};
    if (SDL_GetDesktopDisplayMode(0, &desktop) == 0 && desktop.w > 0 && desktop.h > 0) {
        width = desktop.w;
        height = desktop.h;
    } else {
        defaultWindowSize(width, height);
    }
}

// The renderer for the video driver, by measurement (bench/window_bench,
// full screen 1024x768, a flash made visible, median).
// - X11 (Xvfb): a 320x200 picture of 16 colours is drawn fastest by the
//   software renderer straight on the window's own surface, put to the X
//   server as an image: 0.53 ms against 1.40 ms with the OpenGL renderer; a
//   change under the full menu 2.6 ms against 4.4 ms; and the process holds
//   21 MB in one thread against 102 MB in 32, as OpenGL without a GPU is
//   llvmpipe.
// - Wayland (weston): SDL has no plain surface there; the software renderer
//   too draws through a GL texture. OpenGL ES 2 is the lightest: 2.8 ms
//   against 4.7 ms with OpenGL and 8.2 ms with the software renderer through
//   GL, 8.0 / 15.7 / 11.4 ms under the menu; each holds the same ~125 MB,
//   the GL driver's.
// SDL_RENDER_DRIVER in the environment wins over this hint; SDL takes the
// next renderer that works when the one named does not.
const char* rendererFor(const char* videoDriver) {
    return videoDriver != nullptr && std::string_view{videoDriver} == "wayland" ? "opengles2"
                                                                                : "software";
}

// With VANTOREL_WINDOW_INFO set, one line on standard error of what SDL
// really gave: the renderer named may not have worked.
void reportRenderer(SDL_Renderer* renderer) {
    const char* asked = std::getenv("VANTOREL_WINDOW_INFO");
    if (asked == nullptr || *asked == '\0') {
        return;
    }
    SDL_RendererInfo info{};
    const char* name = SDL_GetRendererInfo(renderer, &info) == 0 ? info.name : "(unknown)";
    std::fprintf(stderr, "vantorel: window: video driver %s, renderer %s\n",
                 SDL_GetCurrentVideoDriver(), name);
}

// One refresh of the monitor the window is on; 60 Hz when it tells none.
HostDuration windowRefresh(SDL_Window* window) {
    SDL_DisplayMode mode{};
    const int index = SDL_GetWindowDisplayIndex(window);
    if (index < 0 || SDL_GetCurrentDisplayMode(index, &mode) != 0) {
        return REFRESH_60_HZ;
    }
    return refreshOf(mode.refresh_rate);
}

std::vector<std::int16_t> squareTone() {
    const int samples = TONE_RATE * TONE_MS / 1000;
    std::vector<std::int16_t> tone(static_cast<std::size_t>(samples));
    for (int i = 0; i < samples; ++i) {
        // Two half waves per period of the tone.
        const bool high = (i * TONE_HZ * 2 / TONE_RATE) % 2 == 0;
        tone[static_cast<std::size_t>(i)] =
            high ? TONE_AMPLITUDE : static_cast<std::int16_t>(-TONE_AMPLITUDE);
    }
    return tone;
}

}  // namespace

WindowHost::SdlSession& WindowHost::SdlSession::operator=(SdlSession&& other) noexcept {
    if (this != &other) {
        if (owned) {
            SDL_Quit();
        }
        owned = std::exchange(other.owned, false);
    }
    return *this;
}

WindowHost::SdlSession::~SdlSession() {
    if (owned) {
        SDL_Quit();
    }
}

void WindowHost::WindowDeleter::operator()(SDL_Window* window) const {
    SDL_DestroyWindow(window);
}

void WindowHost::RendererDeleter::operator()(SDL_Renderer* renderer) const {
    SDL_DestroyRenderer(renderer);
}

void WindowHost::TextureDeleter::operator()(SDL_Texture* texture) const {
    SDL_DestroyTexture(texture);
}

WindowHost::AudioDevice& WindowHost::AudioDevice::operator=(AudioDevice&& other) noexcept {
    if (this != &other) {
        if (id != 0) {
            SDL_CloseAudioDevice(id);
        }
        id = std::exchange(other.id, 0);
    }
    return *this;
}

WindowHost::AudioDevice::~AudioDevice() {
    if (id != 0) {
        SDL_CloseAudioDevice(id);
    }
}

std::optional<WindowHost> WindowHost::open(std::string& why) {
    return open(why, WindowOptions{});
}

std::optional<WindowHost> WindowHost::open(std::string& why, const WindowOptions& options) {
    WindowRefusal refusal = WindowRefusal::NO_DISPLAY;
    return open(why, options, refusal);
}

std::optional<WindowHost> WindowHost::open(std::string& why, const WindowOptions& options,
                                           WindowRefusal& refusal) {
    refusal = WindowRefusal::NO_DISPLAY;
    // The flash must not wait for the monitor's refresh: a strobe run counts
    // its own time.
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    // A full-screen strobe left for another window stays where it is.
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    // SIGINT and SIGTERM end the program at once, with the signal's status,
    // as in the terminal; SDL would make them a quit event that a strobe run
    // sees only at the end of its cycle.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // SDL would back even the software renderer's surface with a GL texture
    // unless frame-buffer acceleration is off.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (!startVideo(options.displayNames, why)) {
        return std::nullopt;
    }
    WindowHost host;
    host.sdl_ = SdlSession{true};
    const std::optional<std::vector<DesktopDisplay>> shown =
        chosenDisplays(desktopDisplays(), options.displays, why);
    if (!shown) {
        refusal = WindowRefusal::NO_SUCH_DISPLAY_NUMBER;
        return std::nullopt;
    }

    int width = options.width;
    int height = options.height;
    if (width <= 0 || height <= 0) {
        if (options.fullScreen) {
            fullScreenWindowSize(width, height);
        } else {
            defaultWindowSize(width, height);
        }
    }
    Uint32 flags = SDL_WINDOW_RESIZABLE;
    if (options.fullScreen) {
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    }
    host.window_.reset(SDL_CreateWindow(WINDOW_TITLE, SDL_WINDOWPOS_CENTERED,
                                        SDL_WINDOWPOS_CENTERED, width, height, flags));
    if (!host.window_) {
        why = sdlError("cannot open a window");
        return std::nullopt;
    }
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, options.renderDriver.empty()
                                            ? rendererFor(SDL_GetCurrentVideoDriver())
                                            : options.renderDriver.c_str());
    host.renderer_.reset(SDL_CreateRenderer(host.window_.get(), -1, 0));
    if (!host.renderer_) {
        why = sdlError("cannot draw in the window");
        return std::nullopt;
    }
    if (!host.createTexture(why)) {
        return std::nullopt;
    }
    reportRenderer(host.renderer_.get());
    SDL_ShowCursor(SDL_DISABLE);
    SDL_StartTextInput();
    host.refresh_ = windowRefresh(host.window_.get());
    host.start_ = std::chrono::steady_clock::now();
    host.present();
    return std::optional<WindowHost>{std::move(host)};
}

bool WindowHost::createTexture(std::string& why) {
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
    picture_.markAllDirty();
    return true;
}

void WindowHost::show(const DisplayState& state) {
    if (!renderer_) {
        return;
    }
    picture_.update(state, blinkOnAt(sinceStart()));
    present();
}

void WindowHost::showBackground(ColorNumber background) {
    if (!renderer_) {
        return;
    }
    picture_.showBackground(background);
    // The colour reaches the screen during the present, and the next one,
    // presented as long, as late: its time is when the present began.
    const HostTime presenting = now();
    present();
    presentedAt_ = presenting;
}

HostInput WindowHost::waitUntil(HostTime time) {
    // Below this the wait finishes on the clock alone; above it, the
    // window's events wake it.
    constexpr std::chrono::milliseconds EVENT_WAIT_MARGIN{2};
    for (;;) {
        if (!window_) {
            return HostInput::none();
        }
        drainEvents();
        if (closed_) {
            return HostInput::close();
        }
        const HostTime at = now();
        if (at >= time) {
            return HostInput::none();
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(time - at);
        if (left > EVENT_WAIT_MARGIN) {
            const auto timeout = std::min<std::chrono::milliseconds::rep>(
                (left - EVENT_WAIT_MARGIN / 2).count(), LONGEST_WAIT_MS);
            SDL_Event event;
            if (SDL_WaitEventTimeout(&event, static_cast<int>(timeout)) == 1) {
                handle(event);
            }
            continue;
        }
        sleepUntilPrecisely(time);
    }
}

void WindowHost::present() {
    if (!renderer_ || !texture_) {
        return;
    }
    const LineRange lines = picture_.dirtyLines();
    if (!lines.empty()) {
        const SDL_Rect rect{0, lines.first, picture_.width(), lines.end - lines.first};
        void* pixels = nullptr;
        int pitch = 0;
        if (SDL_LockTexture(texture_.get(), &rect, &pixels, &pitch) == 0) {
            picture_.convert(lines.first, lines.end, static_cast<std::uint32_t*>(pixels),
                             pitch / static_cast<int>(sizeof(std::uint32_t)));
            SDL_UnlockTexture(texture_.get());
        }
        picture_.markShown();
        scaledCurrent_ = false;
    }
    int width = 0;
    int height = 0;
    SDL_GetRendererOutputSize(renderer_.get(), &width, &height);
    const std::uint32_t border = picture_.borderColor();
    SDL_SetRenderDrawColor(renderer_.get(), redOf(border), greenOf(border), blueOf(border),
                           SDL_ALPHA_OPAQUE);
    SDL_RenderClear(renderer_.get());
    // A strobe run's screen is the background alone: the fill has drawn it.
    if (!(picture_.blank() && picture_.colors()[0] == border)) {
        drawPicture(width, height);
    }
    SDL_RenderPresent(renderer_.get());
    ++presents_;
}

void WindowHost::drawPicture(int width, int height) {
    // Sharp pixels: each picture pixel becomes a block of whole window
    // pixels, the largest that fits, and one smooth step takes that to the
    // 4:3 area, so no column is drawn 3 wide beside one 4 wide.
    const PictureArea area = fitPicture(width, height);
    const SDL_Rect source{0, 0, picture_.width(), WindowPicture::HEIGHT};
    const SDL_Rect target{area.x, area.y, area.width, area.height};
    const int wide = std::max(1, area.width / picture_.width()) * picture_.width();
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

void WindowHost::beep() {
    if (!audioTried_) {
        audioTried_ = true;
        openAudio();
    }
    // A tone still sounding covers the next bell.
    if (audio_.id == 0 || SDL_GetQueuedAudioSize(audio_.id) > 0) {
        return;
    }
    SDL_QueueAudio(audio_.id, tone_.data(),
                   static_cast<Uint32>(tone_.size() * sizeof(std::int16_t)));
}

void WindowHost::openAudio() {
    if (!sdl_.owned || SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        return;
    }
    SDL_AudioSpec wanted{};
    wanted.freq = TONE_RATE;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 1;
    wanted.samples = AUDIO_BUFFER_SAMPLES;
    SDL_AudioSpec obtained{};
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (device == 0) {
        return;
    }
    audio_ = AudioDevice{device};
    tone_ = squareTone();
    SDL_PauseAudioDevice(device, 0);
}

HostInput WindowHost::readKey(KeyWait wait) {
    for (;;) {
        if (!window_) {
            return HostInput::close();
        }
        drainEvents();
        turnBlink();
        if (closed_) {
            return HostInput::close();
        }
        while (!keys_.empty()) {
            const std::optional<KeyPress> key = keys_.front();
            keys_.pop_front();
            if (key) {
                return HostInput::of(*key);
            }
            beep();  // a character the PC keyboard cannot type
        }
        if (wait == KeyWait::POLL) {
            return HostInput::none();
        }
        int timeout = LONGEST_WAIT_MS;
        if (picture_.blinks()) {
            const std::chrono::milliseconds now = sinceStart();
            timeout = static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(
                (nextBlinkTurn(now) - now).count(), 1, LONGEST_WAIT_MS));
        }
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, timeout) == 1) {
            handle(event);
        }
    }
}

HostInput WindowHost::idle() {
    if (!window_) {
        return HostInput::close();
    }
    drainEvents();
    turnBlink();
    // The keys come from elsewhere; what is typed into the window is no input.
    keys_.clear();
    return closed_ ? HostInput::close() : HostInput::none();
}

void WindowHost::discardTypeAhead() {
    if (window_) {
        SDL_PumpEvents();
        // Only the keys go; the closing of the window stays.
        SDL_FlushEvents(SDL_KEYDOWN, SDL_TEXTINPUT);
    }
    keys_.clear();
    swallowText_ = false;
}

void WindowHost::finish(const DisplayState& /*state*/, ScreenAtEnd /*atEnd*/) {
    keys_.clear();
    audio_ = AudioDevice{};
    scaled_.reset();
    texture_.reset();
    renderer_.reset();
    window_.reset();
    sdl_ = SdlSession{};
}

bool WindowHost::fullScreen() const {
    return window_ && (SDL_GetWindowFlags(window_.get()) & SDL_WINDOW_FULLSCREEN_DESKTOP) ==
                          SDL_WINDOW_FULLSCREEN_DESKTOP;
}

std::vector<std::uint32_t> WindowHost::readPixels(int& width, int& height) const {
    width = 0;
    height = 0;
    if (!renderer_) {
        return {};
    }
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

void WindowHost::drainEvents() {
    SDL_Event event;
    while (window_ && SDL_PollEvent(&event) == 1) {
        handle(event);
    }
}

void WindowHost::handle(const SDL_Event& event) {
    switch (event.type) {
        case SDL_QUIT:
            closed_ = true;
            break;
        case SDL_WINDOWEVENT:
            switch (event.window.event) {
                case SDL_WINDOWEVENT_CLOSE:
                    closed_ = true;
                    break;
                case SDL_WINDOWEVENT_SHOWN:
                case SDL_WINDOWEVENT_EXPOSED:
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                case SDL_WINDOWEVENT_RESTORED:
                    present();
                    break;
                default:
                    break;
            }
            break;
        case SDL_RENDER_DEVICE_RESET: {
            // The textures went with the device.
            std::string why;
            scaled_.reset();
            texture_.reset();
            createTexture(why);
            present();
            break;
        }
        case SDL_RENDER_TARGETS_RESET:
            scaledCurrent_ = false;
            present();
            break;
        case SDL_KEYDOWN: {
            const WindowKeyAction action = keyDownAction(event.key);
            swallowText_ = action.swallowsText;
            if (action.kind == WindowKeyAction::Kind::TOGGLE_FULL_SCREEN) {
                toggleFullScreen();
            } else if (action.kind == WindowKeyAction::Kind::KEY) {
                keys_.emplace_back(action.key);
            }
            break;
        }
        case SDL_KEYUP:
            // SDL sends a press's text right after its key-down; later text is
            // typed by something else (an input method).
            swallowText_ = false;
            break;
        case SDL_TEXTINPUT:
            if (swallowText_) {
                swallowText_ = false;
                break;
            }
            for (const std::optional<std::uint8_t> code : textInputCharacters(event.text.text)) {
                if (code) {
                    keys_.emplace_back(characterKey(*code));
                } else {
                    keys_.emplace_back(std::nullopt);
                }
            }
            break;
        default:
            break;
    }
}

void WindowHost::turnBlink() {
    if (picture_.setBlinkPhase(blinkOnAt(sinceStart()))) {
        present();
    }
}

void WindowHost::toggleFullScreen() {
    const bool leaving = fullScreen();
    SDL_SetWindowFullscreen(window_.get(), leaving ? 0U : Uint32{SDL_WINDOW_FULLSCREEN_DESKTOP});
    if (leaving) {
        int width = 0;
        int height = 0;
        defaultWindowSize(width, height);
        SDL_SetWindowSize(window_.get(), width, height);
        SDL_SetWindowPosition(window_.get(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    }
    present();
}

std::chrono::milliseconds WindowHost::sinceStart() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start_);
}

}  // namespace vantorel

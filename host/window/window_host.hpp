#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/display_names.hpp"
#include "host/host_input.hpp"
#include "host/window/window_picture.hpp"
#include "pc/screen_model.hpp"
#include "platform/clock.hpp"

// SDL stays inside the window host's own sources.
struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
union SDL_Event;

namespace vantorel {

// How the window opens. The program takes the defaults: full screen on the
// desktop's resolution, the software renderer.
struct WindowOptions {
    bool fullScreen = true;
    // The size of the window when not full screen; 0 x 0 is 4:3 within
    // three quarters of the desktop.
    int width = 0;
    int height = 0;
    // An SDL render driver by name ("software", "opengl", ...), empty for
    // the default (SDL_RENDER_DRIVER in the environment still wins).
    std::string renderDriver;
    // The displays to show on, numbered from 1 as desktopDisplays() numbers
    // them; empty for every display.
    std::vector<int> displays;
    // The graphical displays the environment names; without one the window
    // opens only on a video driver SDL_VIDEODRIVER asks for.
    DisplayNames displayNames;
};

// Why no window was opened.
enum class WindowRefusal { NO_DISPLAY, NO_SUCH_DISPLAY_NUMBER };

// The picture in a window of its own, through SDL2: a 4:3 picture centred on
// the window or the whole monitor, everything around it border.
class WindowHost {
public:
    // Opens the window. nullopt, with the reason in `why`, when no graphical
    // display can be opened.
    static std::optional<WindowHost> open(std::string& why);
    static std::optional<WindowHost> open(std::string& why, const WindowOptions& options);
    static std::optional<WindowHost> open(std::string& why, const WindowOptions& options,
                                          WindowRefusal& refusal);

    WindowHost(WindowHost&&) noexcept = default;
    WindowHost& operator=(WindowHost&&) noexcept = default;
    WindowHost(const WindowHost&) = delete;
    WindowHost& operator=(const WindowHost&) = delete;
    ~WindowHost() = default;

    // Host operations.
    void show(const DisplayState& state);
    void beep();
    HostInput readKey(KeyWait wait);
    HostInput idle();
    void discardTypeAhead();
    void finish(const DisplayState& state, ScreenAtEnd atEnd);
    bool showsScreen() const { return true; }
    HostTime now() const { return HostClock::now(); }
    // One refresh of the monitor the window is on.
    HostDuration refreshInterval() const { return refresh_; }
    void showBackground(ColorNumber background);
    std::optional<HostTime> presentedAt() const { return presentedAt_; }
    HostInput waitUntil(HostTime time);

    bool fullScreen() const;
    // Whether the bell has a sound device (opened at the first beep).
    bool hasSound() const { return audio_.id != 0; }
    // The whole window as presented last, 0xRRGGBB, row by row; for the
    // tests, with the software renderer.
    std::vector<std::uint32_t> readPixels(int& width, int& height) const;
    // For the benchmark: the SDL renderer, and a present of the unchanged
    // picture.
    SDL_Renderer* renderer() const { return renderer_.get(); }
    void present();
    // How many pictures have been presented.
    long presents() const { return presents_; }

private:
    // SDL itself, initialised by open(); SDL_Quit when the last owner goes.
    struct SdlSession {
        bool owned = false;
        SdlSession() = default;
        explicit SdlSession(bool isOwned) : owned(isOwned) {}
        SdlSession(SdlSession&& other) noexcept : owned(other.owned) { other.owned = false; }
        SdlSession& operator=(SdlSession&& other) noexcept;
        SdlSession(const SdlSession&) = delete;
        SdlSession& operator=(const SdlSession&) = delete;
        ~SdlSession();
    };
    struct AudioDevice {
        std::uint32_t id = 0;  // an SDL_AudioDeviceID; 0: none
        AudioDevice() = default;
        explicit AudioDevice(std::uint32_t device) : id(device) {}
        AudioDevice(AudioDevice&& other) noexcept : id(other.id) { other.id = 0; }
        AudioDevice& operator=(AudioDevice&& other) noexcept;
        AudioDevice(const AudioDevice&) = delete;
        AudioDevice& operator=(const AudioDevice&) = delete;
        ~AudioDevice();
    };
    struct WindowDeleter {
        void operator()(SDL_Window* window) const;
    };
    struct RendererDeleter {
        void operator()(SDL_Renderer* renderer) const;
    };
    struct TextureDeleter {
        void operator()(SDL_Texture* texture) const;
    };

    WindowHost() = default;
    bool createTexture(std::string& why);
    void drawPicture(int width, int height);
    void handle(const SDL_Event& event);
    void drainEvents();
    void turnBlink();
    void toggleFullScreen();
    void openAudio();
    std::chrono::milliseconds sinceStart() const;

    // Declared in the order they are made; destroyed the other way round.
    SdlSession sdl_;
    std::unique_ptr<SDL_Window, WindowDeleter> window_;
    std::unique_ptr<SDL_Renderer, RendererDeleter> renderer_;
    std::unique_ptr<SDL_Texture, TextureDeleter> texture_;
    // The picture at a whole multiple of its size, smoothed from there to
    // the window's; made again when the size changes.
    std::unique_ptr<SDL_Texture, TextureDeleter> scaled_;
    std::vector<std::int16_t> tone_;

    WindowPicture picture_;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    // Keys taken from SDL, in order; nullopt for a typed character that code
    // page 437 does not have (it beeps when its turn comes).
    std::deque<std::optional<KeyPress>> keys_;
    long presents_ = 0;
    HostDuration refresh_ = REFRESH_60_HZ;
    std::optional<HostTime> presentedAt_;
    AudioDevice audio_;
    int scaledWidth_ = 0;
    int scaledHeight_ = 0;
    bool scaledCurrent_ = false;
    bool audioTried_ = false;
    bool swallowText_ = false;
    bool closed_ = false;
};

}  // namespace vantorel

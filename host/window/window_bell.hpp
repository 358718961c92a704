#pragma once

#include <cstdint>
#include <vector>

namespace vantorel {

// The bell of the windows: a short square-wave tone, as the PC speaker gave,
// on SDL's sound device where the build has SDL2 (the window on Wayland too:
// SDL's sound needs none of its video), silent otherwise. The device opens
// at the first ring, so a program that never beeps never touches the sound
// system; without a device the bell is silent.
class WindowBell {
public:
    WindowBell() = default;
    WindowBell(WindowBell&& other) noexcept;
    WindowBell& operator=(WindowBell&& other) noexcept;
    WindowBell(const WindowBell&) = delete;
    WindowBell& operator=(const WindowBell&) = delete;
    ~WindowBell();

    // Sounds the tone unless it is still sounding.
    void ring();
    // Whether a sound device is open.
    bool hasSound() const { return device_ != 0; }
    // Closes the device for good: the window is going.
    void close();

private:
    void open();

    std::uint32_t device_ = 0;  // an SDL_AudioDeviceID; 0: none
    bool tried_ = false;
    bool audioStarted_ = false;
    std::vector<std::int16_t> tone_;
};

}  // namespace vantorel

/*
 * Plays a generated tone by queueing samples on an SDL audio device. The first ring makes the one
 * attempt to open the device and build the samples; later rings queue the same buffer again, once
 * the queue is empty. A failed attempt leaves the device at 0, and rings then return early.
 * Destruction and move assignment release through close().
 */
#include <SDL.h>

#include <utility>

#include "host/window/window_bell.hpp"

namespace vantorel {

namespace {

constexpr int TONE_RATE = 22050;
constexpr int TONE_HZ = 800;
constexpr int TONE_MS = 150;
constexpr std::int16_t TONE_AMPLITUDE = 4000;
constexpr int AUDIO_BUFFER_SAMPLES = 512;

std::vector<std::int16_t> squareTone() {
    const int samples = TONE_RATE * TONE_MS / 1000;
    std::vector<std::int16_t> tone(static_cast<std::size_t>(samples));
    // The sign first flips at sample 14: 13 * 1600 / 22050 is 0, 14 * 1600 / 22050 is 1.
    for (int i = 0; i < samples; ++i) {
        // Two half waves per period of the tone.
        const bool high = (i * TONE_HZ * 2 / TONE_RATE) % 2 == 0;
        tone[static_cast<std::size_t>(i)] =
            high ? TONE_AMPLITUDE : static_cast<std::int16_t>(-TONE_AMPLITUDE);
    }
    return tone;
}

}  // namespace

WindowBell::WindowBell(WindowBell&& other) noexcept
    : device_(std::exchange(other.device_, 0)),
      tried_(other.tried_),
      audioStarted_(std::exchange(other.audioStarted_, false)),
      tone_(std::move(other.tone_)) {}

WindowBell& WindowBell::operator=(WindowBell&& other) noexcept {
    if (this != &other) {
        close();
        device_ = std::exchange(other.device_, 0);
        tried_ = other.tried_;
        audioStarted_ = std::exchange(other.audioStarted_, false);
        tone_ = std::move(other.tone_);
    }
    return *this;
}

WindowBell::~WindowBell() {
    close();
}

void WindowBell::ring() {
    if (!tried_) {
        tried_ = true;
        open();
    }
    // A tone still sounding covers the next bell.
    if (device_ == 0 || SDL_GetQueuedAudioSize(device_) > 0) {
        return;
    }
    SDL_QueueAudio(device_, tone_.data(), static_cast<Uint32>(tone_.size() * sizeof(std::int16_t)));
}

void WindowBell::close() {
    // Keeps a ring after closing from opening the device again.
    tried_ = true;
    if (device_ != 0) {
        SDL_CloseAudioDevice(device_);
        device_ = 0;
    }
    if (audioStarted_) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        audioStarted_ = false;
    }
}

void WindowBell::open() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        return;
    }
    // Set before the device opens, so close() still quits the subsystem if that fails.
    audioStarted_ = true;
    SDL_AudioSpec wanted{};
    wanted.freq = TONE_RATE;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 1;
    wanted.samples = AUDIO_BUFFER_SAMPLES;
    SDL_AudioSpec obtained{};
    // A null callback selects SDL's queue mode, which ring() needs; allowing no changes keeps the
    // wanted format.
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (device == 0) {
        return;
    }
    device_ = device;
    tone_ = squareTone();
    // SDL opens devices paused; queued tones would stay unplayed.
    SDL_PauseAudioDevice(device, 0);
}

}  // namespace vantorel

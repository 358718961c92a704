// The reference loop of bench/soak.sh in a window: at each deadline of
// preset 4 it fills an SDL window (software renderer, as the window host
// uses on X11) with the colour, presents it and sleeps to the next
// deadline, nothing else. It plays as much of the program as
// bench/soak_window.py asks: Return after the question shows the menu's
// magenta, a key starts, space stops, q quits.
//   reference_window [--no-realtime] [--timing-log=FILE]

#include <SDL.h>

#include "reference_loop.hpp"

namespace {

struct Window {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;

    void fill(Uint8 r, Uint8 g, Uint8 b) const {
        SDL_SetRenderDrawColor(renderer, r, g, b, SDL_ALPHA_OPAQUE);
        SDL_RenderClear(renderer);
        SDL_RenderPresent(renderer);
    }
};

// The next key pressed, waiting for it; 0 when the window was closed.
SDL_Keycode key() {
    SDL_Event event;
    while (SDL_WaitEvent(&event) == 1) {
        if (event.type == SDL_QUIT) {
            return 0;
        }
        if (event.type == SDL_KEYDOWN) {
            return event.key.keysym.sym;
        }
    }
    return 0;
}

bool typed() {
    SDL_Event event;
    bool got = false;
    while (SDL_PollEvent(&event) == 1) {
        got = got || event.type == SDL_KEYDOWN || event.type == SDL_QUIT;
    }
    return got;
}

void strobe(const Window& window, reference::Log& log) {
    const std::int64_t start = reference::nowNs();
    for (std::int64_t k = 0;; ++k) {
        const std::int64_t flashAt = start + k * reference::PERIOD_NS;
        reference::sleepUntilNs(flashAt);
        const std::int64_t flashGiven = reference::nowNs();
        window.fill(0xFF, 0xFF, 0xFF);
        log.add(true, flashAt, flashGiven);
        reference::sleepUntilNs(flashAt + reference::FLASH_NS);
        const std::int64_t restGiven = reference::nowNs();
        window.fill(0, 0, 0);
        log.add(false, flashAt + reference::FLASH_NS, restGiven);
        if (typed()) {
            return;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    const reference::Arguments arguments = reference::parse(argc, argv);
    reference::Log log;
    log.policy = reference::takePriority(arguments.realtime);
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        return 1;
    }
    SDL_DisplayMode mode{};
    SDL_GetDesktopDisplayMode(0, &mode);
    Window window;
    window.window =
        SDL_CreateWindow("reference", 0, 0, mode.w, mode.h, SDL_WINDOW_FULLSCREEN_DESKTOP);
    window.renderer = window.window != nullptr ? SDL_CreateRenderer(window.window, -1, 0) : nullptr;
    if (window.renderer == nullptr) {
        return 1;
    }
    window.fill(0, 0, 0);
    for (SDL_Keycode k = key(); k != SDLK_RETURN; k = key()) {
        if (k == 0) {
            return 1;
        }
    }
    for (;;) {
        window.fill(0xAA, 0x00, 0xAA);  // the menu's light
        const SDL_Keycode k = key();
        if (k == 0 || k == SDLK_q) {
            break;
        }
        strobe(window, log);
    }
    log.write(arguments.timingLog, "window");
    SDL_DestroyRenderer(window.renderer);
    SDL_DestroyWindow(window.window);
    SDL_Quit();
    return 0;
}

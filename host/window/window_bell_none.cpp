#include "host/window/window_bell.hpp"

// A build without SDL2 has no sound device: the bell is silent.

namespace vantorel {

WindowBell::WindowBell(WindowBell&& /*other*/) noexcept {}

WindowBell& WindowBell::operator=(WindowBell&& /*other*/) noexcept {
    return *this;
}

WindowBell::~WindowBell() = default;

void WindowBell::ring() {}

void WindowBell::close() {}

void WindowBell::open() {}

}  // namespace vantorel

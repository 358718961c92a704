#include "host/window/x11/lost_x_server.hpp"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/quoted_text.hpp"
#include "platform/signals.hpp"

namespace vantorel {

namespace {

// The status of every fatal error: a lost olad, a missing setup file.
constexpr int LOST_SERVER_STATUS = 1;

[[noreturn]] void endForLostServer() {
    takeEveryEndingStep();
    std::fflush(nullptr);
    // Not exit(): what would run at exit may wait on the server that is gone.
    _exit(LOST_SERVER_STATUS);
}

#if VANTOREL_HAVE_X_IO_ERROR_EXIT_HANDLER
// Called after Xlib's own I/O error handler has said in one line that the
// connection is broken.
extern "C" void onLostServer(Display* /*display*/, void* /*data*/) {
    endForLostServer();
}
#else
extern "C" int onLostServer(Display* display) {
    const std::string line = "vantorel: the connection to the X server " +
                             quotedText(DisplayString(display)) + " was lost\n";
    std::fputs(line.c_str(), stderr);
    endForLostServer();
}
#endif

}  // namespace

void endWhenXServerIsLost(std::uint32_t windowId) {
    SDL_Window* window = SDL_GetWindowFromID(windowId);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE ||
        info.subsystem != SDL_SYSWM_X11) {
        return;
    }
#if VANTOREL_HAVE_X_IO_ERROR_EXIT_HANDLER
    XSetIOErrorExitHandler(info.info.x11.display, onLostServer, nullptr);
#else
    XSetIOErrorHandler(onLostServer);
#endif
}

}  // namespace vantorel

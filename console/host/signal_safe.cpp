/*
 * Offers two steps for signal handlers, built on write, sigaction and raise: writing a whole
 * buffer despite short writes, and ending by a signal's default action.
 */
#include "console/host/signal_safe.hpp"

#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace vantorel {

void writeAllFromSignal(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

void endBySignalsDefault(int signalNumber) {
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    sigaction(signalNumber, &defaultAction, nullptr);
    // While the signal is blocked, as in its own handler, it stays pending until unblocked.
    raise(signalNumber);
}

}  // namespace vantorel

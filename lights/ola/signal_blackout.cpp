#include "lights/ola/signal_blackout.hpp"

#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "platform/fd_io.hpp"
#include "platform/signal_safe.hpp"

namespace vantorel {

namespace {

constexpr std::array<int, 4> ENDING_SIGNALS = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
// A signal must still end the process promptly when the server is slow.
constexpr int ANSWER_WAIT_MS = 300;

// Written only while every signal is blocked, read by the handler.
struct Blackout {
    int fd = -1;
    std::array<char, MAX_BLACKOUT_BYTES> bytes{};
    std::size_t length = 0;
};
Blackout blackout;
volatile std::sig_atomic_t armed = 0;
std::array<struct sigaction, ENDING_SIGNALS.size()> previousActions{};
bool installed = false;

const struct sigaction* previousFor(int signalNumber) {
    for (std::size_t i = 0; i < ENDING_SIGNALS.size(); ++i) {
        if (ENDING_SIGNALS.at(i) == signalNumber) {
            return &previousActions.at(i);
        }
    }
    return nullptr;
}

extern "C" void onBlackoutSignal(int signalNumber, siginfo_t* info, void* context) {
    const int savedErrno = errno;
    if (armed != 0) {
        armed = 0;
        writeAll(blackout.fd, {blackout.bytes.data(), blackout.length}, SIGNAL_ROOM_WAIT_MS);
        pollfd answer{blackout.fd, POLLIN, 0};
        static_cast<void>(::poll(&answer, 1, ANSWER_WAIT_MS));
    }
    const struct sigaction* previous = previousFor(signalNumber);
    if (previous != nullptr && (previous->sa_flags & SA_SIGINFO) != 0) {
        previous->sa_sigaction(signalNumber, info, context);
    } else if (previous != nullptr && previous->sa_handler != SIG_DFL &&
               previous->sa_handler != SIG_IGN) {
        previous->sa_handler(signalNumber);
    } else {
        endBySignalsDefault(signalNumber);
    }
    errno = savedErrno;
}

}  // namespace

void armSignalBlackout(int fd, std::string_view bytes) {
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &previous);
    blackout.fd = fd;
    blackout.length = std::min(bytes.size(), blackout.bytes.size());
    std::memcpy(blackout.bytes.data(), bytes.data(), blackout.length);
    armed = 1;
    if (!installed) {
        struct sigaction ending {};
        ending.sa_sigaction = onBlackoutSignal;
        sigfillset(&ending.sa_mask);
        ending.sa_flags = SA_SIGINFO | SA_ONSTACK;
        for (std::size_t i = 0; i < ENDING_SIGNALS.size(); ++i) {
            sigaction(ENDING_SIGNALS.at(i), nullptr, &previousActions.at(i));
            // A signal the parent told us to ignore stays ignored.
            if (previousActions.at(i).sa_handler != SIG_IGN) {
                sigaction(ENDING_SIGNALS.at(i), &ending, nullptr);
            }
        }
        installed = true;
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

void disarmSignalBlackout() {
    armed = 0;
}

}  // namespace vantorel

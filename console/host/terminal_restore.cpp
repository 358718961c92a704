/*
 * Gives the terminal back on the ways out it covers: an ending signal, a normal exit or a direct
 * call. The undo bytes and settings are prepared ahead in one static record, so the handler only
 * has to send them. Arm before changing the terminal, replace the bytes whenever the changes to
 * undo differ, and disarm once the terminal has been restored by other means. Window resizes are
 * noted by a separate flag that the host collects.
 */
#include "console/host/terminal_restore.hpp"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace vantorel {

namespace {

constexpr std::array<int, 8> ENDING_SIGNALS = {SIGTERM, SIGHUP, SIGINT, SIGQUIT,
                                               SIGSEGV, SIGBUS, SIGFPE, SIGABRT};
constexpr std::size_t ALTERNATE_STACK_BYTES = std::size_t{64} * 1024;

// Written only while every signal is blocked, read by the handler.
struct Restore {
    int fd = -1;
    termios saved{};
    std::array<char, MAX_RESTORE_BYTES> bytes{};
    std::size_t length = 0;
};
Restore restore;
volatile std::sig_atomic_t armed = 0;
volatile std::sig_atomic_t resized = 0;

bool handlersInstalled = false;
bool exitHookRegistered = false;
// Same order as ENDING_SIGNALS; installHandlers fills it and removeHandlers puts the entries back
// by index.
std::array<struct sigaction, ENDING_SIGNALS.size()> previousActions{};
struct sigaction previousResizeAction {};
sigset_t maskBeforeArming;
sigset_t waitMask;
// A stack of its own, so a stack overflow still gives the terminal back.
alignas(16) std::array<char, ALTERNATE_STACK_BYTES> alternateStack{};
bool ownAlternateStack = false;

void blockAllSignals(sigset_t& previous) {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &previous);
}

void writeAll(int fd, const char* data, std::size_t size) {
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

// Async-signal-safe: write(), tcsetattr() and plain loads and stores.
void giveTerminalBack() {
    if (armed == 0) {
        return;
    }
    // Cleared before the write, so a later way out, such as the exit hook, does not send the bytes
    // a second time.
    armed = 0;
    writeAll(restore.fd, restore.bytes.data(), restore.length);
    // TCSAFLUSH waits until the bytes above have gone out and drops unread input, so late replies
    // do not reach the next program as typing.
    tcsetattr(restore.fd, TCSAFLUSH, &restore.saved);
}

extern "C" void onEndingSignal(int signalNumber) {
    const int savedErrno = errno;
    giveTerminalBack();
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    sigaction(signalNumber, &defaultAction, nullptr);
    // Still blocked here: the signal ends the process by its default action
    // as soon as the handler returns (a crash signal also by the fault
    // happening again).
    raise(signalNumber);
    errno = savedErrno;
}

extern "C" void onResize(int /*signalNumber*/) {
    resized = 1;
}

extern "C" void restoreAtExit() {
    giveTerminalBack();
}

void copyBytes(std::string_view bytes) {
    // Bytes beyond MAX_RESTORE_BYTES are cut off, so the whole sequence has to fit.
    restore.length = std::min(bytes.size(), restore.bytes.size());
    std::memcpy(restore.bytes.data(), bytes.data(), restore.length);
}

void installHandlers() {
    stack_t current{};
    // An alternate stack already set up for this thread is left alone; ours is used only where
    // there is none.
    if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) != 0) {
        stack_t own{};
        own.ss_sp = alternateStack.data();
        own.ss_size = alternateStack.size();
        ownAlternateStack = sigaltstack(&own, nullptr) == 0;
    }
    struct sigaction ending {};
    ending.sa_handler = onEndingSignal;
    // Blocks the other signals while the handler runs, so a second ending signal cannot cut into a
    // half-sent restore.
    sigfillset(&ending.sa_mask);
    ending.sa_flags = SA_ONSTACK;
    for (std::size_t i = 0; i < ENDING_SIGNALS.size(); ++i) {
        sigaction(ENDING_SIGNALS.at(i), nullptr, &previousActions.at(i));
        // A signal the parent told us to ignore (nohup, a background job)
        // stays ignored.
        if (previousActions.at(i).sa_handler != SIG_IGN) {
            sigaction(ENDING_SIGNALS.at(i), &ending, nullptr);
        }
    }
    struct sigaction resize {};
    resize.sa_handler = onResize;
    sigemptyset(&resize.sa_mask);
    resize.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &resize, &previousResizeAction);
    handlersInstalled = true;
}

void removeHandlers() {
    for (std::size_t i = 0; i < ENDING_SIGNALS.size(); ++i) {
        sigaction(ENDING_SIGNALS.at(i), &previousActions.at(i), nullptr);
    }
    sigaction(SIGWINCH, &previousResizeAction, nullptr);
    if (ownAlternateStack) {
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        sigaltstack(&off, nullptr);
        ownAlternateStack = false;
    }
    handlersInstalled = false;
}

}  // namespace

// May be called again while armed: the record is replaced, but handlers and the original mask are
// kept.
void armTerminalRestore(int fd, const termios& saved, std::string_view bytes) {
    sigset_t previous;
    blockAllSignals(previous);
    restore.fd = fd;
    restore.saved = saved;
    copyBytes(bytes);
    armed = 1;
    resized = 0;
    if (!handlersInstalled) {
        installHandlers();
        // Taken only on the first arming; later the current mask already has SIGWINCH blocked by
        // us.
        maskBeforeArming = previous;
    }
    if (!exitHookRegistered) {
        // An exit hook cannot be taken back, so it is registered once and does nothing while armed
        // is 0.
        exitHookRegistered = std::atexit(restoreAtExit) == 0;
    }
    // A resize is taken only while the host waits for input, so it never
    // cuts a write short.
    waitMask = maskBeforeArming;
    sigdelset(&waitMask, SIGWINCH);
    sigset_t running = maskBeforeArming;
    sigaddset(&running, SIGWINCH);
    pthread_sigmask(SIG_SETMASK, &running, nullptr);
}

void setTerminalRestoreBytes(std::string_view bytes) {
    sigset_t previous;
    blockAllSignals(previous);
    copyBytes(bytes);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

// The restore runs with signals blocked, so none can interrupt it; disarming then puts the old
// handlers back.
void restoreTerminalNow() {
    sigset_t previous;
    blockAllSignals(previous);
    giveTerminalBack();
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    disarmTerminalRestore();
}

void disarmTerminalRestore() {
    sigset_t previous;
    blockAllSignals(previous);
    armed = 0;
    if (handlersInstalled) {
        removeHandlers();
        // Returns to the mask from before arming, which also undoes our block on SIGWINCH. A
        // second call finds no handlers and leaves the mask as it was.
        previous = maskBeforeArming;
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

// Several resizes before a call give one notice. SIGWINCH is blocked outside the wait, so none
// slips in between test and clear.
bool takeResizeNotice() {
    if (resized == 0) {
        return false;
    }
    resized = 0;
    return true;
}

// Points at static storage that gets its contents from arming, so arm first.
const sigset_t* resizeWaitMask() {
    return &waitMask;
}

}  // namespace vantorel

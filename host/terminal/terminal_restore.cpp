#include "host/terminal/terminal_restore.hpp"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>

#include "platform/fd_io.hpp"
#include "platform/signal_safe.hpp"

namespace vantorel {

namespace {

constexpr std::array<int, 8> ENDING_SIGNALS = {SIGTERM, SIGHUP, SIGINT, SIGQUIT,
                                               SIGSEGV, SIGBUS, SIGFPE, SIGABRT};
// Job control: a stop from outside (kill -TSTP, the shell's suspend), or a
// read or write of the terminal while in the background.
constexpr std::array<int, 3> STOP_SIGNALS = {SIGTSTP, SIGTTIN, SIGTTOU};
constexpr std::size_t ALTERNATE_STACK_BYTES = std::size_t{64} * 1024;

// Written only while every signal is blocked, read by the handler.
struct Bytes {
    std::array<char, MAX_RESTORE_BYTES> data{};
    std::size_t length = 0;
};
struct Restore {
    int fd = -1;
    termios saved{};
    termios raw{};
    Bytes giveBack;
    Bytes takeAgain;
};
Restore restore;
volatile std::sig_atomic_t armed = 0;
volatile std::sig_atomic_t resized = 0;
volatile std::sig_atomic_t continued = 0;

bool handlersInstalled = false;
bool exitHookRegistered = false;
std::array<struct sigaction, ENDING_SIGNALS.size()> previousActions{};
std::array<struct sigaction, STOP_SIGNALS.size()> previousStopActions{};
struct sigaction previousContinueAction {};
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

// Async-signal-safe: write(), tcsetattr() and plain loads and stores.
void giveTerminalBack() {
    if (armed == 0) {
        return;
    }
    armed = 0;
    writeAll(restore.fd, {restore.giveBack.data.data(), restore.giveBack.length},
             SIGNAL_ROOM_WAIT_MS);
    tcsetattr(restore.fd, TCSAFLUSH, &restore.saved);
}

// Whether the terminal is this process's to change. One that is not the
// controlling terminal has no job control: it always is.
bool inForeground(int fd) {
    const pid_t group = tcgetpgrp(fd);
    return group < 0 || group == getpgrp();
}

// Stops the process by the signal's default action, from inside its handler,
// and returns once it is continued.
void stopUntilContinued(int signalNumber) {
    struct sigaction stop {};
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    struct sigaction own {};
    sigaction(signalNumber, &stop, &own);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signalNumber);
    raise(signalNumber);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);  // the stop happens here
    pthread_sigmask(SIG_BLOCK, &only, nullptr);
    sigaction(signalNumber, &own, nullptr);
}

// Gives the terminal back as at the end of the run, stops, and takes it
// again when continued in the foreground; the holder redraws after that.
extern "C" void onStopSignal(int signalNumber) {
    const int savedErrno = errno;
    if (armed != 0 && inForeground(restore.fd)) {
        writeAll(restore.fd, {restore.giveBack.data.data(), restore.giveBack.length},
                 SIGNAL_ROOM_WAIT_MS);
        tcsetattr(restore.fd, TCSADRAIN, &restore.saved);
    }
    stopUntilContinued(signalNumber);
    errno = savedErrno;
}

// Every continue, after a stop of ours or a SIGSTOP, which no handler sees:
// the shell may have set the terminal its own way meanwhile. Continued in
// the background (bg), the terminal is the shell's until the job is brought
// to the foreground again (the next SIGCONT).
extern "C" void onContinue(int /*signalNumber*/) {
    const int savedErrno = errno;
    if (armed != 0 && !inForeground(restore.fd)) {
        stopUntilContinued(SIGTTOU);
    } else if (armed != 0) {
        tcsetattr(restore.fd, TCSADRAIN, &restore.raw);
        writeAll(restore.fd, {restore.takeAgain.data.data(), restore.takeAgain.length},
                 SIGNAL_ROOM_WAIT_MS);
        continued = 1;
    }
    errno = savedErrno;
}

extern "C" void onEndingSignal(int signalNumber) {
    const int savedErrno = errno;
    giveTerminalBack();
    // A crash signal also ends it by the fault happening again.
    endBySignalsDefault(signalNumber);
    errno = savedErrno;
}

extern "C" void onResize(int /*signalNumber*/) {
    resized = 1;
}

extern "C" void restoreAtExit() {
    giveTerminalBack();
}

void copyBytes(Bytes& to, std::string_view bytes) {
    to.length = std::min(bytes.size(), to.data.size());
    std::copy_n(bytes.begin(), to.length, to.data.begin());
}

// Installs `action` for each signal that was not ignored: a signal the
// parent told us to ignore (nohup, a background job) stays ignored.
template <std::size_t N>
void installFor(const std::array<int, N>& signals, const struct sigaction& action,
                std::array<struct sigaction, N>& previous) {
    for (std::size_t i = 0; i < N; ++i) {
        sigaction(signals.at(i), nullptr, &previous.at(i));
        if (previous.at(i).sa_handler != SIG_IGN) {
            sigaction(signals.at(i), &action, nullptr);
        }
    }
}

template <std::size_t N>
void putBack(const std::array<int, N>& signals, const std::array<struct sigaction, N>& previous) {
    for (std::size_t i = 0; i < N; ++i) {
        sigaction(signals.at(i), &previous.at(i), nullptr);
    }
}

void installHandlers() {
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) != 0) {
        stack_t own{};
        own.ss_sp = alternateStack.data();
        own.ss_size = alternateStack.size();
        ownAlternateStack = sigaltstack(&own, nullptr) == 0;
    }
    struct sigaction ending {};
    ending.sa_handler = onEndingSignal;
    sigfillset(&ending.sa_mask);
    ending.sa_flags = SA_ONSTACK;
    installFor(ENDING_SIGNALS, ending, previousActions);
    struct sigaction stop {};
    stop.sa_handler = onStopSignal;
    sigfillset(&stop.sa_mask);
    // A read or write cut short by the stop goes on after it.
    stop.sa_flags = SA_RESTART;
    installFor(STOP_SIGNALS, stop, previousStopActions);
    struct sigaction resume {};
    resume.sa_handler = onContinue;
    sigfillset(&resume.sa_mask);
    resume.sa_flags = SA_RESTART;
    sigaction(SIGCONT, &resume, &previousContinueAction);
    struct sigaction resize {};
    resize.sa_handler = onResize;
    sigemptyset(&resize.sa_mask);
    resize.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &resize, &previousResizeAction);
    handlersInstalled = true;
}

void removeHandlers() {
    putBack(ENDING_SIGNALS, previousActions);
    putBack(STOP_SIGNALS, previousStopActions);
    sigaction(SIGCONT, &previousContinueAction, nullptr);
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

void armTerminalRestore(int fd, const termios& saved, const termios& raw, std::string_view bytes) {
    sigset_t previous;
    blockAllSignals(previous);
    restore.fd = fd;
    restore.saved = saved;
    restore.raw = raw;
    copyBytes(restore.giveBack, bytes);
    restore.takeAgain.length = 0;
    armed = 1;
    resized = 0;
    continued = 0;
    if (!handlersInstalled) {
        installHandlers();
        maskBeforeArming = previous;
    }
    if (!exitHookRegistered) {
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
    copyBytes(restore.giveBack, bytes);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

void setTerminalContinueBytes(std::string_view bytes) {
    sigset_t previous;
    blockAllSignals(previous);
    copyBytes(restore.takeAgain, bytes);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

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
        previous = maskBeforeArming;
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

bool takeResizeNotice() {
    if (resized == 0) {
        return false;
    }
    resized = 0;
    return true;
}

bool takeContinueNotice() {
    if (continued == 0) {
        return false;
    }
    continued = 0;
    return true;
}

const sigset_t* resizeWaitMask() {
    return &waitMask;
}

}  // namespace vantorel

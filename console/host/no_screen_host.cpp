/*
 * Reads keys from standard input for a run without a picture, putting a terminal into raw mode and
 * restoring it afterwards. Bytes read collect in a buffer that readKey() decodes before it polls
 * for more, so one read can serve several calls. The saved settings double as the mark that this
 * object owes the terminal a restore.
 */
#include "console/host/no_screen_host.hpp"

#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>

namespace vantorel {

namespace {

long long nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

NoScreenHost::NoScreenHost() {
    termios settings{};
    // Piped or redirected input has no terminal settings, so nothing is saved and the later
    // restore does nothing.
    if (isatty(STDIN_FILENO) == 1 && tcgetattr(STDIN_FILENO, &settings) == 0) {
        savedTermios_ = settings;
        cfmakeraw(&settings);
        settings.c_oflag |= OPOST | ONLCR;  // the transcript may share this terminal
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &settings);
    }
}

NoScreenHost::~NoScreenHost() {
    restoreTerminal();
}

NoScreenHost::NoScreenHost(NoScreenHost&& other) noexcept
    : savedTermios_(other.savedTermios_),
      pending_(std::move(other.pending_)),
      pendingSinceMs_(other.pendingSinceMs_),
      atEnd_(other.atEnd_) {
    // The moved-from object's destructor must not take the terminal out of raw mode while the new
    // owner still reads.
    other.savedTermios_.reset();
}

void NoScreenHost::restoreTerminal() {
    if (savedTermios_) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &*savedTermios_);
        // Makes a second call harmless: finish() restores first and the destructor comes later.
        savedTermios_.reset();
    }
}

HostInput NoScreenHost::readKey(KeyWait wait) {
    for (;;) {
        while (!pending_.empty()) {
            const int waited = static_cast<int>(nowMs() - pendingSinceMs_);
            const DecodeStep step = decodeTerminalInput(pending_, waited, DecoderOptions{});
            if (step.needMore) {
                break;
            }
            // What is left arrived with what was consumed: its wait goes on.
            pending_.erase(0, step.consumed);
            if (step.event && step.event->kind == TerminalEvent::Kind::KEY) {
                return HostInput::of(step.event->key);
            }
        }
        // Checked only after decoding, so keys that arrived before the end of input are still
        // delivered.
        if (atEnd_) {
            return pending_.empty() && wait == KeyWait::BLOCK ? HostInput::endOfInput()
                                                              : HostInput::none();
        }
        // A blocking read sleeps without limit only when nothing is buffered; an unfinished
        // sequence wakes it after the timeout to be decoded by its age.
        const int timeout = wait == KeyWait::POLL ? 0 : (pending_.empty() ? -1 : ESC_TIMEOUT_MS);
        pollfd input{STDIN_FILENO, POLLIN, 0};
        const int ready = poll(&input, 1, timeout);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            if (wait == KeyWait::POLL) {
                return HostInput::none();
            }
            continue;  // the Esc timeout has passed: decode what is pending
        }
        std::array<char, 256> bytes{};
        const ssize_t n = read(STDIN_FILENO, bytes.data(), bytes.size());
        if (n <= 0) {
            // An interrupted read is tried again; end of file or another error is remembered, and
            // later calls no longer poll.
            atEnd_ = n == 0 || errno != EINTR;
            continue;
        }
        // Bytes that continue an unfinished sequence keep its original start time, so the age
        // counts from its first part.
        if (pending_.empty()) {
            pendingSinceMs_ = nowMs();
        }
        pending_.append(bytes.data(), static_cast<std::size_t>(n));
    }
}

// Drops both the bytes already read here and, on a terminal, those the system still queues.
void NoScreenHost::discardTypeAhead() {
    pending_.clear();
    if (savedTermios_) {
        tcflush(STDIN_FILENO, TCIFLUSH);
    }
}

void NoScreenHost::finish(const DisplayState& /*state*/, bool /*normalEnd*/) {
    restoreTerminal();
}

}  // namespace vantorel

#pragma once

#include <termios.h>

#include <csignal>
#include <cstddef>
#include <string_view>

namespace vantorel {

// The longest byte string the restore can hold.
constexpr std::size_t MAX_RESTORE_BYTES = 1024;

// Gives the terminal back on every way out that skips the host's own ending:
// SIGTERM, SIGHUP, SIGINT and SIGQUIT sent from outside, the crash signals
// (SIGSEGV, SIGBUS, SIGFPE, SIGABRT) and exit(). The handler writes bytes
// prepared in advance and sets the saved termios, with async-signal-safe calls
// only, then ends the process by the signal's own default action. SIGTSTP,
// SIGTTIN and SIGTTOU give the terminal back the same way and stop the
// process; once it is continued in the foreground (after any stop, SIGSTOP
// included), the raw settings and the continue bytes take the terminal again
// and takeContinueNotice() tells the host to draw everything. SIGWINCH is noted for the host and
// kept blocked outside its waits for input.
void armTerminalRestore(int fd, const termios& saved, const termios& raw, std::string_view bytes);
// Replace the bytes the restore writes and those written after a stop, with
// the signals held off meanwhile.
void setTerminalRestoreBytes(std::string_view bytes);
void setTerminalContinueBytes(std::string_view bytes);
// Gives the terminal back now, as a signal would, and disarms.
void restoreTerminalNow();
// Puts the signal handling back as it was before arming.
void disarmTerminalRestore();
// Whether the terminal was resized, or taken again after a stop, since the
// last call.
bool takeResizeNotice();
bool takeContinueNotice();
// The signal mask to wait for input with: the one in force, SIGWINCH let in.
const sigset_t* resizeWaitMask();

}  // namespace vantorel

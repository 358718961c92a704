#pragma once

#include <termios.h>

#include <csignal>
#include <string_view>

namespace vantorel {

// Gives the terminal back on every way out that skips the host's own ending:
// the terminal's ending step (platform/signals) on the signals that end the
// process and at exit(), with the bytes prepared in advance and the saved
// termios. SIGTSTP, SIGTTIN and SIGTTOU give the terminal back the same way
// and stop the process; once it is continued in the foreground (after any
// stop, SIGSTOP included), the raw settings and the continue bytes take the
// terminal again and takeContinueNotice() tells the host to draw everything.
// SIGWINCH is noted for the host and kept blocked outside its waits for
// input. False, with nothing armed, when the bytes do not fit.
[[nodiscard]] bool armTerminalRestore(int fd, const termios& saved, const termios& raw,
                                      std::string_view bytes);
// Replace the bytes the restore writes and those written after a stop, with
// the signals held off meanwhile; false, with the old ones kept, when they do
// not fit.
bool setTerminalRestoreBytes(std::string_view bytes);
bool setTerminalContinueBytes(std::string_view bytes);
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

#!/usr/bin/python3
"""Runs the program on a pseudo-terminal of its own (answering the terminal
host's probe as pty_colors.py does), answers the colour question with Y,
waits for the menu's light (OSC 11 #aa00aa, light colour 5), optionally
starts a run, then sends a signal and reports how the program ended, in one
line:

  status S signal N seconds T settings yes|no screen yes|no

S is the shell's view (128 + n after signal n), N the signal that ended it
(0 for an exit), T the seconds from the signal to the end; settings yes when
the terminal's settings are those from before the start, screen yes when the
alternate screen was left. A program that did not end within 10 s is killed
and reported as "status none".

  pty_signal.py [--ignore SIG]... [--run KEY COLOUR] [--stall] [--then KEYS]
                [--go FILE] SIGNAL COMMAND...

--ignore SIG  the program is started with SIG ignored, as nohup does for HUP
--run         KEY is typed at the menu and COLOUR (#rrggbb) awaited
--stall       the terminal stops reading: the signal comes once the program
              waits to write (the terminal made large, so that it draws more
              than the terminal holds)
--then KEYS   typed right after the signal (an ignored signal ends nothing)
--go FILE     the signal waits until FILE is there too

Core files are off (RLIMIT_CORE 0), so a crash signal leaves none behind.
"""

import fcntl
import os
import re
import resource
import select
import signal
import struct
import sys
import termios
import time

REPLIES = {
    b"10;?": b"\x1b]10;rgb:aaaa/aaaa/aaaa\x1b\\",
    b"11;?": b"\x1b]11;rgb:0000/0000/0000\x1b\\",
}
OSC = re.compile(rb"\x1b\](.*?)(?:\x07|\x1b\\)", re.S)
LIMIT = 20
END_LIMIT = 10


def signal_number(name):
    name = name.upper().removeprefix("SIG")
    for base in ("RTMIN", "RTMAX"):
        if name.startswith(base):
            offset = int(name[len(base):] or 0)
            return getattr(signal, "SIG" + base) + offset
    return getattr(signal, "SIG" + name)


class Program:
    def __init__(self, command, ignored):
        self.master, slave = os.openpty()
        self.settings_before = termios.tcgetattr(slave)
        self.output = b""
        self.pid = os.fork()
        if self.pid == 0:
            os.close(self.master)
            os.setsid()
            fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
            for fd in (0, 1, 2):
                os.dup2(slave, fd)
            resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
            # Python ignores these two, and what is ignored stays so across exec.
            signal.signal(signal.SIGPIPE, signal.SIG_DFL)
            signal.signal(signal.SIGXFSZ, signal.SIG_DFL)
            for number in ignored:
                signal.signal(number, signal.SIG_IGN)
            os.execvpe(command[0], command, dict(os.environ, TERM="xterm-256color"))
        # Kept open, so that the terminal's settings can still be read once
        # the program has ended.
        self.slave = slave
        self.status = None

    def read(self, timeout):
        """Reads what the program wrote, answering its queries."""
        ready, _, _ = select.select([self.master], [], [], timeout)
        if not ready:
            return
        data = os.read(self.master, 65536)
        for match in OSC.finditer(data):
            if match.group(1) in REPLIES:
                os.write(self.master, REPLIES[match.group(1)])
        if b"\x1b[c" in data:
            os.write(self.master, b"\x1b[?62;c")
        self.output += data

    def ended(self):
        if self.status is None:
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid == self.pid:
                self.status = status
        return self.status is not None

    def wait_for(self, pattern, start):
        deadline = time.monotonic() + LIMIT
        while time.monotonic() < deadline and not self.ended():
            if pattern in self.output[start:]:
                return True
            self.read(0.05)
        return pattern in self.output[start:]

    def wait_for_file(self, path):
        deadline = time.monotonic() + LIMIT
        while time.monotonic() < deadline and not os.path.exists(path):
            self.read(0.02)
        return os.path.exists(path)

    def type(self, keys):
        os.write(self.master, keys.encode())

    def stall(self):
        """Stops reading and makes the terminal large, so that the program's
        next drawing of it fills what the terminal holds; returns once the
        program has waited to write for a while."""
        deadline = time.monotonic() + LIMIT
        blocked_since = None
        rows = 100
        while time.monotonic() < deadline:
            if not self.waits_to_write():
                # Each new size is drawn again whole.
                rows = 101 if rows == 100 else 100
                fcntl.ioctl(self.master, termios.TIOCSWINSZ, struct.pack("HHHH", rows, 300, 0, 0))
            if self.waits_to_write():
                blocked_since = blocked_since or time.monotonic()
                if time.monotonic() - blocked_since > 0.3:
                    return True
            else:
                blocked_since = None
            time.sleep(0.02)
        return False

    def waits_to_write(self):
        try:
            with open(f"/proc/{self.pid}/wchan") as wchan:
                where = wchan.read()
            with open(f"/proc/{self.pid}/syscall") as syscall:
                number = syscall.read().split()[0]
        except OSError:
            return False
        return number == "1" and where != "0"

    def end_within(self, limit, reading):
        deadline = time.monotonic() + limit
        while time.monotonic() < deadline and not self.ended():
            if reading:
                self.read(0.01)
            else:
                time.sleep(0.01)
        if not self.ended():
            os.kill(self.pid, signal.SIGKILL)
            os.waitpid(self.pid, 0)
            return False
        return True

    def settings_given_back(self):
        return termios.tcgetattr(self.slave) == self.settings_before

    def screen_given_back(self):
        screen = self.output.rfind(b"\x1b[?1049")
        return screen >= 0 and self.output[screen + 7:screen + 8] == b"l"


def main():
    args = sys.argv[1:]
    ignored, run, stall, then, go = [], None, False, "", None
    while args[0].startswith("--"):
        option = args.pop(0)
        if option == "--ignore":
            ignored.append(signal_number(args.pop(0)))
        elif option == "--run":
            run = (args.pop(0), args.pop(0).encode())
        elif option == "--stall":
            stall = True
        elif option == "--then":
            then = args.pop(0)
        elif option == "--go":
            go = args.pop(0)
    number = signal_number(args[0])
    program = Program(args[1:], ignored)
    if not program.wait_for(b"(Y/N)", 0):
        sys.exit("the colour question was not shown")
    program.type("y\r")
    if not program.wait_for(b"\x1b]11;#aa00aa", 0):
        sys.exit("the menu's light was not shown")
    if run:
        start = len(program.output)
        program.type(run[0])
        if not program.wait_for(b"\x1b]11;" + run[1], start):
            sys.exit("the run did not start")
    if go and not program.wait_for_file(go):
        sys.exit(f"{go} never came")
    if stall and not program.stall():
        sys.exit("the program never waited to write")
    signalled = time.monotonic()
    os.kill(program.pid, number)
    if then:
        program.type(then)
    ended = program.end_within(END_LIMIT, not stall)
    seconds = time.monotonic() - signalled
    # What the program wrote last may still wait in the terminal.
    fcntl.fcntl(program.master, fcntl.F_SETFL, os.O_NONBLOCK)
    try:
        while True:
            program.output += os.read(program.master, 65536)
    except OSError:
        pass
    status = program.status
    yes = {True: "yes", False: "no"}
    given_back = (f"settings {yes[program.settings_given_back()]} "
                  f"screen {yes[program.screen_given_back()]}")
    if not ended:
        print(f"status none signal 0 seconds {seconds:.3f} {given_back}")
        return
    code = os.waitstatus_to_exitcode(status)
    ended_by = -code if code < 0 else 0
    shell_status = 128 + ended_by if ended_by else code
    print(f"status {shell_status} signal {ended_by} seconds {seconds:.3f} {given_back}", flush=True)


if __name__ == "__main__":
    main()

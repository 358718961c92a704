#!/usr/bin/python3
"""Runs a command on a pseudo-terminal that answers the terminal host's
probe (a black background, a light grey foreground, a VT220), prints every
OSC 11 background colour the command sets as "TIME_NS #rrggbb" (monotonic
clock), types KEYS after SECONDS (and each further KEYS of a --then at its
SECONDS, counted from the start), and prints "status N" when it has ended.
With "-" instead of the times and keys, what comes on standard input is
typed as it comes: the caller types on events it waits for (a colour shown,
a line), and its own time limit bounds the run.
With PTY_COLORS_RAW=FILE everything the command writes is also kept in FILE.

  pty_colors.py SECONDS KEYS [--then SECONDS KEYS]... COMMAND...
  pty_colors.py - COMMAND...
"""

import os
import pty
import re
import select
import sys
import time

REPLIES = {
    b"10;?": b"\x1b]10;rgb:aaaa/aaaa/aaaa\x1b\\",
    b"11;?": b"\x1b]11;rgb:0000/0000/0000\x1b\\",
}
DEVICE_ATTRIBUTES_QUERY = b"\x1b[c"
DEVICE_ATTRIBUTES_REPLY = b"\x1b[?62;c"
OSC = re.compile(rb"\x1b\](.*?)(?:\x07|\x1b\\)", re.S)
LIMIT_AFTER_KEYS = 10


def handle(fd, data, now):
    """Answers the queries in `data` and prints the colours; returns what is
    left of an unfinished sequence."""
    end = 0
    for match in OSC.finditer(data):
        body = match.group(1)
        if body in REPLIES:
            os.write(fd, REPLIES[body])
        elif body.startswith(b"11;"):
            print(now, body[3:].decode("ascii", "replace").lower(), flush=True)
        end = match.end()
    if DEVICE_ATTRIBUTES_QUERY in data[end:] or DEVICE_ATTRIBUTES_QUERY in data[:end]:
        os.write(fd, DEVICE_ATTRIBUTES_REPLY)
        data = data.replace(DEVICE_ATTRIBUTES_QUERY, b"")
    rest = data[end:]
    last = rest.rfind(b"\x1b")
    return rest[last:] if last >= 0 and len(rest) - last < 64 else b""


def schedule(arguments):
    """The timed keys and the command, or no keys and the command when the
    keys come on standard input."""
    if arguments[0] == "-":
        return None, arguments[1:]
    typing = [(float(arguments[0]), arguments[1].encode())]
    command = arguments[2:]
    while command[:1] == ["--then"]:
        typing.append((float(command[1]), command[2].encode()))
        command = command[3:]
    return typing, command


def main():
    typing, command = schedule(sys.argv[1:])
    keys_in = None if typing is not None else sys.stdin.fileno()
    seconds = typing[-1][0] if typing else None
    pid, fd = pty.fork()
    if pid == 0:
        # The terminal answered for is an xterm of 256 colours, whatever
        # terminal this runner was started from.
        os.execvpe(command[0], command, dict(os.environ, TERM="xterm-256color"))
    start = time.monotonic()
    pending = b""
    raw = open(os.environ["PTY_COLORS_RAW"], "wb") if os.environ.get("PTY_COLORS_RAW") else None
    while True:
        while typing and time.monotonic() - start >= typing[0][0]:
            os.write(fd, typing.pop(0)[1])
        if seconds is not None and time.monotonic() - start > seconds + LIMIT_AFTER_KEYS:
            os.kill(pid, 9)
        ready, _, _ = select.select([fd] + ([keys_in] if keys_in is not None else []), [], [], 0.01)
        if keys_in in ready:
            keys = os.read(keys_in, 4096)
            if keys:
                os.write(fd, keys)
            else:
                keys_in = None
        if fd not in ready:
            continue
        try:
            data = os.read(fd, 65536)
        except OSError:
            break
        if not data:
            break
        if raw:
            raw.write(data)
        pending = handle(fd, pending + data, time.monotonic_ns())
    _, status = os.waitpid(pid, 0)
    print("status", os.waitstatus_to_exitcode(status), flush=True)


if __name__ == "__main__":
    main()

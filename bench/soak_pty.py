#!/usr/bin/env python3
"""Soak of the terminal host: runs `vantorel --terminal` on a pseudo-terminal,
answers the question, starts a preset and reads the output for the whole run,
timestamping every OSC 11 (the background colour of the whole screen) as it
arrives. Writes the figures as JSON.

  soak_pty.py --binary PATH --preset 0|9 --seconds N --workdir DIR --result FILE
"""

import argparse
import fcntl
import json
import os
import pty
import select
import signal
import struct
import sys
import termios
import time

import soak_stats

PERIOD_MS = {"0": 9, "4": 110, "9": 1980}  # (flash + rest) steps of 1 ms
# "m": the manual speed with a flash and a rest of 0 steps (M 0 0), as fast
# as the program can change the colour.
MANUAL_ZERO = "m"
RUNS = [*PERIOD_MS, MANUAL_ZERO]
BLACK = "#000000"
SAMPLE_EVERY_NS = 10_000_000_000

# What the script answers for the terminal it plays: a black background, a
# light grey foreground, and the device attributes of a VT220.
REPLIES = {
    b"\x1b]10;?": b"\x1b]10;rgb:aaaa/aaaa/aaaa\x1b\\",
    b"\x1b]11;?": b"\x1b]11;rgb:0000/0000/0000\x1b\\",
}
DEVICE_ATTRIBUTES_QUERY = b"\x1b[c"
DEVICE_ATTRIBUTES_REPLY = b"\x1b[?62;c"
TEXT_KEPT = 8192


class Output:
    """Splits the byte stream into text and escape sequences; answers the
    queries and keeps the OSC 11 colours with their arrival times."""

    def __init__(self, fd):
        self.fd = fd
        self.pending = b""
        self.text = bytearray()
        self.colors = []  # (time_ns, "#rrggbb" lowercased)
        self.recording = False
        self.queries_answered = 0

    def feed(self, data, now_ns):
        buf = self.pending + data
        i = 0
        n = len(buf)
        while i < n:
            esc = buf.find(b"\x1b", i)
            if esc < 0:
                self._text(buf[i:])
                i = n
                break
            self._text(buf[i:esc])
            i = esc
            if i + 1 >= n:
                break  # the rest of the sequence is still to come
            kind = buf[i + 1 : i + 2]
            if kind == b"]":
                bel = buf.find(b"\x07", i + 2)
                st = buf.find(b"\x1b\\", i + 2)
                ends = [(p, 1) for p in (bel,) if p >= 0] + [(p, 2) for p in (st,) if p >= 0]
                if not ends:
                    break
                end, size = min(ends)
                self._osc(buf[i + 2 : end], now_ns)
                i = end + size
            elif kind == b"[":
                j = i + 2
                while j < n and not 0x40 <= buf[j] <= 0x7E:
                    j += 1
                if j >= n:
                    break
                if buf[i : j + 1] == DEVICE_ATTRIBUTES_QUERY:
                    self._reply(DEVICE_ATTRIBUTES_REPLY)
                i = j + 1
            elif kind == b"P":  # DCS: up to ST
                st = buf.find(b"\x1b\\", i + 2)
                if st < 0:
                    break
                i = st + 2
            else:
                i += 2
        self.pending = buf[i:]

    def _text(self, chunk):
        if chunk:
            self.text += chunk
            if len(self.text) > TEXT_KEPT:
                del self.text[: len(self.text) - TEXT_KEPT]

    def _osc(self, body, now_ns):
        for query, reply in REPLIES.items():
            if b"\x1b]" + body == query:
                self._reply(reply)
                return
        if body.startswith(b"11;") and self.recording:
            self.colors.append((now_ns, body[3:].decode("ascii", "replace").lower()))

    def _reply(self, data):
        self.queries_answered += 1
        os.write(self.fd, data)

    def seen(self, words):
        return words.encode() in self.text

    def forget_text(self):
        self.text.clear()


def reap(pid, fd, gently):
    """Waits for the program; one that has not ended gets SIGTERM, then
    SIGKILL. The terminal is drained meanwhile so its last writes never
    block."""
    signals = [] if gently else [signal.SIGTERM]
    signals += [signal.SIGKILL]
    deadline = time.monotonic() + (30 if gently else 0)
    while True:
        done, status = os.waitpid(pid, os.WNOHANG)
        if done:
            return status
        if time.monotonic() > deadline and signals:
            os.kill(pid, signals.pop(0))
            deadline = time.monotonic() + 5
        try:
            if select.select([fd], [], [], 0.05)[0]:
                os.read(fd, 65536)
        except OSError:
            time.sleep(0.05)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--preset", required=True, choices=RUNS)
    parser.add_argument("--seconds", type=float, required=True)
    parser.add_argument("--workdir", required=True)
    parser.add_argument("--result", required=True)
    parser.add_argument("--program-arg", action="append", default=[],
                        help="one more argument for the program (e.g. --flash-hold=0)")
    parser.add_argument("--flash", default="#ffffff", help="OSC 11 colour of a flash")
    args = parser.parse_args()

    env = dict(os.environ, TERM="xterm-256color", COLORTERM="truecolor")
    env.pop("DISPLAY", None)
    env.pop("TMUX", None)
    pid, fd = pty.fork()
    if pid == 0:
        try:
            fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
            os.chdir(args.workdir)
            os.execve(args.binary, [args.binary, "--terminal", *args.program_arg], env)
        finally:
            os._exit(127)

    with open(os.path.join(args.workdir, "app.pid"), "w", encoding="ascii") as handle:
        handle.write(f"{pid}\n")
    # A time limit's SIGTERM still ends the program and reaps it.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    out = Output(fd)
    result = {"host": "terminal", "preset": args.preset, "seconds": args.seconds}
    samples = []
    limit_ns = time.monotonic_ns() + int((args.seconds + 90) * 1e9)
    phase = "question"
    phase_deadline = time.monotonic_ns() + 20_000_000_000
    run_start = run_stop = next_sample = 0
    reads = 0
    failure = None
    ended = False
    try:
        while True:
            ready, _, _ = select.select([fd], [], [], 0.02)
            now = time.monotonic_ns()
            if ready:
                try:
                    data = os.read(fd, 65536)
                except OSError:
                    data = b""
                if not data:
                    ended = True  # the program has closed the terminal
                    break
                reads += 1
                out.feed(data, now)
            if now > limit_ns:
                failure = "overall time limit"
                break
            if phase == "question" and out.seen("color monitor? (Y/N)"):
                os.write(fd, b"y\r")
                out.forget_text()
                phase, phase_deadline = "menu", now + 20_000_000_000
            elif phase == "menu" and out.seen("Q: Quit"):
                time.sleep(0.2)
                out.recording = True
                if args.preset == MANUAL_ZERO:
                    os.write(fd, b"m")
                    time.sleep(0.2)
                    os.write(fd, b"0\r")
                    time.sleep(0.2)
                    os.write(fd, b"0\r")
                else:
                    os.write(fd, args.preset.encode())
                run_start = time.monotonic_ns()
                next_sample = run_start
                phase, phase_deadline = "run", run_start + int((args.seconds + 30) * 1e9)
            elif phase == "run":
                if now >= next_sample:
                    sample = soak_stats.process_sample(pid)
                    if sample:
                        sample["t_s"] = (now - run_start) * 1e-9
                        samples.append(sample)
                    next_sample += SAMPLE_EVERY_NS
                if now >= run_start + int(args.seconds * 1e9):
                    sample = soak_stats.process_sample(pid)
                    if sample:
                        sample["t_s"] = (now - run_start) * 1e-9
                        samples.append(sample)
                    out.forget_text()
                    os.write(fd, b" ")
                    run_stop = now
                    phase, phase_deadline = "back", now + 20_000_000_000
            elif phase == "back" and out.seen("Q: Quit"):
                out.recording = False
                out.forget_text()
                os.write(fd, b"q")
                phase, phase_deadline = "closing", now + 20_000_000_000
            if phase != "closing" and now > phase_deadline:
                failure = f"nothing happened in the phase '{phase}'"
                break
    finally:
        status = reap(pid, fd, gently=ended)
        os.close(fd)
        os.remove(os.path.join(args.workdir, "app.pid"))

    result["exit_status"] = os.waitstatus_to_exitcode(status)
    result["closing_bar_seen"] = "\u2588".encode() in out.text
    result["queries_answered"] = out.queries_answered
    result["reads"] = reads
    if failure:
        result["failure"] = failure

    # M 0 0 has no period: the figures are only the colours' lengths.
    period_ns = PERIOD_MS.get(args.preset, 0) * 1_000_000
    starts, ends = [], []
    previous = None
    for when, color in out.colors:
        if color == args.flash and previous != args.flash:
            starts.append(when)
        elif color == BLACK and previous == args.flash:
            ends.append(when)
        previous = color
    result["osc11_writes"] = len(out.colors)
    result["run_s"] = (run_stop - run_start) * 1e-9 if run_stop else None
    # With the flash hold some flashes are left out by design: each start is
    # placed on the nearest period.
    result["schedule"] = (soak_stats.schedule(starts, period_ns, every_flash_seen=False)
                          if args.preset in PERIOD_MS else {"flashes": len(starts)})
    result["schedule"].update(soak_stats.lengths(starts, ends))
    result["samples"] = samples
    result["program_args"] = args.program_arg
    result["cpu_percent"] = soak_stats.cpu_share(samples, result["run_s"])
    result["rss_kb"] = soak_stats.summary(samples, "rss_kb")
    result["fds"] = soak_stats.summary(samples, "fds")
    result["resolution"] = "pty read timestamps (monotonic_ns at each read)"
    with open(args.result, "w", encoding="utf-8") as handle:
        json.dump(result, handle, indent=1)
    return 0 if not failure and result["exit_status"] == 0 else 1


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Latency of the window host as a user meets it. Keys go to the X server
through XTEST, and the screen is read back from the X server (one pixel line
through the middle of each text row) until the expected screen is complete.
Run it on an X display of its own with a window manager (window_latency.sh
starts Xvfb at 1024x768 and openbox); the program gets the default
environment, no SDL variables. With --wayland the program is a Wayland
client of a weston drawing into a window of that X display (weston's X11
backend): it gets only the Wayland display, keys go to weston's window,
which hands them to the program's surface, and the X root window shows
weston's output.

Each binary is first run once slowly to record every screen as it stands
when it has settled; then each measured run times:
  start          launch to the colour question complete
  answer         Return after "y" to the main menu complete
  L              the key to the light-colour menu complete
  answer 5       Return after "5" to the main menu complete
  S              the key to the computer-speed menu complete
  answer 6       Return after "6" to the main menu complete
  Q              the key to the process gone
and the memory (VmRSS, and of it the shared memory: on Wayland the
picture's buffers) and threads at the main menu. Then one run of preset 4
for 5 s with --timing-log: how many flashes had a frame of their own, by
the display's own word (the frame counter where it has one, else the time
each colour was shown: a flash whose rest came at least half a refresh
later, and not skipped).

  DISPLAY=:N window_latency.py --binary PATH [--binary PATH...] [--runs N]
      [--wayland RUNTIME_DIR SOCKET WESTON_WINDOW]
"""

import argparse
import ctypes
import ctypes.util
import os
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
import xshot  # noqa: E402  (the X root window through ctypes)

SCREEN_ROWS = 25
SETTLE_S = 1.5
TIMEOUT_S = 20


class Screen(xshot.Screen):
    """The X server's root window, read a line at a time, and its keyboard
    through XTEST."""

    def __init__(self, name):
        super().__init__(name)
        lib = self.lib
        lib.XStringToKeysym.restype = ctypes.c_ulong
        lib.XStringToKeysym.argtypes = [ctypes.c_char_p]
        lib.XKeysymToKeycode.restype = ctypes.c_ubyte
        lib.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        lib.XFlush.argtypes = [ctypes.c_void_p]
        self.xtst = ctypes.CDLL(ctypes.util.find_library("Xtst") or "libXtst.so.6")
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                                ctypes.c_ulong]
        self.line = lib.XGetImage(self.display, self.root, 0, 0, self.width, 1,
                                  xshot.ALL_PLANES, xshot.Z_PIXMAP)
        # The middle pixel line of each text row of the full-screen picture.
        self.rows = [(2 * (8 * row + 4) + 1) * self.height // 400 for row in range(SCREEN_ROWS)]

    def read_row(self, row):
        self.lib.XGetSubImage(self.display, self.root, 0, self.rows[row], self.width, 1,
                              xshot.ALL_PLANES, xshot.Z_PIXMAP, self.line, 0, 0)
        image = self.line.contents
        return ctypes.string_at(image.data, image.bytes_per_line)

    def read_all(self):
        return [self.read_row(row) for row in range(SCREEN_ROWS)]

    def key(self, name):
        code = self.lib.XKeysymToKeycode(self.display, self.lib.XStringToKeysym(name.encode()))
        self.xtst.XTestFakeKeyEvent(self.display, code, 1, 0)
        self.xtst.XTestFakeKeyEvent(self.display, code, 0, 0)
        self.lib.XFlush(self.display)

    def wait_for(self, expected, before, timeout=TIMEOUT_S):
        """Reads until every row that differs between `before` and `expected`
        shows `expected`; returns the monotonic time in ns at which the last
        row was read complete, or None."""
        rows = [r for r in range(SCREEN_ROWS) if before is None or before[r] != expected[r]]
        rows = rows or list(range(SCREEN_ROWS))
        last = rows[-1]  # drawn last by a program that draws from the top
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            if self.read_row(last) != expected[last]:
                continue
            if all(self.read_row(r) == expected[r] for r in rows):
                return time.monotonic_ns()
        return None


# With --wayland: (XDG_RUNTIME_DIR, WAYLAND_DISPLAY, weston's X window).
WAYLAND = None
# weston gives the keys to a surface once it has activated it, which can
# come after the surface's first frame; a key typed before is lost.
WAYLAND_SETTLE_S = 0.5


def clean_environment():
    env = {k: v for k, v in os.environ.items() if not k.startswith("SDL_")}
    if WAYLAND:
        env.pop("DISPLAY", None)
        env["XDG_RUNTIME_DIR"], env["WAYLAND_DISPLAY"] = WAYLAND[0], WAYLAND[1]
    return env


def activate(pid):
    """Gives the program's window the focus (outside any timed interval)."""
    if WAYLAND:
        subprocess.run(["xdotool", "windowfocus", WAYLAND[2]], capture_output=True,
                       check=False, timeout=10)
        time.sleep(WAYLAND_SETTLE_S)
        return
    end = time.monotonic() + TIMEOUT_S
    while time.monotonic() < end:
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)],
                               capture_output=True, text=True, check=False).stdout.split()
        if found:
            subprocess.run(["xdotool", "windowactivate", "--sync", found[0]],
                           capture_output=True, check=False, timeout=10)
            return
        time.sleep(0.05)
    raise RuntimeError("no window appeared")


def status_of(pid):
    figures = {}
    try:
        with open(f"/proc/{pid}/status", encoding="ascii", errors="replace") as status:
            for line in status:
                key, _, value = line.partition(":")
                if key in ("VmRSS", "RssShmem", "Threads"):
                    figures[key] = int(value.split()[0])
    except OSError:
        pass
    return figures


# The key sequence of one run: (name, keys typed first, the key timed, the
# screen it leads to). Each step's screen is recorded by itself: the menu
# drawn after an answer keeps the answer's rows where it did not draw.
STEPS = [
    ("answer", ["y"], "Return", "menu"),
    ("L", [], "l", "light"),
    ("answer 5", ["5"], "Return", "menu"),
    ("S", [], "s", "speed"),
    ("answer 6", ["6"], "Return", "menu"),
]


def launch(binary, workdir, args=()):
    with open(os.path.join(workdir, "stderr.txt"), "wb") as err:
        return subprocess.Popen([binary, *args], cwd=workdir, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=err,
                                env=clean_environment())


def calibrate(screen, binary, workdir):
    """The settled screens of one slow run."""
    app = launch(binary, workdir)
    try:
        time.sleep(SETTLE_S * 2)
        activate(app.pid)
        screens = {"question": screen.read_all()}
        for name, typed, key, _ in STEPS:
            for k in typed:
                screen.key(k)
            time.sleep(0.3)
            screen.key(key)
            time.sleep(SETTLE_S)
            screens[name] = screen.read_all()
        screen.key("q")
        app.wait(TIMEOUT_S)
    finally:
        if app.poll() is None:
            app.kill()
            app.wait()
    return screens


def measure(screen, binary, workdir, screens):
    figures = {}
    started = time.monotonic_ns()
    app = launch(binary, workdir)
    try:
        seen = screen.wait_for(screens["question"], None)
        if seen is None:
            raise RuntimeError("the question never appeared complete")
        figures["start"] = (seen - started) * 1e-6
        activate(app.pid)
        for name, typed, key, target in STEPS:
            for k in typed:
                screen.key(k)
            time.sleep(0.3)  # the echo of what was typed settles
            before = screen.read_all()
            sent = time.monotonic_ns()
            screen.key(key)
            seen = screen.wait_for(screens[name], before)
            if seen is None:
                raise RuntimeError(f"{name}: the screen never appeared complete")
            figures[name] = (seen - sent) * 1e-6
            if target == "menu" and "rss_kb" not in figures:
                time.sleep(0.5)
                process = status_of(app.pid)
                figures["rss_kb"] = process.get("VmRSS")
                figures["shmem_kb"] = process.get("RssShmem", 0)
                figures["threads"] = process.get("Threads")
        time.sleep(0.3)
        sent = time.monotonic_ns()
        screen.key("q")
        app.wait(TIMEOUT_S)
        figures["Q"] = (time.monotonic_ns() - sent) * 1e-6
        figures["exit"] = app.returncode
    finally:
        if app.poll() is None:
            app.kill()
            app.wait()
    return figures


FLASH_RUN_S = 5


def flash_frames(screen, binary, workdir, screens):
    """Preset 4 for FLASH_RUN_S with a timing log: the log's summary, and
    how many flashes had a frame of their own."""
    log = os.path.join(workdir, "timing.log")
    app = launch(binary, workdir, ["--timing-log", log])
    try:
        if screen.wait_for(screens["question"], None) is None:
            raise RuntimeError("the question never appeared complete")
        activate(app.pid)
        screen.key("y")
        time.sleep(0.3)
        screen.key("Return")
        if screen.wait_for(screens["answer"], None) is None:
            raise RuntimeError("the menu never appeared complete")
        screen.key("4")
        time.sleep(FLASH_RUN_S)
        screen.key("x")
        time.sleep(1)
        screen.key("q")
        app.wait(TIMEOUT_S)
    finally:
        if app.poll() is None:
            app.kill()
            app.wait()
    return read_flash_log(log)


def read_flash_log(path):
    header, summary, rows, columns = "", "", [], []
    with open(path, encoding="utf-8") as log:
        for line in log:
            line = line.rstrip("\n")
            if line.startswith("# host="):
                header = line[2:]
            elif line.startswith("# summary"):
                summary = line[len("# summary"):].strip()
            elif line.startswith("kind\t"):
                columns = line.split("\t")
            elif line and not line.startswith("#") and columns:
                rows.append(dict(zip(columns, line.split("\t"))))
    rows = [r for r in rows if r.get("display", "1") in ("", "1")]
    refresh_us = next((float(f.split("=")[1]) for f in header.split("\t")
                       if f.startswith("refresh_us=")), 16667.0)
    flashes = own = 0
    for i, row in enumerate(rows):
        if row["kind"] != "flash":
            continue
        flashes += 1
        rest = rows[i + 1] if i + 1 < len(rows) else None
        if row["mode"] == "skip" or rest is None or not row["shown_us"] or not rest["shown_us"]:
            continue
        if row["msc"] not in ("", "0") and rest["msc"] not in ("", "0"):
            own += int(rest["msc"]) > int(row["msc"])
        else:
            own += float(rest["shown_us"]) - float(row["shown_us"]) >= refresh_us / 2
    return {"header": header, "summary": summary, "flashes": flashes, "own": own}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", action="append", required=True)
    parser.add_argument("--runs", type=int, default=10)
    parser.add_argument("--wayland", nargs=3, metavar=("RUNTIME_DIR", "SOCKET", "WINDOW"))
    args = parser.parse_args()
    global WAYLAND  # pylint: disable=global-statement
    WAYLAND = args.wayland
    screen = Screen(os.environ["DISPLAY"])
    where = "under weston (X11 backend)" if WAYLAND else "on X11"
    print(f"window latency {where} at {screen.width}x{screen.height}, {args.runs} runs each")
    for binary in args.binary:
        with tempfile.TemporaryDirectory() as workdir:
            with open(os.path.join(workdir, "DIREVO.DAT"), "wb") as setup:
                setup.write(b"1,15,5\r\n")
            screens = calibrate(screen, binary, workdir)
            runs = [measure(screen, binary, workdir, screens) for _ in range(args.runs)]
        print(f"\n{binary}")
        for name in ["start"] + [s[0] for s in STEPS] + ["Q"]:
            values = [r[name] for r in runs]
            print(f"  {name:<10} median {statistics.median(values):8.1f} ms   "
                  f"min {min(values):8.1f}   max {max(values):8.1f}")
        rss = [r["rss_kb"] for r in runs if r.get("rss_kb")]
        shmem = [r.get("shmem_kb", 0) for r in runs if r.get("rss_kb")]
        threads = [r["threads"] for r in runs if r.get("threads")]
        if rss:
            print(f"  memory at the main menu: {statistics.median(rss) / 1024:.1f} MB VmRSS, "
                  f"of it {statistics.median(shmem) / 1024:.1f} MB shared memory; "
                  f"{statistics.median(threads):.0f} threads")
        print(f"  exit statuses: {sorted(set(r['exit'] for r in runs))}")
        with tempfile.TemporaryDirectory() as workdir:
            with open(os.path.join(workdir, "DIREVO.DAT"), "wb") as setup:
                setup.write(b"1,15,5\r\n")
            frames = flash_frames(screen, binary, workdir, screens)
        share = 100.0 * frames["own"] / frames["flashes"] if frames["flashes"] else 0.0
        print(f"  preset 4 for {FLASH_RUN_S} s: {frames['own']} of {frames['flashes']} flashes "
              f"on a frame of their own ({share:.0f} %)")
        print(f"    {frames['header']}")
        print(f"    {frames['summary']}")
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Soak of the window host on an X display of its own (soak.sh starts the
server and the window manager): starts `vantorel --window`, answers the
question with xdotool, starts a preset and, for the whole run, reads one
pixel of the root window in a tight loop (XGetSubImage through ctypes: the
X server's frame buffer, not what a monitor would show). Each change of that
pixel is timestamped; changes to the flash colour are the flash starts.
Every 10 s it samples the process's memory and descriptors and the X
resources: the number of X clients and, with xrestop, the windows, pixmaps
and bytes the server holds for the program. Writes the figures as JSON.

  soak_window.py --binary PATH --preset 0|9 --seconds N --workdir DIR --result FILE
"""

import argparse
import ctypes
import ctypes.util
import json
import os
import re
import signal
import subprocess
import sys
import threading
import time

import soak_stats

PERIOD_MS = {"0": 9, "4": 110, "9": 1980}
MAGENTA = 0xAA00AA  # the light behind the menu (light colour 5)
BLACK = 0x000000
SAMPLE_EVERY_S = 10
Z_PIXMAP = 2
ALL_PLANES = 0xFFFFFFFF


class RootPixel:
    """One pixel of the root window, read again and again into one image."""

    def __init__(self, display_name, x, y):
        name = ctypes.util.find_library("X11") or "libX11.so.6"
        lib = ctypes.CDLL(name)
        lib.XOpenDisplay.restype = ctypes.c_void_p
        lib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        lib.XDefaultRootWindow.restype = ctypes.c_ulong
        lib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        lib.XGetImage.restype = ctypes.c_void_p
        lib.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                  ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        lib.XGetSubImage.restype = ctypes.c_void_p
        lib.XGetSubImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                     ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int,
                                     ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
        lib.XGetPixel.restype = ctypes.c_ulong
        lib.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
        lib.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.lib = lib
        self.display = lib.XOpenDisplay(display_name.encode())
        if not self.display:
            raise RuntimeError(f"cannot open the X display {display_name}")
        self.root = lib.XDefaultRootWindow(self.display)
        self.x, self.y = x, y
        self.image = lib.XGetImage(self.display, self.root, x, y, 1, 1, ALL_PLANES, Z_PIXMAP)
        if not self.image:
            raise RuntimeError("cannot read the root window")

    def read(self):
        self.lib.XGetSubImage(self.display, self.root, self.x, self.y, 1, 1, ALL_PLANES,
                              Z_PIXMAP, self.image, 0, 0)
        return self.lib.XGetPixel(self.image, 0, 0) & 0xFFFFFF


def run_tool(*command, timeout=10):
    try:
        done = subprocess.run(command, capture_output=True, text=True, timeout=timeout,
                              check=False)
    except subprocess.TimeoutExpired:
        return None
    return done.stdout if done.returncode == 0 else None


def xrestop_block(pid, display):
    """The resource counts xrestop gives for the client of process `pid`,
    and the number of clients it lists."""
    text = run_tool("xrestop", "-display", display, "-b", "-m", "1")
    if text is None:
        return None, None
    block = None
    figures = {}
    clients = 0
    for line in text.splitlines():
        if not line.startswith("\t"):
            clients += 1
            match = re.search(r"PID:\s*(\d+)", line)
            block = bool(match) and int(match.group(1)) == pid
            continue
        if block:
            key, _, value = line.strip().partition(":")
            value = value.strip().lstrip("~").split()[0] if value.strip() else ""
            if value.isdigit():
                figures[key.strip().replace(" ", "_")] = int(value)
    return figures or None, clients


class Sampler(threading.Thread):
    """Every 10 s: memory, descriptors and X resources of the program."""

    def __init__(self, pid, display, start_ns):
        super().__init__(daemon=True)
        self.pid, self.display, self.start_ns = pid, display, start_ns
        self.samples = []
        self.stop = threading.Event()
        self.have_xrestop = run_tool("sh", "-c", "command -v xrestop") is not None

    def sample(self):
        entry = soak_stats.process_sample(self.pid)
        if entry is None:
            return
        entry["t_s"] = (time.monotonic_ns() - self.start_ns) * 1e-9
        # xlsclients lists only windows that name their command
        # (WM_COMMAND), which an SDL window does not; xrestop counts every
        # client connection.
        clients = run_tool("xlsclients", "-display", self.display)
        if clients is not None:
            entry["xlsclients"] = len(clients.splitlines())
        if self.have_xrestop:
            block, count = xrestop_block(self.pid, self.display)
            if count is not None:
                entry["x_clients"] = count
            if block:
                for key in ("windows", "pixmaps", "pixmap_bytes", "total_bytes", "GCs"):
                    if key in block:
                        entry["x_" + key.lower()] = block[key]
        self.samples.append(entry)

    def run(self):
        while True:
            self.sample()
            if self.stop.wait(SAMPLE_EVERY_S):
                break


def xdotool(*words):
    return run_tool("xdotool", *words)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--preset", required=True, choices=sorted(PERIOD_MS))
    parser.add_argument("--seconds", type=float, required=True)
    parser.add_argument("--workdir", required=True)
    parser.add_argument("--result", required=True)
    parser.add_argument("--program-arg", action="append", default=[],
                        help="one more argument for the program (e.g. --flash-hold=0)")
    parser.add_argument("--flash", default="ffffff", help="RRGGBB of a flash")
    parser.add_argument("--point", default="10,10", help="the root-window pixel read")
    parser.add_argument("--app-display", help="the program's DISPLAY (default: DISPLAY), e.g. "
                        "a relay to the same server")
    parser.add_argument("--runs-before", type=int, default=0,
                        help="short runs of the preset, each stopped once it flashed, before "
                        "the one measured (a later run starts from what the earlier left)")
    args = parser.parse_args()
    flash = int(args.flash, 16)
    display = os.environ["DISPLAY"]
    x, y = (int(v) for v in args.point.split(","))
    result = {"host": "window", "preset": args.preset, "seconds": args.seconds,
              "display": display}
    limit = time.monotonic() + args.seconds + 120

    with open(os.path.join(args.workdir, "stdout.txt"), "wb") as out, \
            open(os.path.join(args.workdir, "stderr.txt"), "wb") as err:
        app_env = dict(os.environ, DISPLAY=args.app_display or display)
        app = subprocess.Popen([args.binary, "--window", *args.program_arg], cwd=args.workdir,
                               stdout=out, env=app_env,
                               stderr=err, stdin=subprocess.DEVNULL)
    with open(os.path.join(args.workdir, "app.pid"), "w", encoding="ascii") as handle:
        handle.write(f"{app.pid}\n")
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    failure = None
    sampler = None
    starts, ends = [], []
    reads = 0
    widest_gap = 0
    run_ns = 0
    try:
        window = None
        deadline = time.monotonic() + 30
        while not window and time.monotonic() < deadline and app.poll() is None:
            found = xdotool("search", "--onlyvisible", "--pid", str(app.pid))
            window = found.split()[0] if found and found.split() else None
            if not window:
                time.sleep(0.1)
        if not window:
            raise RuntimeError("no window appeared")
        xdotool("windowactivate", "--sync", window) or xdotool("windowfocus", window)
        pixel = RootPixel(display, x, y)

        def wait_for(color, seconds):
            end = time.monotonic() + seconds
            while time.monotonic() < end:
                if pixel.read() == color:
                    return True
                time.sleep(0.01)
            return False

        time.sleep(0.5)
        xdotool("type", "--delay", "80", "y")
        xdotool("key", "Return")
        if not wait_for(MAGENTA, 20):
            raise RuntimeError("the menu did not come on magenta")
        time.sleep(0.3)
        for _ in range(args.runs_before):
            xdotool("key", args.preset)
            if not wait_for(flash, 20):
                raise RuntimeError("a run before the measured one did not flash")
            time.sleep(0.3)
            xdotool("key", "space")
            if not wait_for(MAGENTA, 20):
                raise RuntimeError("the menu did not come back after a run before")
        xdotool("key", args.preset)
        run_start = time.monotonic_ns()
        sampler = Sampler(app.pid, display, run_start)
        sampler.start()

        run_end = run_start + int(args.seconds * 1e9)
        previous = pixel.read()
        last = run_start
        now = run_start
        while now < run_end:
            color = pixel.read()
            now = time.monotonic_ns()
            reads += 1
            widest_gap = max(widest_gap, now - last)
            last = now
            if color != previous:
                if color == flash:
                    starts.append(now)
                elif previous == flash:
                    ends.append(now)
                previous = color
        run_ns = now - run_start
        sampler.stop.set()
        sampler.join(30)
        sampler.sample()

        stop_sent = time.monotonic()
        xdotool("key", "space")
        if not wait_for(MAGENTA, 20):
            raise RuntimeError("the menu did not come back after the run")
        # From the stop key (xdotool's start) to the menu's light on the screen.
        result["stop_to_menu_ms"] = (time.monotonic() - stop_sent) * 1e3
        xdotool("key", "q")
        try:
            result["exit_status"] = app.wait(max(1, limit - time.monotonic()))
        except subprocess.TimeoutExpired:
            raise RuntimeError("the program did not end after q") from None
    except RuntimeError as error:
        failure = str(error)
    finally:
        if sampler:
            sampler.stop.set()
        if app.poll() is None:
            app.send_signal(signal.SIGTERM)
            try:
                app.wait(10)
            except subprocess.TimeoutExpired:
                app.kill()
                app.wait()
        os.remove(os.path.join(args.workdir, "app.pid"))

    if failure:
        result["failure"] = failure
    period_ns = PERIOD_MS[args.preset] * 1_000_000
    samples = sampler.samples if sampler else []
    result["run_s"] = run_ns * 1e-9
    result["pixel_reads"] = reads
    result["mean_read_interval_ms"] = run_ns / reads * 1e-6 if reads else None
    result["widest_read_gap_ms"] = widest_gap * 1e-6
    result["expected_flashes"] = int(run_ns // period_ns)
    result["schedule"] = soak_stats.schedule(starts, period_ns, every_flash_seen=False)
    result["schedule"].update(soak_stats.lengths(starts, ends))
    result["samples"] = samples
    result["program_args"] = args.program_arg
    result["cpu_percent"] = soak_stats.cpu_share(samples, result["run_s"])
    for key in ("rss_kb", "fds", "xlsclients", "x_clients", "x_windows", "x_pixmaps",
                "x_total_bytes"):
        result[key] = soak_stats.summary(samples, key)
    result["resolution"] = (
        f"root-window pixel read every {result['mean_read_interval_ms'] or 0:.3f} ms on "
        f"average, widest gap {result['widest_read_gap_ms']:.1f} ms")
    with open(args.result, "w", encoding="utf-8") as handle:
        json.dump(result, handle, indent=1)
    return 0 if not failure and result.get("exit_status") == 0 else 1


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Prints the figures of the soak runs (the JSON files of soak_pty.py and
soak_window.py) as two small tables.

  soak_report.py RESULT.json...
"""

import json
import sys


def number(value, digits=2):
    if value is None:
        return "-"
    if isinstance(value, int):
        return str(value)
    return f"{value:.{digits}f}"


def triple(schedule, stem):
    return "/".join(number(schedule.get(f"{stem}_{p}_ms")) for p in ("p50", "p99", "max"))


def flat(summary):
    if not summary:
        return "-"
    return f"{summary['first']}->{summary['last']} ({summary['spread']})"


def table(rows):
    widths = [max(len(row[i]) for row in rows) for i in range(len(rows[0]))]
    for index, row in enumerate(rows):
        print("  ".join(cell.ljust(width) for cell, width in zip(row, widths)).rstrip())
        if index == 0:
            print("  ".join("-" * width for width in widths))


def main(paths):
    results = []
    for path in paths:
        try:
            with open(path, encoding="utf-8") as handle:
                results.append(json.load(handle))
        except (OSError, ValueError) as error:
            print(f"{path}: no result ({error})")
    if not results:
        return 1
    results.sort(key=lambda r: (r["host"] != "terminal", r["preset"]))

    print("Schedule (ms; drift = last deviation - first; jitter = |deviation - median|;")
    print("interval error = |start-to-start - period|; flash = start to black)")
    rows = [["host", "preset", "run s", "flashes", "drift", "steady drift", "period ppm",
             "jitter p50/p99/max", "interval err p50/p99/max", "flash p50/max", "resolution"]]
    for r in results:
        s = r.get("schedule", {})
        seen = str(s.get("flashes", 0))
        if r["host"] == "window":
            seen += f" of {r.get('expected_flashes', '?')}"
        rows.append([
            r["host"], r["preset"], number(r.get("run_s"), 0), seen,
            number(s.get("drift_ms")), number(s.get("drift_steady_ms")),
            number(s.get("period_error_ppm"), 1),
            triple(s, "jitter"), triple(s, "interval_error"),
            number(s.get("flash_length_p50_ms")) + "/" + number(s.get("flash_length_max_ms")),
            "pty reads" if r["host"] == "terminal" else
            f"pixel every {number(r.get('mean_read_interval_ms'), 3)} "
            f"(gap <= {number(r.get('widest_read_gap_ms'), 1)})",
        ])
    table(rows)
    print()
    print("What the screen shows (ms; black = flash end to next flash; steady = longest")
    print("single colour; colour changes = OSC 11 writes, terminal only)")
    rows = [["host", "preset", "program args", "flash min/p01/p50/p99/max", "black min",
             "steady max", "flashes/s", "colour changes/s", "CPU %"]]
    for r in results:
        s = r.get("schedule", {})
        changes = r.get("osc11_writes")
        rows.append([
            r["host"], r["preset"], " ".join(r.get("program_args", [])) or "-",
            "/".join(number(s.get(f"flash_length_{p}_ms"))
                     for p in ("min", "p01", "p50", "p99", "max")),
            number(s.get("black_length_min_ms")), number(s.get("steady_max_ms")),
            number(s.get("flashes_per_s"), 1),
            number(changes / r["run_s"], 0) if changes and r.get("run_s") else "-",
            number(r.get("cpu_percent"), 1),
        ])
    table(rows)
    print()
    print("Jitter histogram (flashes per band of |deviation - median|)")
    for r in results:
        bands = r.get("schedule", {}).get("jitter_histogram_ms", {})
        if bands:
            text = "  ".join(f"{band} ms: {count}" for band, count in bands.items())
            print(f"  {r['host']} {r['preset']}:  {text}")
    print()
    print("Resources every 10 s (first->last (max-min))")
    rows = [["host", "preset", "samples", "RSS KiB", "fds", "X clients", "X windows",
             "X pixmaps", "X bytes", "exit", "notes"]]
    for r in results:
        notes = []
        if r.get("failure"):
            notes.append("FAILED: " + r["failure"])
        if r["host"] == "terminal":
            notes.append("closing bar seen" if r.get("closing_bar_seen") else "NO closing bar")
        rows.append([
            r["host"], r["preset"], str(len(r.get("samples", []))), flat(r.get("rss_kb")),
            flat(r.get("fds")), flat(r.get("x_clients")), flat(r.get("x_windows")),
            flat(r.get("x_pixmaps")), flat(r.get("x_total_bytes")),
            str(r.get("exit_status", "-")), "; ".join(notes),
        ])
    table(rows)
    failed = [r for r in results if r.get("failure") or r.get("exit_status") != 0]
    return 1 if failed or len(results) < len(paths) else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

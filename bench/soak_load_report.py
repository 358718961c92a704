#!/usr/bin/env python3
"""The table of bench/soak.sh --load: for each run of preset 4 under load,
the program's own lateness (from its timing log: a flash's present or write
minus its deadline) and the delivered lateness (the probe's flash starts
against the fitted schedule), each beside the reference loop's in the same
configuration and as a ratio to it.

  soak_load_report.py DIR   (DIR holds NAME.json and NAME.timing for each run,
                             NAME = HOST-XPRIORITY-PRIORITY-WHO)
"""

import json
import os
import sys


def percentile(values, q):
    if not values:
        return None
    values = sorted(values)
    return values[min(len(values) - 1, round(q * (len(values) - 1)))]


def own_lateness(path):
    """p50, p99 and max (ms) of presented minus scheduled over the flashes."""
    late = []
    try:
        with open(path, encoding="utf-8") as handle:
            for line in handle:
                fields = line.rstrip("\n").split("\t")
                if fields[0] == "flash" and fields[2]:
                    late.append((int(fields[2]) - int(fields[1])) / 1000)
    except OSError:
        return None
    if not late:
        return None
    return percentile(late, 0.5), percentile(late, 0.99), max(late)


def delivered(path):
    try:
        with open(path, encoding="utf-8") as handle:
            result = json.load(handle)
    except (OSError, ValueError):
        return None, None
    s = result.get("schedule", {})
    if "jitter_p99_ms" not in s:
        return None, result
    return (s["jitter_p50_ms"], s["jitter_p99_ms"], s["jitter_max_ms"]), result


def text(figures):
    return "-" if figures is None else "/".join(f"{v:.3f}" for v in figures)


def ratio(mine, reference):
    if mine is None or reference is None:
        return "-"
    return "/".join("-" if r <= 0 else f"{m / r:.2f}" if m / r >= 0.01 else "<0.01"
                    for m, r in zip(mine[1:], reference[1:]))


def main():
    folder = sys.argv[1]
    names = sorted({f.rsplit(".", 1)[0] for f in os.listdir(folder) if f.endswith(".json")})
    configs = sorted({n.rsplit("-", 1)[0] for n in names})
    print("lateness in ms as p50/p99/max; ratios to the reference loop as p99/max")
    print(f"{'host-probe/X-program':28} {'own':>20} {'ref own':>20} {'ratio':>11} "
          f"{'delivered':>20} {'ref delivered':>20} {'ratio':>11} {'cpu %':>6}")
    for config in configs:
        own = own_lateness(os.path.join(folder, config + "-program.timing"))
        ref_own = own_lateness(os.path.join(folder, config + "-reference.timing"))
        seen, result = delivered(os.path.join(folder, config + "-program.json"))
        ref_seen, _ = delivered(os.path.join(folder, config + "-reference.json"))
        cpu = (result or {}).get("cpu_percent")
        failure = (result or {}).get("failure")
        print(f"{config:28} {text(own):>20} {text(ref_own):>20} {ratio(own, ref_own):>11} "
              f"{text(seen):>20} {text(ref_seen):>20} {ratio(seen, ref_seen):>11} "
              f"{'-' if cpu is None else f'{cpu:.2f}':>6}" + (f"  FAILED: {failure}" if failure else ""))
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/python3
"""Compares two runs of the same points, before and after a change.

    compare_points.py sweep BEFORE AFTER   outputs of `sweep_solver --each`
    compare_points.py table BEFORE AFTER   CSV outputs of terravel-batch

Prints how many points changed, the largest change in Ts (absolute, and in
units in the last place), and every point whose outcome changed (closed or
not, which fault). Exit status 0 when the two runs have the same points.
"""
import csv
import math
import struct
import sys


def ulps(a, b):
    """Distance of two finite doubles in units in the last place."""
    def ordered(x):
        bits = struct.unpack("<q", struct.pack("<d", x))[0]
        return bits if bits >= 0 else -(bits & 0x7FFFFFFFFFFFFFFF)
    return abs(ordered(a) - ordered(b))


def read_sweep(path):
    points = {}
    with open(path) as f:
        for line in f:
            if not line.startswith("point "):
                continue
            head, outcome, _passes, inputs, results = line.rstrip("\n").split(" | ")
            values = dict(item.split("=", 1) for item in results.split())
            points[head.split()[1] + " " + inputs] = (
                outcome, {k: (None if v == "-" else float.fromhex(v)) for k, v in values.items()})
    return points


def read_table(path):
    points = {}
    with open(path, newline="") as f:
        rows = csv.DictReader(f)
        for number, row in enumerate(rows, 1):
            outcome = row.pop("error", "") or "balanced"
            values = {k: (float(v) if v not in ("", None) else None) for k, v in row.items()
                      if k != "time"}
            points[str(number)] = (outcome, values)
    return points


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in ("sweep", "table"):
        sys.exit(__doc__)
    read = read_sweep if sys.argv[1] == "sweep" else read_table
    before, after = read(sys.argv[2]), read(sys.argv[3])
    if before.keys() != after.keys():
        print("the two runs do not hold the same points")
        return 1
    changed = 0
    outcome_changes = []
    largest = (0.0, 0, None)  # |dTs|, ulps, point
    for key, (outcome, values) in before.items():
        outcome2, values2 = after[key]
        if outcome != outcome2:
            outcome_changes.append((key, outcome, outcome2))
        if outcome != outcome2 or any(
                not (values[k] == values2.get(k) or (values[k] is not None and values2.get(k) is not None
                                                     and math.isnan(values[k]) and math.isnan(values2[k])))
                for k in values):
            changed += 1
        ts, ts2 = values.get("Ts"), values2.get("Ts")
        if ts is not None and ts2 is not None and math.isfinite(ts) and math.isfinite(ts2):
            d = abs(ts2 - ts)
            if d > largest[0]:
                largest = (d, ulps(ts, ts2), key)
    print(f"points: {len(before)}, changed (any result or outcome): {changed}")
    if largest[2] is None:
        print("largest change in Ts: none")
    else:
        print(f"largest change in Ts: {largest[0]:.17g} degC ({largest[1]} ulp) at point {largest[2]}")
    print(f"outcomes changed: {len(outcome_changes)}")
    for key, a, b in outcome_changes:
        print(f"  point {key}: {a} -> {b}")
    return 0


if __name__ == "__main__":
    sys.exit(main())

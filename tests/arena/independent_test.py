#!/usr/bin/env python3
# tov-arena plays every match from the same clean start: a match gives the
# same result whether it is played alone or after others (the ground they
# dug, the pools and counters they left must not reach it), and a seed begun
# at with --first-seed is the same match as that seed in a longer run.
import re
import subprocess
import sys

arena, game = sys.argv[1], sys.argv[2]


def matches(levels, seeds=("--seeds", "2")):
    run = subprocess.run([arena, "-C", game, "hard", "normal", "--levels", levels, *seeds,
                          "--minutes", "0.5", "--matches"], capture_output=True, text=True, timeout=300)
    if run.returncode != 0:
        sys.exit("tov-arena failed: " + run.stderr)
    last = run.stdout.strip().splitlines()[-1]
    if not re.fullmatch(r"arena: hard vs normal: hard won \d+ of \d+, kills a minute [0-9.]+, stuck \d+", last):
        sys.exit("the last line is not the summary: " + last)
    return [line for line in run.stdout.splitlines() if line.startswith("  level 1 seed")]


alone = matches("1")
after = matches("0,1")
if len(alone) != 2:
    sys.exit("expected two matches on level 1, got: %r" % alone)
if alone != after:
    sys.exit("level 1 plays differently after level 0:\n  alone: %r\n  after: %r" % (alone, after))
print("level 1 alone and after level 0:", *alone, sep="\n")

second = matches("1", ("--first-seed", "1", "--seeds", "1"))
if second != alone[1:]:
    sys.exit("seed 1 begun at with --first-seed differs:\n  %r\n  in the run of two: %r" % (second, alone[1:]))
print("seed 1 on its own:", *second, sep="\n")

#!/usr/bin/env python3
# tov-arena's idle stand-in stands on the ground after every comeback (a
# respawn, or arriving at the next level): on level 1 the game respawns a
# fighter high up inside columns of ground, and the respawn must be seen
# however little of the dead wait was left in its last frame.
import re
import subprocess
import sys

arena, game = sys.argv[1], sys.argv[2]
run = subprocess.run([arena, "-C", game, "hard", "idle", "--levels", "1", "--seeds", "5", "--minutes", "3",
                      "--matches"], capture_output=True, text=True, timeout=300)
if run.returncode != 0:
    sys.exit("tov-arena failed: " + run.stderr)
found = [re.search(r"stand-in adrift after (\d+) of (\d+) comebacks", line)
         for line in run.stdout.splitlines() if line.startswith("  level 1 seed")]
if len(found) != 5 or not all(found):
    sys.exit("expected five match lines with the stand-in's comebacks:\n" + run.stdout)
adrift = sum(int(f.group(1)) for f in found)
comebacks = sum(int(f.group(2)) for f in found)
if comebacks < 5:
    sys.exit("too few comebacks to tell (%d):\n%s" % (comebacks, run.stdout))
if adrift:
    sys.exit("the stand-in was left adrift after %d of %d comebacks:\n%s" % (adrift, comebacks, run.stdout))
print("stand-in on the ground after all %d comebacks" % comebacks)

#!/bin/sh
# Runs the benchmarks from the run folder: the headless ones, then the drawn
# frames in a window of their own Xvfb screen at 800 x 600 with llvmpipe and
# the null sound device, once at the default settings and once with the
# game's software graphics ("--soft").
# usage: bench/run.sh <build folder> [extra benchmark options]
set -e
build=${1:-build}
[ $# -gt 0 ] && shift
cd "$build/game"
../bench/tov_bench "$@"

display=""
for n in 91 92 93 94 95 96 97 98 99; do
    if [ ! -e /tmp/.X11-unix/X$n ] && [ ! -e /tmp/.X$n-lock ]; then display=$n; break; fi
done
if [ -z "$display" ]; then echo "no free X display for the drawn frames" >&2; exit 1; fi
Xvfb :$display -screen 0 800x600x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null' EXIT INT TERM
for i in $(seq 50); do [ -e /tmp/.X11-unix/X$display ] && break; sleep 0.1; done
DISPLAY=:$display ALSOFT_DRIVERS=null LIBGL_ALWAYS_SOFTWARE=1 ../bench/tov_draw_bench "$@"
DISPLAY=:$display ALSOFT_DRIVERS=null LIBGL_ALWAYS_SOFTWARE=1 ../bench/tov_draw_bench "$@" --soft

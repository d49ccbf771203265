#!/bin/sh
# Builds every tests/fuzz/*_fuzz.cpp as a libFuzzer target (clang, AddressSanitizer,
# UndefinedBehaviorSanitizer) in its own build folder and runs each one for a
# bounded time over its seed corpus tests/fuzz/corpus/<target>/.
#
#   tests/fuzz/run.sh SOURCE_DIR WORK_DIR [SECONDS]
#
# SECONDS per target defaults to $TOV_FUZZ_SECONDS or 20. New inputs found
# during the run go to WORK_DIR/corpus/<target>/ (the tree's seeds stay as they
# are); a crash leaves its input in WORK_DIR/artifacts/ and fails the run.
set -u
SRC=$(cd "${1:?source dir}" && pwd)
WORK=${2:?work dir}
SECS=${3:-${TOV_FUZZ_SECONDS:-20}}
JOBS=${TOV_FUZZ_JOBS:-2}
mkdir -p "$WORK"
WORK=$(cd "$WORK" && pwd)
BUILD="$WORK/build"

echo "fuzz: configuring $BUILD"
cmake -S "$SRC" -B "$BUILD" -DTOV_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >"$WORK/configure.log" 2>&1 ||
  { cat "$WORK/configure.log"; echo "fuzz: configure failed"; exit 1; }
echo "fuzz: building"
cmake --build "$BUILD" -j"$JOBS" >"$WORK/build.log" 2>&1 ||
  { tail -50 "$WORK/build.log"; echo "fuzz: build failed"; exit 1; }

TARGETS=""
for src in "$SRC"/tests/fuzz/*_fuzz.cpp; do
  [ -e "$src" ] || continue
  TARGETS="$TARGETS $(basename "$src" .cpp)"
done
[ -n "$TARGETS" ] || { echo "fuzz: no targets"; exit 1; }

# Leak reports from libFuzzer's own bookkeeping are noise here; the game never
# frees its pool blocks by design.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

run_one() {
  name=$1
  mkdir -p "$WORK/corpus/$name" "$WORK/artifacts" "$SRC/tests/fuzz/corpus/$name"
  if "$BUILD/fuzz/$name" "$WORK/corpus/$name" "$SRC/tests/fuzz/corpus/$name" \
      -max_total_time="$SECS" -timeout=10 -rss_limit_mb=4096 -print_final_stats=1 \
      -artifact_prefix="$WORK/artifacts/$name-" >"$WORK/$name.log" 2>&1; then
    echo "fuzz: $name ok ($(grep -o 'stat::number_of_executed_units: *[0-9]*' "$WORK/$name.log" | grep -o '[0-9]*$') runs)"
    return 0
  fi
  echo "fuzz: $name FAILED"
  tail -60 "$WORK/$name.log"
  return 1
}

PASSED=0
FAILED=0
set -- $TARGETS
while [ $# -gt 0 ]; do
  PIDS=""
  NAMES=""
  i=0
  while [ $# -gt 0 ] && [ $i -lt "$JOBS" ]; do
    run_one "$1" >"$WORK/$1.result" 2>&1 &
    PIDS="$PIDS $!"
    NAMES="$NAMES $1"
    shift
    i=$((i + 1))
  done
  for pid in $PIDS; do
    if wait "$pid"; then PASSED=$((PASSED + 1)); else FAILED=$((FAILED + 1)); fi
  done
  for n in $NAMES; do cat "$WORK/$n.result"; done
done
echo "fuzz: $PASSED passed, $FAILED failed"
[ "$FAILED" -eq 0 ]

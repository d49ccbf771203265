#!/bin/bash
# Two real games on one machine play a network match through tov-relay on a bad
# network, both fighters driven by the computer opponent; a hostile storm of
# junk datagrams hits them as well. Judged by the lines the games print on
# SIGUSR2 (see net/netcheck.h):
#   - neither game crashed or ended its network game;
#   - no frame took over 100 ms (a stall);
#   - during the storm no frame update took over 20 ms;
#   (both in the processor time of the game's own thread, so that the other
#   programs of a busy machine do not count as the game's stalls; the figures
#   by the clock are printed beside them)
#   - once both fighters hold still, the two grounds become byte-identical
#     (same checksum) and the kills agree.
# Prints the convergence time after the host's last change of the ground for
# each run, and the frame figures.
#
#   tests/soak/soak.sh BUILD_DIR [full|short]
#
# full (make soak): 10 minutes at 10 % loss, 50 +- 20 ms, 1 % duplicates, 2 %
#   reordering, with a 60 s storm of 20,000 datagrams a second at a waiting
#   host and 60 s at the running match; then 60 s at 0 % and 60 s at 30 % loss
#   for the convergence figures.
# short (make test): 60 s at 10 % loss with 10 s of storm at the match and 5 s
#   at the waiting host.
# Every process it starts is ended by its pid; every run is bounded in time.
set -u
BUILD=$(cd "${1:?build dir}" && pwd)
MODE=${2:-full}
GAME="$BUILD/game"
RELAY="$BUILD/tools/relay/tov-relay"
RELAY_PORT=${SOAK_RELAY_PORT:-10101}
WORK=$(mktemp -d /tmp/tov-soak.XXXXXX)
PIDS=()
FAILURES=0

log() { echo "soak: $*"; }
fail() {
  echo "soak: FAIL: $*"
  FAILURES=$((FAILURES + 1))
}

cleanup() {
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null; done
  sleep 0.5
  for pid in "${PIDS[@]}"; do kill -9 "$pid" 2>/dev/null; done
  PIDS=()
}
trap 'cleanup; exit 2' INT TERM
trap cleanup EXIT

T0=$(date +%s.%N)
now() { echo "$(date +%s.%N) $T0" | awk '{printf "%.3f\n", $1 - $2}'; }  # seconds since the start
alive() { kill -0 "$1" 2>/dev/null; }

# Starts an Xvfb on a free display; prints "PID DISPLAY".
start_xvfb() {
  local fifo="$WORK/display.$RANDOM"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
  local pid=$!
  for _ in $(seq 100); do
    [ -s "$fifo" ] && break
    sleep 0.1
  done
  echo "$pid $(head -1 "$fifo")"
}

# The last netcheck line of a game's log.
last_check() { grep '^netcheck: ground' "$1" | tail -1; }
field() {  # field NAME LINE: the word after NAME
  echo "$2" | awk -v k="$1" '{for (i = 1; i < NF; i++) if ($i == k) { print $(i + 1); exit }}'
}

# Asks both games for a line and waits until each log has one more.
ask_both() {
  local a b
  a=$(grep -c '^netcheck: ground' "$HOST_LOG")
  b=$(grep -c '^netcheck: ground' "$JOIN_LOG")
  kill -USR2 "$HOST_PID" "$JOIN_PID" 2>/dev/null
  for _ in $(seq 40); do
    [ "$(grep -c '^netcheck: ground' "$HOST_LOG")" -gt "$a" ] &&
      [ "$(grep -c '^netcheck: ground' "$JOIN_LOG")" -gt "$b" ] && return 0
    sleep 0.05
  done
  return 1
}

# Judges the lines since the last call: stalls, and slow updates when storming.
WORST_FRAME=0
WORST_UPDATE=0
judge_interval() {  # judge_interval STORMING LABEL
  local line w u st sl who
  for who in host join; do
    if [ $who = host ]; then line=$(last_check "$HOST_LOG"); else line=$(last_check "$JOIN_LOG"); fi
    [ -n "$line" ] || continue
    w=$(field worst-frame "$line")
    u=$(field worst-update "$line")
    CLOCK_FRAME=$(echo "$(field clock-worst-frame "$line") $CLOCK_FRAME" | awk '{print ($1 > $2) ? $1 : $2}')
    CLOCK_UPDATE=$(echo "$(field clock-worst-update "$line") $CLOCK_UPDATE" | awk '{print ($1 > $2) ? $1 : $2}')
    CLOCK_STALLS=$((CLOCK_STALLS + $(field clock-stalls "$line")))
    st=$(field stalls "$line")
    sl=$(field slow-updates "$line")
    WORST_FRAME=$(echo "$w $WORST_FRAME" | awk '{print ($1 > $2) ? $1 : $2}')
    WORST_UPDATE=$(echo "$u $WORST_UPDATE" | awk '{print ($1 > $2) ? $1 : $2}')
    [ "${st:-0}" -gt 0 ] && fail "$2: $who had $st frame(s) over 100 ms (worst $w ms)"
    if [ "$1" = 1 ]; then
      STORM_WORST_UPDATE=$(echo "$u $STORM_WORST_UPDATE" | awk '{print ($1 > $2) ? $1 : $2}')
      [ "${sl:-0}" -gt 0 ] && fail "$2: $who had $sl frame update(s) over 20 ms during the storm (worst $u ms)"
    fi
    [ "$(field net "$line")" = 1 ] || fail "$2: the $who's network game is not running"
  done
}

# run_match NAME LOSS SECONDS WAITING_STORM MATCH_STORM
run_match() {
  local name=$1 loss=$2 secs=$3 waitStorm=$4 matchStorm=$5
  local dir="$WORK/$name"
  mkdir -p "$dir"
  cp -r "$GAME" "$dir/host"
  cp -r "$GAME" "$dir/join"
  HOST_LOG="$dir/host.out"
  JOIN_LOG="$dir/join.out"
  STORM_WORST_UPDATE=0
  WORST_FRAME=0
  WORST_UPDATE=0
  CLOCK_FRAME=0
  CLOCK_UPDATE=0
  CLOCK_STALLS=0
  local x1 x2 d1 d2
  read -r x1 d1 < <(start_xvfb)
  PIDS+=("$x1")
  read -r x2 d2 < <(start_xvfb)
  PIDS+=("$x2")
  log "$name: displays :$d1 (host) and :$d2 (joining side), $loss % loss, $secs s"

  (cd "$dir/host" && exec env DISPLAY=":$d1" ALSOFT_DRIVERS=null TOV_SOAK=1 TOV_AUTOHOST=1 ./tov --nettest) \
    >"$HOST_LOG" 2>"$dir/host.err" &
  HOST_PID=$!
  PIDS+=("$HOST_PID")
  for _ in $(seq 600); do
    grep -q '^netcheck: hosting' "$HOST_LOG" && break
    alive "$HOST_PID" || break
    sleep 0.1
  done
  grep -q '^netcheck: hosting' "$HOST_LOG" || { fail "$name: the host did not start hosting"; cleanup; return; }

  # the storm at the waiting host comes straight from the relay's own socket
  if [ "$waitStorm" -gt 0 ]; then
    sleep 2
    ask_both_host_only "$name" quiet  # the figures from here on
    "$RELAY" --listen 127.0.0.1:0 --target 127.0.0.1:10100 --storm 20000 --storm-seconds "$waitStorm" \
      --storm-to target --duration "$((waitStorm + 1))" --quiet >"$dir/storm-waiting.out" 2>&1
    alive "$HOST_PID" || { fail "$name: the waiting host died in the storm"; cleanup; return; }
    ask_both_host_only "$name"
  fi

  # the storm at the match begins a third into it, when the soak signals the relay
  local stormAt=$((secs / 3))
  "$RELAY" --listen "127.0.0.1:$RELAY_PORT" --target 127.0.0.1:10100 --loss "$loss" --delay 50 --jitter 20 \
    --dup 1 --reorder 2 --seed 7 --report 60 --duration "$((secs + 180))" \
    --storm "$([ "$matchStorm" -gt 0 ] && echo 20000 || echo 0)" --storm-on-signal \
    --storm-seconds "$matchStorm" --storm-to both >"$dir/relay.out" 2>&1 &
  local relay=$!
  PIDS+=("$relay")
  sleep 0.3
  (cd "$dir/join" && exec env DISPLAY=":$d2" ALSOFT_DRIVERS=null TOV_SOAK=1 TOV_NETTEST=1 \
    ./tov --client "127.0.0.1:$RELAY_PORT") >"$JOIN_LOG" 2>"$dir/join.err" &
  JOIN_PID=$!
  PIDS+=("$JOIN_PID")
  local started
  started=$(now)
  for _ in $(seq 600); do
    grep -q 'TOV up and running' "$JOIN_LOG" && break
    alive "$JOIN_PID" || break
    sleep 0.1
  done

  # both in the match
  local inMatch=0
  for _ in $(seq 60); do
    sleep 1
    alive "$HOST_PID" && alive "$JOIN_PID" || break
    ask_both || continue
    if [ "$(field net "$(last_check "$HOST_LOG")")" = 1 ] && [ "$(field net "$(last_check "$JOIN_LOG")")" = 1 ]; then
      inMatch=1
      break
    fi
  done
  [ $inMatch = 1 ] || { fail "$name: the two games did not meet"; cleanup; return; }
  local matchStart firstHost firstJoin
  matchStart=$(now)
  firstHost=$(last_check "$HOST_LOG")
  firstJoin=$(last_check "$JOIN_LOG")
  local stormFrom stormTo stormSent=0
  stormFrom=$(echo "$matchStart $stormAt" | awk '{printf "%.3f\n", $1 + $2}')
  stormTo=$(echo "$stormFrom $matchStorm" | awk '{printf "%.3f\n", $1 + $2}')
  log "$name: in the match; playing $secs s$([ "$matchStorm" -gt 0 ] && echo ", a storm of $matchStorm s from $stormAt s on")"

  local t storming
  while :; do
    sleep 5
    t=$(now)
    if ! alive "$HOST_PID" || ! alive "$JOIN_PID"; then
      fail "$name: a game ended (host alive: $(alive "$HOST_PID" && echo yes || echo no))"
      break
    fi
    ask_both || fail "$name: a game did not answer SIGUSR2"
    # the interval that ends now saw the storm if it began before now and ended after the last ask
    storming=$(echo "$t $stormFrom $stormTo" | awk '{print ($1 >= $2 && $1 <= $3 + 5.5) ? 1 : 0}')
    [ "$matchStorm" -gt 0 ] || storming=0
    if [ "$matchStorm" -gt 0 ] && [ $stormSent = 0 ] &&
      [ "$(echo "$t $stormFrom" | awk '{print ($1 + 5 >= $2) ? 1 : 0}')" = 1 ]; then
      # the next interval holds the storm
      sleep "$(echo "$stormFrom $t" | awk '{d = $1 - $2; print (d > 0) ? d : 0}')"
      kill -USR1 "$relay"
      stormSent=1
      stormFrom=$(now)
      stormTo=$(echo "$stormFrom $matchStorm" | awk '{printf "%.3f\n", $1 + $2}')
    fi
    judge_interval "$storming" "$name"
    [ "$(echo "$t $matchStart $secs" | awk '{print ($1 - $2 >= $3) ? 1 : 0}')" = 1 ] && break
  done

  # the traffic of the play: the older records against the repair's
  local played
  played=$(echo "$(now) $matchStart" | awk '{print $1 - $2}')
  traffic "$name" host "$firstHost" "$(last_check "$HOST_LOG")" "$played"
  traffic "$name" "joining side" "$firstJoin" "$(last_check "$JOIN_LOG")" "$played"

  # hold still, then wait for the ground to settle and the two to agree
  kill -HUP "$HOST_PID" "$JOIN_PID" 2>/dev/null
  local polls="$dir/polls"
  : >"$polls"
  local end
  end=$(echo "$(now) 25" | awk '{printf "%.3f\n", $1 + $2}')
  while [ "$(echo "$(now) $end" | awk '{print ($1 < $2) ? 1 : 0}')" = 1 ]; do
    sleep 0.25
    ask_both || continue
    local h j
    h=$(last_check "$HOST_LOG")
    j=$(last_check "$JOIN_LOG")
    echo "$(now) $(field ground "$h") $(field ground "$j") $(field changed "$h") $(field changed "$j") $(field kills "$h"):$(echo "$h" | awk '{for (i = 1; i < NF; i++) if ($i == "kills") { print $(i + 2); exit }}') $(field kills "$j"):$(echo "$j" | awk '{for (i = 1; i < NF; i++) if ($i == "kills") { print $(i + 2); exit }}')" >>"$polls"
    # settled: the host's ground unchanged for 3 s and the last 4 polls agree
    if [ "$(field changed "$h" | awk '{print ($1 > 3) ? 1 : 0}')" = 1 ] &&
      [ "$(tail -4 "$polls" | awk '$2 != $3 {bad = 1} END {print (NR == 4 && !bad) ? 1 : 0}')" = 1 ]; then
      break
    fi
  done
  # convergence: when the grounds agree at the end, the joining side's last
  # change of its ground (the paint or slice that made it the host's) came this
  # long after the host's last change; both lines are asked for at one moment
  local result
  result=$(awk '
    { h[NR] = $2; j[NR] = $3; hago[NR] = $4; jago[NR] = $5; k1[NR] = $6; k2[NR] = $7 }
    END {
      if (NR == 0) { print "none"; exit }
      conv = hago[NR] - jago[NR]
      if (conv < 0) conv = 0
      printf "%s %.2f %s %s %s %s\n", (h[NR] == j[NR]) ? "same" : "different", conv, h[NR], j[NR], k1[NR], k2[NR]
    }' "$polls")
  read -r same conv hsum jsum hk jk <<<"$result"
  if [ "$same" = same ]; then
    log "$name: grounds identical ($hsum), the joining side's last change $conv s after the host's last change"
  else
    fail "$name: the grounds differ at the end (host $hsum, joining side $jsum)"
  fi
  if [ "$hk" = "$jk" ]; then log "$name: kills agree ($hk)"; else fail "$name: kills differ (host $hk, joining side $jk)"; fi
  # deaths seen on one side and not on the other (each fighter's count on the
  # host against the joining side's), and both games keyed
  local hl jl mismatch
  hl=$(last_check "$HOST_LOG")
  jl=$(last_check "$JOIN_LOG")
  mismatch=$(echo "$(echo "$hl" | awk '{for (i = 1; i < NF; i++) if ($i == "deaths") print $(i + 1), $(i + 2)}') $(echo "$jl" | awk '{for (i = 1; i < NF; i++) if ($i == "deaths") print $(i + 1), $(i + 2)}')" |
    awk '{d1 = $1 - $3; d2 = $2 - $4; if (d1 < 0) d1 = -d1; if (d2 < 0) d2 = -d2; print d1 + d2}')
  log "$name: deaths seen on one side and not on the other: ${mismatch:-unknown} (host $(field deaths "$hl") $(echo "$hl" | awk '{for (i = 1; i < NF; i++) if ($i == "deaths") print $(i + 2)}'), joining side $(field deaths "$jl") $(echo "$jl" | awk '{for (i = 1; i < NF; i++) if ($i == "deaths") print $(i + 2)}'))"
  [ "${mismatch:-x}" = 0 ] || fail "$name: deaths differ between the two sides"
  [ "$(field keyed "$hl")" = 1 ] && [ "$(field keyed "$jl")" = 1 ] || fail "$name: the match was not keyed"
  log "$name: datagrams dropped by the tag check (untagged/bad tag/replayed/too old): host $(field dropped "$hl"), joining side $(field dropped "$jl")"
  log "$name: game's own time: worst frame $WORST_FRAME ms, worst frame update $WORST_UPDATE ms, during the storm $STORM_WORST_UPDATE ms"
  log "$name: by the clock (the machine's other load included): worst frame $CLOCK_FRAME ms, worst update $CLOCK_UPDATE ms, $CLOCK_STALLS frame(s) over 100 ms"
  grep -h 'client->target\|target->client' "$dir/relay.out" | tail -2 | sed "s/^/soak: $name relay /"
  grep -h '^netcheck: ground' "$HOST_LOG" | tail -1 | sed "s/^/soak: $name host /"
  grep -h '^netcheck: ground' "$JOIN_LOG" | tail -1 | sed "s/^/soak: $name joining side /"
  echo "$name $conv" >>"$WORK/convergence"
  cleanup
}

# traffic NAME WHO FIRST_LINE LAST_LINE SECONDS: bytes a second sent by one game
traffic() {
  local d_sent d_rep d_sums d_imp
  d_sent=$(($(field sent-bytes "$4") - $(field sent-bytes "$3")))
  d_rep=$(($(field repair-bytes "$4") - $(field repair-bytes "$3")))
  d_sums=$(($(field sums-bytes "$4") - $(field sums-bytes "$3")))
  d_imp=$(($(field impact-bytes "$4") - $(field impact-bytes "$3")))
  echo "$d_sent $d_rep $d_sums $d_imp $5" | awk -v n="$1" -v w="$2" '{
    older = ($1 - $2 - $4) / $5
    printf "soak: %s: %s sent %.0f B/s of the older records, the repair %.0f B/s (its sums %.0f B/s = %.1f %% of the older records), numbered impacts and score %.0f B/s\n",
      n, w, older, $2 / $5, $3 / $5, (older > 0 ? 100 * $3 / $5 / older : 0), $4 / $5 }'
}

ask_both_host_only() {
  local a
  a=$(grep -c '^netcheck: ground' "$HOST_LOG")
  kill -USR2 "$HOST_PID"
  for _ in $(seq 40); do
    [ "$(grep -c '^netcheck: ground' "$HOST_LOG")" -gt "$a" ] && break
    sleep 0.05
  done
  [ "${2:-}" = quiet ] && return 0
  local line u
  line=$(last_check "$HOST_LOG")
  u=$(field worst-update "$line")
  log "$1: storm at the waiting host: worst frame update $u ms, $(field slow-updates "$line") over 20 ms, $(field stalls "$line") frames over 100 ms (by the clock: $(field clock-worst-update "$line") ms, $(field clock-stalls "$line") frames over 100 ms)"
  [ "$(field slow-updates "$line")" = 0 ] || fail "$1: frame updates over 20 ms during the storm at the waiting host"
  grep -h 'storm datagrams' "$WORK/$1/storm-waiting.out" | sed "s/^/soak: $1 /"
}

[ -x "$RELAY" ] || { echo "soak: $RELAY is missing (build first)"; exit 1; }
[ -x "$GAME/tov" ] || { echo "soak: $GAME/tov is missing (build first)"; exit 1; }
: >"$WORK/convergence"
case "$MODE" in
  short)
    run_match short-10 10 60 5 10
    ;;
  full)
    run_match long-10 10 600 60 60
    run_match loss-0 0 60 0 0
    run_match loss-30 30 60 0 0
    ;;
  *)
    echo "usage: $0 BUILD_DIR [full|short]"
    exit 1
    ;;
esac
log "convergence after the last change of the ground:"
sed 's/^/soak:   /' "$WORK/convergence"
if [ "$FAILURES" -gt 0 ]; then
  log "$FAILURES failure(s); logs in $WORK"
  exit 1
fi
log "passed"
# SOAK_KEEP=1 keeps the games' logs of a passed run as well
if [ -n "${SOAK_KEEP:-}" ]; then log "logs in $WORK"; else rm -rf "$WORK"; fi
exit 0

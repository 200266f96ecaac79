#!/usr/bin/env bash
# A press made in time scores even when the game was stopped (a debugger, a
# suspended or swapping machine) from before the press until after the turn
# was over: the key waits in the X connection, and the overdue tick must not
# judge the turn before it. Ten times in a row, through the real X server.
# Usage: tst_realfrozen.sh <xgame program>
. "$(dirname "${BASH_SOURCE[0]}")/xsession.sh"
PROGRAM=$1
open_work
# A table no score of these games enters, so no name box comes.
write_table "$WORK/play/Parhaat.txt" 100
start_x
# The target is always the green square 3, at the game's own pace: a turn
# lasts about a second.
start_game_with "$WORK/play" "$PROGRAM" --target 3 --ticks

# (grep -c counts 0 with status 1.)
ticks() { grep -c '^tick$' "$WORK/stdout.txt" || true; }
# wait_ticks <n>: until n ticks have run since the start.
wait_ticks() {
  for _ in $(seq 300); do
    [ "$(ticks)" -ge "$1" ] && return 0
    sleep 0.01
  done
  fail "no tick $1 within 3 s: $(cat "$WORK/stdout.txt")"
}
messages() { grep -c '^message: ' "$WORK/stdout.txt" || true; }

for run in $(seq 10); do
  base=$(ticks)
  xdotool key F1
  # Turns 1 and 2 are pressed as they come.
  for turn in 1 2; do
    wait_ticks $((base + turn))
    xdotool key 3
  done
  # In turn 3 the game stops, the player presses in time, and the game goes
  # on only well after the turn's end.
  wait_ticks $((base + 3))
  kill -STOP "$GAME_PID"
  sleep 0.25
  xdotool key 3
  sleep 2.5
  kill -CONT "$GAME_PID"
  # Turn 4 goes unpressed: the game ends with three points.
  for _ in $(seq 300); do
    [ "$(messages)" -ge "$run" ] && break
    sleep 0.1
  done
  got=$(grep '^message: ' "$WORK/stdout.txt" | sed -n "${run}p") || got="no message"
  [ "$got" = "message: Pisteesi: 3" ] || fail "run $run: the press made while the game was stopped was lost: $got"
  wait_windows Kvikkari 2
  xdotool key Return
  wait_windows Kvikkari 1
done
echo "real frozen game: ok, 10 of 10"

#!/usr/bin/env bash
# A second start against a game that holds the folder but does not answer (stopped) gives up
# within 5 s: a Finnish box tells the player why, one line goes to standard error, and OK ends it
# with status 1. SIGTERM, SIGINT and SIGHUP end it at once, while it waits and while the box is
# open, with status 0. When the stopped game goes on while the box stands, it comes forward, the
# box goes by itself and that start ends with status 0. The game is the folder's game as before.
# When the game is killed while the box stands, the box goes by itself and that start plays.
# Usage: tst_realhunggame.sh <program>
. "$(dirname "${BASH_SOURCE[0]}")/xsession.sh"
PROGRAM=$1
SECOND_PID=
open_work '[ -n "$SECOND_PID" ] && kill -KILL "$SECOND_PID" 2>/dev/null; [ -n "${GAME_PID:-}" ] && kill -CONT "$GAME_PID" 2>/dev/null'
write_low_table "$WORK/play/Parhaat.txt"
start_x
# As from a terminal: a start in the background of a script would ignore SIGINT.
set -m
start_game "$PROGRAM" "$WORK/play"
kill -STOP "$GAME_PID"

second_start() {
  (cd "$WORK/play" && exec "$PROGRAM") 2>"$WORK/second.txt" &
  SECOND_PID=$!
  STARTED=$(now_ms)
}

# The box is the second window titled Kvikkari; the stopped game's is the first.
wait_box() { # <what>
  while [ "$(windows_named Kvikkari)" -lt 2 ]; do
    kill -0 "$SECOND_PID" 2>/dev/null || fail "$1: the second start ended without a box: $(cat "$WORK/second.txt")"
    [ $(($(now_ms) - STARTED)) -lt 5000 ] || fail "$1: no box within 5 s"
    sleep 0.1
  done
  echo "$1: box after $(($(now_ms) - STARTED)) ms"
}

# ends_within <ms> <status> <what>
ends_within() {
  local from
  from=$(now_ms)
  while kill -0 "$SECOND_PID" 2>/dev/null; do
    [ $(($(now_ms) - from)) -lt "$1" ] || fail "$3: still running after $1 ms"
    sleep 0.05
  done
  local status=0
  wait "$SECOND_PID" || status=$?
  SECOND_PID=
  [ "$status" -eq "$2" ] || fail "$3: ended with status $status, expected $2"
  echo "$3: ended in $(($(now_ms) - from)) ms"
}

second_start
wait_box "no answer"
box=$(box_window Kvikkari)
expect_title "$box" Kvikkari
shot hung
[ "$(wc -l <"$WORK/second.txt")" -eq 1 ] &&
  grep -qx 'kvikkari: a game already runs in this folder but does not answer' "$WORK/second.txt" ||
  fail "standard error of the second start: $(cat "$WORK/second.txt")"
xdotool windowfocus --sync "$box"
xdotool key Return
ends_within 2000 1 "OK in the box"

# A signal while it waits for the game, and while the box is open, ends it at once.
for sig in TERM INT HUP; do
  second_start
  sleep 1
  kill -0 "$SECOND_PID" 2>/dev/null || fail "SIG$sig: the second start ended before the signal: $(cat "$WORK/second.txt")"
  [ "$(windows_named Kvikkari)" -eq 1 ] || fail "SIG$sig: a box came before the time was up"
  kill -s "$sig" "$SECOND_PID"
  ends_within 1000 0 "SIG$sig while waiting"

  second_start
  wait_box "SIG$sig in the box"
  kill -s "$sig" "$SECOND_PID"
  ends_within 1000 0 "SIG$sig in the box"
  wait_windows Kvikkari 1
done

# The game goes on while the box stands: it answers after all and comes forward, and the box
# goes by itself; that start ends with status 0.
second_start
wait_box "late answer"
root=$(xwininfo -root | awk '/Window id:/ {print $4}')
xdotool windowfocus --sync "$root"
kill -CONT "$GAME_PID"
ends_within 10000 0 "the game answered after all"
[ "$(windows_named Kvikkari)" -eq 1 ] || fail "$(windows_named Kvikkari) windows after the late answer"
for _ in $(seq 50); do
  [ "$(focused_window)" = "$GAME_WIN" ] && break
  sleep 0.1
done
[ "$(focused_window)" = "$GAME_WIN" ] || fail "the game did not come forward after its late answer"

# Going on, the first game answers the next start as the folder's game.
status=0
(cd "$WORK/play" && exec timeout 20 "$PROGRAM") 2>"$WORK/second.txt" || status=$?
[ "$status" -eq 0 ] || fail "after SIGCONT the second start ended with status $status: $(cat "$WORK/second.txt")"
[ "$(windows_named Kvikkari)" -eq 1 ] || fail "$(windows_named Kvikkari) windows after SIGCONT"

# The game is killed while the box stands, as the box advises: the box goes by itself, and this
# start plays as the folder's game.
kill -STOP "$GAME_PID"
second_start
wait_box "the game killed"
box=$(box_window Kvikkari)
kill -KILL "$GAME_PID"
wait "$GAME_PID" 2>/dev/null || true
GAME_PID=$SECOND_PID
SECOND_PID=
GAME_WIN=
for _ in $(seq 200); do
  if ! kill -0 "$GAME_PID" 2>/dev/null; then
    status=0
    wait "$GAME_PID" || status=$?
    fail "the start whose game was killed ended with status $status: $(cat "$WORK/second.txt")"
  fi
  wins=$(xdotool search --onlyvisible --name '^Kvikkari$' 2>/dev/null) || wins=
  if ! grep -qx "$box" <<<"$wins" && [ "$(wc -w <<<"$wins")" -eq 1 ]; then
    GAME_WIN=$wins
    break
  fi
  sleep 0.1
done
[ -n "$GAME_WIN" ] || fail "the box stayed after the game was killed: $(cat "$WORK/second.txt")"
sleep 0.5
xdotool windowfocus --sync "$GAME_WIN"
enter_result Tappo
quit_from_menu
wait_exit || fail "the start whose game was killed ended with an error: $(cat "$WORK/second.txt")"
expect_entry "$WORK/play/Parhaat.txt" 1 Tappo
echo "real hung game: ok"

#!/usr/bin/env bash
# A game that reaches its 200th tick ends as any game ends, and only then does
# the program end: the score box, the name box when the result belongs in the
# table, the save. The stand-in player hits every target, so the game scores
# 199; the pause after each pop lasts no time.
# Usage: tst_reallasttick.sh <xgame program>
. "$(dirname "${BASH_SOURCE[0]}")/xsession.sh"
PROGRAM=$1
open_work
start_x

# play_to_the_end <what>: a whole game, up to its score box.
play_to_the_end() {
  start_game_with "$WORK/play" "$PROGRAM" --pace 0 0 --autoplay
  xdotool key F1
  for _ in $(seq 1200); do
    [ -s "$WORK/stdout.txt" ] && break
    kill -0 "$GAME_PID" 2>/dev/null || fail "$1: the program ended with no score box"
    sleep 0.1
  done
  [ "$(wait_line 1 1)" = "message: Pisteesi: 199" ] || fail "$1: $(cat "$WORK/stdout.txt")"
  # The box stands over the game's window, and the program waits for it.
  wait_windows Kvikkari 2
  sleep 1
  kill -0 "$GAME_PID" 2>/dev/null || fail "$1: the program ended behind the score box"
  [ "$(windows_named Kvikkari)" -eq 2 ] || fail "$1: the score box went by itself"
}

# The best result of all enters the table at the top.
write_table "$WORK/play/Parhaat.txt" 100
play_to_the_end "the best result"
shot scorebox
xdotool key Return
wait_windows "Olet yksi parhaista!" 1
xdotool type --delay 20 "Sinnikas"
xdotool key Return
wait_exit || fail "the best result: the game exited with an error: $(cat "$WORK/stderr.txt")"
expect_entry "$WORK/play/Parhaat.txt" 1 Sinnikas 199
expect_entry "$WORK/play/Parhaat.txt" 2 Aaro 100
expect_entry "$WORK/play/Parhaat.txt" 10 Iivo 100
[ "$(grep -c '^message: ' "$WORK/stdout.txt")" -eq 1 ] || fail "the best result: boxes $(cat "$WORK/stdout.txt")"

# A result that does not belong in the table: the score box, no name box,
# and the table stays as it was.
write_table "$WORK/play/Parhaat.txt" 1000
cp "$WORK/play/Parhaat.txt" "$WORK/saved.txt"
play_to_the_end "beyond reach"
xdotool key Return
wait_exit || fail "beyond reach: the game exited with an error: $(cat "$WORK/stderr.txt")"
[ "$(grep -c '^message: ' "$WORK/stdout.txt")" -eq 1 ] || fail "beyond reach: boxes $(cat "$WORK/stdout.txt")"
cmp -s "$WORK/play/Parhaat.txt" "$WORK/saved.txt" || fail "beyond reach: the table changed"
echo "real last tick: ok"

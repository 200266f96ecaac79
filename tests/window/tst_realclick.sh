#!/usr/bin/env bash
# A click on a button in mid-pop goes to the button under the pointer at the
# moment of the click, through the real X server.
# Usage: tst_realclick.sh <xgame program>
. "$(dirname "${BASH_SOURCE[0]}")/xsession.sh"
PROGRAM=$1
open_work
# A table no score of these games enters, so no name box comes.
write_table "$WORK/play/Parhaat.txt" 100
start_x
# The target is always the green square; one step of its jump lasts 10 ms,
# so it stands raised for a good second.
start_game_with "$WORK/play" "$PROGRAM" --target 3 --pace 10000000 0
shot start
top=$(client_top start)
# Three pixels above the green square's resting top edge: black at rest,
# green while the square is up.
x=$((150 + 240 + 24))
y=$((top + 24 - 3))
expect_pixel start $x $y 000000 "above the resting square"

# round <what> <xdotool command...>: a game started with F1 and, once the
# square is raised, played by the command; the score, the round's line of
# standard output, must be the one given.
# The score reaches standard output just before its box opens: each Return
# waits for the box, or a loaded machine sends it to the game instead.
rounds=0
round() { # <score> <what> <xdotool command...>
  local score=$1 what=$2
  shift 2
  rounds=$((rounds + 1))
  xdotool mousemove $x $y
  xdotool key F1
  wait_pixel $x $y 00ff00 10
  xdotool "$@"
  # One look at the square as it is clicked, in the first round only: import
  # grabs the X server while it reads the screen, and on a loaded machine the
  # game may not have read the click yet.
  [ "$rounds" -gt 1 ] || shot raised
  [ "$(wait_line $rounds 30)" = "message: Pisteesi: $score" ] || fail "$what: $(cat "$WORK/stdout.txt")"
  wait_windows Kvikkari 2
  xdotool key Return
  wait_windows Kvikkari 1
}

# One click on the raised square scores; the turn after it goes unplayed.
round 1 "the click on the raised square" click 1
# A double-click there scores twice: its second press is a press too.
round 2 "the double-click" click --repeat 2 --delay 60 1
# A quick player's clicks on the middle of the square, 200 ms apart (well
# within the double-click time) and on across the next tick, all score: the
# turns are 3 s long, so each of the two turns has clicks and the third
# none.
round 20 "the quick clicks" mousemove $x $((top + 24 + 24)) click --repeat 20 --delay 200 1 mousemove $x $y
# A click outside every box presses nothing: the turn is missed.
round 0 "the click on the black" mousemove $((150 + 200)) $((top + 150)) click 1
echo "real click: ok"

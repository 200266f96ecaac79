#!/usr/bin/env bash
# Digit keys or clicks mashed through the real X server while a tick is busy:
# they wait, the first wrong one ends the game, and what still waits goes to
# the score box, where digits do nothing, or nowhere, as clicks on the game
# window. One game gives one score box, one name box and one new entry.
# Usage: tst_realmash.sh <program>
. "$(dirname "${BASH_SOURCE[0]}")/xsession.sh"
PROGRAM=$1
open_work
start_x

# The middle row of the squares on the screen: the red square's top edge is
# its first red row less its border; the window stands in the same place in
# every game. (The column is
# read at once: one call of convert per pixel is slow on a busy machine.)
find_row() {
  local x=$((150 + 80 + 24)) first
  shot start
  first=$(/usr/bin/convert "$WORK/start.png" -crop "1x100+$x+130" -depth 8 txt:- |
    sed -n 's/^0,\([0-9]*\):.*#FF0000.*/\1/p' | sed -n 1p)
  [ -n "$first" ] || fail "no red square found"
  ROW=$((130 + first - 2 + 24))
}

# click_squares: clicks on the squares 1 2 3 4 1 2 3 4, 60 ms apart.
click_squares() {
  local n
  for n in 1 2 3 4 1 2 3 4; do
    xdotool mousemove $((150 + 80 * n + 24)) "$ROW" click 1
    sleep 0.06
  done
}

# mash <what> <command that mashes>
mash() {
  local what=$1
  shift
  rm -rf "$WORK/play"
  mkdir -p "$WORK/play"
  write_low_table "$WORK/play/Parhaat.txt"
  start_game "$PROGRAM" "$WORK/play"
  [ -n "${ROW:-}" ] || find_row
  # The first tick comes 50 ms after F1; its pop and pause last a second.
  xdotool key F1
  sleep 0.3
  "$@"
  wait_windows Kvikkari 2
  xdotool key Return
  wait_windows "Olet yksi parhaista!" 1
  [ "$(windows_named Kvikkari)" -eq 1 ] || fail "$what: a second score box beside the name box"
  xdotool type --delay 20 Mossi
  xdotool key Return
  wait_windows "Olet yksi parhaista!" 0
  # Every key has long been handled by now: no box may follow.
  sleep 2
  [ "$(windows_named Kvikkari)" -eq 1 ] || fail "$what: another score box"
  [ "$(windows_named 'Olet yksi parhaista!')" -eq 0 ] || fail "$what: another name box"
  quit_from_menu
  wait_exit || fail "$what: the game exited with an error"

  local table=$WORK/play/Parhaat.txt i=2
  [ "$(wc -l <"$table")" -eq 20 ] || fail "$what: the table file does not hold 20 lines"
  expect_entry "$table" 1 Mossi "$(sed -n '11s/^ \([0-9]*\) \r$/\1/p' "$table")"
  for n in Aaro Bea Cecilia Daavid Eetu Fanni Gunnar Hilma Iivo; do
    expect_entry "$table" $i "$n" -1
    i=$((i + 1))
  done
}

mash "8 keys 60 ms apart" xdotool key --delay 60 1 2 3 4 1 2 3 4
# shellcheck disable=SC2046
mash "200 keys at once" xdotool key --delay 0 $(for _ in $(seq 50); do echo 1 2 3 4; done)
mash "8 clicks 60 ms apart" click_squares
echo "real mash: ok"

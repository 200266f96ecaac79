#!/usr/bin/env bash
# The real program in a real X window, driven by real key events.
# Usage: tst_realwindow.sh <program> <assets folder>
. "$(dirname "${BASH_SOURCE[0]}")/xsession.sh"
PROGRAM=$1
ASSETS=$2
open_work
start_x
start_game "$PROGRAM" "$WORK/play"

eval "$(xdotool getwindowgeometry --shell "$GAME_WIN")"
[ "$X,$Y,$WIDTH,$HEIGHT" = "150,130,454,276" ] || fail "window at $X,$Y size ${WIDTH}x$HEIGHT"

shot start
top=$(client_top start)
[ "$top" -gt 140 ] && [ "$top" -lt 170 ] || fail "client area starts at $top"
sq=$((top + 24 + 24))
expect_pixel start $((150 + 80 + 24)) $sq ff0000 "Nappi1"
expect_pixel start $((150 + 160 + 24)) $sq ffff00 "Nappi2"
expect_pixel start $((150 + 240 + 24)) $sq 00ff00 "Nappi3"
expect_pixel start $((150 + 320 + 24)) $sq 0000ff "Nappi4"
expect_pixel start $((150 + 40)) $sq 000000 "the black back"
expect_pixel start $((150 + 440)) $((top + 200)) 000000 "the black back"

# F1 starts a game; a press before the first tick ends it with score 0.
xdotool key F1 1
wait_windows Kvikkari 2
xdotool key Return
wait_windows Kvikkari 1

# Shift+1 counts as 1 too: again a press with no target.
xdotool key shift+1
wait_windows Kvikkari 2
xdotool key Return
wait_windows Kvikkari 1

# The keypad's digits do nothing.
xdotool key KP_1
sleep 0.3
[ "$(windows_named Kvikkari)" -eq 1 ] || fail "keypad 1 pressed a button"

# A started game that nobody plays ends at the second tick.
xdotool key F1
wait_windows Kvikkari 2
shot over
xdotool key Return
wait_windows Kvikkari 1

# Each set chosen through the menu's access keys shows its pictures at their
# places: the screen must hold the picture's own pixels.
expect_picture() { # <shot> <picture> <left px> <top px>
  /usr/bin/convert "$WORK/$1.png" -crop "$(identify -format '%wx%h' "$ASSETS/$2.bmp")+$((150 + $3 + 2))+$((top + $4 + 2))" \
    +repage "$WORK/crop.png"
  local diff
  # compare's status is 1 when the pictures differ: the count says how much.
  diff=$(compare -metric AE "$WORK/crop.png" "$ASSETS/$2.bmp" null: 2>&1) || true
  [ "$diff" = 0 ] || fail "$2 at $3,$4: $diff pixels differ"
}
xdotool key alt+n
sleep 0.3
xdotool key p
sleep 0.5
shot politicians
expect_picture politicians Virkamo1 8 32
expect_picture politicians PNappi2 120 32
expect_picture politicians PNappi3 232 32
expect_picture politicians PNappi4 344 32
xdotool key alt+n
sleep 0.3
xdotool key b
sleep 0.5
shot band
expect_picture band Tumo1 8 56
expect_picture band Kerpo1 112 56
expect_picture band Jusla1 224 56
expect_picture band Vaako1 336 56
xdotool key alt+n
sleep 0.3
xdotool key t
sleep 0.5
shot plain
expect_pixel plain $((150 + 80 + 24)) $sq ff0000 "Nappi1 again"
expect_pixel plain $((150 + 120)) $((top + 100)) 000000 "no picture left behind"

# Alt+P, L quits.
quit_from_menu
wait_exit || fail "the game exited with an error"
# Without a tune the game plays silently and says so once.
[ "$(wc -l <"$WORK/stderr.txt")" -eq 1 ] && grep -q '^kvikkari: no music: .*Musa.mid' "$WORK/stderr.txt" ||
  fail "standard error: $(cat "$WORK/stderr.txt")"
echo "real window: ok"

#!/usr/bin/env bash
# The window opens where the player sees all of it: at 150,130 where that
# lies wholly on one screen, otherwise at the nearest place that does; its
# boxes open on the game's screen. A screen smaller than the window's place
# and size, then two monitors of different heights where 150,130 lies on
# neither.
# Usage: tst_realplace.sh <program>
. "$(dirname "${BASH_SOURCE[0]}")/xsession.sh"
PROGRAM=$(realpath "$1")
open_work

# expect_inside <window> <x> <y> <width> <height> <what>
expect_inside() {
  geometry "$1"
  [ "$AX" -ge "$2" ] && [ "$AY" -ge "$3" ] && [ $((AX + AW)) -le $(($2 + $4)) ] && [ $((AY + AH)) -le $(($3 + $5)) ] ||
    fail "$6: at $AX,$AY ${AW}x$AH, not inside ${4}x$5+$2+$3"
}

quit_game() {
  quit_from_menu
  wait_exit || fail "the game exited with an error"
}

# A screen 500 x 320: 150,130 leaves 104 x 86 px of the window off it. The
# nearest place that shows it whole is the screen's bottom-right corner.
start_x 500x320
start_game "$PROGRAM" "$WORK/play"
geometry "$GAME_WIN"
[ "$AX,$AY,$AW,$AH" = "46,44,454,276" ] || fail "on a 500x320 screen the window is at $AX,$AY ${AW}x$AH, not 46,44"
shot small
# Its corners are on the screen: the menu bar's light top-left, the black
# client area's bottom-right.
[ "$(pixel small 47 45)" != 000000 ] || fail "no menu bar at the window's top-left corner"
expect_pixel small 499 319 000000 "the window's bottom-right corner"
quit_game
kill "$XVFB_PID"
XVFB_PID=

# Two monitors side by side: a strip 100 px high on the left, a full one on
# the right. 150,130 lies below the strip, on no monitor.
start_x 1600x700
xrandr --setmonitor strip 800/211x100/26+0+0 screen >/dev/null &&
  xrandr --setmonitor full 800/211x700/185+800+0 none >/dev/null ||
  fail "cannot set up two monitors: $(xrandr --listmonitors 2>&1)"
start_game "$PROGRAM" "$WORK/play"
expect_inside "$GAME_WIN" 800 0 800 700 "the window beside a short monitor"
geometry "$GAME_WIN"
[ "$AX,$AY" = "800,130" ] || fail "the window is at $AX,$AY, not moved the least way onto the full monitor (800,130)"
# The score box of a game of no points opens on the game's monitor.
xdotool key F1 1
wait_windows Kvikkari 2
expect_inside "$(box_window Kvikkari)" 800 0 800 700 "the score box"
xdotool key Return
wait_windows Kvikkari 1
quit_game
echo "real place: ok"

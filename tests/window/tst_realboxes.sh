#!/usr/bin/env bash
# The score box and the name box through the real X server, first alone and
# then under openbox, also at 192 dpi: exact titles, room for them, the whole
# box with its frame centred over the game.
# Usage: tst_realboxes.sh <program>
. "$(dirname "${BASH_SOURCE[0]}")/xsession.sh"
PROGRAM=$1
open_work
write_low_table "$WORK/play/Parhaat.txt"
start_x

# expect_box <window> <least width> <off centre allowed> <what>: the whole
# box, its frame included, centred on the game window.
expect_box() {
  local gx gy gw gh
  geometry "$GAME_WIN"
  gx=$AX gy=$AY gw=$AW gh=$AH
  geometry "$1"
  [ "$AW" -ge "$2" ] || fail "$4: ${AW} px wide, less than $2"
  # The frame's left, right, top and bottom edges.
  local ext el=0 er=0 et=0 eb=0
  ext=$(xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= //p' | tr -d ' ') || ext=
  [ -n "$ext" ] && IFS=, read -r el er et eb <<<"$ext"
  local x=$((AX - el)) y=$((AY - et)) w=$((AW + el + er)) h=$((AH + et + eb))
  # Twice the offset of the centres, in whole pixels.
  local dx=$((2 * x + w - 2 * gx - gw)) dy=$((2 * y + h - 2 * gy - gh))
  [ "${dx#-}" -le $((2 * $3)) ] && [ "${dy#-}" -le $((2 * $3)) ] ||
    fail "$4: centre off the game's by $((dx / 2)),$((dy / 2)) (box and frame at $x,$y ${w}x$h, game at $gx,$gy ${gw}x$gh)"
}

# <label> <off centre allowed>: a game of no points, its two boxes, cancel.
play_boxes() {
  start_game "$PROGRAM" "$WORK/play"
  if [ -n "${WM_PID:-}" ]; then
    # Qt may read the game window's place while openbox still holds its
    # frame at 0,0, and openbox does not always tell it the place again;
    # a move by the window manager does.
    xdotool windowmove "$GAME_WIN" 150 130
    sleep 0.3
  fi
  xdotool key F1 1
  wait_windows Kvikkari 2
  local box
  box=$(box_window Kvikkari)
  expect_title "$box" Kvikkari
  expect_box "$box" 200 "$2" "$1: score box"
  shot "$1-score"
  xdotool key Return
  wait_windows "Olet yksi parhaista!" 1
  box=$(box_window "Olet yksi parhaista!")
  expect_title "$box" "Olet yksi parhaista!"
  expect_box "$box" 280 "$2" "$1: name box"
  shot "$1-name"
  xdotool key Escape
  wait_windows "Olet yksi parhaista!" 0
  quit_from_menu
  wait_exit || fail "$1: the game exited with an error"
}

play_boxes bare 2

# Under a window manager the whole box, frame and title bar included, is
# centred; the window manager tells the frame's size before the box shows.
start_wm openbox --sm-disable
play_boxes openbox 3

# Again on a screen of twice the density: the game and its boxes at twice
# the size, and a taller title bar.
kill "$WM_PID"
wait "$WM_PID" 2>/dev/null || true
kill "$XVFB_PID"
XVFB_PID=
start_x 1600x1200
echo "Xft.dpi: 192" | xrdb -merge - || fail "cannot set Xft.dpi"
start_wm openbox --sm-disable
play_boxes "openbox at 192 dpi" 3
echo "real boxes: ok"

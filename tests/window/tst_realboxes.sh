#!/usr/bin/env bash
# The score box and the name box through the real X server, first alone and
# then under openbox: exact titles, room for them, centred over the game.
# Usage: tst_realboxes.sh <xgame program> <program>
set -u
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/xsession.sh"
XGAME=$1
PROGRAM=$2
WORK=$(mktemp -d)
boxes_cleanup() {
  [ -n "${WM_PID:-}" ] && kill "$WM_PID" 2>/dev/null
  cleanup
}
trap boxes_cleanup EXIT
mkdir -p "$WORK/play"
# Every entry below zero, so even a game of no points enters the table.
{
  for n in Aaro Bea Cecilia Daavid Eetu Fanni Gunnar Hilma Iivo Jenna; do printf '%s\r\n' "$n"; done
  for _ in $(seq 10); do printf ' -1 \r\n'; done
} >"$WORK/play/Parhaat.txt"
start_x

# expect_box <window> <least width> <off centre allowed> <what>
expect_box() {
  local gx gy gw gh
  eval "$(xdotool getwindowgeometry --shell "$GAME_WIN")"
  gx=$X gy=$Y gw=$WIDTH gh=$HEIGHT
  eval "$(xdotool getwindowgeometry --shell "$1")"
  [ "$WIDTH" -ge "$2" ] || fail "$4: ${WIDTH} px wide, less than $2"
  # With a frame, its centre counts: left, right, top, bottom extents.
  local ext
  ext=$(xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= //p' | tr -d ' ')
  if [ -n "$ext" ]; then
    IFS=, read -r el er et eb <<<"$ext"
    X=$((X - el)) Y=$((Y - et)) WIDTH=$((WIDTH + el + er)) HEIGHT=$((HEIGHT + et + eb))
  fi
  local dx=$((X + WIDTH / 2 - gx - gw / 2)) dy=$((Y + HEIGHT / 2 - gy - gh / 2))
  [ "${dx#-}" -le "$3" ] && [ "${dy#-}" -le "$3" ] ||
    fail "$4: centre off the game's by $dx,$dy (box at $X,$Y ${WIDTH}x$HEIGHT, game at $gx,$gy ${gw}x$gh)"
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
  xdotool key alt+p
  sleep 0.3
  xdotool key l
  wait_exit || fail "$1: the game exited with an error"
}

play_boxes bare 2

# Under a window manager the box gets a frame, hung from where the box asked
# to be: the frame's centre may lie half a title bar lower.
openbox --sm-disable >"$WORK/openbox.txt" 2>&1 &
WM_PID=$!
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done
xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id" || fail "openbox did not start: $(cat "$WORK/openbox.txt")"
play_boxes openbox 16
echo "real boxes: ok"

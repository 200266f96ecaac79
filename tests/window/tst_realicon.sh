#!/usr/bin/env bash
# The game window and every box carry the game's own icon in _NET_WM_ICON,
# at each size it is drawn in, so task switchers and title bars show it.
# Usage: tst_realicon.sh <program> <icons folder>
. "$(dirname "${BASH_SOURCE[0]}")/xsession.sh"
PROGRAM=$(realpath "$1")
ICONS=$2
icon_cleanup() {
  [ -n "${GAME_PID:-}" ] && kill "$GAME_PID" 2>/dev/null && wait "$GAME_PID" 2>/dev/null
  umount -l "$WORK/ro" 2>/dev/null
}
open_work icon_cleanup
mkdir -p "$WORK/ro"
write_low_table "$WORK/play/Parhaat.txt"
cp "$WORK/play/Parhaat.txt" "$WORK/ro/Parhaat.txt"
start_x

# The window's icons as numbers, one a line: width, height, then the pixels
# as ARGB, for each size in turn.
icon_of() { # <window>
  xprop -len 16777216 -notype -f _NET_WM_ICON 32c -id "$1" _NET_WM_ICON |
    sed -n 's/^_NET_WM_ICON = //p' | tr -d ' ' | tr ',' '\n'
}

# <window> <what>: the icon holds each picture of the icon folder, pixel for
# pixel. Qt keeps the pictures with their colours premultiplied by the
# opacity, so half-transparent pixels may come back a step off.
expect_game_icon() {
  icon_of "$1" >"$WORK/icon.txt"
  [ -s "$WORK/icon.txt" ] || fail "$2: no _NET_WM_ICON"
  local sizes
  sizes=$(awk 'i == 0 { w = $1; getline; print w "x" $1; i = w * $1; next } { i-- }' "$WORK/icon.txt" | sort -n | tr '\n' ' ')
  [ "$sizes" = "48x48 128x128 256x256 " ] || fail "$2: the icon comes in the sizes $sizes"
  local size
  for size in 48 128 256; do
    /usr/bin/convert "$ICONS/kvikkari-$size.png" -depth 8 rgba:- | od -An -v -tu1 |
      awk '{ for (i = 1; i <= NF; i++) print $i }' >"$WORK/png.txt"
    awk -v size="$size" -v what="$2" '
      function premultiplied(c, a) { return int(c * a / 255 + 0.5) }
      FNR == NR { png[n++] = $1; next }
      i == 0 { w = $1; getline; h = $1; i = w * h; p = 0; mine = (w == size); next }
      {
        i--
        if (!mine) next
        a = int($1 / 16777216); r = int($1 / 65536) % 256; g = int($1 / 256) % 256; b = $1 % 256
        A = png[4 * p + 3]; R = png[4 * p]; G = png[4 * p + 1]; B = png[4 * p + 2]
        if (a != A || (premultiplied(r, a) - premultiplied(R, A))^2 > 4 ||
            (premultiplied(g, a) - premultiplied(G, A))^2 > 4 || (premultiplied(b, a) - premultiplied(B, A))^2 > 4) {
          printf "%s: the %d px icon differs from the picture at %d,%d: %d %d %d %d, not %d %d %d %d\n",
            what, size, p % size, int(p / size), a, r, g, b, A, R, G, B
          bad = 1
          exit
        }
        p++
      }
      END { exit bad }' "$WORK/png.txt" "$WORK/icon.txt" >&2 || fail "$2: wrong icon"
  done
  icon_of "$1" | md5sum
}

start_game "$PROGRAM" "$WORK/play"
game_icon=$(expect_game_icon "$GAME_WIN" "the game window") || exit 1

# box_icon <title> <what>: the box's icon is the game's.
box_icon() {
  local box
  box=$(box_window "$1")
  [ "$(icon_of "$box" | md5sum)" = "$game_icon" ] || fail "$2 does not carry the game's icon"
}

# A press with no game running scores 0, which enters the low table.
xdotool key 1
wait_windows Kvikkari 2
box_icon Kvikkari "the score box"
xdotool key Return
wait_windows "Olet yksi parhaista!" 1
box_icon "Olet yksi parhaista!" "the name box"
xdotool key Escape
wait_windows "Olet yksi parhaista!" 0
quit_from_menu
wait_exit || fail "the game exited with an error"

# The box that says the table could not be saved, from a read-only folder.
# Tests run as root, for whom permission bits do not stop a write.
if mount --bind "$WORK/ro" "$WORK/ro" 2>/dev/null && mount -o remount,bind,ro "$WORK/ro" 2>/dev/null; then
  start_game "$PROGRAM" "$WORK/ro"
  quit_from_menu
  wait_windows Kvikkari 2
  box_icon Kvikkari "the box of the failed save"
  xdotool key Return
  wait_exit || fail "the game exited with an error after the failed save"
else
  echo "not checked: the failed save's box (this machine refuses a read-only bind mount)"
fi
echo "real icon: ok"

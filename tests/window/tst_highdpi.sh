#!/usr/bin/env bash
# The real window on high-density screens: every picture box keeps its whole
# 3-D border and nothing of its fill outside it, at 1.25, 1.5 and 2 device
# pixels per pixel; at 2 the pictures are the ones drawn at twice the size,
# pixel for pixel; at 1.25 and 1.5 they are those scaled down smoothly, not
# the bitmaps scaled up, nor pixels repeated.
# Usage: tst_highdpi.sh <program> <assets folder>
. "$(dirname "${BASH_SOURCE[0]}")/xsession.sh"
PROGRAM=$(realpath "$1")
ASSETS=$2
open_work

# Room for the window at twice its size.
start_x 1280x1024

# The colours met along a one-pixel strip, runs of one colour merged.
strip() { # <shot> <geometry>
  /usr/bin/convert "$WORK/$1.png" -crop "$2" +repage -depth 8 txt:- |
    sed -n 's/.*#\([0-9A-Fa-f]\{6\}\).*/\1/p' | tr 'A-F' 'a-f' | uniq | tr '\n' ' '
}

# The box of the red square, in device pixels: sets RW RH RX RY.
red_square() { # <shot>
  local g
  g=$(/usr/bin/convert "$WORK/$1.png" -fill black +opaque '#ff0000' -format '%@' info:)
  [[ "$g" =~ ^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$ ]] || fail "$1: no red square ($g)"
  RW=${BASH_REMATCH[1]} RH=${BASH_REMATCH[2]} RX=${BASH_REMATCH[3]} RY=${BASH_REMATCH[4]}
}

sunken='000000 808080 404040 ff0000 d4d0c8 ffffff 000000 '
for scale in 1.25 1.5 2; do
  export QT_SCALE_FACTOR=$scale
  start_game "$PROGRAM" "$WORK/play"
  shot "s$scale"
  red_square "s$scale"
  across=$(strip "s$scale" "$((RW + 16))x1+$((RX - 8))+$((RY + RH / 2))")
  [ "$across" = "$sunken" ] || fail "at $scale, across the red square: $across"
  down=$(strip "s$scale" "1x$((RH + 16))+$((RX + RW / 2))+$((RY - 8))")
  [ "$down" = "$sunken" ] || fail "at $scale, down the red square: $down"

  xdotool key alt+n
  sleep 0.3
  xdotool key p
  sleep 0.5
  shot "p$scale"
  # The client area's corner, from the red square's inner edge at (82, 26).
  cx=$(awk -v x="$RX" -v s="$scale" 'BEGIN { printf "%d", x - 82 * s + 0.5 }')
  cy=$(awk -v y="$RY" -v s="$scale" 'BEGIN { printf "%d", y - 26 * s + 0.5 }')
  if [ "$scale" = 2 ]; then
    for p in "PNappi2 122" "PNappi3 234" "PNappi4 346"; do
      set -- $p
      /usr/bin/convert "$WORK/p$scale.png" -crop "$(identify -format '%wx%h' "$ASSETS/$1@2x.png")+$((cx + $2 * 2))+$((cy + 34 * 2))" \
        +repage "$WORK/crop.png"
      # compare's status is 1 when the pictures differ: the count says how much.
      diff=$(compare -metric AE "$WORK/crop.png" "$ASSETS/$1@2x.png" null: 2>&1) || true
      [ "$diff" = 0 ] || fail "at 2, $1 is not its double-size picture: $diff pixels differ"
    done
  else
    # PNappi3 has 256 colours at most; smooth scaling blends new ones.
    colours=$(/usr/bin/convert "$WORK/p$scale.png" \
      -crop "$(awk -v s="$scale" -v x="$cx" -v y="$cy" 'BEGIN { printf "%dx%d+%d+%d", 90 * s, 120 * s, x + 239 * s, y + 38 * s }')" \
      +repage -format '%k' info:)
    [ "$colours" -gt 256 ] || fail "at $scale, PNappi3 shows only $colours colours: not scaled smoothly"
    # Each portrait is its double-size picture scaled down, not the bitmap
    # scaled up: on the screen it comes nearer the one than the other. Each
    # is matched where it fits best, a pixel or two either way.
    for p in "PNappi2 122" "PNappi3 234" "PNappi4 346"; do
      set -- $p
      # (identify ends its line with no newline, at which read fails.)
      read -r w h <<<"$(identify -format '%w %h' "$ASSETS/$1.bmp")"
      sw=$(awk -v w="$w" -v s="$scale" 'BEGIN { printf "%d", w * s + 0.5 }')
      sh=$(awk -v h="$h" -v s="$scale" 'BEGIN { printf "%d", h * s + 0.5 }')
      x0=$(awk -v x="$cx" -v l="$2" -v s="$scale" 'BEGIN { printf "%d", x + l * s - 3 }')
      y0=$(awk -v y="$cy" -v s="$scale" 'BEGIN { printf "%d", y + 34 * s - 3 }')
      /usr/bin/convert "$WORK/p$scale.png" -crop "$((sw + 6))x$((sh + 6))+$x0+$y0" \
        +repage "$WORK/around.png"
      /usr/bin/convert "$ASSETS/$1@2x.png" -resize "${sw}x$sh!" "$WORK/down.png"
      /usr/bin/convert "$ASSETS/$1.bmp" -resize "${sw}x$sh!" "$WORK/up.png"
      down=$({ compare -metric RMSE -subimage-search "$WORK/around.png" "$WORK/down.png" null: 2>&1 || true; } | cut -d' ' -f1)
      up=$({ compare -metric RMSE -subimage-search "$WORK/around.png" "$WORK/up.png" null: 2>&1 || true; } | cut -d' ' -f1)
      awk -v d="$down" -v u="$up" 'BEGIN { exit !(d < u) }' ||
        fail "at $scale, $1 looks like its bitmap scaled up (off by $up) more than its double-size picture scaled down (off by $down)"
    done
  fi
  kill "$GAME_PID"
  wait "$GAME_PID" 2>/dev/null || true
  GAME_PID=
done
echo "high dpi: ok"

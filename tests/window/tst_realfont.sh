#!/usr/bin/env bash
# The window is the same whatever sans-serif font the desktop prefers: once
# with fontconfig preferring Noto Sans and once DejaVu Sans, the window with
# the high-score list shown is the same to the pixel, and all ten rows of the
# list stand wholly inside the window.
# Usage: tst_realfont.sh <program>
. "$(dirname "${BASH_SOURCE[0]}")/xsession.sh"
PROGRAM=$(realpath "$1")
open_work
# Every name reaches below the baseline, so a row cut at its foot shows.
{
  for n in Pirjo Jyrki Yngve Gunilla Pekka Jouppi Reijo Sanppa Tyyne Yrjänä; do printf '%s\r\n' "$n"; done
  for s in 900 800 700 600 500 400 300 200 100 0; do printf ' %d \r\n' "$s"; done
} >"$WORK/play/Parhaat.txt"

# prefer <family>: a fontconfig set-up that is the system's own with the
# family put first for the generic sans-serif. The rule goes in a file of its
# own ahead of the system's: the rules of a file count from its end, and the
# system maps "Sans Serif" and "sans" to "sans-serif" before its own choice.
prefer() {
  local name=${1// /}
  {
    echo '<?xml version="1.0"?><!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd"><fontconfig>'
    for generic in sans-serif "sans serif" sans; do
      echo "<alias><family>$generic</family><prefer><family>$1</family></prefer></alias>"
    done
    echo '</fontconfig>'
  } >"$WORK/prefer-$name.conf"
  cat >"$WORK/fonts-$name.conf" <<EOF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <include ignore_missing="no">$WORK/prefer-$name.conf</include>
  <include ignore_missing="no">/etc/fonts/fonts.conf</include>
</fontconfig>
EOF
  local got
  got=$(FONTCONFIG_FILE="$WORK/fonts-$name.conf" fc-match -f '%{family}' 'Sans Serif')
  [ "$got" = "$1" ] || fail "fontconfig does not prefer $1 with the private set-up: $got (is it installed?)"
  echo "$WORK/fonts-$name.conf"
}

start_x

# <family>: the game under that preference, the list shown, the window shot.
list_shot() {
  local conf name=${1// /}
  conf=$(prefer "$1") || exit 1
  export FONTCONFIG_FILE=$conf
  start_game "$PROGRAM" "$WORK/play"
  unset FONTCONFIG_FILE
  xdotool key alt+p
  sleep 0.3
  xdotool key p
  sleep 0.5
  eval "$(xwininfo -id "$GAME_WIN" | sed -n 's/^ *Absolute upper-left X: */WX=/p; s/^ *Absolute upper-left Y: */WY=/p; s/^ *Width: */WW=/p; s/^ *Height: */WH=/p')"
  import -window root -crop "${WW}x$WH+$WX+$WY" +repage "$WORK/$name.png"
  kill "$GAME_PID"
  wait "$GAME_PID" 2>/dev/null || true
  GAME_PID=
}

# column <shot> <x> <from y> <height>: the colours down a column, one a line.
column() {
  /usr/bin/convert "$WORK/$1.png" -crop "1x$4+$2+$3" +repage -depth 8 txt:- |
    sed -n 's/.*#\([0-9A-Fa-f]\{6\}\).*/\1/p' | tr 'A-F' 'a-f'
}

# <shot>: the rows of the list as seen: the number of text lines, and how
# many rows of the list's own back colour lie between the last line and the
# window's bottom edge.
list_rows() {
  local shot=$WORK/$1.png h top bg
  h=$(identify -format '%h' "$shot")
  # The box's top border: the first grey row below the menu bar in a column
  # between two squares, inside the box.
  top=$(column "$1" 220 40 $((h - 40)) | awk '$1 == "808080" && !top { top = NR - 1 + 40 } END { if (top) print top }')
  [ -n "$top" ] || fail "$1: the high-score box is not shown"
  # Inside the border, between the box's side borders.
  /usr/bin/convert "$shot" -crop "160x$((h - top - 2))+140+$((top + 2))" +repage "$WORK/inside.png"
  bg=$(/usr/bin/convert "$WORK/inside.png" -format %c histogram:info:- | sort -rn |
    sed -n '1s/.*#\([0-9A-Fa-f]\{6\}\).*/\1/p')
  # One value a row: 65535 where the row is all back colour.
  /usr/bin/convert "$WORK/inside.png" -fill white -opaque "#$bg" -fill black +opaque white \
    -scale "1x$((h - top - 2))!" -depth 16 -colorspace gray txt:- |
    sed -n '2,$s/^[^(]*(\([0-9]*\).*/\1/p' |
    awk '{ ink = ($1 < 65535) } ink && !was { lines++ } { below = ink ? 0 : below + 1; was = ink }
         END { print lines + 0, below + 0 }'
}

list_shot "Noto Sans"
list_shot "DejaVu Sans"
for shot in NotoSans DejaVuSans; do
  read -r lines below < <(list_rows "$shot")
  echo "$shot: $lines lines of text, $below rows of back colour below the last"
  # The heading and the ten rows.
  [ "$lines" -eq 11 ] || fail "$shot: $lines lines of text in the list, not 11"
  [ "$below" -ge 2 ] || fail "$shot: the last row of the list reaches the window's bottom edge ($below rows below it)"
done
# compare's status is 1 when the pictures differ: the count says how much.
diff=$(compare -metric AE "$WORK/NotoSans.png" "$WORK/DejaVuSans.png" null: 2>&1) || true
[ "$diff" = 0 ] || fail "the window differs under the two preferred fonts: $diff pixels"
echo "real font: ok"

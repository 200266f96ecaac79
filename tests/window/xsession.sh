# Shared by the real-window tests: a private X server, the game in a
# temporary play folder, and small helpers to look at and drive it.
# Needs: Xvfb, xdotool, ImageMagick.
# Each test sources it first; from here on an unset variable, a failing
# command and a failing part of a pipe end the test. A command that may fail
# says so (|| status=$?, || true), and a pipe is read to its end (sed -n 1p,
# not head -n1; grep >/dev/null, not grep -q, after a long writer), so that a
# reader that stops early does not fail the writer.
set -euo pipefail

fail() {
  FAILED=1
  echo "FAIL: $*" >&2
  exit 1
}

# start_x [screen size, 800x600 if not given]. Without -noreset the server
# resets when its last client goes, and a game started at that moment cannot
# connect.
start_x() {
  local fdfile
  fdfile=$(mktemp)
  Xvfb -displayfd 3 -screen 0 "${1:-800x600}x24" -nolisten tcp -noreset 3>"$fdfile" 2>/dev/null &
  XVFB_PID=$!
  for _ in $(seq 100); do
    [ -s "$fdfile" ] && break
    sleep 0.1
  done
  [ -s "$fdfile" ] || fail "Xvfb did not start"
  export DISPLAY=":$(head -n1 "$fdfile")"
  rm -f "$fdfile"
}

# open_work [own clean-up]: $WORK, a temporary folder with an empty play folder
# in it, and the game's private runtime folder. At exit the test's own
# clean-up (a command) runs first, then cleanup.
open_work() {
  WORK=$(mktemp -d)
  mkdir -p "$WORK/play"
  export XDG_RUNTIME_DIR="$WORK/runtime"
  mkdir -p -m 700 "$XDG_RUNTIME_DIR"
  # The clean-up goes on past what fails in it (a game already gone, a folder
  # not mounted), and the test's status stays the one it exited with.
  # shellcheck disable=SC2064 # the clean-up command is fixed now, what it names is read at exit
  trap "EXIT_STATUS=\$?; set +e; ${1:+$1; }cleanup" EXIT
}

# game_window <what>: waits up to $WINDOW_WAIT seconds (20 if not set) for the
# window of the game just started as $GAME_PID and sets GAME_WIN; a game that
# ends without one fails at once. Then gives the window $SETTLE seconds (half a
# second if not set) to settle.
game_window() {
  GAME_WIN=
  for _ in $(seq $((${WINDOW_WAIT:-20} * 10))); do
    # xdotool finds no window (status 1) until the window is there.
    GAME_WIN=$(xdotool search --onlyvisible --name '^Kvikkari$' 2>/dev/null | sed -n 1p) || GAME_WIN=
    [ -n "$GAME_WIN" ] && break
    if ! kill -0 "$GAME_PID" 2>/dev/null; then
      local status=0
      wait "$GAME_PID" || status=$?
      fail "$1: the game ended with status $status and showed no window: $(cat "$WORK/stderr.txt")"
    fi
    sleep 0.1
  done
  [ -n "$GAME_WIN" ] || fail "$1: no window within ${WINDOW_WAIT:-20} s"
  sleep "${SETTLE:-0.5}"
}

# start_game <program> <play folder> [what, the program's name if not given]
start_game() {
  (cd "$2" && exec "$1") 2>"$WORK/stderr.txt" &
  GAME_PID=$!
  game_window "${3:-$(basename "$1")}"
}

# stop_game_now: the game killed outright, and a moment for it to go, so that
# a folder it was in can be unmounted.
stop_game_now() {
  if [ -n "${GAME_PID:-}" ] && kill -KILL "$GAME_PID" 2>/dev/null; then sleep 0.2; fi
}

cleanup() {
  # A command that failed outside fail() said only what it says itself.
  if [ "${EXIT_STATUS:-0}" -ne 0 ] && [ "$EXIT_STATUS" -ne 77 ] && [ -z "${FAILED:-}" ]; then
    echo "FAIL: a command or a part of a pipe failed (status $EXIT_STATUS); see the lines above" >&2
  fi
  [ -n "${GAME_PID:-}" ] && kill "$GAME_PID" 2>/dev/null
  [ -n "${OTHER_PID:-}" ] && kill "$OTHER_PID" 2>/dev/null
  [ -n "${WM_PID:-}" ] && kill "$WM_PID" 2>/dev/null
  [ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID" 2>/dev/null
  [ -n "${WORK:-}" ] && [ -z "${KEEP_WORK:-}" ] && rm -rf "$WORK"
  return 0
}

# start_wm <command...>: a window manager, once it has taken the screen.
start_wm() {
  "$@" >"$WORK/wm.txt" 2>&1 &
  WM_PID=$!
  for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
  done
  xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id' ||
    fail "the window manager did not start: $(cat "$WORK/wm.txt")"
}

shot() { import -window root "$WORK/$1.png"; }

# pixel <shot> <x> <y>: the colour as rrggbb
pixel() {
  /usr/bin/convert "$WORK/$1.png" -crop "1x1+$2+$3" -depth 8 txt:- |
    sed -n '2s/.*#\([0-9A-Fa-f]\{6\}\).*/\1/p' | tr 'A-F' 'a-f'
}

expect_pixel() { # <shot> <x> <y> <rrggbb> <what>
  local got
  got=$(pixel "$1" "$2" "$3")
  [ "$got" = "$4" ] || fail "$5: pixel at $2,$3 is $got, expected $4"
}

# How many visible top-level windows carry this title.
# (xdotool's status is 1 when there is none.)
windows_named() { { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null || true; } | wc -l; }

# A closed box hands the keyboard back to the window a moment later.
wait_windows() { # <title> <count>
  for _ in $(seq 50); do
    if [ "$(windows_named "$1")" -eq "$2" ]; then
      sleep 0.2
      return 0
    fi
    sleep 0.1
  done
  fail "expected $2 windows named $1, found $(windows_named "$1")"
}

wait_exit() {
  for _ in $(seq 100); do
    if ! kill -0 "$GAME_PID" 2>/dev/null; then
      local status=0
      wait "$GAME_PID" || status=$?
      return "$status"
    fi
    sleep 0.1
  done
  fail "the game did not end"
}

# The client area's top: the first row of the red square's colour below the
# window's top edge, less the square's place and its border.
client_top() { # <shot>
  local x=$((150 + 80 + 24)) y
  for y in $(seq 130 200); do
    if [ "$(pixel "$1" "$x" "$y")" = "ff0000" ]; then
      echo $((y - 24 - 2))
      return
    fi
  done
  fail "no red square found"
}

# write_table <file> <score>: ten names, each with the score.
write_table() {
  {
    for n in Aaro Bea Cecilia Daavid Eetu Fanni Gunnar Hilma Iivo Jenna; do printf '%s\r\n' "$n"; done
    for _ in $(seq 10); do printf ' %s \r\n' "$2"; done
  } >"$1"
}

# write_low_table <file>: every score below zero, so that even a game of no
# points enters the table.
write_low_table() { write_table "$1" -1; }

# enter_result <name>: a press while no game runs scores 0, which enters the
# low table through the real name box.
enter_result() {
  xdotool key 1
  wait_windows Kvikkari 2
  xdotool key Return
  wait_windows "Olet yksi parhaista!" 1
  xdotool type --delay 20 "$1"
  xdotool key Return
  wait_windows "Olet yksi parhaista!" 0
}

# expect_entry <table file> <place> <name> [score, 0 if not given]
expect_entry() {
  local name score
  name=$(sed -n "${2}p" "$1")
  score=$(sed -n "$(($2 + 10))p" "$1")
  [ "$name" = "$3"$'\r' ] && [ "$score" = " ${4:-0} "$'\r' ] ||
    fail "place $2 of the table holds '$name' with '$score', not $3 with ${4:-0}"
}

# The window that has the keyboard.
focused_window() { xdotool getwindowfocus 2>/dev/null; }

# start_game_with <play folder> <program> [arguments...]: as start_game, and
# the program's standard output is kept in $WORK/stdout.txt.
start_game_with() {
  local play=$1
  shift
  : >"$WORK/stdout.txt"
  (cd "$play" && exec "$@") >"$WORK/stdout.txt" 2>"$WORK/stderr.txt" &
  GAME_PID=$!
  game_window "$(basename "$1")"
}

# wait_line <n> <seconds>: waits until standard output holds n lines; prints line n.
wait_line() {
  local i
  for i in $(seq $(($2 * 10))); do
    if [ "$(wc -l <"$WORK/stdout.txt")" -ge "$1" ]; then
      sed -n "$1p" "$WORK/stdout.txt"
      return 0
    fi
    sleep 0.1
  done
  fail "standard output has no line $1 after $2 s: $(cat "$WORK/stdout.txt")"
}

# wait_pixel <x> <y> <rrggbb> <seconds>: waits until the screen shows the colour there.
wait_pixel() {
  local end=$((SECONDS + $4))
  while [ "$SECONDS" -lt "$end" ]; do
    import -window root -crop "1x1+$1+$2" "$WORK/px.png" 2>/dev/null || continue
    [ "$(/usr/bin/convert "$WORK/px.png" -depth 8 txt:- | sed -n '2s/.*#\([0-9A-Fa-f]\{6\}\).*/\1/p' | tr 'A-F' 'a-f')" = "$3" ] && return 0
  done
  fail "no $3 at $1,$2 within $4 s"
}

# The visible top-level window with this title that is not the game's.
box_window() { # <title>
  local w
  for w in $(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null); do
    [ "$w" != "$GAME_WIN" ] && { echo "$w"; return 0; }
  done
  fail "no box titled $1"
}

# expect_title <window> <title>: both of the window's names, exactly.
expect_title() {
  local prop got
  for prop in _NET_WM_NAME WM_NAME; do
    got=$(xprop -id "$1" "$prop" | sed -n 's/^[^=]*= "\(.*\)"$/\1/p') || got="(xprop failed)"
    [ "$got" = "$2" ] || fail "$prop of $1 is '$got', expected '$2' ($(xprop -id "$1" "$prop"))"
  done
}

# quit_from_menu: "&Lopeta" through the menu's access keys.
quit_from_menu() {
  xdotool key alt+p
  sleep 0.3
  xdotool key l
}

# Sets AX AY AW AH: where a window's inside is on the screen. (xdotool's
# place of a framed window counts the frame's edges twice.)
geometry() { # <window>
  eval "$(xwininfo -id "$1" | sed -n 's/^ *Absolute upper-left X: */AX=/p; s/^ *Absolute upper-left Y: */AY=/p; s/^ *Width: */AW=/p; s/^ *Height: */AH=/p')"
}

now_ms() { echo $((${EPOCHREALTIME/./} / 1000)); }

# game_beside <what> <folder> [command..., the program if none]: another
# game started there opens a window of its own beside the running one, and
# SIGTERM ends it with status 0.
game_beside() {
  local what=$1 folder=$2 status
  shift 2
  [ $# -gt 0 ] || set -- "$PROGRAM"
  (cd "$folder" && exec "$@") 2>"$WORK/other.txt" &
  OTHER_PID=$!
  wait_windows Kvikkari 2
  kill -TERM "$OTHER_PID"
  status=0
  wait "$OTHER_PID" || status=$?
  OTHER_PID=
  [ "$status" -eq 0 ] || fail "$what ended with status $status: $(cat "$WORK/other.txt")"
  wait_windows Kvikkari 1
}

# list_pixels <shot> <out>: the high-score box of a game window that has no
# frame, as the shot shows it, into $WORK/<out> as raw RGB (to cmp).
list_pixels() {
  local top
  top=$(client_top "$1")
  /usr/bin/convert "$WORK/$1.png" -crop "177x193+$((150 + 136))+$((top + 80))" +repage -depth 8 "rgb:$WORK/$2"
}

# show_list: "&Parhaat pelaajat" through the menu's access keys.
show_list() {
  xdotool key alt+p
  sleep 0.3
  xdotool key p
  sleep 0.5
}

# replace_table <table file> <new content file>: a new table put in place as
# a restore from a backup does, by a rename.
replace_table() {
  cp "$2" "$1.new" && mv -f "$1.new" "$1"
}

#!/usr/bin/env bash
# On native Wayland a second start brings the running game forward: it passes on the activation
# token its launcher gave it, and the game's window is activated with it, taking the keyboard
# from another window. Where the compositor only marks an activated window as wanting attention,
# the game's window is marked so. Without a token the window asks for attention itself, where
# Qt's Wayland plugin can (from Qt 6.5 on).
# Under sway, headless: it has xdg_activation_v1 in every release (Weston 10 has not), and
# swaymsg tells which window has the keyboard and which is urgent. sway refuses to run as root,
# so as root the whole session, the games in it included, runs as a user made for the test.
# Usage: tst_realwaylandsecondstart.sh <program> <xdgtoken>
. "$(dirname "${BASH_SOURCE[0]}")/xsession.sh"
PLAYER=kvikkari-testplayer
SWAY_PID=
open_work '[ -n "$SWAY_PID" ] && kill "$SWAY_PID" 2>/dev/null'
# The player reaches the programs and the folders.
chmod 755 "$WORK"
cp "$1" "$WORK/kvikkari"
cp "$2" "$WORK/xdgtoken"
chmod 755 "$WORK/kvikkari" "$WORK/xdgtoken"
PROGRAM=$WORK/kvikkari
SESSION=$WORK/session
OUT=$WORK/out
mkdir -p "$WORK/other" "$SESSION" "$OUT" "$WORK/home"
write_low_table "$WORK/play/Parhaat.txt"
write_low_table "$WORK/other/Parhaat.txt"
chmod 700 "$SESSION"

as_who=()
if [ "$(id -u)" -eq 0 ]; then
  # Another test may be making the same user at this moment: /etc/passwd is then locked briefly.
  for _ in $(seq 20); do
    id "$PLAYER" >/dev/null 2>&1 && break
    useradd --system --user-group --no-create-home --shell /usr/sbin/nologin "$PLAYER" 2>"$WORK/useradd.txt" &&
      break
    sleep 0.5
  done
  id "$PLAYER" >/dev/null 2>&1 || fail "cannot make the user $PLAYER: $(cat "$WORK/useradd.txt")"
  chown -R "$PLAYER:" "$WORK/play" "$WORK/other" "$SESSION" "$OUT" "$WORK/home"
  as_who=(setpriv --reuid="$PLAYER" --regid="$PLAYER" --init-groups)
fi

# as_player <folder> <command...>: in that folder, with the session's environment and nothing
# else (no token), as this very process, so that its id is the program's.
as_player() {
  local folder=$1
  shift
  exec "${as_who[@]}" env -i PATH="$PATH" HOME="$WORK/home" LANG=C.UTF-8 XDG_RUNTIME_DIR="$SESSION" \
    ${WAYLAND_DISPLAY:+WAYLAND_DISPLAY="$WAYLAND_DISPLAY"} QT_QPA_PLATFORM=wayland \
    sh -c 'cd "$0" && exec "$@"' "$folder" "$@"
}

# The compositor, drawing with the CPU, with no input devices and no XWayland.
printf '%s\n' 'xwayland disable' 'focus_on_window_activation focus' >"$WORK/sway.conf"
export SWAYSOCK=$SESSION/sway.sock
(as_player "$WORK/home" env WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
  SWAYSOCK="$SWAYSOCK" sway -c "$WORK/sway.conf") >"$WORK/sway.txt" 2>&1 &
SWAY_PID=$!
WAYLAND_DISPLAY=
for _ in $(seq 200); do
  WAYLAND_DISPLAY=$(cd "$SESSION" && find . -maxdepth 1 -type s -name 'wayland-*' -printf '%f\n' | head -n1)
  [ -n "$WAYLAND_DISPLAY" ] && [ -S "$SWAYSOCK" ] && swaymsg -t get_version >/dev/null 2>&1 && break
  kill -0 "$SWAY_PID" 2>/dev/null || break
  sleep 0.1
done
[ -n "$WAYLAND_DISPLAY" ] && swaymsg -t get_version >/dev/null 2>&1 ||
  fail "sway did not start: $(tail -5 "$WORK/sway.txt")"

# holds <criteria>: whether some window matches sway's criteria.
holds() { swaymsg "[$1] nop" >/dev/null 2>&1; }
# wait_for <criteria> <what>: within 20 s.
wait_for() {
  for _ in $(seq 200); do
    holds "$1" && return 0
    sleep 0.1
  done
  fail "$2: $(swaymsg -t get_tree | grep -E '"(pid|focused|urgent)"' | tr -d ' \n')"
}
focused() { holds "pid=$1 con_id=__focused__"; }
urgent() { holds "pid=$1 urgent=latest"; }

# start_in <folder> <what>: a game, natively on Wayland; its id in $STARTED once its window shows.
start_in() {
  (as_player "$1" "$PROGRAM") 2>>"$WORK/games.txt" &
  STARTED=$!
  for _ in $(seq 200); do
    holds "pid=$STARTED" && return 0
    kill -0 "$STARTED" 2>/dev/null || fail "$2: the game ended: $(cat "$WORK/games.txt")"
    sleep 0.1
  done
  fail "$2: no window within 20 s: $(cat "$WORK/games.txt")"
}

start_in "$WORK/play" "the game"
GAME_PID=$STARTED
# Another window, another game's, has the keyboard.
start_in "$WORK/other" "the game in the other folder"
OTHER_PID=$STARTED
other_has_keyboard() {
  swaymsg "[pid=$OTHER_PID] focus" >/dev/null
  wait_for "pid=$OTHER_PID con_id=__focused__" "the other window did not take the keyboard"
  ! focused "$GAME_PID" || fail "the game kept the keyboard"
}

# The second start as a launcher makes it: with a token. Where the compositor gives the programs
# it starts none (sway before 1.9), the launcher asks for one itself, as launchers do.
{
  echo '#!/bin/sh'
  printf 'out=%q\n' "$OUT"
  printf 'if [ -z "${XDG_ACTIVATION_TOKEN:-}" ]; then\n'
  printf '  XDG_ACTIVATION_TOKEN=$(%q 2>"$out/token.txt") || { echo 98 >"$out/status.txt"; exit; }\n' \
    "$WORK/xdgtoken"
  printf '  export XDG_ACTIVATION_TOKEN\nfi\n'
  printf 'cd %q || exit\n' "$WORK/play"
  printf 'QT_QPA_PLATFORM=wayland timeout 20 %q 2>"$out/second.txt"\n' "$PROGRAM"
  printf 'echo $? >"$out/status.txt"\n'
} >"$WORK/second.sh"
# launch <what>: the second start through sway, which ends with status 0 and says nothing.
launch() {
  rm -f "$OUT/status.txt"
  swaymsg "exec sh $WORK/second.sh" >/dev/null || fail "$1: sway does not start programs"
  for _ in $(seq 300); do
    [ -s "$OUT/status.txt" ] && break
    sleep 0.1
  done
  [ -s "$OUT/status.txt" ] || fail "$1: the second start did not end within 30 s"
  [ "$(cat "$OUT/status.txt")" != 98 ] || fail "$1: no token: $(cat "$OUT/token.txt")"
  [ "$(cat "$OUT/status.txt")" -eq 0 ] ||
    fail "$1: the second start ended with status $(cat "$OUT/status.txt"): $(cat "$OUT/second.txt")"
  [ ! -s "$OUT/second.txt" ] || fail "$1: the second start said: $(cat "$OUT/second.txt")"
  kill -0 "$GAME_PID" 2>/dev/null || fail "$1: the game ended: $(cat "$WORK/games.txt")"
  [ "$(swaymsg -t get_tree | grep -c '"app_id": "io.github.kvikkari.Kvikkari"')" -eq 2 ] || fail "$1: a window more or less"
}

# 1. A compositor that lets a token move the keyboard: the game's window takes it.
other_has_keyboard
launch "with a token"
wait_for "pid=$GAME_PID con_id=__focused__" "with a token the game did not get the keyboard"

# 2. A compositor that only marks activated windows: the game's window wants attention.
swaymsg focus_on_window_activation urgent >/dev/null
other_has_keyboard
launch "where activation only marks"
wait_for "pid=$GAME_PID urgent=latest" "the game's window was not marked"
focused "$OTHER_PID" || fail "where activation only marks, the other window lost the keyboard"

# 3. No token (a start from a terminal): the game's window asks for attention itself.
swaymsg focus_on_window_activation focus >/dev/null
# unmark: the game takes the keyboard, and with it its window loses the mark.
unmark() {
  swaymsg "[pid=$GAME_PID] focus" >/dev/null
  for _ in $(seq 100); do
    urgent "$GAME_PID" || break
    sleep 0.1
  done
  ! urgent "$GAME_PID" || fail "the game's window stays marked once it has the keyboard"
}
unmark
other_has_keyboard
status=0
(as_player "$WORK/play" timeout 20 "$PROGRAM") 2>"$WORK/plain.txt" || status=$?
[ "$status" -eq 0 ] || fail "without a token the second start ended with status $status: $(cat "$WORK/plain.txt")"
plugin=$(dpkg-query -W -f='${Version}' qt6-wayland 2>/dev/null)
if [ -n "$plugin" ] && dpkg --compare-versions "$plugin" ge 6.5; then
  wait_for "pid=$GAME_PID urgent=latest" "without a token the game's window did not ask for attention"
else
  echo "SKIP asking for attention without a token: Qt's Wayland plugin ${plugin:-(unknown)} cannot"
fi
kill -0 "$GAME_PID" 2>/dev/null || fail "the game ended: $(cat "$WORK/games.txt")"

# 4. A game that answers late: the second start waits, shows its own box (the game does not
# answer), and the game, once it answers, still gets the keyboard: the box has not spent the token.
# sway from 1.9 ties the token it gives a program it starts to that program's first window, the
# box; there the game's window asks for attention instead. Either way it is not left unmarked.
unmark
other_has_keyboard
kill -STOP "$GAME_PID"
rm -f "$OUT/status.txt"
swaymsg "exec sh $WORK/second.sh" >/dev/null || fail "a late answer: sway does not start programs"
boxes=0
for _ in $(seq 200); do
  boxes=$(swaymsg -t get_tree | grep -c '"app_id": "io.github.kvikkari.Kvikkari"' || true)
  [ "$boxes" -ge 3 ] && break
  sleep 0.1
done
kill -CONT "$GAME_PID"
[ "$boxes" -ge 3 ] || fail "a late answer: the second start showed no box within 20 s"
for _ in $(seq 300); do
  [ -s "$OUT/status.txt" ] && break
  sleep 0.1
done
[ "$(cat "$OUT/status.txt" 2>/dev/null)" = 0 ] ||
  fail "a late answer: the second start ended with status $(cat "$OUT/status.txt" 2>/dev/null): $(cat "$OUT/second.txt")"
came=
for _ in $(seq 200); do
  if focused "$GAME_PID" || urgent "$GAME_PID"; then
    came=yes
    break
  fi
  sleep 0.1
done
[ -n "$came" ] || fail "a game that answered late neither got the keyboard nor asked for attention: $(swaymsg -t get_tree | grep -E '"(pid|focused|urgent)"' | tr -d ' \n')"

# The games end as they should.
for pid in "$OTHER_PID" "$GAME_PID"; do
  kill -TERM "$pid"
  wait "$pid" || fail "a game ended with status $? on SIGTERM: $(cat "$WORK/games.txt")"
done
GAME_PID=
OTHER_PID=
grep -v '^kvikkari: no music' "$WORK/games.txt" | grep -q . && fail "the games said: $(cat "$WORK/games.txt")"
echo "real Wayland second start: ok"

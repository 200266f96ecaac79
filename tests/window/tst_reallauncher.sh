#!/usr/bin/env bash
# The launcher copies the shipped files into the play folder whole or not at all. On a full disk
# the copy fails: the launcher says so, leaves no cut-off tune behind, and the game starts all the
# same. Once there is room the next start copies the whole tune, whatever an earlier failed copy
# left. Both the launcher in the source tree and the installed one on the PATH.
# Usage: tst_reallauncher.sh <program> <source folder> <build folder>
# Exits 77 (skipped) only when this machine refuses the tmpfs mount.
. "$(dirname "${BASH_SOURCE[0]}")/xsession.sh"
PROGRAM=$1
ROOT=$2
BUILD=$3
open_work 'stop_game_now; umount -l "$DISK" 2>/dev/null'
DISK=$WORK/data
PLAY=$DISK/kvikkari
mkdir -p "$DISK"
if ! mount -t tmpfs -o size=64k tmpfs "$DISK" 2>"$WORK/mount.txt"; then
  echo "SKIP: this machine refuses a tmpfs mount ($(cat "$WORK/mount.txt"))"
  exit 77
fi
cmake --install "$BUILD" --prefix "$WORK/inst" >"$WORK/install.txt" 2>&1 ||
  fail "cmake --install: $(cat "$WORK/install.txt")"
start_x

# The player's own table is there, and room for one page more: the tune does not fit.
full_disk() {
  rm -rf "${DISK:?}"/*
  mkdir -p "$PLAY"
  write_low_table "$PLAY/Parhaat.txt"
  local i=0
  while head -c 4096 /dev/zero >"$DISK/filler$i" 2>/dev/null; do i=$((i + 1)); done
  rm -f "$DISK/filler$i" "$DISK/filler0"
}

# launch <what> <launcher and its arguments>: the window must come.
launch() {
  local what=$1
  shift
  (exec env XDG_DATA_HOME="$DISK" "$@") 2>"$WORK/stderr.txt" &
  GAME_PID=$!
  game_window "$what"
}

# A signal: a quit from the menu would show a box that the full disk failed the save.
end_game() {
  kill -TERM "$GAME_PID"
  wait_exit || fail "$1: the game ended with status $?"
  GAME_PID=
}

check_launcher() { # <what> <launcher and its arguments>
  local what=$1
  full_disk
  launch "$what on a full disk" "${@:2}"
  grep -q "could not copy Musa.mid" "$WORK/stderr.txt" ||
    fail "$what: the failed copy was not told: $(cat "$WORK/stderr.txt")"
  [ ! -e "$PLAY/Musa.mid" ] || fail "$what: a tune of $(stat -c %s "$PLAY/Musa.mid") bytes was left"
  local left
  left=$(ls -A "$PLAY" | grep -v -x -e Parhaat.txt -e .kvikkari.lock) || left= # grep: 1 when none
  [ -z "$left" ] || fail "$what: the failed copy left $left"
  end_game "$what on a full disk"

  # Room again; a cut-off copy from an earlier start that was killed is still there.
  rm -f "$DISK"/filler*
  head -c 4096 "$ROOT/assets/Musa.mid" >"$PLAY/.Musa.mid.AbCd12"
  launch "$what with room" "${@:2}"
  cmp -s "$PLAY/Musa.mid" "$ROOT/assets/Musa.mid" || fail "$what: the tune was not copied whole"
  ! grep -q "could not copy" "$WORK/stderr.txt" || fail "$what: $(cat "$WORK/stderr.txt")"
  end_game "$what with room"
}

check_launcher "scripts/kvikkari.sh" bash "$ROOT/scripts/kvikkari.sh" "$PROGRAM" "$ROOT/assets"
check_launcher "the installed launcher" "$WORK/inst/games/kvikkari"
echo "real launcher: ok"

#!/usr/bin/env bash
# Quitting on a full disk: the real game tells the player, logs why, and leaves the table (and,
# for a faulty table, the missing backup) exactly as it was: nothing replaced, nothing left over.
# Usage: tst_realfulldisk.sh <program> <assets folder>
# Exits 77 (skipped) only when this machine refuses the tmpfs mount.
. "$(dirname "${BASH_SOURCE[0]}")/../window/xsession.sh"
PROGRAM=$1
ASSETS=$2
open_work 'umount -l "$DISK" 2>/dev/null'
DISK="$WORK/play"
if ! mount -t tmpfs -o size=64k tmpfs "$DISK" 2>"$WORK/mount.txt"; then
  echo "SKIP: this machine refuses a tmpfs mount ($(cat "$WORK/mount.txt")); the full disk is not tested"
  exit 77
fi
start_x

# play <table file> <what>: quit a game on the brim-full disk and check what is left.
play() {
  rm -rf "${DISK:?}"/* "$DISK"/.[!.]* 2>/dev/null
  cp "$1" "$DISK/Parhaat.txt"
  # To the brim: the last write stops where the disk does.
  dd if=/dev/zero of="$DISK/filler" bs=4096 2>/dev/null && fail "$2: the disk did not fill up"
  local before
  before=$(ls -A "$DISK" | sort | tr '\n' ' ')
  start_game "$PROGRAM" "$DISK"
  quit_from_menu
  wait_windows Kvikkari 2
  shot "full-$2"
  xdotool key Return
  wait_exit || fail "$2: the game ended with an error"
  GAME_PID=
  cmp -s "$1" "$DISK/Parhaat.txt" || fail "$2: the table changed on a full disk"
  [ "$(ls -A "$DISK" | sort | tr '\n' ' ')" = "$before" ] || fail "$2: files left behind: $(ls -A "$DISK")"
  grep -q 'No space left on device' "$WORK/stderr.txt" || fail "$2: no line on standard error"
}

play "$ASSETS/Parhaat.txt" plain
head -n 19 "$ASSETS/Parhaat.txt" >"$WORK/faulty.txt"
play "$WORK/faulty.txt" backup
grep -q 'backup' "$WORK/stderr.txt" || fail "backup: the line does not say the backup failed"

# With room again the owed backup is made first, under the name the log gives.
rm -f "$DISK/filler"
start_game "$PROGRAM" "$DISK"
quit_from_menu
wait_exit || fail "the game exited with an error"
cmp -s "$WORK/faulty.txt" "$DISK/Parhaat.txt.bak" || fail "the faulty table was not kept"
grep -q 'kept the faulty Parhaat.txt as Parhaat.txt.bak$' "$WORK/stderr.txt" ||
  fail "the log does not name the backup: $(cat "$WORK/stderr.txt")"
[ "$(wc -l <"$DISK/Parhaat.txt")" -eq 20 ] || fail "the saved table does not hold 20 lines"
echo "PASS"

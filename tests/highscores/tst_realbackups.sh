#!/usr/bin/env bash
# A faulty table whose saves keep failing (the file is read-only) is kept once, not at every
# quit: a backup identical to the newest one is not made again. A table that changed gets a
# backup of its own, and an older backup is never replaced.
# Usage: tst_realbackups.sh <program>
# Exits 77 (skipped) only when this machine refuses the read-only bind mount.
. "$(dirname "${BASH_SOURCE[0]}")/../window/xsession.sh"
PROGRAM=$1
open_work 'stop_game_now; umount -l "$TABLE" 2>/dev/null'
PLAY=$WORK/play
TABLE=$PLAY/Parhaat.txt

# faulty_table <stray byte>: a UTF-8 table with one byte in a name that is not UTF-8.
faulty_table() {
  umount "$TABLE" 2>/dev/null || true # mounted from the step before, if any
  {
    printf 'Äijä%b\r\n' "$1"
    for n in Bea Cecilia Daavid Eetu Fanni Gunnar Hilma Iivo Jenna; do printf '%s\r\n' "$n"; done
    for s in 90 80 70 60 50 40 30 20 10 5; do printf ' %s \r\n' "$s"; done
  } >"$TABLE"
  cp "$TABLE" "$WORK/$2"
  if ! mount --bind "$TABLE" "$TABLE" 2>"$WORK/mount.txt" || ! mount -o remount,bind,ro "$TABLE" 2>>"$WORK/mount.txt"; then
    echo "SKIP: this machine refuses a read-only bind mount ($(cat "$WORK/mount.txt"))"
    exit 77
  fi
}

# Start, quit from the menu, and OK the box that says the save failed.
play_and_quit() {
  start_game "$PROGRAM" "$PLAY"
  quit_from_menu
  wait_windows Kvikkari 2
  xdotool key Return
  wait_exit || fail "the game ended with an error"
  GAME_PID=
  grep -q "cannot save" "$WORK/stderr.txt" || fail "the save did not fail: $(cat "$WORK/stderr.txt")"
}

backups() { (cd "$PLAY" && ls -A | grep -v '^Parhaat.txt$' | sort | tr '\n' ' '); }

# quits <count> <what> <copy...>: that many games quit on the read-only table; after each the
# folder holds one backup per copy named (Parhaat.txt.bak, .bak.1, ...), oldest first, and each
# backup is the table that copy was taken of.
quits() {
  local count=$1 what=$2 copies i k names=()
  shift 2
  copies=("$@")
  for k in "${!copies[@]}"; do
    if [ "$k" -eq 0 ]; then names+=(Parhaat.txt.bak); else names+=("Parhaat.txt.bak.$k"); fi
  done
  for i in $(seq "$count"); do
    play_and_quit
    [ "$(backups)" = "${names[*]} " ] || fail "$what: after quit $i the folder holds: $(backups)"
  done
  for k in "${!copies[@]}"; do
    cmp -s "$WORK/${copies[k]}" "$PLAY/${names[k]}" ||
      fail "$what: ${names[k]} is not the table copied as ${copies[k]} (an older backup replaced?)"
  done
}

start_x
faulty_table '\xff' first
quits 3 "the faulty table" first
# Changed, the table is kept anew beside the older backup.
faulty_table '\xfe' second
quits 2 "after a change" first second
# Back as it first was: the newest backup differs, so this one is kept again.
faulty_table '\xff' third
quits 2 "after a change back" first second third
echo "real backups: ok"

#!/usr/bin/env bash
# Play folders the launcher and the game must get right. Without HOME and XDG_DATA_HOME the
# launcher says what is missing. A relative XDG_DATA_HOME is ignored, as the XDG base directory
# rules ask, so starts from two folders share one table. A play folder whose name is not UTF-8
# (an old ISO-8859-1 home folder) is locked where it lies: a second start there brings its game
# forward, and a start in another such folder is a game of its own; a save there through a table
# that is a link reaches the file the link names. With a relative XDG_DATA_HOME and no HOME the
# launcher says just that.
# Usage: tst_realplayfolders.sh <program> <source folder>
. "$(dirname "${BASH_SOURCE[0]}")/xsession.sh"
PROGRAM=$1
ROOT=$2
LAUNCHER=$ROOT/scripts/kvikkari.sh
open_work
mkdir -p "$WORK/shipped" "$WORK/home" "$WORK/a" "$WORK/b"
write_low_table "$WORK/shipped/Parhaat.txt"

# Neither variable: one clear line, and no play folder anywhere.
status=0
(cd "$WORK/a" && exec env -u HOME -u XDG_DATA_HOME bash "$LAUNCHER" /bin/pwd "$WORK/shipped") \
  >"$WORK/out.txt" 2>"$WORK/err.txt" || status=$?
[ "$status" -ne 0 ] || fail "without HOME the launcher ended with status 0: $(cat "$WORK/out.txt")"
[ "$(wc -l <"$WORK/err.txt")" -eq 1 ] && grep -q 'HOME' "$WORK/err.txt" &&
  grep -q 'XDG_DATA_HOME' "$WORK/err.txt" && ! grep -q unbound "$WORK/err.txt" ||
  fail "without HOME the launcher said: $(cat "$WORK/err.txt")"

# A relative XDG_DATA_HOME without HOME: the line says so.
(cd "$WORK/a" && exec env -u HOME XDG_DATA_HOME=data bash "$LAUNCHER" /bin/pwd "$WORK/shipped") \
  >"$WORK/out.txt" 2>"$WORK/err.txt" && fail "with a relative XDG_DATA_HOME and no HOME the launcher ended with status 0"
[ "$(wc -l <"$WORK/err.txt")" -eq 1 ] && grep -q 'XDG_DATA_HOME.*relative' "$WORK/err.txt" &&
  grep -q 'HOME is not set' "$WORK/err.txt" ||
  fail "with a relative XDG_DATA_HOME and no HOME the launcher said: $(cat "$WORK/err.txt")"

# A relative XDG_DATA_HOME, from two folders: both starts play in the default folder.
for from in a b; do
  (cd "$WORK/$from" && exec env HOME="$WORK/home" XDG_DATA_HOME=data bash "$LAUNCHER" /bin/pwd \
    "$WORK/shipped") >"$WORK/out.txt" 2>"$WORK/err.txt" || fail "from $from: $(cat "$WORK/err.txt")"
  [ "$(cat "$WORK/out.txt")" = "$WORK/home/.local/share/kvikkari" ] ||
    fail "from $from with XDG_DATA_HOME=data the game played in $(cat "$WORK/out.txt")"
  [ ! -e "$WORK/$from/data" ] || fail "from $from a folder data was made there"
done

# Two folders named in ISO-8859-1: "ä" and "ö", each a byte that is no UTF-8.
latin_a=$WORK/$'p\xe4'
latin_o=$WORK/$'p\xf6'
mkdir -p "$latin_a" "$latin_o"
# The first folder's table is a link to a file beside it, named by its whole path.
write_low_table "$latin_a/real.txt"
ln -s "$latin_a/real.txt" "$latin_a/Parhaat.txt"
write_low_table "$latin_o/Parhaat.txt"
start_x
start_game "$PROGRAM" "$latin_a"
[ -e "$latin_a/.kvikkari.lock" ] || fail "no lock file in the ISO-8859-1 folder: $(cat "$WORK/stderr.txt")"
grep -q lock "$WORK/stderr.txt" && fail "the game said: $(cat "$WORK/stderr.txt")"
status=0
(cd "$latin_a" && exec timeout 20 "$PROGRAM") 2>"$WORK/second.txt" || status=$?
[ "$status" -eq 0 ] || fail "the second start in the same folder ended with status $status: $(cat "$WORK/second.txt")"
[ "$(windows_named Kvikkari)" -eq 1 ] || fail "$(windows_named Kvikkari) windows after a second start in the same folder"
# The other folder is another game, with a window of its own.
game_beside "the game in the other ISO-8859-1 folder" "$latin_o"
# A result saved there goes through the link into the file it names.
xdotool windowfocus --sync "$GAME_WIN"
enter_result Latin
quit_from_menu
sleep 1
grep -q 'cannot save' "$WORK/stderr.txt" && fail "the game said: $(cat "$WORK/stderr.txt")"
wait_exit || fail "the first game ended with an error: $(cat "$WORK/stderr.txt")"
[ -L "$latin_a/Parhaat.txt" ] || fail "the link to the table was replaced"
expect_entry "$latin_a/real.txt" 1 Latin
[ ! -e "$latin_a/.kvikkari.lock" ] || fail "the lock file was left behind"
echo "real play folders: ok"

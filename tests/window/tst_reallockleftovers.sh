#!/usr/bin/env bash
# Whatever an earlier run, another machine or another user left as the play folder's lock file,
# the game starts and plays; a second start still finds it and brings it to the front, and it
# ends with status 0. Only a live game holds the folder: not even a game killed outright does.
# Usage: tst_reallockleftovers.sh <program>
. "$(dirname "${BASH_SOURCE[0]}")/xsession.sh"
PROGRAM=$1
open_work
PLAY=$WORK/play
LOCK=$PLAY/.kvikkari.lock
chmod 755 "$WORK" "$PLAY"
start_x

# play <what>: the window must come; a start that ends without one fails at once.
play() { start_game "$PROGRAM" "$PLAY" "$1"; }

# second_start <what>: raises the running game and ends with status 0.
second_start() {
  local status=0
  (cd "$PLAY" && exec timeout 20 "$PROGRAM") 2>"$WORK/second.txt" || status=$?
  [ "$status" -eq 0 ] || fail "$1: the second start ended with status $status: $(cat "$WORK/second.txt")"
  [ "$(windows_named Kvikkari)" -eq 1 ] || fail "$1: $(windows_named Kvikkari) windows after the second start"
}

quit_game() { # <what>
  quit_from_menu
  wait_exit || fail "$1: the game ended with status $?"
  GAME_PID=
}

for kind in otherhost thishost empty random; do
  case $kind in
  otherhost) printf '4242\nkvikkari\nlaptop2\n0123456789abcdef0123456789abcdef\n1111\n' >"$LOCK" ;;
  # This machine's name and a process that lives but is no game.
  thishost) printf '1\nkvikkari\n%s\n%s\n1111\n' "$(uname -n)" "$(cat /etc/machine-id 2>/dev/null)" >"$LOCK" ;;
  empty) : >"$LOCK" ;;
  random) head -c 300 /dev/urandom >"$LOCK" ;;
  esac
  chmod 644 "$LOCK"
  play "$kind"
  second_start "$kind"
  quit_game "$kind"
  [ ! -e "$LOCK" ] || fail "$kind: the lock file was left behind"
  ! grep -q -i "lock\|answer\|reach" "$WORK/stderr.txt" || fail "$kind: the game said: $(cat "$WORK/stderr.txt")"
done

# A game killed outright leaves its lock file; the next start plays all the same.
play "first of two"
kill -KILL "$GAME_PID"
wait "$GAME_PID" 2>/dev/null || true
[ -e "$LOCK" ] || fail "a killed game left no lock file to test with"
play "after a killed game"
second_start "after a killed game"
quit_game "after a killed game"

# A folder of that name cannot be locked and is not the game's to remove: the game plays, says
# so once, and a second start still finds it.
mkdir "$LOCK"
echo "a player's own file" >"$LOCK/inside.txt"
play folder
second_start folder
quit_game folder
[ -d "$LOCK" ] && [ "$(cat "$LOCK/inside.txt")" = "a player's own file" ] || fail "folder: the folder was touched"
[ "$(grep -c 'cannot lock' "$WORK/stderr.txt")" -eq 1 ] || fail "folder: standard error: $(cat "$WORK/stderr.txt")"
rm -rf "$LOCK"

# Another user's file is no proof of a game, and is left as it is.
printf 'not mine\n' >"$LOCK"
chown nobody "$LOCK"
play "another user's file"
second_start "another user's file"
quit_game "another user's file"
[ "$(stat -c %U "$LOCK")" = nobody ] && [ "$(cat "$LOCK")" = "not mine" ] || fail "another user's file was touched"
rm -f "$LOCK"
# A lock file that is another name of the player's table (a hard link) is never written over.
printf 'Aaro\r\n5\r\n' >"$PLAY/Parhaat.txt"
cp "$PLAY/Parhaat.txt" "$WORK/table.txt"
ln "$PLAY/Parhaat.txt" "$LOCK"
play "a hard link"
second_start "a hard link"
cmp -s "$PLAY/Parhaat.txt" "$WORK/table.txt" || fail "a hard link: the table was written over"
quit_game "a hard link"
rm -f "$LOCK" "$PLAY"/Parhaat.txt*

# A lock file others may write could be held open by another user: the game makes its own.
printf 'old\n' >"$LOCK"
chmod 666 "$LOCK"
play "a file others may write"
[ "$(stat -c %a "$LOCK")" = 600 ] || fail "a file others may write: the lock is $(stat -c %a "$LOCK")"
second_start "a file others may write"
quit_game "a file others may write"
[ ! -e "$LOCK" ] || fail "a file others may write: the lock file was left behind"
echo "real lock leftovers: ok"

#!/usr/bin/env bash
# Where a second start meets the running game does not depend on the environment: a start with
# another XDG_RUNTIME_DIR or none, or through a bind mount of the folder, brings the game to the
# front like any other. Another user on the machine can neither bring the game forward, nor make
# a start end or refuse to play.
# Usage: tst_realmeetingpoint.sh <program> <localpeer program>
. "$(dirname "${BASH_SOURCE[0]}")/xsession.sh"
PROGRAM=$1
PEER=$2
PEER_PID=
OTHER_PID=
finish() {
  [ -n "$PEER_PID" ] && kill -KILL "$PEER_PID" 2>/dev/null
  [ -n "$OTHER_PID" ] && kill -KILL "$OTHER_PID" 2>/dev/null
  stop_game_now
  umount -l "$WORK/bound" 2>/dev/null
  umount -l "$WORK/ro" 2>/dev/null
}
open_work finish
PLAY=$WORK/play
LOCK=$PLAY/.kvikkari.lock
mkdir -p "$WORK/bound" "$WORK/nobody"
chmod 755 "$WORK" "$PLAY"
chown nobody "$WORK/nobody"
# Another user must be able to run both programs, wherever the build lies (root's home is
# private on some releases).
mkdir -m 755 "$WORK/bin"
cp "$PROGRAM" "$PEER" "$WORK/bin/"
PROGRAM=$WORK/bin/$(basename "$PROGRAM")
PEER=$WORK/bin/$(basename "$PEER")
write_low_table "$PLAY/Parhaat.txt"
start_x
# In a subshell that becomes the program, so that $! is the program itself.
as_nobody() { (exec setpriv --reuid=nobody --regid=nogroup --clear-groups env XDG_RUNTIME_DIR="$WORK/nobody" "$@"); }

root=$(xwininfo -root | awk '/Window id:/ {print $4}')
away() {
  xdotool windowfocus --sync "$root"
  [ "$(focused_window)" != "$GAME_WIN" ] || fail "the game kept the keyboard"
}
expect_raised() { # <what>
  for _ in $(seq 50); do
    [ "$(focused_window)" = "$GAME_WIN" ] && return 0
    sleep 0.1
  done
  fail "$1: the running game did not get the keyboard"
}
# raise_from <folder> <what> [env arguments]
raise_from() {
  local folder=$1 what=$2
  shift 2
  away
  local status=0
  (cd "$folder" && exec env "$@" timeout 20 "$PROGRAM") 2>"$WORK/second.txt" || status=$?
  [ "$status" -eq 0 ] || fail "$what: the second start ended with status $status: $(cat "$WORK/second.txt")"
  [ "$(windows_named Kvikkari)" -eq 1 ] || fail "$what: $(windows_named Kvikkari) windows"
  kill -0 "$GAME_PID" 2>/dev/null || fail "$what: the game ended"
  expect_raised "$what"
}
quit_game() {
  xdotool windowfocus --sync "$GAME_WIN"
  quit_from_menu
  wait_exit || fail "the game ended with an error"
}

start_game "$PROGRAM" "$PLAY"
raise_from "$PLAY" "no XDG_RUNTIME_DIR" -u XDG_RUNTIME_DIR
mkdir -m 700 "$WORK/runtime2"
raise_from "$PLAY" "another XDG_RUNTIME_DIR" XDG_RUNTIME_DIR="$WORK/runtime2"
if mount --bind "$PLAY" "$WORK/bound" 2>/dev/null; then
  raise_from "$WORK/bound" "through a bind mount"
  umount "$WORK/bound"
else
  echo "SKIP bind mount: this machine refuses it"
fi

# Another user who somehow learnt where the game answers is hung up on.
away
name=$(head -n1 "$LOCK")
answer=$(as_nobody "$PEER" ask "$name") || true # what it heard is what counts
[ "$answer" = "no answer" ] || fail "another user asked the game to come forward and got: $answer"
sleep 0.5
[ "$(focused_window)" != "$GAME_WIN" ] || fail "another user brought the game to the front"

# Another user's start in the same folder is that user's own game; ours goes on untouched.
game_beside "another user's game" "$PLAY" setpriv --reuid=nobody --regid=nogroup --clear-groups \
  env XDG_RUNTIME_DIR="$WORK/nobody" "$PROGRAM"
kill -0 "$GAME_PID" 2>/dev/null || fail "another user's start ended the game"
raise_from "$PLAY" "after another user's game"
quit_game

# Another user who may read an old lock file and holds a read lock on it cannot keep the player
# from playing; a second start still finds the game.
printf 'left by an older game\n' >"$LOCK"
chmod 644 "$LOCK"
(exec setpriv --reuid=nobody --regid=nogroup --clear-groups "$PEER" readlock "$LOCK") >"$WORK/peer.txt" &
PEER_PID=$!
for _ in $(seq 50); do grep -q locked "$WORK/peer.txt" && break; sleep 0.1; done
grep -q locked "$WORK/peer.txt" || fail "the read lock was not taken: $(cat "$WORK/peer.txt")"
start_game "$PROGRAM" "$PLAY"
raise_from "$PLAY" "beside another user's read lock"
quit_game
kill -KILL "$PEER_PID"
wait "$PEER_PID" 2>/dev/null || true
PEER_PID=

# Without a lock (a read-only folder), another user who listens where the game would answer
# cannot make a start believe a game runs there: it plays.
mkdir -p "$WORK/ro"
write_low_table "$WORK/ro/Parhaat.txt"
if mount --bind "$WORK/ro" "$WORK/ro" 2>/dev/null && mount -o remount,bind,ro "$WORK/ro" 2>/dev/null; then
  read -r dev ino < <(stat -c '%d %i' "$WORK/ro")
  (exec setpriv --reuid=nobody --regid=nogroup --clear-groups "$PEER" answer \
    "kvikkari-0-$(printf %x "$dev")-$(printf %x "$ino")") >"$WORK/peer.txt" &
  PEER_PID=$!
  for _ in $(seq 50); do grep -q listening "$WORK/peer.txt" && break; sleep 0.1; done
  grep -q listening "$WORK/peer.txt" || fail "the other user could not listen: $(cat "$WORK/peer.txt")"
  start_game "$PROGRAM" "$WORK/ro"
  # Nor end a second start: one that cannot reach the game plays a window of its own.
  game_beside "the second game in the read-only folder" "$WORK/ro"
  kill -TERM "$GAME_PID"
  wait_exit || fail "the game in the read-only folder ended with an error"
  GAME_PID=
  umount "$WORK/ro"
else
  umount "$WORK/ro" 2>/dev/null || true
  echo "SKIP read-only play folder: this machine refuses the bind mount"
fi
echo "real meeting point: ok"

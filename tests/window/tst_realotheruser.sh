#!/usr/bin/env bash
# Root playing in a player's play folder (sudo keeping HOME, su -m) takes nothing from the player.
# With the player's game running, root's start brings that game to the front and opens no second
# game on the same table; with root's game running, the player's start meets it likewise. With no game running, root plays there: its save keeps the table's
# owner, group and mode, and so does the backup of a faulty table; the player's next game then
# saves as before. A table root makes where the player has none is the player's too, and so is
# all that root's start through the launcher with the player's HOME makes (the folders, the
# shipped files, with the shipped files' mode): the player's own start there then saves.
# The player is a user made for the test where it is missing.
# Usage: tst_realotheruser.sh <program> <source folder>
. "$(dirname "${BASH_SOURCE[0]}")/xsession.sh"
PROGRAM=$1
LAUNCHER=$2/scripts/kvikkari.sh
PLAYER=kvikkari-testplayer
[ "$(id -u)" -eq 0 ] || { echo "SKIP: needs root to play as another user"; exit 77; }
if ! id "$PLAYER" >/dev/null 2>&1; then
  useradd --system --user-group --no-create-home --shell /usr/sbin/nologin "$PLAYER" ||
    fail "cannot make the user $PLAYER"
fi
PLAYER_PID=
open_work '[ -n "$PLAYER_PID" ] && kill "$PLAYER_PID" 2>/dev/null'
# The player reaches the folder; the program is read from a place the player may read.
chmod 755 "$WORK"
PLAY=$WORK/play
cp "$PROGRAM" "$WORK/kvikkari"
chmod 755 "$WORK/kvikkari"
mkdir -p "$WORK/player-runtime"
chown "$PLAYER:" "$PLAY" "$WORK/player-runtime"
chmod 700 "$WORK/player-runtime"
start_x

# as_player <home> <folder> <command...>: the command in the folder, as the player would start
# it with that home.
as_player() {
  local home=$1 folder=$2
  shift 2
  # setpriv, not runuser: it becomes the player and runs the game as this very process, so
  # that signals reach the game and its status is the game's.
  exec setpriv --reuid="$PLAYER" --regid="$PLAYER" --init-groups env -i PATH="$PATH" DISPLAY="$DISPLAY" HOME="$home" \
    XDG_RUNTIME_DIR="$WORK/player-runtime" sh -c 'cd "$0" && exec "$@"' "$folder" "$@"
}

# in_folder <folder> <command...>: the command there, as root starts it.
in_folder() { cd "$1" && shift && exec "$@"; }

# player_game <what> <home> <folder> <command...>: the player's game, started in the background;
# its window must come.
player_game() {
  local what=$1
  shift
  as_player "$@" 2>"$WORK/player.txt" &
  PLAYER_PID=$!
  GAME_PID=$PLAYER_PID
  game_window "$what"
}

# player_result <what> <name>: the player's game takes a result under that name and is quit; it
# ends with status 0.
player_result() {
  enter_result "$2"
  quit_from_menu
  GAME_PID=
  wait "$PLAYER_PID" || fail "$1 ended with an error: $(cat "$WORK/player.txt")"
  PLAYER_PID=
}

# root_quits <what>: root's game is quit from the menu and ends with status 0.
root_quits() {
  quit_from_menu
  wait_exit || fail "$1 ended with an error: $(cat "$WORK/stderr.txt")"
  GAME_PID=
}

# meets <what> <command...>: a start beside the running game brings that one forward and ends
# with status 0, with no window of its own.
meets() {
  local what=$1 status=0
  shift
  ("$@") 2>"$WORK/second.txt" || status=$?
  [ "$status" -eq 0 ] || fail "$what ended with status $status: $(cat "$WORK/second.txt")"
  [ "$(windows_named Kvikkari)" -eq 1 ] ||
    fail "$what left $(windows_named Kvikkari) windows: $(cat "$WORK/second.txt")"
}

# The player's table: the player's own, readable by the player's group only.
write_low_table "$PLAY/Parhaat.txt"
chown "$PLAYER:" "$PLAY/Parhaat.txt"
chmod 640 "$PLAY/Parhaat.txt"
owner_of() { stat -c '%U:%G %a' "$1"; }
WANTED=$(owner_of "$PLAY/Parhaat.txt")
# expect_owner <file> <what>: the file has the player's table's owner, group and mode.
expect_owner() {
  [ "$(owner_of "$1")" = "$WANTED" ] || fail "$2 is $(owner_of "$1"), not $WANTED"
}

# 1. The player's game runs; another window has the keyboard; root starts in the same folder.
player_game "the player's game" "$WORK" "$PLAY" "$WORK/kvikkari"
GAME_PID=
root_win=$(xwininfo -root | awk '/Window id:/ {print $4}')
xdotool windowfocus --sync "$root_win"
meets "root's start" in_folder "$PLAY" timeout 20 "$WORK/kvikkari"
for _ in $(seq 50); do
  [ "$(focused_window)" = "$GAME_WIN" ] && break
  sleep 0.1
done
[ "$(focused_window)" = "$GAME_WIN" ] || fail "the player's game did not come to the front"
kill -TERM "$PLAYER_PID"
wait "$PLAYER_PID" || fail "the player's game ended with status $?: $(cat "$WORK/player.txt")"
PLAYER_PID=

# 2. No game runs: root plays in the player's folder, meets the player's start there, and saves
#    a result.
start_game "$WORK/kvikkari" "$PLAY" "root's game"
# The player's start meanwhile meets root's game there rather than opening a second one.
meets "the player's start beside root's game" as_player "$WORK" "$PLAY" timeout 20 "$WORK/kvikkari"
xdotool windowfocus --sync "$GAME_WIN"
enter_result Juuri
root_quits "root's game"
expect_entry "$PLAY/Parhaat.txt" 1 Juuri
expect_owner "$PLAY/Parhaat.txt" "after root's save the table"
[ ! -e "$PLAY/.kvikkari.lock" ] || fail "root's game left a lock file: $(owner_of "$PLAY/.kvikkari.lock")"

# 3. A faulty table: root's save keeps a backup of it, and the backup is the player's too.
head -n 19 "$PLAY/Parhaat.txt" >"$PLAY/faulty"
cat "$PLAY/faulty" >"$PLAY/Parhaat.txt"
rm "$PLAY/faulty"
start_game "$WORK/kvikkari" "$PLAY" "root's game on a faulty table"
root_quits "root's game on a faulty table"
[ -e "$PLAY/Parhaat.txt.bak" ] || fail "no backup of the faulty table: $(cat "$WORK/stderr.txt")"
expect_owner "$PLAY/Parhaat.txt.bak" "the backup"
expect_owner "$PLAY/Parhaat.txt" "after the save of a faulty table the table"

# 3b. No table: the table root's save makes is the player's.
rm "$PLAY/Parhaat.txt" "$PLAY/Parhaat.txt.bak"
start_game "$WORK/kvikkari" "$PLAY" "root's game without a table"
root_quits "root's game without a table"
[ "$(stat -c '%U:%G' "$PLAY/Parhaat.txt")" = "$PLAYER:$PLAYER" ] ||
  fail "the table root made where there was none is $(owner_of "$PLAY/Parhaat.txt")"

# 4. The player's next game reads the table and saves a result.
write_low_table "$WORK/low.txt"
cat "$WORK/low.txt" >"$PLAY/Parhaat.txt"
player_game "the player's next game" "$WORK" "$PLAY" "$WORK/kvikkari"
player_result "the player's next game" Pelaaja
expect_entry "$PLAY/Parhaat.txt" 1 Pelaaja
grep -q 'ermission denied' "$WORK/player.txt" && fail "the player's game said: $(cat "$WORK/player.txt")"

# 5. Root starts through the launcher with the player's HOME, where nothing is made yet.
PHOME=$WORK/player-home
mkdir -p "$PHOME" "$WORK/shipped"
chown "$PLAYER:" "$PHOME"
write_low_table "$WORK/shipped/Parhaat.txt"
cp "$2/assets/Musa.mid" "$WORK/shipped/Musa.mid"
chmod 755 "$WORK/shipped"
chmod 644 "$WORK/shipped/"*
cp "$LAUNCHER" "$WORK/kvikkari.sh"
chmod 755 "$WORK/kvikkari.sh"
(cd "$WORK" && exec env -u XDG_DATA_HOME HOME="$PHOME" bash "$WORK/kvikkari.sh" /bin/true \
  "$WORK/shipped") 2>"$WORK/root.txt" || fail "root's start through the launcher: $(cat "$WORK/root.txt")"
for made in .local .local/share .local/share/kvikkari; do
  [ "$(stat -c '%U' "$PHOME/$made")" = "$PLAYER" ] ||
    fail "root's start through the launcher made ~/$made as $(owner_of "$PHOME/$made")"
done
for copied in Parhaat.txt Musa.mid; do
  [ "$(owner_of "$PHOME/.local/share/kvikkari/$copied")" = "$PLAYER:$PLAYER 644" ] ||
    fail "root's start through the launcher copied $copied as $(owner_of "$PHOME/.local/share/kvikkari/$copied")"
done
# The player's own start through the launcher then locks and saves there.
player_game "the player's game through the launcher" "$PHOME" "$WORK" \
  bash "$WORK/kvikkari.sh" "$WORK/kvikkari" "$WORK/shipped"
player_result "the player's game through the launcher" Kotona
expect_entry "$PHOME/.local/share/kvikkari/Parhaat.txt" 1 Kotona
grep -qiE 'denied|cannot (lock|save|be read)|could not' "$WORK/player.txt" && fail "the player's game through the launcher said: $(cat "$WORK/player.txt")"
echo "real other user: ok"

#!/usr/bin/env bash
# Starts the game in its play folder, where it keeps "Parhaat.txt" and finds
# "Musa.mid". The shipped files are copied only where the folder lacks them,
# so a player's table survives every rebuild and reinstall. The options after
# the two arguments go to the game.
# Usage: kvikkari.sh <program> <folder of shipped files> [game option]...
set -euo pipefail
usage="usage: kvikkari.sh <program> <folder of shipped files> [game option]..."
program=${1:?$usage}
shipped=${2:?$usage}
shift 2

# Options are read by the game itself; --help, --version and a mistyped
# option are answered without a play folder being made or touched.
if [ $# -gt 0 ]; then
  status=0
  KVIKKARI_READ_OPTIONS_ONLY=1 "$program" "$@" || status=$?
  [ "$status" -eq 3 ] || exit "$status"
fi

# The XDG base directory rules: XDG_DATA_HOME counts only as an absolute path;
# a relative one is ignored, as is an empty one, and the default is used.
data=${XDG_DATA_HOME:-}
if [ "${data#/}" = "$data" ]; then
  if [ -z "${HOME:-}" ]; then
    if [ -n "$data" ]; then
      echo "kvikkari: cannot find the play folder: XDG_DATA_HOME ($data) is relative and HOME is not set" >&2
    else
      echo "kvikkari: cannot find the play folder: neither HOME nor XDG_DATA_HOME is set" >&2
    fi
    exit 1
  fi
  data=$HOME/.local/share
fi
play="$data/kvikkari"

# Root starting the game for a player (sudo keeping HOME, su -m): the folders it makes are given
# to the owner of the nearest folder that was already there, and the files it copies to the play
# folder's owner, so that the player's own starts can still lock, copy and save there.
missing=()
above=$play
while [ ! -e "$above" ] && [ ! -L "$above" ]; do
  missing+=("$above")
  above=$(dirname -- "$above")
done
mkdir -p "$play"
# owner_for_root <folder>: the folder's owner as uid:gid when root makes something in a folder
# of another user's, else nothing.
owner_for_root() {
  local owner
  [ "$(id -u)" -eq 0 ] || return 0
  owner=$(stat -L -c '%u:%g' -- "$1") || return 0
  [ "${owner%%:*}" = 0 ] || echo "$owner"
}
if [ ${#missing[@]} -gt 0 ] && owner=$(owner_for_root "$above") && [ -n "$owner" ]; then
  chown -h -- "$owner" "${missing[@]}" ||
    echo "kvikkari: could not give the folders made for $play to their owner" >&2
fi

# copy_in <name>: the shipped file goes into the play folder whole or not at
# all. It is copied beside its place, synced and only then given its name, so
# a full disk or a kill leaves no cut-off file, which would keep the whole one
# from ever coming. A copy that fails says so; the game starts all the same.
copy_in() {
  local tmp owner mode
  owner=$(owner_for_root "$play")
  # The shipped file's mode, never mktemp's 0600, and always writable by its owner.
  mode=$(stat -L -c '%a' -- "$shipped/$1") || mode=644
  mode=$(printf '%o' $(((8#$mode & 8#777) | 8#200)))
  if tmp=$(mktemp "$play/.$1.XXXXXX"); then
    if cp -- "$shipped/$1" "$tmp" && { [ -z "$owner" ] || chown -- "$owner" "$tmp"; } &&
      chmod -- "$mode" "$tmp" && sync -- "$tmp"; then
      # A link never replaces a file that came meanwhile (another start's
      # copy, or the game's first save); mv is for file systems without links.
      if ln -- "$tmp" "$play/$1" 2>/dev/null || [ -e "$play/$1" ] || mv -f -- "$tmp" "$play/$1"; then
        rm -f -- "$tmp" || true
        return 0
      fi
    fi
    rm -f -- "$tmp" || true
  fi
  echo "kvikkari: could not copy $1 into $play; the game starts without it" >&2 || true
}

for f in Parhaat.txt Musa.mid; do
  if [ ! -e "$play/$f" ] && [ -e "$shipped/$f" ]; then
    copy_in "$f"
  fi
done
cd "$play"
exec "$program" "$@"

#!/usr/bin/env bash
# Builds the game (Release), installs it into a folder inside the build, and
# starts it in the player's play folder through the installed launcher, as
# the Debian package does: where the game lies is asked of the build (its
# install rules and its cache), never repeated here.
# Usage: scripts/play.sh [game option]...
set -euo pipefail
root=$(cd "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/.." && pwd)
bash "$root/scripts/deps.sh" play
# A signal to this script stops the build too.
. "$root/scripts/build.sh"
build_tree kvikkari
build="$root/build"
staged="$build/installed"
cmake --install "$build" --prefix "$staged" >/dev/null
# The launcher's folder under the prefix, as this build was configured.
gamesdir=$(sed -n 's/^KVIKKARI_INSTALL_GAMESDIR:[A-Z]*=//p' "$build/CMakeCache.txt")
echo "starting the game" >&2
exec "$staged/${gamesdir:-games}/kvikkari" "$@"

#!/usr/bin/env bash
# Installs what building, playing and testing need on Debian 12, when missing.
# Usage: scripts/deps.sh [play|test]
set -euo pipefail
mode=${1:-play}
pkgs=(cmake g++ make pkg-config qt6-base-dev libfluidsynth-dev libasound2-dev libpulse-dev timgm6mb-soundfont fonts-dejavu-core
      qt6-translations-l10n libxcb1-dev)
if [ "$mode" = test ]; then
  pkgs+=(xvfb xdotool x11-utils imagemagick clang libclang-rt-14-dev desktop-file-utils dpkg-dev file libxtst-dev
        openbox weston qt6-wayland pulseaudio pulseaudio-utils debhelper lintian appstream man-db)
fi
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}" >&2
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq >/dev/null
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null

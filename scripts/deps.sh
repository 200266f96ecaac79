#!/usr/bin/env bash
# Installs what building, playing, testing and packaging need on Debian 12,
# when missing. Needs root (or sudo) only when something is missing.
# Usage: scripts/deps.sh [play|package|test] [--list]
#   play     build and play the game
#   package  also build the Debian package (dpkg-buildpackage)
#   test     everything the tests use, the package tools included
#   --list   print the packages of the mode, one a line, and install nothing
set -euo pipefail
mode=${1:-play}
case $mode in
play | package | test) ;;
*) echo "usage: scripts/deps.sh [play|package|test] [--list]" >&2; exit 2 ;;
esac
pkgs=(cmake g++ make pkg-config qt6-base-dev libfluidsynth-dev libasound2-dev libpulse-dev timgm6mb-soundfont fonts-dejavu-core
      qt6-translations-l10n libxcb1-dev)
# dpkg-buildpackage insists on build-essential besides debian/control's Build-Depends.
if [ "$mode" = package ] || [ "$mode" = test ]; then
  pkgs+=(build-essential dpkg-dev debhelper)
fi
if [ "$mode" = test ]; then
  pkgs+=(xvfb xdotool x11-utils imagemagick clang libclang-rt-14-dev desktop-file-utils file libxtst-dev
        openbox weston qt6-wayland pulseaudio pulseaudio-utils lintian appstream man-db)
  pkgs+=(fonts-noto-core x11-xserver-utils) # a second sans-serif to prefer; xrandr, xrdb
fi
if [ "${2:-}" = --list ]; then
  printf '%s\n' "${pkgs[@]}"
  exit 0
fi
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null; then
    self=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/deps.sh
    cat >&2 <<EOM
These Debian packages are missing: ${missing[*]}
Installing them needs root, and this system has no sudo. Run this once as root:
    su -c 'bash $self $mode'
then run your command again as yourself.
EOM
    exit 1
  fi
  sudo_cmd=(sudo)
fi
echo "Installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq >/dev/null
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null

#!/usr/bin/env bash
# Installs what building, playing, testing and packaging need on Debian 12
# (bookworm) and Debian 13 (trixie), when missing. Needs root (or sudo) only
# when something is missing. Packages are named as every release names them;
# where a name differs between releases, apt is asked which one this release
# has, never a version number written here.
# Usage: scripts/deps.sh [play|package|test|bench|release] [--list]
#   play     build and play the game
#   bench    also what scripts/bench.sh needs: an X server, the sound servers and both soundfonts
#   package  also build the Debian package (dpkg-buildpackage)
#   test     everything the tests use, the package tools included
#   release  only what scripts/test-release.sh needs to make another release's system
#   --list   print the packages of the mode, one a line, and install nothing
set -euo pipefail
mode=${1:-play}
case $mode in
play | package | test | bench | release) ;;
*) echo "usage: scripts/deps.sh [play|package|test|bench|release] [--list]" >&2; exit 2 ;;
esac
pkgs=(cmake g++ make pkg-config qt6-base-dev libfluidsynth-dev libglib2.0-dev libasound2-dev libpulse-dev libsndfile1-dev timgm6mb-soundfont fonts-dejavu-core
      qt6-translations-l10n libxcb1-dev libxkbcommon-dev libxkbcommon-x11-dev)
# dpkg-buildpackage insists on build-essential besides debian/control's Build-Depends.
if [ "$mode" = package ] || [ "$mode" = test ]; then
  pkgs+=(build-essential dpkg-dev debhelper)
fi
if [ "$mode" = test ]; then
  pkgs+=(xvfb xdotool x11-utils imagemagick clang desktop-file-utils file libxtst-dev
        openbox weston sway libwayland-dev qt6-wayland pulseaudio pulseaudio-utils lintian appstream man-db)
  pkgs+=(pipewire pipewire-pulse wireplumber dbus-daemon libasound2-plugins fluid-soundfont-gm)
  pkgs+=(fonts-noto-core x11-xserver-utils) # a second sans-serif to prefer; xrandr, xrdb, xmodmap
fi

if [ "$mode" = bench ]; then
  pkgs+=(xvfb libxtst-dev pulseaudio pulseaudio-utils pipewire pipewire-pulse wireplumber dbus-daemon
        fluid-soundfont-gm)
fi

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }
known() { apt-cache show --no-all-versions "$1" 2>/dev/null | grep -q '^Package:'; }

# The fuzz test's libFuzzer comes with clang's runtime. Where the release has
# the unversioned libclang-rt-dev, that one; else the runtime of the clang
# version that is installed, or that apt would install. Before apt's first
# update nothing is known yet: the unversioned name stands in until then.
clang_runtime() {
  local v
  v=$({ dpkg-query -W -f='${Depends}\n' clang 2>/dev/null; apt-cache depends clang 2>/dev/null; } |
    grep -o 'clang-[0-9]\+' | head -n1)
  if installed libclang-rt-dev || known libclang-rt-dev || [ -z "$v" ]; then
    echo libclang-rt-dev
  else
    echo "libclang-rt-${v#clang-}-dev"
  fi
}
if [ "$mode" = test ]; then
  pkgs+=("$(clang_runtime)")
fi
if [ "$mode" = release ]; then
  pkgs=(debootstrap debian-archive-keyring git)
fi

if [ "${2:-}" = --list ]; then
  printf '%s\n' "${pkgs[@]}"
  exit 0
fi
missing=()
for p in "${pkgs[@]}"; do
  installed "$p" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null; then
    self=$(cd "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")" && pwd)/deps.sh
    # Quoted for the shell twice over (su's and the one the line is typed into),
    # so that a folder with spaces or quotes is still one word.
    inner="bash $(printf '%q' "$self") $mode"
    hint=$(printf '%q' "$inner")
    [ "$(printf '%q' "$self")" = "$self" ] && hint="'$inner'"
    cat >&2 <<EOM
These Debian packages are missing: ${missing[*]}
Installing them needs root, and this system has no sudo. Run this once as root:
    su -c $hint
then run your command again as yourself.
EOM
    exit 1
  fi
  sudo_cmd=(sudo)
fi
echo "deps.sh: installing ${#missing[@]} Debian packages and what they need: ${missing[*]}" >&2
echo "deps.sh: this takes a few minutes on a fresh system; apt's own lines follow" >&2
export DEBIAN_FRONTEND=noninteractive
# apt's lines without its progress bars; another apt at work (an automatic
# update, say) is waited for rather than failing at once.
apt=("${sudo_cmd[@]}" apt-get -q -o DPkg::Lock::Timeout=600 -o APT::Color=0)
echo "deps.sh: reading the package lists" >&2
"${apt[@]}" update
# A fresh system's apt knew no packages before the update: ask it again.
for i in "${!missing[@]}"; do
  case ${missing[$i]} in libclang-rt-*) missing[i]=$(clang_runtime) ;; esac
done
"${apt[@]}" install -y --no-install-recommends "${missing[@]}"
echo "deps.sh: installed" >&2

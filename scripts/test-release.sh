#!/usr/bin/env bash
# Runs the test suite on a fresh minimal Debian system of another release, as
# a new user of that release would: debootstrap makes the system, the
# committed HEAD of this checkout is cloned into it, and there, as root,
# `bash scripts/test.sh` installs what it needs, builds and runs every test.
# Nothing is kept between runs: the system lives in memory (a tmpfs) inside a
# mount namespace of its own, and goes with it on every way out.
# Usage: scripts/test-release.sh <release, e.g. trixie or bookworm>
# Needs root (or sudo) and deb.debian.org. Uncommitted changes are not tested.
set -euo pipefail
usage="usage: scripts/test-release.sh <release, e.g. trixie or bookworm>"
[ $# -eq 1 ] || { echo "$usage" >&2; exit 2; }
release=$1
case $release in
-* | *[!a-z]*) echo "$usage" >&2; exit 2 ;;
esac
src=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
mirror=http://deb.debian.org/debian

if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "scripts/test-release.sh needs root (debootstrap, chroot and mounts)" >&2; exit 1; }
  exec sudo bash "$src/scripts/test-release.sh" "$release"
fi

# Everything below runs in a mount namespace of its own: no mount made here is
# seen outside, and all of them go when the last process in it ends, even if
# this script is killed before its own clean-up.
if [ -z "${KVIKKARI_RELEASE_NS:-}" ]; then
  bash "$src/scripts/deps.sh" release
  exec env KVIKKARI_RELEASE_NS=1 unshare --mount --propagation private \
    bash "$src/scripts/test-release.sh" "$release"
fi
unset KVIKKARI_RELEASE_NS

# The checkout may belong to another user than root: git is told it is safe.
git() { command git -c safe.directory='*' "$@"; }
commit=$(git -C "$src" rev-parse HEAD)
work=$(mktemp -d "${TMPDIR:-/tmp}/kvikkari-$release.XXXXXX")
sys=$work/system

cleanup() {
  local status=$? pid root mounts
  trap - EXIT INT TERM HUP
  # Daemons the suite left running in the system (a sound server, say) would
  # hold its files: end them, by their ids.
  for pid in $(ls /proc | grep -x '[0-9]*'); do
    root=$(readlink "/proc/$pid/root" 2>/dev/null) || continue
    case $root in "$sys" | "$sys"/*) kill -KILL "$pid" 2>/dev/null || true ;; esac
  done
  # Innermost first: the tests' own mounts, then /proc and the rest, then the system.
  mounts=$(awk -v top="$work/" 'index($5, top) == 1 { print $5 }' /proc/self/mountinfo | sort -r)
  for m in $mounts; do
    umount "$m" 2>/dev/null || umount -l "$m" 2>/dev/null || true
  done
  rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

# step <name>: the time the last step took, and the start of the next.
times=()
step() {
  [ -n "${current:-}" ] && times+=("$current: $((SECONDS - started)) s")
  current=$1
  started=$SECONDS
  [ "$1" = done ] || echo "test-release $release: $1" >&2
}

step debootstrap
mkdir "$sys"
# The system in memory: no disk writes to wait for, nothing left behind.
mount -t tmpfs -o mode=0755,size=75% "kvikkari-$release" "$sys"
debootstrap --variant=minbase "$release" "$sys" "$mirror" >"$work/debootstrap.log" 2>&1 || {
  tail -n 30 "$work/debootstrap.log" >&2
  echo "test-release $release: debootstrap failed" >&2
  exit 1
}

# apt's sources as on an installed system: the release with its updates and
# security fixes (an unreleased suite has neither).
suites="$release"
case $release in sid | unstable | experimental) ;; *) suites="$release $release-updates" ;; esac
cat >"$sys/etc/apt/sources.list.d/debian.sources" <<EOF
Types: deb
URIs: $mirror
Suites: $suites
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
case $release in
sid | unstable | experimental) ;;
*) cat >>"$sys/etc/apt/sources.list.d/debian.sources" <<EOF

Types: deb
URIs: ${mirror%/debian}/debian-security
Suites: $release-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
  ;;
esac
rm -f "$sys/etc/apt/sources.list"
# Installed packages start no services here (no init system runs), and the
# system is thrown away, so dpkg need not sync every file to disk.
printf '#!/bin/sh\nexit 101\n' >"$sys/usr/sbin/policy-rc.d"
chmod 755 "$sys/usr/sbin/policy-rc.d"
echo force-unsafe-io >"$sys/etc/dpkg/dpkg.cfg.d/kvikkari-unsafe-io"

# The suite mounts tmpfs itself and runs X servers, Weston and PulseAudio.
mount -t proc proc "$sys/proc"
mount -t sysfs -o ro sysfs "$sys/sys"
mount --bind /dev "$sys/dev"
mount --bind /dev/pts "$sys/dev/pts"
mount -t tmpfs -o mode=1777 shm "$sys/dev/shm"
mount -t tmpfs -o mode=1777 tmp "$sys/tmp"

# What CI's fresh clone holds: the committed HEAD, nothing else.
if [ -n "$(git -C "$src" status --porcelain --untracked-files=no)" ]; then
  echo "test-release $release: testing the committed HEAD $commit; uncommitted changes are left out" >&2
fi
git clone -q --no-hardlinks "$src" "$sys/root/kvikkari"
git -C "$sys/root/kvikkari" checkout -q --detach "$commit"

in_system() {
  chroot "$sys" /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM="${TERM:-dumb}" CI="${CI:-}" \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    bash -c "cd /root/kvikkari && $1"
}

# The set-up first, alone, to time it; the README's command then finds
# nothing missing and builds and tests.
step packages
in_system 'bash scripts/deps.sh test'
step "build and tests"
in_system 'bash scripts/test.sh'
step done
echo "test-release $release: passed at $commit"
for t in "${times[@]}" "all: $SECONDS s"; do echo "test-release $release: $t"; done

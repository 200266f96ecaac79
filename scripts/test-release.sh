#!/usr/bin/env bash
# Runs the test suite on a fresh minimal Debian system of another release, as
# a new user of that release would: debootstrap makes the system, the
# committed HEAD of this checkout is cloned into it, and there, as root,
# `bash scripts/test.sh` installs what it needs, builds and runs every test.
# Then the README's other commands (scripts/test-readme.sh): the game built
# and started with scripts/play.sh, the benchmark's quick run, and the
# package steps: the package is built, installed with apt (so its
# dependencies must resolve on that release), started as the menu starts it,
# and purged.
# Nothing is kept between runs: the system lives in memory (a tmpfs) in a
# mount namespace of its own, and goes with it however the script ends.
# Usage: scripts/test-release.sh <release, e.g. trixie or bookworm>
# Needs root (or sudo), and takes the release from the Debian archive this
# machine's apt sources name. Uncommitted changes are not tested.
set -euo pipefail

# All of it in one function, read whole before it runs: editing this file
# during a run must not change what the run does (bash reads a script as it
# goes).
main() {
  local usage="usage: scripts/test-release.sh <release, e.g. trixie or bookworm>"
  [ $# -eq 1 ] || { echo "$usage" >&2; exit 2; }
  release=$1
  case $release in
  "" | -* | *[!a-z]*) echo "$usage" >&2; exit 2 ;;
  esac
  src=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  mirror=$(debian_mirror) || exit 1

  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || {
      echo "scripts/test-release.sh needs root (debootstrap, chroot and mounts), or sudo" >&2
      exit 1
    }
    exec sudo bash "$src/scripts/test-release.sh" "$release"
  fi

  # The rest runs in a mount namespace of its own: no mount made here is seen
  # outside, and all of them go when its last process ends, even if this
  # script is killed before its own clean-up.
  if [ -z "${KVIKKARI_RELEASE_NS:-}" ]; then
    bash "$src/scripts/deps.sh" release
    exec env KVIKKARI_RELEASE_NS=1 unshare --mount --propagation private \
      bash "$src/scripts/test-release.sh" "$release"
  fi
  unset KVIKKARI_RELEASE_NS

  commit=$(git -C "$src" rev-parse HEAD)
  work=$(mktemp -d "${TMPDIR:-/tmp}/kvikkari-$release.XXXXXX")
  # debootstrap splits the system's path at white space: where TMPDIR has
  # some, the system lies in /tmp instead.
  case $work in
  *[[:space:]]*) sys=$(mktemp -d "/tmp/kvikkari-$release-system.XXXXXX") ;;
  *) sys=$work/system && mkdir "$sys" ;;
  esac
  trap cleanup EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  trap 'exit 129' HUP

  step debootstrap
  # In memory: no disk writes to wait for, and nothing left behind.
  mount -t tmpfs -o mode=0755,size=75% "kvikkari-$release" "$sys"
  background debootstrap --variant=minbase "$release" "$sys" "$mirror" >"$work/debootstrap.log" 2>&1 || {
    tail -n 30 "$work/debootstrap.log" >&2
    echo "test-release $release: debootstrap failed" >&2
    exit 1
  }
  configure_system
  mount_system

  # What CI's fresh clone holds: the committed HEAD, nothing else.
  if [ -n "$(git -C "$src" status --porcelain --untracked-files=no)" ]; then
    echo "test-release $release: testing the committed HEAD $commit; uncommitted changes are left out" >&2
  fi
  git clone -q --no-hardlinks "$src" "$sys/root/kvikkari"
  git -C "$sys/root/kvikkari" checkout -q --detach "$commit"

  # The set-up alone first, to time it; the README's commands then find
  # nothing missing, build the package and the suite's tree once each, and
  # run every test and command.
  step packages
  in_system 'bash scripts/deps.sh test'
  step "README commands"
  # Shown as it comes, and kept to read its part times from: tee's last line
  # is waited for before that.
  local tee_pid
  exec 3> >(tee "$work/readme.log")
  tee_pid=$!
  in_system 'bash scripts/test-readme.sh' >&3
  exec 3>&-
  wait "$tee_pid" 2>/dev/null || true
  step "done"
  local parts
  parts=$(sed -n 's/^test-readme: times: //p' "$work/readme.log")
  echo "test-release $release: passed at $commit"
  echo "test-release $release: the system's size at the end: $(df -m --output=used "$sys" | tail -n1 | tr -d ' ') MB"
  # One line, for .ci/run's summary.
  echo "test-release $release: times: $(IFS=,; echo "${times[*]}" | sed 's/,/, /g') (${parts:-?}), all $SECONDS s"
}

# debian_mirror: the Debian archive this machine's apt takes its packages
# from, so that the other release comes from the same place: the address of
# the apt source whose suite is this release (by code name or by a name such
# as "stable"), from Debian itself where apt already knows the origin, and
# reached over http or https, as debootstrap and the system it makes need.
debian_mirror() {
  debian_source "$(. /etc/os-release && echo "${VERSION_CODENAME:-}")"
}

# debian_security_mirror: where this machine's apt takes Debian's security
# fixes from (a suite ending in -security), or beside the archive if none.
debian_security_mirror() {
  debian_source -security 2>/dev/null || echo "${mirror%/debian}/debian-security"
}

# debian_source <code name, or -security for the security suite>: the first
# fitting source's address, without its last slash; a line on standard error
# and status 1 when none fits.
debian_source() {
  local uri
  # Fields apt does not know yet (before its first update) stay "$(NAME)".
  # shellcheck disable=SC2016 # apt's format, not the shell's
  uri=$(apt-get indextargets --format '$(ORIGIN)|$(CODENAME)|$(RELEASE)|$(REPO_URI)' \
    'Identifier: Packages' 2>/dev/null | awk -F'|' -v want="$1" '
      ($1 == "Debian" || $1 == "$(ORIGIN)") && $4 ~ /^https?:\/\// &&
      (want == "-security" ? ($2 ~ /-security$/ || $3 ~ /-security$/) : ($2 == want || $3 == want)) {
        print $4
        exit
      }')
  if [ -z "$uri" ]; then
    echo "test-release: this machine's apt sources name no Debian archive over http or https for ${1#-}" >&2
    return 1
  fi
  echo "${uri%/}"
}

# The checkout may belong to another user than root: git is told it is safe.
git() { command git -c safe.directory='*' "$@"; }

# background <command...>: runs it and waits, so that a signal to this script
# is handled at once rather than when the command ends.
background() {
  "$@" &
  wait $!
}

# in_system <shell commands>: run as root in the clone, with the environment
# of a fresh root login.
in_system() {
  background chroot "$sys" /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM="${TERM:-dumb}" CI="${CI:-}" \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    bash -c "cd /root/kvikkari && $1"
}

configure_system() {
  # apt's sources as on an installed system: the release, its updates and
  # its security fixes (an unreleased suite has neither).
  local sources=$sys/etc/apt/sources.list.d/debian.sources
  case $release in
  sid | unstable | experimental) suites=$release ;;
  *) suites="$release $release-updates" ;;
  esac
  printf 'Types: deb\nURIs: %s\nSuites: %s\nComponents: main\nSigned-By: %s\n' \
    "$mirror" "$suites" /usr/share/keyrings/debian-archive-keyring.gpg >"$sources"
  case $release in
  sid | unstable | experimental) ;;
  *)
    printf '\nTypes: deb\nURIs: %s\nSuites: %s\nComponents: main\nSigned-By: %s\n' \
      "$(debian_security_mirror)" "$release-security" /usr/share/keyrings/debian-archive-keyring.gpg >>"$sources"
    ;;
  esac
  rm -f "$sys/etc/apt/sources.list"
  # No init system runs here, so installed packages start no services; and
  # the system is thrown away, so dpkg need not sync every file to disk.
  printf '#!/bin/sh\nexit 101\n' >"$sys/usr/sbin/policy-rc.d"
  chmod 755 "$sys/usr/sbin/policy-rc.d"
  echo force-unsafe-io >"$sys/etc/dpkg/dpkg.cfg.d/kvikkari-unsafe-io"
}

# What the suite needs: it mounts tmpfs itself and runs X servers, Weston and
# PulseAudio.
mount_system() {
  mount -t proc proc "$sys/proc"
  mount -t sysfs -o ro sysfs "$sys/sys"
  mount --bind /dev "$sys/dev"
  mount --bind /dev/pts "$sys/dev/pts"
  mount -t tmpfs -o mode=1777 shm "$sys/dev/shm"
  mount -t tmpfs -o mode=1777 tmp "$sys/tmp"
}

cleanup() {
  local status=$? proc pid root i
  trap - EXIT INT TERM HUP
  # Whatever still runs in the system (a test's sound server, say, or the
  # whole suite after a signal) would hold its files: ended by its id.
  for proc in /proc/[0-9]*; do
    pid=${proc#/proc/}
    root=$(readlink "$proc/root" 2>/dev/null) || continue
    case $root in "$sys" | "$sys"/*) kill -KILL "$pid" 2>/dev/null || true ;; esac
  done
  # Innermost first: the tests' own mounts, /proc and the rest, the system.
  local mounts=()
  mounts_under "$work"
  [ "$sys" = "$work/system" ] || mounts_under "$sys"
  for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do
    umount "${mounts[i]}" 2>/dev/null || umount -l "${mounts[i]}" 2>/dev/null || true
  done
  # A mount still there (/dev is the machine's own) is left alone, not emptied.
  rm -rf --one-file-system "$work" "$sys"
  exit "$status"
}

# mounts_under <folder>: the mount points at and inside the folder, in the order
# they were mounted (so a mount comes after the one it lies in), into the
# caller's array "mounts". Each path is kept whole, whatever it holds: the
# mount table writes a space, a tab, a newline and a backslash in a path as
# an octal escape (\040 ...), so its fields split on white space alone, and
# printf decodes the escapes.
mounts_under() {
  local point
  while read -r _ _ _ _ point _; do
    printf -v point '%b' "$point"
    case $point in "$1" | "$1"/*) mounts+=("$point") ;; esac
  done </proc/self/mountinfo
}

# step <name>: notes how long the last step took, and starts the next.
times=()
step() {
  [ -n "${current:-}" ] && times+=("$current: $((SECONDS - started)) s")
  current=$1
  started=$SECONDS
  [ "$1" = "done" ] || echo "test-release $release: $1" >&2
}

# On one line with its exit: bash reads no further line of this file, even
# one that an edit during the run put where the old end was.
main "$@"; exit

#!/usr/bin/env bash
# The Debian package as a Debian developer, apt and a player would meet it:
# built by dpkg-buildpackage from a copy of the source, clean under lintian,
# its man page, desktop entry and AppStream metainfo valid, the files it
# holds, what it asks apt for, a launcher that sets up the play folder and
# starts the game there, and nothing left behind after remove and purge.
# Nothing is installed on this system: the package is unpacked or installed
# into a private root only.
# Where the package was already built from this source by the README's
# package steps (scripts/test-readme.sh), KVIKKARI_PACKAGE_DEB names that
# .deb and KVIKKARI_PACKAGE_LOG its build log: they are checked instead of a
# second build of the same package.
# Usage: tst_package.sh <source folder>
# A failing command or part of a pipe ends the test: what may fail says so,
# and a long writer's pipe is read to its end (grep >/dev/null, not grep -q).
set -euo pipefail
SRC=$1
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
step() { echo "package: $* ($SECONDS s)"; }

# Every build dependency must come from the set-up script's package mode, or
# the README's package steps fail on a fresh machine while this test passes.
listed=$(bash "$SRC/scripts/deps.sh" package --list) || fail "scripts/deps.sh package --list"
builddeps=$(sed -n '/^Build-Depends:/,/^[A-Z]/p' "$SRC/debian/control" | sed '1s/^Build-Depends://; $d' |
  tr ',' '\n' | sed 's/([^)]*)//g; s/^ *//; s/ *$//' | sed '/^$/d')
[ -n "$builddeps" ] || fail "no Build-Depends in debian/control"
while read -r alternatives; do
  found=
  for p in ${alternatives//|/ }; do
    p=${p%%:*}
    grep -qx "${p//debhelper-compat/debhelper}" <<<"$listed" && found=1
  done
  [ -n "$found" ] || fail "scripts/deps.sh package does not install '$alternatives'"
done <<<"$builddeps"$'\nbuild-essential\ndpkg-dev'

if [ -n "${KVIKKARI_PACKAGE_DEB:-}" ]; then
  # --- The package the README's steps built ---
  DEB=$KVIKKARI_PACKAGE_DEB
  [ -f "$DEB" ] || fail "KVIKKARI_PACKAGE_DEB names no file: $DEB"
  [ -f "${KVIKKARI_PACKAGE_LOG:-}" ] || fail "KVIKKARI_PACKAGE_LOG names no build log: ${KVIKKARI_PACKAGE_LOG:-}"
  cp "$KVIKKARI_PACKAGE_LOG" "$WORK/build.log"
  # It must be this source's package, built by that log: not one an older
  # checkout left, nor one built before the source last changed.
  version=$(dpkg-parsechangelog -l "$SRC/debian/changelog" -S Version)
  [ "$(dpkg-deb -f "$DEB" Version)" = "$version" ] ||
    fail "$DEB is version $(dpkg-deb -f "$DEB" Version), the source is $version"
  grep -qF "dpkg-deb: building package 'kvikkari' in '../$(basename "$DEB")'" "$WORK/build.log" ||
    fail "the build log $KVIKKARI_PACKAGE_LOG did not build $(basename "$DEB")"
  if git -c safe.directory='*' -C "$SRC" rev-parse --git-dir >/dev/null 2>&1; then
    changed=$(cd "$SRC" && git -c safe.directory='*' ls-files -co --exclude-standard -z | xargs -0 -r -n 200 sh -c '
      deb=$1; shift
      for f; do [ -f "$f" ] && [ "$f" -nt "$deb" ] && echo "$f"; done; true' sh "$DEB" | sed -n 1p)
    [ -z "$changed" ] || fail "the source changed after $DEB was built (for example $changed)"
  fi
  step "checking $DEB, built by the README's package steps"
else
  # --- The build, in a copy so that it never meets the other builds ---
  # The copy is what a clean checkout holds: no build folders, no git data.
  mkdir -p "$WORK/src/kvikkari"
  tar -C "$SRC" --exclude='./build*' --exclude=./.git --exclude='./obj-*' -cf - . |
    tar -C "$WORK/src/kvikkari" -xf - || fail "could not copy the source"
  step "building with dpkg-buildpackage"
  (cd "$WORK/src/kvikkari" &&
    DEB_BUILD_OPTIONS="parallel=$(nproc) ${DEB_BUILD_OPTIONS:-}" dpkg-buildpackage -us -uc -b) \
    >"$WORK/build.log" 2>&1 || { tail -n 60 "$WORK/build.log" >&2; fail "dpkg-buildpackage failed"; }
  debs=("$WORK"/src/kvikkari_*.deb)
  [ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one kvikkari .deb, found: ${debs[*]}"
  DEB=${debs[0]}
fi
field() { dpkg-deb -f "$DEB" "$1"; }
# The package build must not run the test suite (that is this suite).
grep -qE 'Test +#[0-9]+: ' "$WORK/build.log" && fail "the package build ran tests"
# The build log is dpkg-buildpackage's: a log of something else proves nothing.
grep -q 'dpkg-buildpackage: info: binary-only upload' "$WORK/build.log" ||
  fail "the build log is not dpkg-buildpackage's log of a binary build"

step "lintian"
# AppStream 1.0.2 and later (Debian 13) warn of a metainfo without a home
# page, and lintian passes that on as one tag. The game has no public home,
# and an invented one is worse than none: that one tag is left to the
# metainfo check below, which lets through only the missing home page.
# Lintian releases that do not know the tag (Debian 12) refuse to hear of it.
quiet=()
lintian-explain-tags appstream-metadata-validation-failed >/dev/null 2>&1 &&
  quiet=(--suppress-tags appstream-metadata-validation-failed)
status=0
lintian --pedantic --display-info --fail-on error,warning "${quiet[@]}" "$DEB" >"$WORK/lintian.log" 2>&1 || status=$?
grep -v 'running with root privileges' "$WORK/lintian.log" || true
[ $status -eq 0 ] || fail "lintian reports errors or warnings"

# --- The control fields ---
arch=$(dpkg --print-architecture)
[ "$(field Package)" = kvikkari ] || fail "package name $(field Package)"
[ "$(field Architecture)" = "$arch" ] || fail "architecture $(field Architecture), dpkg says $arch"
[ "$(basename "$DEB")" = "kvikkari_$(field Version)_$arch.deb" ] || fail "file name $(basename "$DEB")"
[ "$(field Section)" = games ] || fail "section $(field Section)"
# The game has no public home: no field may name an invented one.
[ -z "$(field Homepage)" ] || fail "the package names a home page: $(field Homepage)"
# One group of alternatives a line, names only: "a (>= 1) | b" -> "a|b".
field Depends | tr ',' '\n' | sed 's/([^)]*)//g; s/ //g' | sed '/^$/d' >"$WORK/depends"
# Either General MIDI soundfont will do: the game loads default-GM.sf2.
for want in 'timgm6mb-soundfont[|]sf2-soundfont-gm' qt6-qpa-plugins qt6-translations-l10n fonts-dejavu-core \
  'libqt6widgets6.*' 'libfluidsynth[0-9]+'; do
  grep -qxE "$want" "$WORK/depends" || fail "Depends lacks $want: $(field Depends)"
done
# Remove and purge must leave nothing behind: no maintainer script may make
# files of its own.
scripts=$(dpkg-deb --ctrl-tarfile "$DEB" | tar -t | grep -E 'inst$|rm$') || scripts= # grep: 1 when none
[ -z "$scripts" ] || fail "the package has maintainer scripts: $scripts"

# --- The files ---
dpkg-deb -c "$DEB" | awk '{ print $NF }' | sed 's|^\./|/|; s|/$||' >"$WORK/files"
id=io.github.kvikkari.Kvikkari
icons=/usr/share/icons/hicolor
game=/usr/libexec/kvikkari/kvikkari
shipped=/usr/share/games/kvikkari
man=/usr/share/man/man6/kvikkari.6.gz
for f in /usr/games/kvikkari $game /usr/libexec/kvikkari/kvikkari.sh \
  $shipped/Parhaat.txt $shipped/Musa.mid $man \
  /usr/share/doc/kvikkari/copyright /usr/share/doc/kvikkari/changelog.gz \
  /usr/share/applications/$id.desktop /usr/share/metainfo/$id.metainfo.xml \
  $icons/48x48/apps/$id.png $icons/128x128/apps/$id.png $icons/256x256/apps/$id.png; do
  grep -qxF "$f" "$WORK/files" || fail "the package lacks $f"
done
# A Debian package must leave /usr/local to the administrator.
stray=$(grep -v -e '^/usr$' -e '^/usr/' "$WORK/files"; grep '^/usr/local' "$WORK/files") || true # grep: 1 when none
[ -z "$stray" ] || fail "files outside /usr or in /usr/local: $stray"

ROOT=$WORK/root
dpkg-deb -x "$DEB" "$ROOT" || fail "dpkg-deb -x"
case $(file -b "$ROOT$game") in
ELF*executable*stripped) ;;
*) fail "the packaged game is not a stripped program: $(file -b "$ROOT$game")" ;;
esac
# Built with Debian's hardening flags: position independent, bound at load
# time with read-only relocations, stack protector and checked string calls.
readelf -hdW "$ROOT$game" >"$WORK/elf"
grep -q 'Type: *DYN' "$WORK/elf" || fail "the game is not position independent"
grep -q 'BIND_NOW' "$WORK/elf" || fail "the game is not linked with -z now"
readelf -lW "$ROOT$game" | grep GNU_RELRO >/dev/null || fail "the game is not linked with -z relro"
readelf -sW --dyn-syms "$ROOT$game" | grep __stack_chk_fail >/dev/null || fail "the game has no stack protector"
for size in 48 128 256; do
  what=$(file -b "$ROOT$icons/${size}x$size/apps/$id.png")
  case $what in
  "PNG image data, $size x $size,"*) ;;
  *) fail "the ${size}x$size icon is: $what" ;;
  esac
done

# --- The man page, the desktop entry and the metainfo ---
MANWIDTH=80 man --warnings -l "$ROOT$man" >"$WORK/man.txt" 2>"$WORK/man.err" || fail "man -l fails"
[ ! -s "$WORK/man.err" ] || { cat "$WORK/man.err" >&2; fail "the man page renders with warnings"; }
for section in NAME SYNOPSIS DESCRIPTION KEYS FILES ENVIRONMENT; do
  grep -qx "$section" "$WORK/man.txt" || fail "the man page has no $section section"
done
grep -q 'Parhaat.txt' "$WORK/man.txt" && grep -q 'Musa.mid' "$WORK/man.txt" &&
  grep -q 'XDG_DATA_HOME' "$WORK/man.txt" || fail "the man page does not tell the play folder and its files"

desktop=$ROOT/usr/share/applications/$id.desktop
desktop-file-validate "$desktop" || fail "desktop-file-validate rejects the desktop entry"
grep -qx 'Exec=kvikkari' "$desktop" || fail "the desktop entry does not start the launcher"
grep -qx "Icon=$id" "$desktop" || fail "the desktop entry names another icon"
metainfo=$ROOT/usr/share/metainfo/$id.metainfo.xml
# --no-net: the homepage is not fetched; CI may have no network.
if ! appstreamcli validate --no-net "$metainfo" >"$WORK/appstream.txt" 2>&1; then
  cat "$WORK/appstream.txt"
  grep -E '^[EW]: ' "$WORK/appstream.txt" | grep -vE ': url-homepage-missing$' >/dev/null &&
    fail "appstreamcli rejects the metainfo"
  grep -qE '^W: .*: url-homepage-missing$' "$WORK/appstream.txt" || fail "appstreamcli fails the metainfo"
fi
grep -q "<id>$id</id>" "$metainfo" || fail "the metainfo's id is not $id"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
  fail "the metainfo does not launch $id.desktop"
! grep -q '<url' "$metainfo" || fail "the metainfo names an address: $(grep '<url' "$metainfo")"

# --- The launcher ---
step "the launcher"
launcher=$ROOT/usr/games/kvikkari
[ -x "$launcher" ] || fail "the launcher is not executable"
! grep -nE '@[A-Za-z_]+@' "$launcher" || fail "the launcher still holds @ markers"

# The extracted launcher, run where it was extracted, with a stand-in game
# that tells where it was started.
cat >"$ROOT$game" <<EOS
#!/bin/sh
pwd >"$WORK/started-in"
EOS
run() { env "$@" "$launcher" || fail "the launcher failed ($*)"; }
same() { cmp -s "$1" "$2" || fail "$3"; }

# A first start: no XDG_DATA_HOME, no play folder yet.
mkdir "$WORK/home"
run -u XDG_DATA_HOME HOME="$WORK/home"
play=$WORK/home/.local/share/kvikkari
[ "$(cat "$WORK/started-in" 2>/dev/null)" = "$play" ] || fail "the game was not started in $play"
for f in Parhaat.txt Musa.mid; do
  same "$play/$f" "$ROOT$shipped/$f" "the first start did not copy $f into the play folder"
done

# A player's own table survives; only the missing tune is copied.
play=$WORK/data/kvikkari
mkdir -p "$play"
printf 'my own table\n' >"$play/Parhaat.txt"
cp "$play/Parhaat.txt" "$WORK/own"
rm -f "$WORK/started-in"
run XDG_DATA_HOME="$WORK/data" HOME="$WORK/home"
[ "$(cat "$WORK/started-in" 2>/dev/null)" = "$play" ] || fail "the game was not started in $play"
same "$play/Parhaat.txt" "$WORK/own" "the launcher overwrote the player's table"
same "$play/Musa.mid" "$ROOT$shipped/Musa.mid" "the launcher did not copy the missing tune"

# --- Install, remove, purge: into a private root with its own dpkg database ---
# Only the package's own files are under test here; its dependencies belong
# to the real system, so they are not asked for.
step "install, remove and purge"
SYS=$WORK/sys
mkdir -p "$SYS/var/lib/dpkg/info" "$SYS/var/lib/dpkg/updates" "$SYS/home/player/.local/share/kvikkari"
touch "$SYS/var/lib/dpkg/status" "$SYS/var/lib/dpkg/available"
printf 'my own table\n' >"$SYS/home/player/.local/share/kvikkari/Parhaat.txt"
(cd "$SYS" && find . ! -path './var/lib/dpkg*' | sort) >"$WORK/before"
# --force-not-root and the PATH of root's tools: the private root is the
# tester's own, whoever runs it.
dpkgroot() {
  PATH=$PATH:/usr/sbin:/sbin dpkg --root="$SYS" --force-depends,script-chrootless,not-root "$@" >>"$WORK/dpkg.log" 2>&1
}
dpkgroot --install "$DEB" || { cat "$WORK/dpkg.log" >&2; fail "dpkg --install into a private root"; }
[ -x "$SYS/usr/games/kvikkari" ] || fail "the install did not put the launcher in /usr/games"
dpkgroot --remove kvikkari || { cat "$WORK/dpkg.log" >&2; fail "dpkg --remove"; }
dpkgroot --purge kvikkari || { cat "$WORK/dpkg.log" >&2; fail "dpkg --purge"; }
(cd "$SYS" && find . ! -path './var/lib/dpkg*' | sort) >"$WORK/after"
left=$(diff "$WORK/before" "$WORK/after") || fail "remove and purge leave something behind: $left"
grep -qx 'my own table' "$SYS/home/player/.local/share/kvikkari/Parhaat.txt" ||
  fail "remove and purge touched the player's play folder"
kept=$(ls "$SYS/var/lib/dpkg/info" | grep '^kvikkari[.:]') || kept= # grep: 1 when none
[ -z "$kept" ] || fail "dpkg still keeps files of the package: $kept"
step "ok ($(basename "$DEB"))"

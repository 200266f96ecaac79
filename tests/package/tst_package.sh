#!/usr/bin/env bash
# The .deb as apt and a player would meet it: the files it holds, what it
# asks apt for, and a launcher that sets up the play folder and starts the
# game there.
# Usage: tst_package.sh <cpack> <CPackConfig.cmake>
set -u
CPACK=$1
CONFIG=$2
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

"$CPACK" -G DEB --config "$CONFIG" -B "$WORK/out" >"$WORK/cpack.log" 2>&1 ||
  { cat "$WORK/cpack.log" >&2; fail "cpack did not make the package"; }
debs=("$WORK"/out/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one .deb, found: ${debs[*]}"
DEB=${debs[0]}
field() { dpkg-deb -f "$DEB" "$1"; }

# --- The control fields ---
arch=$(dpkg --print-architecture)
[ "$(field Package)" = kvikkari ] || fail "package name $(field Package)"
[ "$(field Architecture)" = "$arch" ] || fail "architecture $(field Architecture), dpkg says $arch"
[ "$(basename "$DEB")" = "kvikkari_$(field Version)_$arch.deb" ] || fail "file name $(basename "$DEB")"
[ "$(field Section)" = games ] || fail "section $(field Section)"
# Names only: "libfoo (>= 1), bar | baz" -> libfoo, bar, baz, one a line.
field Depends | tr ',|' '\n\n' | sed 's/(.*)//; s/^ *//; s/ *$//' | sed '/^$/d' >"$WORK/depends"
for want in '^timgm6mb-soundfont$' '^qt6-qpa-plugins$' '^libqt6widgets6' '^libfluidsynth[0-9]'; do
  grep -q "$want" "$WORK/depends" || fail "Depends lacks $want: $(field Depends)"
done

# --- The files ---
dpkg-deb -c "$DEB" | awk '{ print $NF }' | sed 's|^\./|/|; s|/$||' >"$WORK/files"
icons=/usr/share/icons/hicolor
for f in /usr/bin/kvikkari /usr/libexec/kvikkari/kvikkari /usr/libexec/kvikkari/kvikkari.sh \
  /usr/share/kvikkari/Parhaat.txt \
  /usr/share/kvikkari/Musa.mid /usr/share/applications/kvikkari.desktop \
  $icons/48x48/apps/kvikkari.png $icons/128x128/apps/kvikkari.png $icons/256x256/apps/kvikkari.png; do
  grep -qxF "$f" "$WORK/files" || fail "the package lacks $f"
done
# A Debian package must leave /usr/local to the administrator.
stray=$(grep -v -e '^/usr$' -e '^/usr/' "$WORK/files"; grep '^/usr/local' "$WORK/files")
[ -z "$stray" ] || fail "files outside /usr or in /usr/local: $stray"

ROOT=$WORK/root
dpkg-deb -x "$DEB" "$ROOT" || fail "dpkg-deb -x"
desktop=$ROOT/usr/share/applications/kvikkari.desktop
desktop-file-validate "$desktop" || fail "desktop-file-validate rejects the desktop entry"
grep -qx 'Exec=kvikkari' "$desktop" || fail "the desktop entry does not start the launcher"
grep -qx 'Icon=kvikkari' "$desktop" || fail "the desktop entry names another icon"
for size in 48 128 256; do
  what=$(file -b "$ROOT$icons/${size}x$size/apps/kvikkari.png")
  case $what in
  "PNG image data, $size x $size,"*) ;;
  *) fail "the ${size}x$size icon is: $what" ;;
  esac
done
case $(file -b "$ROOT/usr/libexec/kvikkari/kvikkari") in
ELF*executable*) ;;
*) fail "the packaged game is not a program: $(file -b "$ROOT/usr/libexec/kvikkari/kvikkari")" ;;
esac

# --- The launcher ---
launcher=$ROOT/usr/bin/kvikkari
[ -x "$launcher" ] || fail "the launcher is not executable"
! grep -n '@' "$launcher" || fail "the launcher still holds @ markers"
shipped=/usr/share/kvikkari

# The extracted launcher, run where it was extracted, with a stand-in game
# that tells where it was started.
cat >"$ROOT/usr/libexec/kvikkari/kvikkari" <<EOS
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
echo "package: ok ($(basename "$DEB"))"

#!/usr/bin/env bash
# Builds the game (Release) and its benchmark, starts a private X server and
# private sound servers with a null sink (PulseAudio, and PipeWire with its
# Pulse server), and prints the benchmark's figures: two whole games (with the
# music into /dev/null and without), the start-up time, and the music through
# each sound server for every installed General MIDI soundfont, with its share
# of the game's peak memory. Takes about a quarter of an hour; --quick runs
# every part for a few seconds only, to show that each works (its figures are
# rough). Options go to kvikkari_bench (e.g. --quick, --music-only,
# --games-only, --music-seconds 20).
set -euo pipefail
root=$(cd "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/.." && pwd)
bash "$root/scripts/deps.sh" bench
# A signal to this script stops the build too.
. "$root/scripts/build.sh"
build_tree kvikkari_bench
build="$root/build"
fail() {
  echo "bench.sh: $*" >&2
  exit 1
}
work=$(mktemp -d)
fdfile="$work/display"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp -noreset 3>"$fdfile" 2>"$work/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do [ -s "$fdfile" ] || ! kill -0 "${pids[-1]}" 2>/dev/null && break; sleep 0.1; done
[ -s "$fdfile" ] || fail "the private X server (Xvfb) did not start: $(tail -n 3 "$work/xvfb.log")"
export DISPLAY=":$(head -n1 "$fdfile")"
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d -p "$work")}"

# The sound server players have (PipeWire's Pulse server speaks the same
# protocol), here with a null sink so no sound card is needed. -n loads no
# system modules; as root it only warns that --system was not asked for.
mkdir -p "$work/pulse/home" "$work/pulse/runtime"
socket="$work/pulse/native"
HOME="$work/pulse/home" PULSE_RUNTIME_PATH="$work/pulse/runtime" \
  pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --disable-shm=yes \
  --log-level=error --log-target=stderr \
  -L "module-null-sink sink_name=kvikkari_bench rate=44100" \
  -L "module-native-protocol-unix auth-anonymous=1 socket=$socket" &
pulse=$!
pids+=("$pulse")
for _ in $(seq 300); do
  pactl --server="unix:$socket" info >/dev/null 2>&1 || ! kill -0 "$pulse" 2>/dev/null && break
  sleep 0.1
done
pactl --server="unix:$socket" info >/dev/null 2>&1 ||
  fail "the private PulseAudio server did not start (or did not answer within 30 s)"

# Every General MIDI soundfont Debian knows of (the alternatives of default-GM.sf2).
fonts=()
while IFS= read -r f; do [ -f "$f" ] && fonts+=(--soundfont "$f"); done \
  < <(update-alternatives --list default-GM.sf2 2>/dev/null || ls /usr/share/sounds/sf2/*.sf2)
echo "default-GM.sf2 is $(readlink -f /usr/share/sounds/sf2/default-GM.sf2); $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
"$build/bench/kvikkari_bench" --pulse-server "unix:$socket" --pulse-pid "$pulse" --server-name PulseAudio \
  "${fonts[@]}" "$@"
case " $* " in *" --games-only "* | *" --startup-only "*) exit 0 ;; esac

# The music again through PipeWire's Pulse server, as Debian 13 and the big
# desktops have it: PipeWire with its session manager on a private session
# bus, the null sink in PipeWire itself.
pw="$work/pipewire"
mkdir -p "$pw/home" "$pw/runtime/pulse" "$pw/config/pipewire/pipewire.conf.d"
chmod 700 "$pw/runtime"
# At PipeWire's own default rate (48 kHz), as desktops run it. The cycle is
# no shorter than the game's stream alone gets on a desktop (2048 frames):
# the recording's short latency would otherwise make it about 10 ms, which
# costs the server several times the processor, and which a server without
# real-time priority misses on a busy machine, playing silence instead.
cat >"$pw/config/pipewire/pipewire.conf.d/kvikkari-bench.conf" <<EOF
context.properties = { default.clock.min-quantum = 2048 }
context.objects = [
  { factory = adapter
    args = { factory.name = support.null-audio-sink node.name = kvikkari_bench media.class = Audio/Sink
             audio.position = [ FL FR ] } }
]
EOF
pwenv=(env -u DISPLAY HOME="$pw/home" XDG_RUNTIME_DIR="$pw/runtime" PULSE_RUNTIME_PATH="$pw/runtime/pulse"
  XDG_CONFIG_HOME="$pw/config" DBUS_SESSION_BUS_ADDRESS="unix:path=$pw/runtime/bus")
# Each program starts once the socket of the one it calls exists: on a busy
# machine the session manager gives up at once on a PipeWire not yet there.
# until_socket <path> <pid>: waits up to 30 s while that process lives.
until_socket() {
  for _ in $(seq 300); do
    [ -S "$1" ] || ! kill -0 "$2" 2>/dev/null && break
    sleep 0.1
  done
  [ -S "$1" ]
}
pwstarted=
"${pwenv[@]}" dbus-daemon --session --address="unix:path=$pw/runtime/bus" --nofork --nopidfile 2>/dev/null &
pids+=($!)
if until_socket "$pw/runtime/bus" "${pids[-1]}"; then
  "${pwenv[@]}" pipewire 2>"$pw/pipewire.log" &
  pids+=($!)
  if until_socket "$pw/runtime/pipewire-0" "${pids[-1]}"; then pwstarted=1; fi
fi
if [ -n "$pwstarted" ]; then
  "${pwenv[@]}" wireplumber 2>"$pw/wireplumber.log" &
  pids+=($!)
fi
"${pwenv[@]}" pipewire-pulse 2>"$pw/pipewire-pulse.log" &
pwpulse=$!
pids+=("$pwpulse")
pwsocket="unix:$pw/runtime/pulse/native"
# The session manager makes the only sink the default, where the game plays.
for _ in $(seq 300); do
  [ "$(pactl --server="$pwsocket" get-default-sink 2>/dev/null)" = kvikkari_bench ] && break
  sleep 0.1
done
if [ "$(pactl --server="$pwsocket" get-default-sink 2>/dev/null)" = kvikkari_bench ]; then
  "$build/bench/kvikkari_bench" --music-only --pulse-server "$pwsocket" --pulse-pid "$pwpulse" \
    --server-name PipeWire "${fonts[@]}" "$@"
else
  echo "music through PipeWire: not measured (PipeWire does not start here)"
  # Why, for whoever reads the run's log.
  for log in "$pw"/*.log; do
    [ -s "$log" ] && sed "s|^|bench.sh: $(basename "$log" .log): |" "$log" | tail -n 5 >&2
  done
fi

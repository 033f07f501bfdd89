#!/usr/bin/env bash
# Audio benchmarks, each against a reference run in the same script:
#   bash bench/audio/run.sh BUILD_DIR [RUNS] [SECONDS]
# Starts its own sound server (a null sink as speakers, a null source as microphone).
#
# Recording: one Solo recording through AudioRecorder against the bare graph of
# bench/BenchMedia.h, the recorder's own elements with its settings (40 ms source
# pieces, the writer's format, leaky queue, encoder, muxer, unbuffered file, system
# clock), both made by the same bench program. The CPU figure is the process's and the
# sound server's CPU seconds in a steady window of SECONDS that opens 3 s after the
# process starts, well after both have started; what starting costs (until the file
# has its first data) is its own figure. Three rounds, reference first, everything on
# the same cores.
# Stop: Stop to a closed file, against the bare graph ended by EOS the same way.
# Play: Play to the first buffer at the sink, against the least a player does with a
# ".wma" file (filesrc, asfdemux, avdec_wmav2, pulsesink: no type-finding); playbin
# set up as the player is printed beside them.
set -euo pipefail
build=$(cd "${1:?build folder}" && pwd)
runs=${2:-10}
seconds=${3:-30}
ninja -C "$build" bench_audio >/dev/null
work=$(mktemp -d)
. "$(dirname "$0")/../../scripts/private-pulse.sh"
. "$(dirname "$0")/../common.sh"
trap 'stop_private_pulse; rm -rf "$work"' EXIT

export XDG_RUNTIME_DIR=$work/runtime HOME=$work/home QT_QPA_PLATFORM=offscreen
mkdir -p "$HOME" "$work/out"
start_private_pulse "$XDG_RUNTIME_DIR"
taskset -pc "$bench_cpus" "$pulse" >/dev/null
bench=$build/bench/bench_audio
# Both sides find the plugin registry made before they are timed.
gst-inspect-1.0 avenc_wmav2 >/dev/null

settle=3
for round in 1 2 3; do
  for side in reference record; do
    mkdir -p "$work/out/$side$round"
    taskset -c "$bench_cpus" "$bench" "$side" $((settle + seconds + 1)) "$work/out/$side$round/" >"$work/$side$round.out" &
    window_cpu $! "$settle" "$seconds" "$pulse" >"$work/$side$round.cpu"
    wait $!
    read -r cpu server <"$work/$side$round.cpu"
    start=$(awk '/startup_cpu_seconds/ {print $2}' "$work/$side$round.out")
    echo "$side $cpu $server $start" >>"$work/rounds"
  done
done
figure() {  # side column
  awk -v s="$1" -v c="$2" '$1 == s {print $c}' "$work/rounds" | median
}
for side in record reference; do
  name=$([ "$side" = record ] && echo kiroda || echo "bare graph")
  printf '%s: %.3f s CPU, sound server %.3f s, in %d s of steady recording; start-up %.3f s CPU (medians of 3)\n' \
    "$name" "$(figure "$side" 2)" "$(figure "$side" 3)" "$seconds" "$(figure "$side" 4)"
done
awk -v k="$(figure record 2)" -v r="$(figure reference 2)" -v ks="$(figure record 3)" -v rs="$(figure reference 3)" 'BEGIN {
  printf "recording cpu ratio kiroda/bare graph: %.2f; with the sound server: %.2f (target <= 1.1)\n", k / r, (k + ks) / (r + rs) }'
for file in "$work"/out/record1/*.wma "$work/out/reference1/reference.wma"; do
  echo "size of $(basename "$file"): $(stat -c %s "$file") bytes"
done

mkdir -p "$work/out/stop"
pin "$bench" stop "$runs" "$work/out/stop/" | grep median
echo "(aim: stop under 150 ms)"

# A 10 s file like a recording, made offline.
gst-launch-1.0 -q audiotestsrc num-buffers=431 ! audio/x-raw,rate=44100,channels=2 ! audioconvert \
  ! avenc_wmav2 bitrate=64000 ! asfmux ! filesink location="$work/out/play.wma"
pin "$bench" play "$runs" "$work/out/play.wma" | grep median
echo "(aim: play under 150 ms)"

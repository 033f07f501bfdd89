#!/usr/bin/env bash
# Audio benchmarks, each against a reference run in the same script:
#   bash bench/audio/run.sh BUILD_DIR [RUNS]
# Starts its own sound server (a null sink as speakers, a null source as microphone).
set -euo pipefail
build=$(cd "${1:?build folder}" && pwd)
runs=${2:-10}
here=$(cd "$(dirname "$0")" && pwd)
ninja -C "$build" bench_audio >/dev/null
work=$(mktemp -d)
. "$(dirname "$0")/../../scripts/private-pulse.sh"
trap 'stop_private_pulse; rm -rf "$work"' EXIT

export XDG_RUNTIME_DIR=$work/runtime HOME=$work/home QT_QPA_PLATFORM=offscreen
mkdir -p "$HOME" "$work/out"
start_private_pulse "$XDG_RUNTIME_DIR"
bench=$build/bench/bench_audio
# Both sides find the plugin registry made before they are timed.
gst-inspect-1.0 avenc_wmav2 >/dev/null

seconds=10
# CPU time of whole processes, three of each side in turn, medians compared: the same
# capture and encoding by hand, ended by EOS, and one Solo recording through
# AudioRecorder, program start-up included.
for i in 1 2 3; do
  /usr/bin/time -f "%U %S" -a -o "$work/ref.time" timeout -s INT -k 5 "$seconds" gst-launch-1.0 -q -e \
    pulsesrc ! audioconvert ! audioresample ! audio/x-raw,rate=44100,channels=2 \
    ! avenc_wmav2 bitrate=64000 ! asfmux ! filesink location="$work/out/reference.wma" >/dev/null 2>&1 || true
  /usr/bin/time -f "%U %S" -a -o "$work/kiroda.time" "$bench" record "$seconds" "$work/out/"
done
median() { awk 'NF == 2 {print $1 + $2}' "$1" | sort -n | sed -n 2p; }
ref_cpu=$(median "$work/ref.time")
kiroda_cpu=$(median "$work/kiroda.time")
echo "cpu median of 3: kiroda ${kiroda_cpu}s, gst-launch ${ref_cpu}s for ${seconds}s of recording"
awk -v k="$kiroda_cpu" -v r="$ref_cpu" 'BEGIN { printf "cpu ratio kiroda/gst-launch: %.2f (target <= 1.1)\n", k / r }'

mkdir -p "$work/out/stop"
"$bench" stop "$runs" "$work/out/stop/" | grep median
echo "(aim: stop under 150 ms)"

# A 10 s file like a recording, made offline.
gst-launch-1.0 -q audiotestsrc num-buffers=431 ! audio/x-raw,rate=44100,channels=2 ! audioconvert \
  ! avenc_wmav2 bitrate=64000 ! asfmux ! filesink location="$work/out/play.wma"
"$bench" play "$runs" "$work/out/play.wma" | grep median
echo "(aim: play under 150 ms)"

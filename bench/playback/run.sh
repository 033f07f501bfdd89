#!/usr/bin/env bash
# Playback of a 30 s Video recording made by the program (VideoRecorder, the test rig's
# camera at 320 x 240 and a silent microphone): the whole program playing it in Video
# mode on an Xvfb display of its own, against playbin playing the same file into the
# same sound server with its picture converted and scaled to the view's 431 x 251 in
# one window: the same file, the same decoders, the same size drawn, the sound played.
# The figure is the CPU seconds of each process in a steady window of SECONDS that
# opens 5 s after it starts (the program presses Play 2.5 s after its start); three
# rounds, reference first, everything on the same cores; target: at most 1.2 times.
#   bench/playback/run.sh BUILD_DIR [SECONDS]
set -euo pipefail
build=$(cd "${1:?build folder}" && pwd)
seconds=${2:-20}
work=$(mktemp -d)
. "$(dirname "$0")/../../scripts/private-pulse.sh"
. "$(dirname "$0")/../common.sh"
trap 'stop_private_pulse; [ -n "${xvfb:-}" ] && kill "$xvfb"; rm -rf "$work"' EXIT
cmake --build "$build" --target bench_playback bench_video gstkirodafake >/dev/null

export XDG_RUNTIME_DIR=$work/runtime HOME=$work/home QT_QPA_PLATFORM=offscreen
export GST_PLUGIN_PATH=$build/gst-plugins KIRODA_FAKE_CAMERA=pattern:ball KIRODA_FAKE_CAMERA_SIZE=320x240
export DBUS_SYSTEM_BUS_ADDRESS=unix:path=$work/none
folder=$HOME/Documents/Kiroda/Video
mkdir -p "$folder"
start_private_pulse "$XDG_RUNTIME_DIR"
taskset -pc "$bench_cpus" "$pulse" >/dev/null
gst-inspect-1.0 kirodafakesrc >/dev/null
cpus=(taskset -c "$bench_cpus")

"$build/bench/bench_video" cpu 31 "$folder/" >/dev/null 2>&1
recording=$(ls "$folder"/*.wmv)
echo "the recording: $(ffprobe -v error -show_entries format=duration -of csv=p=0 "$recording") s, $(stat -c %s "$recording") bytes"

exec 3<> <(:)
"${cpus[@]}" Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
read -r display <&3
export DISPLAY=:$display

settle=5
for round in 1 2 3; do
  "${cpus[@]}" gst-launch-1.0 -q playbin uri="file://$recording" \
    video-sink="videoconvert ! videoscale ! video/x-raw,width=431,height=251 ! ximagesink" \
    audio-sink=pulsesink >/dev/null 2>&1 &
  pid=$!
  read -r reference _ < <(window_cpu "$pid" "$settle" "$seconds")
  kill -INT "$pid" && wait "$pid" || true
  QT_QPA_PLATFORM=xcb "${cpus[@]}" "$build/bench/bench_playback" $((settle + seconds)) >"$work/play.out" 2>/dev/null &
  pid=$!
  read -r program _ < <(window_cpu "$pid" "$settle" "$seconds")
  wait "$pid"
  awk -v k="$program" -v r="$reference" -v f="$(awk '/frames_painted/ {print $2}' "$work/play.out")" -v n="$round" \
      -v t="$seconds" 'BEGIN {
    printf "playback cpu (round %d): kiroda %.2f s, playbin %.2f s in %d s; ratio %.2f (%d frames painted in all)\n",
      n, k, r, t, k / r, f }' | tee -a "$work/rounds"
done
sed 's/.*ratio \([0-9.]*\).*/\1/' "$work/rounds" | median |
  awk '{printf "playback cpu ratio kiroda/playbin, median of 3: %.2f (target <= 1.2)\n", $1}'

#!/usr/bin/env bash
# Playback of 40 s recordings made by the program (VideoRecorder, the test rig's camera
# at 320 x 240 and a silent microphone): the whole program playing one in its window on
# an Xvfb display of its own, against playbin playing the same file.
#
# The reference does the program's work and no more: the same file through the same
# demuxer and decoders (playbin picks asfdemux, avdec_wmv2 and avdec_wmav2), the sound
# into the same sound server through pulsesink at its default latency, in time, and the
# picture converted and scaled to what the program draws in its 431 x 251 view: the
# 320 x 240 frame at its own proportions, 335 x 251, with black beside it (videoscale's
# borders), shown in one window by ximagesink on the same X server. Both sides are on
# the same cores, with the sound server and the X server; the figure is the CPU seconds
# of each whole process, all its threads, in a steady window of SECONDS that opens
# SETTLE s after it starts, once both have loaded their plugins and started to play (the
# program presses Play 2.5 s after its start); the servers' share is printed beside it,
# and the ratio once more with it. Rounds are interleaved, reference first, and the
# ratios' median is the figure.
#
# - Video: the program in Video mode playing a recording of the moving test picture
#   (target: at most 1.2 times playbin).
# - Video Tracing: the program in Video Tracing mode playing a recording of one face,
#   traced again as it plays, against playbin playing that file; and what the tracer
#   itself costs: the program playing the same file in Video mode, untraced, taken from
#   it, as a share of one core.
#   bench/playback/run.sh BUILD_DIR [SECONDS] [ROUNDS]
set -euo pipefail
build=$(cd "${1:?build folder}" && pwd)
seconds=${2:-25}
rounds=${3:-3}
work=$(mktemp -d)
. "$(dirname "$0")/../../scripts/private-pulse.sh"
. "$(dirname "$0")/../common.sh"
trap 'stop_private_pulse; [ -n "${xvfb:-}" ] && kill "$xvfb"; rm -rf "$work"' EXIT
cmake --build "$build" --target bench_playback bench_video gstkirodafake >/dev/null

export XDG_RUNTIME_DIR=$work/runtime QT_QPA_PLATFORM=offscreen
export GST_PLUGIN_PATH=$build/gst-plugins KIRODA_FAKE_CAMERA_SIZE=320x240
export DBUS_SYSTEM_BUS_ADDRESS=unix:path=$work/none
start_private_pulse "$XDG_RUNTIME_DIR"
taskset -pc "$bench_cpus" "$pulse" >/dev/null
gst-inspect-1.0 kirodafakesrc >/dev/null
cpus=(taskset -c "$bench_cpus")

# A home of its own for each recording: the mode's folder then lists it first.
HOME=$work/face "$build/bin/bench_playback" face "$work/face.png"
for kind in ball face; do
  folder=$work/$kind/Documents/Kiroda/Video
  mkdir -p "$folder"
  camera=pattern:ball
  [ "$kind" = face ] && camera=$work/face.png
  HOME=$work/$kind KIRODA_FAKE_CAMERA=$camera "$build/bench/bench_video" cpu 41 "$folder/" >/dev/null 2>&1
  recording=$(ls "$folder"/*.wmv)
  eval "${kind}_file=\$recording"
  echo "the $kind recording: $(ffprobe -v error -show_entries format=duration -of csv=p=0 "$recording") s, $(stat -c %s "$recording") bytes"
done
mkdir -p "$work/face/Documents/Kiroda/TVideo"
cp "$face_file" "$work/face/Documents/Kiroda/TVideo/"

exec 3<> <(:)
"${cpus[@]}" Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
read -r display <&3
export DISPLAY=:$display

settle=6
# reference FILE NAME: playbin's CPU seconds in the window, appended as "NAME CPU SERVERS".
reference() {
  "${cpus[@]}" gst-launch-1.0 -q playbin uri="file://$1" \
    video-sink="videoconvert ! videoscale ! video/x-raw,width=431,height=251,pixel-aspect-ratio=1/1 ! ximagesink" \
    audio-sink=pulsesink >/dev/null 2>&1 &
  local pid=$! cpu servers
  read -r cpu servers < <(window_cpu "$pid" "$settle" "$seconds" "$pulse" "$xvfb")
  kill -INT "$pid" && wait "$pid" || true
  echo "$2 $cpu $servers" >>"$work/figures"
}
# program KIND MODE NAME: the same for the program playing KIND's recording in MODE.
program() {
  HOME=$work/$1 QT_QPA_PLATFORM=xcb "${cpus[@]}" "$build/bin/bench_playback" "$2" $((settle + seconds)) \
    >"$work/play.out" 2>/dev/null &
  local pid=$! cpu servers
  read -r cpu servers < <(window_cpu "$pid" "$settle" "$seconds" "$pulse" "$xvfb")
  wait "$pid"
  echo "$3 $cpu $servers $(awk '/frames_painted/ {print $2}' "$work/play.out")" >>"$work/figures"
}
for round in $(seq "$rounds"); do
  reference "$ball_file" playbin-ball
  program ball video video
  reference "$face_file" playbin-face
  program face video untraced
  program face tracing tracing
  tail -5 "$work/figures" | awk -v n="$round" -v t="$seconds" '{ c[$1] = $2; s[$1] = $3; f[$1] = $4 } END {
    printf "round %d, CPU s in %d s (servers): playbin %.2f (%.2f), Video %.2f (%.2f, %d frames painted); ", n, t,
      c["playbin-ball"], s["playbin-ball"], c["video"], s["video"], f["video"]
    printf "face: playbin %.2f (%.2f), Video %.2f, Video Tracing %.2f (%.2f, %d frames painted)\n",
      c["playbin-face"], s["playbin-face"], c["untraced"], c["tracing"], s["tracing"], f["tracing"]
    printf "%s %s\n", "ratio-video", c["video"] / c["playbin-ball"] > "/dev/stderr"
    printf "%s %s\n", "ratio-video-servers", (c["video"] + s["video"]) / (c["playbin-ball"] + s["playbin-ball"]) > "/dev/stderr"
    printf "%s %s\n", "ratio-tracing", c["tracing"] / c["playbin-face"] > "/dev/stderr"
    printf "%s %s\n", "tracer", (c["tracing"] - c["untraced"]) / t * 100 > "/dev/stderr"
  }' 2>>"$work/ratios"
done
figure() { awk -v k="$1" '$1 == k {print $2}' "$work/ratios" | spread; }
echo "playback cpu ratio kiroda/playbin (Video): $(figure ratio-video) (target <= 1.2 for the median)"
echo "the same with the sound and X servers' CPU: $(figure ratio-video-servers)"
echo "playback cpu ratio kiroda/playbin (Video Tracing): $(figure ratio-tracing)"
echo "the playback tracer's own cost, % of one core: $(figure tracer)"

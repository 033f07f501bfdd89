#!/usr/bin/env bash
# Video benchmarks, each against a reference run in the same script:
#   bench/video/run.sh BUILD_DIR [MEMORY_ROUNDS] [SECONDS]
# Starts its own sound server (a null source as microphone) and uses the test rig's
# camera at 320x240, 30 frames/s. Everything runs on the same cores; each CPU figure is
# the CPU seconds of the process (and of the sound server, where it records) in a
# steady window of SECONDS that opens a few seconds after the process starts, when
# both sides have long started; three rounds, reference first, medians.
#
# - Preview + recording: VideoRecorder against the bare graph of bench/video/VideoBench
#   (the camera into a tee, the writer's sound branch, queue, encoders, muxer and
#   unbuffered file on the system clock, one display branch converting to the views'
#   BGRx), made by the same bench program; what starting costs (until the file has its
#   first data) is its own figure, and both files' picture counts are printed.
# - Preview on a screen: the whole program showing the Video and the Video Tracing
#   preview on an Xvfb display of its own against gst-launch-1.0 showing the camera in
#   one window of the view's 431 x 251 (the same capture, conversion and scaling to
#   the size the program draws; target: at most 1.3 times). The program runs from its
#   own folder, so the Video Tracing preview traces with the face detector; the
#   reference does not trace, so that figure holds the tracer's cost too (bench/tracing
#   gives it alone).
# - The views' making of one picture against GStreamer's converter making the same.
# - The first preview frame (from StartPreview, and from the Video mode button in the
#   program's window): the first run apart, then min/median/max.
# - Memory: the program's window switching through every mode and recording in each
#   recording mode, MEMORY_ROUNDS times; resident memory, open descriptors and threads
#   after the first round and after the last, and their growth per round.
set -euo pipefail
build=$(cd "${1:?build folder}" && pwd)
memory_rounds=${2:-20}
seconds=${3:-15}
work=$(mktemp -d)
. "$(dirname "$0")/../../scripts/private-pulse.sh"
. "$(dirname "$0")/../common.sh"
trap 'stop_private_pulse; [ -n "${xvfb:-}" ] && kill "$xvfb"; rm -rf "$work"' EXIT
cmake --build "$build" --target bench_video bench_video_mode bench_view_picture gstkirodafake >/dev/null

export XDG_RUNTIME_DIR=$work/runtime HOME=$work/home QT_QPA_PLATFORM=offscreen
export GST_PLUGIN_PATH=$build/gst-plugins KIRODA_FAKE_CAMERA=pattern:ball KIRODA_FAKE_CAMERA_SIZE=320x240
export DBUS_SYSTEM_BUS_ADDRESS=unix:path=$work/none
mkdir -p "$HOME/Documents" "$work/out"
start_private_pulse "$XDG_RUNTIME_DIR"
taskset -pc "$bench_cpus" "$pulse" >/dev/null
# Both sides then find the plugin registry made.
gst-inspect-1.0 kirodafakesrc >/dev/null
cpus=(taskset -c "$bench_cpus")

settle=3
for round in 1 2 3; do
  for side in reference cpu; do
    mkdir -p "$work/out/$side$round"
    "${cpus[@]}" "$build/bench/bench_video" "$side" $((settle + seconds + 1)) "$work/out/$side$round/" \
      >"$work/$side$round.out" 2>/dev/null &
    pid=$!
    read -r cpu server < <(window_cpu "$pid" "$settle" "$seconds" "$pulse")
    wait "$pid"
    echo "$side $cpu $server $(awk '/startup_cpu_seconds/ {print $2}' "$work/$side$round.out")" >>"$work/recording"
  done
done
figure() { awk -v s="$2" -v c="$3" '$1 == s {print $c}' "$1" | median; }
for side in cpu reference; do
  name=$([ "$side" = cpu ] && echo kiroda || echo "bare graph")
  printf 'preview + recording, %s: %.2f s CPU, sound server %.2f s, in %d s; start-up %.3f s CPU (medians of 3)\n' \
    "$name" "$(figure "$work/recording" "$side" 2)" "$(figure "$work/recording" "$side" 3)" "$seconds" \
    "$(figure "$work/recording" "$side" 4)"
done
# Both sides must have encoded about the same number of pictures for the ratio to hold
# (quietly: the reference file keeps the last packet asfmux writes, which ffprobe flags).
for file in "$work"/out/cpu1/*.wmv "$work/out/reference1/reference.wmv"; do
  frames=$(ffprobe -v quiet -count_frames -select_streams v -show_entries stream=nb_read_frames -of csv=p=0 "$file")
  echo "pictures encoded: $frames in $(basename "$file")"
done
awk -v k="$(figure "$work/recording" cpu 2)" -v r="$(figure "$work/recording" reference 2)" 'BEGIN {
  printf "preview + recording cpu ratio kiroda/bare graph: %.2f (target <= 1.3)\n", k / r }'

# The preview alone, drawn on a screen.
exec 3<> <(:)
# Large enough for the window at 2x (the webcam rows below).
"${cpus[@]}" Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
read -r display <&3
display=:$display
# The program shows its preview from 2.5 s after its start (bench_video_mode cpu).
settle=5
for round in 1 2 3; do
  DISPLAY=$display "${cpus[@]}" gst-launch-1.0 -q \
    kirodafakesrc source=pattern:ball width=320 height=240 ! videoconvert ! videoscale \
    ! video/x-raw,width=431,height=251 ! ximagesink >/dev/null 2>&1 &
  pid=$!
  read -r view_cpu _ < <(window_cpu "$pid" "$settle" "$seconds")
  kill -INT "$pid" && wait "$pid" || true
  for mode in video tracing; do
    DISPLAY=$display QT_QPA_PLATFORM=xcb "${cpus[@]}" "$build/bin/bench_video_mode" cpu "$mode" \
      $((settle + seconds)) >"$work/mode.out" 2>/dev/null &
    pid=$!
    read -r program_cpu _ < <(window_cpu "$pid" "$settle" "$seconds")
    wait "$pid"
    awk -v k="$program_cpu" -v f="$(awk '/frames_painted/ {print $2}' "$work/mode.out")" -v r="$view_cpu" \
        -v m="$mode" -v t="$seconds" -v n="$round" 'BEGIN {
      printf "preview cpu (%s, round %d): kiroda %.2f s, gst-launch %.2f s in %d s; ratio %.2f (%d frames painted in all)\n",
        m, n, k, r, t, k / r, f }' | tee -a "$work/preview.txt"
  done
done
for mode in video tracing; do
  grep "($mode," "$work/preview.txt" | sed 's/.*ratio \([0-9.]*\).*/\1/' | median |
    awk -v m="$mode" '{printf "preview cpu ratio (%s), median of 3: %.2f (target <= 1.3)\n", m, $1}'
done
# A USB webcam's format list (KIRODA_FAKE_CAMERA_FORMATS=uvc): the Video mode takes its
# MJPEG 1280x720 at 30 frames/s and decodes it. Against gst-launch-1.0 doing the same
# capture and jpegdec and showing one view, 431 x 251 at 1x, 862 x 502 at 2x
# (QT_SCALE_FACTOR=2 for the program); target: at most 1.3 times, the median of three
# rounds, and 25 pictures shown a second or more.
for scale in 1 2; do
  for round in 1 2 3; do
    DISPLAY=$display "${cpus[@]}" gst-launch-1.0 -q \
      kirodafakesrc source=pattern:ball width=1280 height=720 uvc=true \
      ! image/jpeg,width=1280,height=720,framerate=30/1 ! jpegdec ! videoconvert ! videoscale \
      ! video/x-raw,width=$((431 * scale)),height=$((251 * scale)) ! ximagesink >/dev/null 2>&1 &
    pid=$!
    read -r view_cpu _ < <(window_cpu "$pid" "$settle" "$seconds")
    kill -INT "$pid" && wait "$pid" || true
    DISPLAY=$display QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=$scale KIRODA_FAKE_CAMERA_FORMATS=uvc "${cpus[@]}" \
      "$build/bin/bench_video_mode" cpu video $((settle + seconds)) >"$work/mode.out" 2>/dev/null &
    pid=$!
    read -r program_cpu _ < <(window_cpu "$pid" "$settle" "$seconds")
    wait "$pid"
    awk -v k="$program_cpu" -v f="$(awk '/frames_painted/ {print $2}' "$work/mode.out")" -v r="$view_cpu" \
        -v s="$scale" -v t="$seconds" -v n="$round" -v a="$settle" 'BEGIN {
      printf "uvc preview cpu (%dx, round %d): kiroda %.2f s (%.1f pictures shown a second), gst-launch %.2f s in %d s; ratio %.2f\n",
        s, n, k, f / (a + t), r, t, k / r }' | tee -a "$work/uvc.txt"
  done
  grep "(${scale}x," "$work/uvc.txt" | sed 's/.*ratio \([0-9.]*\).*/\1/' | median |
    awk -v s="$scale" '{printf "uvc preview cpu ratio (%dx), median of 3: %.2f (target <= 1.3)\n", s, $1}'
done

# The views' own picture making against GStreamer's converter on the same frames.
pin "$build/bench/bench_view_picture" 300 | sed 's/^/view picture: /'

pin "$build/bench/bench_video" firstframe 11 | sed 's/^/first frame: /'
pin "$build/bin/bench_video_mode" 11 2>/dev/null | sed 's/^/first frame: /'

pin "$build/bin/bench_video_mode" memory "$memory_rounds" 2>/dev/null >"$work/memory.out"
awk '/^round/ { n = $2 + 0; r[n] = $4; f[n] = $6; t[n] = $8 } END {
  printf "memory after round 1: %d KiB resident, %d descriptors, %d threads\n", r[1], f[1], t[1]
  printf "memory after round %d: %d KiB resident, %d descriptors, %d threads\n", n, r[n], f[n], t[n]
  if (n > 1) printf "growth per round: %.0f KiB, %.1f descriptors, %.1f threads (target: none)\n",
    (r[n] - r[1]) / (n - 1), (f[n] - f[1]) / (n - 1), (t[n] - t[1]) / (n - 1) }' "$work/memory.out"

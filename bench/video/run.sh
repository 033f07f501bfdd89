#!/usr/bin/env bash
# Video benchmarks against a gst-launch-1.0 reference in the same run.
#   bench/video/run.sh BUILD_DIR [MEMORY_SECONDS] [DISPLAY_NUMBER]
# CPU of preview + recording against gst-launch-1.0; CPU of the whole program showing
# the Video and the Video Tracing preview on an Xvfb display of its own against
# gst-launch-1.0 showing the camera in one 431 x 251 window (target: at most 1.3 times,
# the median of three rounds);
# the views' making of one picture against GStreamer's converter making the same;
# the first preview frame (from StartPreview, and from the Video mode button in the
# program's window) and the resident memory of a long preview.
# Starts its own sound server (a null source as microphone) and uses the test rig's
# camera at 320x240, 30 frames/s.
set -euo pipefail
build=$(cd "${1:?build folder}" && pwd)
memory_seconds=${2:-600}
display=:${3:-152}
work=$(mktemp -d)
. "$(dirname "$0")/../../scripts/private-pulse.sh"
trap 'stop_private_pulse; [ -n "${xvfb:-}" ] && kill "$xvfb"; rm -rf "$work"' EXIT

export XDG_RUNTIME_DIR=$work/runtime HOME=$work/home QT_QPA_PLATFORM=offscreen
export GST_PLUGIN_PATH=$build/gst-plugins KIRODA_FAKE_CAMERA=pattern:ball KIRODA_FAKE_CAMERA_SIZE=320x240
mkdir -p "$HOME" "$work/out"
start_private_pulse "$XDG_RUNTIME_DIR"

seconds=10
# Both sides then find the plugin registry made.
gst-inspect-1.0 kirodafakesrc >/dev/null
# The same capture, encoding and one display branch, by hand; ended like a recording (EOS).
# avenc_wmv2 stamps its output 1000 hours late, so the muxer holds the pictures back
# behind the sound; without a queue that takes them all the camera would stall after a
# second and the reference would encode a tenth of the frames.
/usr/bin/time -f "%U %S" -o "$work/ref.time" timeout -s INT -k 5 "$seconds" gst-launch-1.0 -q -e \
  kirodafakesrc source=pattern:ball width=320 height=240 ! tee name=t \
  t. ! queue ! videoconvert ! avenc_wmv2 bitrate=700000 \
    ! queue max-size-buffers=0 max-size-bytes=0 max-size-time=0 ! mux.video_0 \
  pulsesrc device=microphone ! queue ! audioconvert ! audioresample ! audio/x-raw,channels=2,rate=44100 \
    ! avenc_wmav2 bitrate=64000 ! mux.audio_0 \
  asfmux name=mux ! filesink location="$work/out/reference.wmv" \
  t. ! queue ! videoconvert ! video/x-raw,format=BGRx ! fakesink sync=false || true
ref_cpu=$(awk 'NF == 2 {print $1 + $2}' "$work/ref.time")
kiroda_cpu=$("$build/bench/bench_video" cpu "$seconds" "$work/out/" | awk '/cpu_seconds/ {print $2}')
echo "cpu: kiroda ${kiroda_cpu}s, gst-launch ${ref_cpu}s for ${seconds}s of preview + recording"
# Both sides must have encoded about the same number of pictures for the ratio to hold
# (quietly: the reference file keeps the last packet asfmux writes, which ffprobe flags).
for file in "$work"/out/*.wmv; do
  frames=$(ffprobe -v quiet -count_frames -select_streams v -show_entries stream=nb_read_frames -of csv=p=0 "$file")
  echo "pictures encoded: $frames in $(basename "$file")"
done
awk -v k="$kiroda_cpu" -v r="$ref_cpu" 'BEGIN { printf "cpu ratio kiroda/gst-launch: %.2f (target <= 1.3)\n", k / r }'

# The preview alone, drawn on a screen.
Xvfb "$display" -screen 0 1280x1024x24 >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 50); do xdpyinfo -display "$display" >/dev/null 2>&1 && break; sleep 0.1; done
mkdir -p "$HOME/Documents"
# A single run swings by a sixth on this kind of machine: three rounds, each the
# reference then both modes, and the median of each mode's ratios.
seconds=15
for round in 1 2 3; do
  DISPLAY=$display /usr/bin/time -f "%U %S" -o "$work/view.time" timeout -s INT -k 5 "$seconds" gst-launch-1.0 -q \
    kirodafakesrc source=pattern:ball width=320 height=240 ! videoconvert ! videoscale \
    ! video/x-raw,width=431,height=251 ! ximagesink || true
  view_cpu=$(awk 'NF == 2 {print $1 + $2}' "$work/view.time")
  for mode in video tracing; do
    read -r program_cpu program_frames < <(DISPLAY=$display QT_QPA_PLATFORM=xcb DBUS_SYSTEM_BUS_ADDRESS=unix:path=$work/none \
      "$build/bench/bench_video_mode" cpu "$mode" "$seconds" 2>/dev/null |
      awk '/cpu_seconds/ {c = $2} /frames_painted/ {f = $2} END {print c, f}')
    awk -v k="$program_cpu" -v f="$program_frames" -v r="$view_cpu" -v m="$mode" -v t="$seconds" -v n="$round" 'BEGIN {
      printf "preview cpu (%s, round %d): kiroda %.2f s (%d frames painted), gst-launch %.2f s in %d s; ratio %.2f\n",
        m, n, k, f, r, t, k / r }' | tee -a "$work/preview.txt"
  done
done
for mode in video tracing; do
  grep "($mode," "$work/preview.txt" | awk '{print $NF}' | sort -n | sed -n 2p |
    awk -v m="$mode" '{printf "preview cpu ratio (%s), median of 3: %.2f (target <= 1.3)\n", m, $1}'
done
# A USB webcam's format list (KIRODA_FAKE_CAMERA_FORMATS=uvc): the Video mode takes its
# MJPEG 1280x720 at 30 frames/s and decodes it. Against gst-launch-1.0 doing the same
# capture and jpegdec and showing one view, 431 x 251 at 1x, 862 x 502 at 2x
# (QT_SCALE_FACTOR=2 for the program); target: at most 1.3 times, the median of three
# rounds, and 25 pictures shown a second or more.
for scale in 1 2; do
  for round in 1 2 3; do
    DISPLAY=$display /usr/bin/time -f "%U %S" -o "$work/uvc.time" timeout -s INT -k 5 "$seconds" gst-launch-1.0 -q \
      kirodafakesrc source=pattern:ball width=1280 height=720 uvc=true \
      ! image/jpeg,width=1280,height=720,framerate=30/1 ! jpegdec ! videoconvert ! videoscale \
      ! video/x-raw,width=$((431 * scale)),height=$((251 * scale)) ! ximagesink || true
    view_cpu=$(awk 'NF == 2 {print $1 + $2}' "$work/uvc.time")
    read -r program_cpu program_frames < <(DISPLAY=$display QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=$scale \
      KIRODA_FAKE_CAMERA_FORMATS=uvc DBUS_SYSTEM_BUS_ADDRESS=unix:path=$work/none \
      "$build/bench/bench_video_mode" cpu video "$seconds" 2>/dev/null |
      awk '/cpu_seconds/ {c = $2} /frames_painted/ {f = $2} END {print c, f}')
    awk -v k="$program_cpu" -v f="$program_frames" -v r="$view_cpu" -v s="$scale" -v t="$seconds" -v n="$round" 'BEGIN {
      printf "uvc preview cpu (%dx, round %d): kiroda %.2f s (%.1f pictures shown a second), gst-launch %.2f s in %d s; ratio %.2f\n",
        s, n, k, f / t, r, t, k / r }' | tee -a "$work/uvc.txt"
  done
  grep "(${scale}x," "$work/uvc.txt" | awk '{print $NF}' | sort -n | sed -n 2p |
    awk -v s="$scale" '{printf "uvc preview cpu ratio (%dx), median of 3: %.2f (target <= 1.3)\n", s, $1}'
done

# The views' own picture making against GStreamer's converter on the same frames.
"$build/bench/bench_view_picture" 300 | sed 's/^/view picture: /'

"$build/bench/bench_video" firstframe 11 | sed 's/^/first frame: /'
DBUS_SYSTEM_BUS_ADDRESS=unix:path=$work/none "$build/bench/bench_video_mode" 11 2>/dev/null | sed 's/^/first frame: /'
"$build/bench/bench_video" memory "$memory_seconds" | sed 's/^/memory: /'

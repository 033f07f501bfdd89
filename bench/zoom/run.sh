#!/usr/bin/env bash
# The traced whole view with the test rig's camera showing the astronaut's photo (4:3)
# at the camera's 1280 x 720, on an Xvfb display of its own:
# - sharpness: the view settled on the face against the same part of the photo scaled
#   with a Lanczos filter, mean absolute difference per channel; also for the 320 x 240
#   frames drawn unfiltered, as the view was drawn before (target: at most half); at 1x
#   and at 2x (QT_SCALE_FACTOR=2: the view's 862 x 502 device pixels against the photo
#   scaled to that size);
# - CPU of the traced preview at 640 x 480 and 1280 x 720 capture against gst-launch-1.0
#   doing the same capture, the 320 x 240 downscale and one 431 x 251 display branch
#   (target: at most 1.3 times).
#   bench/zoom/run.sh BUILD_DIR [SECONDS] [DISPLAY_NUMBER]
set -euo pipefail
build=$(cd "${1:?build folder}" && pwd)
seconds=${2:-20}
display=:${3:-151}
work=$(mktemp -d)
keep=${KEEP_IMAGES:-}
cleanup() {
  [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  [ -n "$keep" ] && cp "$work"/*.png "$keep"/ 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
cmake --build "$build" --target bench_zoom >/dev/null

export HOME=$work/home XDG_RUNTIME_DIR=$work/runtime QT_QPA_PLATFORM=xcb DISPLAY=$display
export GST_PLUGIN_PATH=$build/gst-plugins GST_REGISTRY=$work/registry.bin
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
Xvfb "$display" -screen 0 1280x1024x24 >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 50); do xdpyinfo -display "$display" >/dev/null 2>&1 && break; sleep 0.1; done
photo=$work/astronaut.png
/usr/bin/python3 - "$photo" <<'PY'
import sys
from PIL import Image
Image.open("/usr/lib/python3/dist-packages/skimage/data/astronaut.png").convert("RGB").crop((0, 0, 512, 384)).save(sys.argv[1])
PY
export KIRODA_FAKE_CAMERA=$photo
gst-inspect-1.0 kirodafakesrc >/dev/null  # both sides then find the registry made

for scale in 1 2; do
  QT_SCALE_FACTOR=$scale KIRODA_FAKE_CAMERA_SIZE=1280x720 "$build/bench/bench_zoom" sharpness "$build/bin" "$work" >"$work/source"
  /usr/bin/python3 - "$photo" "$work" $(awk '{print $2, $3, $4, $5}' "$work/source") "$scale" <<'PY'
import sys
from PIL import Image, ImageChops, ImageStat
photo, out = Image.open(sys.argv[1]), sys.argv[2]
left, top, width, height = map(int, sys.argv[3:7])
ratio = sys.argv[7]
view = Image.open(out + "/view.png").convert("RGB")
# The frames are the photo at 320 x 240.
scale = photo.width / 320
reference = photo.resize(view.size, Image.LANCZOS,
                         box=(left * scale, top * scale, (left + width) * scale, (top + height) * scale))
def mad(image, offset=(0, 0, 0)):
    # GStreamer's 8-bit conversion from YUV (the frames') leaves a picture a few levels
    # darker; the views convert their own. With offset, a picture's shift is taken out first.
    shifted = Image.merge("RGB", [band.point(lambda v, o=o: v - o) for band, o in zip(image.split(), offset)])
    return sum(ImageStat.Stat(ImageChops.difference(shifted, reference)).mean) / 3
def shift(image):
    return [a - b for a, b in zip(ImageStat.Stat(image).mean, ImageStat.Stat(reference).mean)]
view, before = view, Image.open(out + "/unfiltered.png").convert("RGB")
print(f"sharpness ({ratio}x): whole view settled on ({left}, {top}, {width}, {height}) of the 320 x 240 frame, drawn {view.width} x {view.height}")
print(f"sharpness ({ratio}x): colour shift of both against the photo: " + " ".join(f"{v:.1f}" for v in shift(view)))
for name, offset in (("as drawn", lambda i: (0, 0, 0)), ("without the colour shift", lambda i: [round(v) for v in shift(i)])):
    a, b = mad(view, offset(view)), mad(before, offset(before))
    print(f"sharpness ({ratio}x, {name}): mean absolute difference to the photo {a:.2f} now, {b:.2f} from unfiltered 320 x 240 frames; ratio {a / b:.2f} (target <= 0.5)")
PY
done

for size in 640x480 1280x720; do
  width=${size%x*} height=${size#*x}
  /usr/bin/time -f "%U %S" -o "$work/ref.time" timeout -s INT -k 5 "$seconds" gst-launch-1.0 -q \
    kirodafakesrc source="$photo" width="$width" height="$height" ! tee name=t \
    t. ! queue ! videoscale ! video/x-raw,width=320,height=240 ! fakesink sync=false \
    t. ! queue ! videoscale ! videoconvert ! video/x-raw,width=431,height=251 ! ximagesink || true
  ref=$(awk 'NF == 2 {print $1 + $2}' "$work/ref.time")
  # The same span of the traced preview, from its start; and of the preview alone, which
  # tells what the detector's four looks a second add.
  traced=$(KIRODA_FAKE_CAMERA_SIZE=$size "$build/bench/bench_zoom" cpu "$build/bin" "$seconds" | awk '/cpu_seconds/ {print $2}')
  alone=$(KIRODA_FAKE_CAMERA_SIZE=$size "$build/bench/bench_zoom" cpu "$build/bin" "$seconds" untraced |
    awk '/cpu_seconds/ {print $2}')
  awk -v k="$traced" -v a="$alone" -v r="$ref" -v s="$size" -v t="$seconds" 'BEGIN {
    printf "cpu at %s: kiroda traced %.2f s (untraced %.2f s), gst-launch %.2f s in %d s; ratio %.2f traced, %.2f untraced (target <= 1.3)\n",
      s, k, a, r, t, k / r, a / r }'
done

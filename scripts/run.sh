#!/usr/bin/env bash
# Installs what is missing, builds Kiroda and starts it.
#   scripts/run.sh               the real webcam and microphones
#   scripts/run.sh --simulated   the test rig's simulated camera (a moving test picture)
#                                and a private sound server with a 440 Hz microphone:
#                                PipeWire's where PipeWire is installed, PulseAudio otherwise
set -euo pipefail
cd "$(dirname "$0")/.."
simulated=false
[ "${1:-}" = "--simulated" ] && simulated=true
# Only what the program needs; the desktop's own sound server is left as it is.
bash scripts/install-deps.sh
server=pulse
if $simulated; then
  sound=(pulseaudio pulseaudio-utils)
  command -v pipewire >/dev/null && { server=pipewire; sound=(pipewire-pulse wireplumber pulseaudio-utils); }
  bash scripts/install-deps.sh --only "${sound[@]}" gstreamer1.0-tools
fi
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# Only what the program needs (its libraries and help file come with it, and the
# simulated camera); the tests build in scripts/test.sh.
targets=(kiroda facedetect MicArrayHelper)
$simulated && targets+=(gstkirodafake)
cmake --build build --target "${targets[@]}"

if $simulated; then
  runtime=$(mktemp -d)
  . scripts/private-pulse.sh
  trap 'stop_private_pulse; rm -rf "$runtime"' EXIT
  "start_private_$server" "$runtime" tone
  export PULSE_SERVER="unix:$runtime/pulse/native"
  export GST_PLUGIN_PATH="$PWD/build/gst-plugins${GST_PLUGIN_PATH:+:$GST_PLUGIN_PATH}"
  export KIRODA_FAKE_CAMERA="${KIRODA_FAKE_CAMERA:-pattern:ball}"
  build/bin/kiroda
else
  exec build/bin/kiroda
fi

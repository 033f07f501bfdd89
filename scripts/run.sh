#!/usr/bin/env bash
# Installs what is missing, builds Kiroda and starts it.
#   scripts/run.sh               the real webcam and microphones
#   scripts/run.sh --simulated   the test rig's simulated camera (a moving test picture)
#                                and a private sound server with a 440 Hz microphone
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# Only what the program needs (and the simulated camera); the tests build in scripts/test.sh.
targets=(kiroda facedetect MicArrayHelper)
[ "${1:-}" = "--simulated" ] && targets+=(gstkirodafake)
cmake --build build --target "${targets[@]}"

if [ "${1:-}" = "--simulated" ]; then
  runtime=$(mktemp -d)
  . scripts/private-pulse.sh
  trap 'stop_private_pulse; rm -rf "$runtime"' EXIT
  start_private_pulse "$runtime" tone
  export PULSE_SERVER="unix:$runtime/pulse/native"
  export GST_PLUGIN_PATH="$PWD/build/gst-plugins${GST_PLUGIN_PATH:+:$GST_PLUGIN_PATH}"
  export KIRODA_FAKE_CAMERA="${KIRODA_FAKE_CAMERA:-pattern:ball}"
  build/bin/kiroda
else
  exec build/bin/kiroda
fi

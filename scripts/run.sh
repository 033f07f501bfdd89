#!/usr/bin/env bash
# Installs what is missing, builds Kiroda and starts it.
#   scripts/run.sh               the real webcam and microphones
#   scripts/run.sh --simulated   the test rig's simulated camera (a moving test picture)
#                                and a private sound server with a 440 Hz microphone
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build

if [ "${1:-}" = "--simulated" ]; then
  runtime=$(mktemp -d)
  trap 'kill "${pulse_pid:-}" 2>/dev/null || true; rm -rf "$runtime"' EXIT
  printf '%s\n' "load-module module-native-protocol-unix" \
    "load-module module-null-sink sink_name=speakers" \
    "load-module module-sine-source source_name=microphone frequency=440" \
    "set-default-sink speakers" "set-default-source microphone" >"$runtime/default.pa"
  XDG_RUNTIME_DIR=$runtime pulseaudio -n --daemonize=no --exit-idle-time=-1 -F "$runtime/default.pa" \
    --log-level=error &
  pulse_pid=$!
  for _ in $(seq 50); do XDG_RUNTIME_DIR=$runtime pactl info >/dev/null 2>&1 && break; sleep 0.1; done
  export PULSE_SERVER="unix:$runtime/pulse/native"
  export GST_PLUGIN_PATH="$PWD/build/gst-plugins${GST_PLUGIN_PATH:+:$GST_PLUGIN_PATH}"
  export KIRODA_FAKE_CAMERA="${KIRODA_FAKE_CAMERA:-pattern:ball}"
  build/bin/kiroda
else
  exec build/bin/kiroda
fi

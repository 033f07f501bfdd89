#!/usr/bin/env bash
# The longest stall of the UI thread per command (Record, Stop, Play, Pause, Resume,
# seek, mode changes, Photo, a corrupt file played) in the program's own window, with
# the test rig's camera and a private sound server whose microphone plays a tone. The
# reference is the same window left idle for as long. Then each command of the sound and
# video modes once more with the sound server stopped (SIGSTOP) for a while. Target: 50 ms
# for every command on sound files and devices, also with the server stopped, 1 s for
# the corrupt file.
#   bench/uithread/run.sh [build folder]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
cmake --build "$build" --target bench_uithread gstkirodafake >/dev/null
work=$(mktemp -d)
. "$(dirname "$0")/../../scripts/private-pulse.sh"
trap 'stop_private_pulse; rm -rf "$work"' EXIT

export XDG_RUNTIME_DIR=$work/runtime HOME=$work/home XDG_CONFIG_HOME=$work/home/.config QT_QPA_PLATFORM=offscreen
export GST_PLUGIN_PATH=$build/gst-plugins KIRODA_FAKE_CAMERA=pattern:ball KIRODA_FAKE_CAMERA_SIZE=320x240
export DBUS_SYSTEM_BUS_ADDRESS=unix:path=$work/none
mkdir -p "$HOME/Documents"
start_private_pulse "$XDG_RUNTIME_DIR" tone
gst-inspect-1.0 kirodafakesrc >/dev/null
KIRODA_BENCH_SOUND_SERVER=$pulse "$build/bin/bench_uithread" 2>/dev/null

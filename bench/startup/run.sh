#!/usr/bin/env bash
# Start-up to the first painted frame, no devices and no session bus: Kiroda against a
# minimal Qt dialog built in the same tree; then Kiroda's idle resident memory in Solo
# mode.  Usage: bench/startup/run.sh [build folder] [runs]
#
# The reference is the smallest Qt Widgets program that shows a window of Kiroda's
# size: the same Qt, the same platform plugin, the same X server, the same empty
# environment, timed the same way (exec to the first paint event, read from the
# clock by the process itself). What Kiroda spends beyond it is its own start-up.
# Both run on the same cores as the X server, interleaved. There is no session bus:
# Kiroda must not start one (dbus-launch --autolaunch); the reference, which would start
# one for Qt's accessibility bridge, is given the address Kiroda gives itself then (the
# runtime folder's missing bus), so that neither pays for a bus.
set -euo pipefail
build=${1:-build}
runs=${2:-15}
cmake --build "$build" --target bench_kiroda_startup bench_minimal_dialog >/dev/null
. "$(dirname "$0")/../common.sh"

home=$(mktemp -d)
trap 'kill $xvfb 2>/dev/null; rm -rf "$home"' EXIT
exec 3<> <(:)
pin Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
read -r display <&3
mkdir -m 700 "$home/runtime"
export DISPLAY=:$display HOME=$home XDG_CONFIG_HOME=$home/.config XDG_RUNTIME_DIR=$home/runtime
export DBUS_SYSTEM_BUS_ADDRESS=unix:path=$home/none QT_QPA_PLATFORM=xcb
# A desktop without a session bus: nothing may start one.
unset KIRODA_FAKE_CAMERA GST_PLUGIN_PATH DBUS_SESSION_BUS_ADDRESS

measure() {  # program [environment], prints milliseconds to first paint
  local start end
  start=$(date +%s%N)
  end=$(env "${@:2}" taskset -c "$bench_cpus" "$1" 2>/dev/null | awk '/first-paint-ns/ {print $2}')
  awk -v s="$start" -v e="$end" 'BEGIN { printf "%.1f\n", (e - s) / 1e6 }'
}

# One of each first, not counted: the files both read are then in the page cache.
no_bus=DBUS_SESSION_BUS_ADDRESS=unix:path=$XDG_RUNTIME_DIR/bus
measure "$build/bench/bench_minimal_dialog" "$no_bus" >/dev/null
measure "$build/bench/bench_kiroda_startup" >/dev/null
for _ in $(seq "$runs"); do
  measure "$build/bench/bench_minimal_dialog" "$no_bus" >>"$home/minimal"
  measure "$build/bench/bench_kiroda_startup" >>"$home/kiroda"
done
echo "start-up to first paint, ms: kiroda $(spread <"$home/kiroda")"
echo "start-up to first paint, ms: minimal Qt dialog $(spread <"$home/minimal")"
awk -v k="$(median <"$home/kiroda")" -v m="$(median <"$home/minimal")" 'BEGIN {
  printf "start-up ratio of the medians: %.2f (target <= 1.5)\n", k / m }'
# dbus-launch --autolaunch notes the bus it started under $HOME.
for bus in "$home"/.dbus/session-bus/*; do
  [ -e "$bus" ] || continue
  echo "a session bus was started by autolaunch (dbus-launch)"
  pid=$(sed -n 's/^DBUS_SESSION_BUS_PID=//p' "$bus")
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
done
pin "$build/bench/bench_kiroda_startup" 3 2>/dev/null | awk '/idle-rss/ {print "idle resident memory in Solo mode: " $2 " " $3}'

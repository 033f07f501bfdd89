#!/usr/bin/env bash
# Start-up to the first painted frame, no devices: Kiroda against a minimal Qt dialog
# built in the same tree, 10 runs each, medians and their ratio; then Kiroda's idle
# resident memory in Solo mode.  Usage: bench/startup/run.sh [build folder]
set -euo pipefail
build=${1:-build}
cmake --build "$build" --target bench_kiroda_startup bench_minimal_dialog >/dev/null

home=$(mktemp -d)
trap 'kill $xvfb 2>/dev/null; rm -rf "$home"' EXIT
exec 3<> <(:)
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
read -r display <&3
mkdir -m 700 "$home/runtime"
export DISPLAY=:$display HOME=$home XDG_CONFIG_HOME=$home/.config XDG_RUNTIME_DIR=$home/runtime
export DBUS_SYSTEM_BUS_ADDRESS=unix:path=$home/none QT_QPA_PLATFORM=xcb
unset KIRODA_FAKE_CAMERA GST_PLUGIN_PATH

measure() {  # program, prints milliseconds to first paint
  local start end
  start=$(date +%s%N)
  end=$("$1" 2>/dev/null | awk '/first-paint-ns/ {print $2}')
  echo $(((end - start) / 1000))
}
median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }

kiroda_runs=() minimal_runs=()
for _ in $(seq 10); do
  minimal_runs+=("$(measure "$build/bench/bench_minimal_dialog")")
  kiroda_runs+=("$(measure "$build/bench/bench_kiroda_startup")")
done
k=$(printf '%s\n' "${kiroda_runs[@]}" | median)
m=$(printf '%s\n' "${minimal_runs[@]}" | median)
awk -v k="$k" -v m="$m" 'BEGIN {
  printf "start-up to first paint, median of 10: kiroda %.1f ms, minimal Qt dialog %.1f ms, ratio %.2f (target <= 1.5)\n",
         k / 1000, m / 1000, k / m }'
"$build/bench/bench_kiroda_startup" 3 2>/dev/null | awk '/idle-rss/ {print "idle resident memory in Solo mode: " $2 " " $3}'

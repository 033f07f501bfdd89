#!/usr/bin/env bash
# Reload of a folder of 1000 video recordings: with every thumbnail cached (median of
# 11 runs, longest UI stall) and with an empty cache (time to the shown list, time until
# every thumbnail is in), the latter against the same 1000 thumbnails made by hand in
# one process (bench_recordinglist reference): as many threads as the list's workers,
# each keeping one GStreamer graph for all its files as they do, decoding the picture
# only, taking the frame a second in, scaling it to 128 pixels and writing a PNG. The
# program's own work beyond that (the cache's names and keys, the list) is what the
# ratio shows; a process per file would show the cost of starting processes instead.
# Both run on the same cores, reference first.
# Usage: bench/recordinglist/run.sh [build folder]
set -euo pipefail
build=${1:-build}
cmake --build "$build" --target bench_recordinglist >/dev/null
. "$(dirname "$0")/../common.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/Video" "$work/cache" "$work/reference"
# One small recording like Kiroda's (320 x 240 WMV2 with WMA sound), copied under 1000 names.
ffmpeg -loglevel error -f lavfi -i testsrc=size=320x240:rate=30 -f lavfi -i sine=frequency=440 -t 3 \
  -c:v wmv2 -b:v 700k -c:a wmav2 -b:a 64k "$work/sample.wmv"
for i in $(seq 0 999); do
  cp "$work/sample.wmv" "$work/Video/$(date -d "2007-03-05 09:00:00 $i minutes" +%Y%m%d-%H%M%S).wmv"
done

# Both sides then find the plugin registry made.
gst-inspect-1.0 asfdemux >/dev/null
reference=$(QT_QPA_PLATFORM=offscreen pin "$build/bench/bench_recordinglist" reference "$work/Video/" "$work/reference/" 2>/dev/null)
out=$(XDG_CACHE_HOME=$work/cache QT_QPA_PLATFORM=offscreen pin "$build/bench/bench_recordinglist" "$work/Video/" 11 2>/dev/null)
get() { awk -v k="$1" '$1 == k {print $2}' <<<"$out"$'\n'"$reference"; }

echo "items listed: $(get items); thumbnails in the cache: $(ls "$work/cache/thumbnails/normal" | wc -l)"
echo "cached: reload median of 11 $(get warm-median-ms) ms (target < 150), longest UI stall $(get warm-stall-ms) ms (target <= 50)"
echo "empty cache: list shown after $(get cold-shown-ms) ms (target < 150), longest UI stall $(get cold-stall-ms) ms"
awk -v k="$(get cold-all-ms)" -v f="$(get reference-ms)" -v t="$(get reference-threads)" -v n="$(get reference-made)" 'BEGIN {
  printf "empty cache: every thumbnail in after %.0f ms; by hand (%d threads, %d made) %d ms; ratio %.2f\n", k, t, n, f, k / f }'

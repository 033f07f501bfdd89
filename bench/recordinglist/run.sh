#!/usr/bin/env bash
# Reload of a folder of 1000 video recordings: with every thumbnail cached (median of
# 11 runs, longest UI stall) and with an empty cache (time to the shown list, time until
# every thumbnail is in), the latter against ffmpegthumbnailer making the same 1000
# thumbnails with as many processes at a time as Kiroda has threads.
# Usage: bench/recordinglist/run.sh [build folder]
set -euo pipefail
build=${1:-build}
cmake --build "$build" --target bench_recordinglist >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/Video" "$work/cache" "$work/ffmpeg"
# One small recording like Kiroda's (320 x 240 WMV2 with WMA sound), copied under 1000 names.
ffmpeg -loglevel error -f lavfi -i testsrc=size=320x240:rate=30 -f lavfi -i sine=frequency=440 -t 3 \
  -c:v wmv2 -b:v 700k -c:a wmav2 -b:a 64k "$work/sample.wmv"
for i in $(seq 0 999); do
  cp "$work/sample.wmv" "$work/Video/$(date -d "2007-03-05 09:00:00 $i minutes" +%Y%m%d-%H%M%S).wmv"
done

threads=$(( $(nproc) < 4 ? $(nproc) : 4 ))
out=$(XDG_CACHE_HOME=$work/cache QT_QPA_PLATFORM=offscreen "$build/bench/bench_recordinglist" "$work/Video/" 11 2>/dev/null)
get() { awk -v k="$1" '$1 == k {print $2}' <<<"$out"; }

start=$(date +%s%N)
ls "$work/Video"/*.wmv | xargs -P "$threads" -I{} sh -c \
  'ffmpegthumbnailer -i "$1" -o "$2/$(basename "$1").png" -s 128 -t 00:00:01 2>/dev/null' _ {} "$work/ffmpeg"
ffmpeg_ms=$(( ($(date +%s%N) - start) / 1000000 ))

echo "items listed: $(get items); thumbnails in the cache: $(ls "$work/cache/thumbnails/normal" | wc -l)"
echo "cached: reload median of 11 $(get warm-median-ms) ms (target < 150), longest UI stall $(get warm-stall-ms) ms (target <= 50)"
echo "empty cache: list shown after $(get cold-shown-ms) ms (target < 150), longest UI stall $(get cold-stall-ms) ms"
awk -v k="$(get cold-all-ms)" -v f="$ffmpeg_ms" -v t="$threads" 'BEGIN {
  printf "empty cache: every thumbnail in after %.0f ms; ffmpegthumbnailer (%d at a time) %d ms; ratio %.2f\n", k, t, f, k / f }'

#!/usr/bin/env bash
# Face detection per 320 x 240 frame: libfacedetect.so's RCobj_detectfaces against
# OpenCV's detectMultiScale alone with the same settings on the same picture, medians
# of interleaved runs in one process, and their ratio.  Usage: bench/facedetect/run.sh [build folder]
set -euo pipefail
build=${1:-build}
cmake --build "$build" --target bench_facedetect >/dev/null
"$build/bench/bench_facedetect" "$build/bin" 201

#!/usr/bin/env bash
# What the live tracer adds to the live view: the process's CPU time over 30 s of
# preview alone, then over 30 s of preview with the tracer on a face, in one run, and
# the difference as a share of one core (target: at most 5 %).
# Usage: bench/tracing/run.sh [build folder] [seconds per phase]
set -euo pipefail
build=${1:-build}
cmake --build "$build" --target bench_tracing >/dev/null
export QT_QPA_PLATFORM=offscreen
export GST_PLUGIN_PATH="$build/gst-plugins" GST_REGISTRY="$build/gst-registry.bin" GST_REGISTRY_FORK=no
"$build/bench/bench_tracing" "$build/bin" "${2:-30}"

#!/usr/bin/env bash
# Fails when our code (program, tests, benchmarks) drops a GStreamer, GLib or libpulse
# reference by hand: every one is held by the holders of media/GstRef.h or
# platform/PulseRef.h, the only places that drop them.
# Usage: check_handles.sh SOURCE_ROOT
set -euo pipefail
root=${1:?source root}

# Not ours to hold this way: the test rig's camera is a GStreamer plugin of its own, an
# element written the GObject way and built without the program's libraries; the planted
# files are what this check is tested with.
outside=(
  tests/support/fakecamera
  tests/source/planted
)

gst_drops='\b(gst_object_unref|g_object_unref|gst_mini_object_unref|gst_caps_unref|gst_buffer_unref|g_free|gst_sample_unref|gst_message_unref|gst_event_unref|gst_query_unref|g_error_free|gst_structure_free|gst_iterator_free|gst_video_converter_free|g_strfreev)\('
# Main loops, contexts, operations, streams, property lists: each is given back with
# pa_<kind>_unref or pa_<kind>_free, a context after pa_context_disconnect.
pulse_drops='\bpa_([a-z_]+_unref|[a-z_]+_free|context_disconnect)\('

cd "$root"
sources=()
for dir in */; do
  dir=${dir%/}
  # A build folder holds no sources of ours.
  [ -e "$dir/CMakeCache.txt" ] && continue
  while IFS= read -r -d '' file; do
    for skip in "${outside[@]}"; do [[ $file == "$skip"/* ]] && continue 2; done
    sources+=("$file")
  done < <(find "$dir" -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \) -print0)
done

# Prints the lines of our sources other than holder that match drops; fails when there are any.
check() {
  local drops=$1 holder=$2 found=0
  for file in ${sources[@]+"${sources[@]}"}; do
    [ "$file" = "$holder" ] && continue
    if grep -nHE "$drops" "$file"; then found=1; fi
  done
  if [ $found -ne 0 ]; then
    echo "References dropped by hand above: hold them in the holders of $holder." >&2
    return 1
  fi
}

status=0
check "$gst_drops" media/GstRef.h || status=1
check "$pulse_drops" platform/PulseRef.h || status=1
exit $status

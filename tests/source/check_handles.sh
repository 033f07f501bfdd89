#!/usr/bin/env bash
# Fails when our code (program, tests, benchmarks) drops a GStreamer or GLib reference by
# hand: every one is held by the holders of media/GstRef.h, the only place that drops them.
# Usage: check_handles.sh SOURCE_ROOT
set -euo pipefail
root=${1:?source root}

# Not ours to hold this way: the test rig's camera is a GStreamer plugin of its own, an
# element written the GObject way and built without the program's libraries; the planted
# file is what this check is tested with.
outside=(
  tests/support/fakecamera
  tests/source/planted
)

drops='\b(gst_object_unref|g_object_unref|gst_mini_object_unref|gst_caps_unref|gst_buffer_unref|g_free|gst_sample_unref|gst_message_unref|gst_event_unref|gst_query_unref|g_error_free|gst_structure_free)\('

cd "$root"
found=0
for dir in */; do
  dir=${dir%/}
  # A build folder holds no sources of ours.
  [ -e "$dir/CMakeCache.txt" ] && continue
  while IFS= read -r -d '' file; do
    [ "$file" = media/GstRef.h ] && continue
    for skip in "${outside[@]}"; do [[ $file == "$skip"/* ]] && continue 2; done
    if grep -nHE "$drops" "$file"; then found=1; fi
  done < <(find "$dir" -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \) -print0)
done
if [ $found -ne 0 ]; then
  echo "References dropped by hand above: hold them in the holders of media/GstRef.h." >&2
  exit 1
fi

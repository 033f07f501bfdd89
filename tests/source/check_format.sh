#!/usr/bin/env bash
# Fails when a tracked source file of ours is not in the house's format, the one
# .clang-format at the root declares (the test camera plugin keeps its own, in its
# folder): names each such file with clang-format's first finding, and their count.
# `clang-format -i FILE...` puts them in shape.
# Usage: check_format.sh SOURCE_ROOT [CLANG_FORMAT]
set -euo pipefail
root=${1:?source root}
format=${2:-clang-format}

# The planted files are what this check is tested with.
outside=(tests/source/planted)

cd "$root"
files=()
while IFS= read -r -d '' file; do
  for skip in "${outside[@]}"; do [[ $file == "$skip"/* ]] && continue 2; done
  files+=("$file")
done < <(git ls-files -z -- '*.cpp' '*.h' '*.c')
if [ ${#files[@]} -eq 0 ]; then
  echo "no tracked sources under $root" >&2
  exit 2
fi

unformatted=0
for file in "${files[@]}"; do
  if ! findings=$("$format" --dry-run -Werror --ferror-limit=1 "$file" 2>&1); then
    unformatted=$((unformatted + 1))
    head -n 3 <<<"$findings"
  fi
done
if [ $unformatted -gt 0 ]; then
  echo "$unformatted of ${#files[@]} files are not in the house's format"
  exit 1
fi
echo "all ${#files[@]} files are in the house's format"

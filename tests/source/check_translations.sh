#!/usr/bin/env bash
# Fails when a translation under translations/ lacks a text of the program: lupdate reads
# the program's sources (and any extra files given) into a copy of each .ts, and the copy
# then holds no text left unfinished, nor one the program no longer has.
# With --update it brings the .ts files up to date instead: new texts come in unfinished,
# for Qt Linguist, and texts the program no longer has go.
# Usage: check_translations.sh SOURCE_ROOT LUPDATE [--update | EXTRA_SOURCE...]
set -euo pipefail
root=${1:?source root}
lupdate=${2:?lupdate}
shift 2
extra=("$@")

cd "$root"
sources=()
for dir in */; do
  dir=${dir%/}
  # A build folder holds no sources of ours; the tests and benchmarks show no texts.
  [ -e "$dir/CMakeCache.txt" ] && continue
  case $dir in tests | bench | translations) continue ;; esac
  while IFS= read -r -d '' file; do sources+=("$file"); done < <(find "$dir" \( -name '*.cpp' -o -name '*.h' \) -print0)
done

if [ "${extra[*]}" = "--update" ]; then
  for ts in translations/*.ts; do "$lupdate" -I . -locations none -no-obsolete "${sources[@]}" -ts "$ts"; done
  exit 0
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
for ts in translations/*.ts; do
  copy=$work/$(basename "$ts")
  cp "$ts" "$copy"
  if ! "$lupdate" -silent -I . -locations none "${sources[@]}" "${extra[@]}" -ts "$copy" >"$work/lupdate.log" 2>&1; then
    cat "$work/lupdate.log"
    exit 1
  fi
  # lupdate's warnings (a tr() it cannot place) are findings too.
  if [ -s "$work/lupdate.log" ]; then cat "$work/lupdate.log"; status=1; fi
  # One message a finding: its context and source text.
  python3 - "$ts" "$copy" <<'PY' || status=1
import sys, xml.etree.ElementTree as ET
name, copy = sys.argv[1], sys.argv[2]
faults = 0
for context in ET.parse(copy).getroot().iter("context"):
    for message in context.findall("message"):
        kind = message.find("translation").get("type")
        if kind in ("unfinished", "vanished", "obsolete"):
            what = "not translated" if kind == "unfinished" else "no longer in the program"
            print(f"{name}: {context.findtext('name')}: {message.findtext('source')!r} {what}")
            faults += 1
sys.exit(1 if faults else 0)
PY
done
exit $status

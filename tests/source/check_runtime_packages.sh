#!/usr/bin/env bash
# The run script installs only what the program needs: no sound-server daemon (a
# PipeWire desktop must not get PulseAudio's), no test framework, no X server or decoder
# of the test rig; the test script still installs all of them.
set -uo pipefail
deps=$1/scripts/install-deps.sh
runtime=$(bash "$deps" --print) || exit 1
all=$(bash "$deps" --print --tests) || exit 1
status=0
for p in pulseaudio pipewire pipewire-pulse wireplumber xvfb xdotool ffmpeg libgtest-dev libgmock-dev clang-format \
         python3-dbusmock appstream desktop-file-utils; do
  if grep -qx "$p" <<<"$runtime"; then echo "the run script installs the test package $p"; status=1; fi
  if ! grep -qx "$p" <<<"$all"; then echo "the test script does not install $p"; status=1; fi
done
# Every runtime package is also installed for the tests.
for p in $runtime; do
  grep -qx "$p" <<<"$all" || { echo "the test script does not install $p"; status=1; }
done
exit $status

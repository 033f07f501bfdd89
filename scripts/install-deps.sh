#!/usr/bin/env bash
# Installs the Debian packages Kiroda needs. Safe to run again: apt-get skips what is
# already there.
#   install-deps.sh               what building and running the program needs
#   install-deps.sh --tests       that and the whole test toolchain
#   install-deps.sh --only P...   just the packages named (the run script's simulated rig)
#   install-deps.sh --print [--tests]   prints the list instead of installing it
set -euo pipefail

# Building the program and running it on a desktop: no sound server of its own (the
# desktop has one, PipeWire or PulseAudio), no test tools.
runtime=(
  build-essential cmake pkg-config ninja-build
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqt6svg6 qt6-image-formats-plugins
  qt6-l10n-tools qt6-tools-dev qt6-translations-l10n
  libglib2.0-dev libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev libgstreamer-plugins-bad1.0-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  gstreamer1.0-plugins-bad gstreamer1.0-plugins-ugly gstreamer1.0-libav gstreamer1.0-pulseaudio gstreamer1.0-x
  libpulse-dev
  libopencv-objdetect-dev libopencv-imgproc-dev opencv-data
  xdg-utils adwaita-icon-theme fonts-dejavu-core fonts-dejavu-extra
  dbus
)

# The test rig: private sound servers, buses and X servers, the test frameworks, the
# decoders that check recordings, the validators of the desktop files, the sources'
# formatter, a screen reader's view of the window (the accessibility bus and its Python
# client).
tests=(
  gstreamer1.0-tools
  pulseaudio pulseaudio-utils pipewire pipewire-pulse wireplumber
  dbus-x11 xvfb xdotool x11-utils
  libgtest-dev libgmock-dev
  python3-dbusmock python3-skimage python3-pil ffmpeg ffmpegthumbnailer
  appstream desktop-file-utils clang-format
  at-spi2-core python3-pyatspi
)

packages=("${runtime[@]}")
print=false
while [ $# -gt 0 ]; do
  case $1 in
    --tests) packages+=("${tests[@]}") ;;
    --print) print=true ;;
    --only) shift; packages=("$@"); break ;;
    *) echo "install-deps.sh: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done
if $print; then
  printf '%s\n' "${packages[@]}"
  exit 0
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

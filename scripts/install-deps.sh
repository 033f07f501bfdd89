#!/usr/bin/env bash
# Installs the Debian packages Kiroda needs to build, run and test.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail

packages=(
  build-essential cmake pkg-config ninja-build
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqt6svg6 qt6-image-formats-plugins
  libglib2.0-dev libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev libgstreamer-plugins-bad1.0-dev
  gstreamer1.0-tools gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  gstreamer1.0-plugins-bad gstreamer1.0-plugins-ugly gstreamer1.0-libav gstreamer1.0-pulseaudio gstreamer1.0-x
  libpulse-dev pulseaudio pulseaudio-utils pipewire pipewire-pulse wireplumber
  libopencv-objdetect-dev libopencv-imgproc-dev opencv-data
  xdg-utils adwaita-icon-theme fonts-dejavu-core fonts-dejavu-extra
  dbus dbus-x11 xvfb xdotool x11-utils
  libgtest-dev libgmock-dev
  python3-dbusmock python3-skimage python3-pil ffmpeg ffmpegthumbnailer
)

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

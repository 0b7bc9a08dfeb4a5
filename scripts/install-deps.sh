#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Tessaro and Stampwell need.
# Only what is missing is installed; apt-get update runs only when something is.
set -euo pipefail

PACKAGES=(
  # build
  cmake ninja-build ccache pkg-config g++ make
  # Qt 5
  qtbase5-dev qtbase5-dev-tools qttools5-dev qttools5-dev-tools libqt5svg5-dev libqt5svg5
  qt5-image-formats-plugins libqt5opengl5-dev
  # imaging and algorithms
  libopencv-dev libfreeimage-dev libraw-dev libgmic-dev libdlib-dev libdlib-data libtiff-dev libpng-dev
  libexiv2-dev
  # headless GUI and OpenGL tests
  xvfb xauth libgl1-mesa-dri libegl-mesa0
  # fonts and test tools
  fonts-dejavu-core fonts-liberation2 poppler-utils libimage-exiftool-perl
  # a virtual PDF printer for the print program's test through a real queue
  cups cups-bsd printer-driver-cups-pdf
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing missing packages: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"

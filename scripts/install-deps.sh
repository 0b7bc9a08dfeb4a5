#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Tessaro and Stampwell need.
# Only what is missing is installed; apt-get update runs only when something is.
set -euo pipefail

PACKAGES=(
  # build
  cmake ninja-build ccache pkg-config g++ make
  # Qt 5
  qtbase5-dev qtbase5-dev-tools qttools5-dev qttools5-dev-tools libqt5svg5-dev libqt5svg5
  qt5-image-formats-plugins libqt5opengl5-dev libxcb1-dev
  # imaging and algorithms
  libopencv-dev libfreeimage-dev libraw-dev libgmic-dev libdlib-dev libdlib-data libtiff-dev libpng-dev
  libexiv2-dev
  # headless GUI and OpenGL tests
  xvfb xauth libgl1-mesa-dri libegl-mesa0
  # fonts and test tools
  fonts-dejavu-core fonts-liberation2 poppler-utils libimage-exiftool-perl
  # certificates of the local HTTPS server in the network tests
  openssl
  # a virtual PDF printer for the print program's test through a real queue
  cups cups-bsd printer-driver-cups-pdf
)
# Callers may ask for more (the benchmarks add the libvips reference chain).
PACKAGES+=("$@")

# Real photos for the renderer parity and restoration tests, taken from python3-skimage's data
# folder without installing the package (and its scipy dependencies). Kept in .testdata/, never
# committed.
fetch_test_photos() {
  local root dest tmp
  root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
  dest="$root/.testdata"
  local photos=(astronaut coffee camera chelsea motorcycle_left) missing=0 p
  for p in "${photos[@]}"; do
    [ -f "$dest/$p.png" ] || missing=1
  done
  if [ "$missing" -eq 0 ]; then
    return 0
  fi
  tmp="$(mktemp -d)"
  if (cd "$tmp" && apt-get download python3-skimage >/dev/null 2>&1); then
    dpkg -x "$tmp"/python3-skimage_*.deb "$tmp/x"
    mkdir -p "$dest"
    for p in "${photos[@]}"; do
      cp "$tmp/x/usr/lib/python3/dist-packages/skimage/data/$p.png" "$dest/" || true
    done
  else
    echo "python3-skimage could not be downloaded: the photo parity tests will skip" >&2
  fi
  rm -rf "$tmp"
}
fetch_test_photos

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

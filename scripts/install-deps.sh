#!/usr/bin/env bash
# Installs the Debian 12 packages the project needs to build, run, test and package (dpkg-dev computes the
# package's dependencies; the validators and lintian check the installed files and the package).
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache lld pkg-config clang-format
  qt6-base-dev qt6-webengine-dev qt6-webchannel-dev qt6-multimedia-dev qt6-svg-dev
  libspeechd-dev speech-dispatcher speech-dispatcher-espeak-ng
  libqt6svg6 qt6-image-formats-plugins libgl-dev
  libcurl4-openssl-dev libsqlite3-dev libminizip-dev zlib1g-dev libplist-dev libssl-dev
  librlottie-dev qtkeychain-qt6-dev libicu-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev
  gnome-keyring dbus dbus-x11 xvfb x11-utils imagemagick xdotool fonts-dejavu-core
  ffmpeg gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad gstreamer1.0-libav
  gstreamer1.0-pulseaudio pulseaudio libjpeg-turbo-progs
  dpkg-dev desktop-file-utils appstream lintian curl gdb
)

missing=()
for pkg in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$pkg")
  fi
done
if ((${#missing[@]} == 0)); then
  exit 0
fi

SUDO=""
if [[ $(id -u) -ne 0 ]]; then
  SUDO="sudo"
fi
echo "Installing: ${missing[*]}"
$SUDO apt-get update -q
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"

#!/usr/bin/env bash
# Installs every Debian package that building, testing and running Velmora needs.
# Safe to run again: it only calls apt-get when something is missing.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config
  libgtest-dev googletest
  libdcmtk-dev dcmtk
  libopenjp2-7-dev libopenjp2-tools openjph-tools
  libgdcm-tools
  libopencv-dev
  libpng-dev libjpeg62-turbo-dev libtiff-dev libgif-dev
  libwxgtk3.2-dev libcairo2-dev
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev
  libcurl4-openssl-dev nlohmann-json3-dev
  orthanc orthanc-dicomweb
  libzip-dev libpoppler-cpp-dev
  dicom3tools
  xvfb xauth openbox
  dpkg-dev fakeroot file lintian shared-mime-info desktop-file-utils appstream librsvg2-bin libglib2.0-bin
  libx11-dev man-db
  time
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the program need.
# Quick no-op when everything is already present.
set -euo pipefail

packages=(
  build-essential cmake ninja-build lld pkg-config git python3
  qtbase5-dev libqt5svg5-dev libqt5opengl5-dev
  libqt5sql5-sqlite libsqlite3-dev libqt5serialport5-dev
  qttools5-dev qttools5-dev-tools qttranslations5-l10n
  libqwt-qt5-dev libqcustomplot-dev
  libspdlog-dev zlib1g-dev libdeflate-dev libxlsxwriter-dev
  libbz2-dev liblz4-dev
  python3-rosbag
  libbenchmark-dev
  clang-14 libclang-rt-14-dev
  fonts-wqy-microhei
  xvfb xauth xdotool libxcb1-dev
  openbox x11-utils
  openssl
  mariadb-server libqt5sql5-mysql
  python3-openpyxl
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  sudo=()
else
  sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"

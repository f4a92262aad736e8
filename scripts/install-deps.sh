#!/usr/bin/env bash
# Installs what the build and the tests need on a Debian 12 machine and
# generates the locales the tests use. Safe to run again.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  clang libclang-rt-14-dev clang-format
  googletest libgtest-dev libgmock-dev
  openjdk-17-jdk-headless
  locales
  util-linux procps
  systemd
  libgtk-3-dev xvfb xauth x11-utils x11-apps xdotool imagemagick
  weston libopenjfx-java libopenjfx-jni
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

if [ "${#missing[@]}" -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi

# Locales used by the tests of the Russian messages.
for loc in ru_RU.UTF-8 de_DE.UTF-8 en_US.UTF-8; do
  name="${loc%%.*}"
  if ! locale -a 2>/dev/null | grep -qi "^${name}\.utf-\?8$"; then
    echo "Generating locale $loc"
    $SUDO localedef -i "$name" -f UTF-8 "$loc"
  fi
done

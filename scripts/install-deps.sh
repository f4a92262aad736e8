#!/usr/bin/env bash
# Installs what is missing on a Debian 12 machine. Safe to run again.
#   install-deps.sh           what building the programs and running the
#                             sample service needs: compiler, CMake, Ninja
#                             and JDK 17
#   install-deps.sh --tests   that, and what the tests need: GoogleTest,
#                             clang with its sanitizer and fuzzer runtimes,
#                             clang-format, GTK 3 with X and Wayland test
#                             servers and JavaFX, systemd with
#                             systemd-nspawn, setfacl; also generates the
#                             locales the tests use
set -euo pipefail

usage() {
  echo "usage: $0 [--tests]" >&2
  exit 2
}

tests=0
case "$#:${1:-}" in
  0:) ;;
  1:--tests) tests=1 ;;
  *) usage ;;
esac

packages=(
  build-essential cmake ninja-build
  openjdk-17-jdk-headless
)
if [ "$tests" = 1 ]; then
  packages+=(
    pkg-config
    clang libclang-rt-14-dev clang-format
    googletest libgtest-dev libgmock-dev
    locales
    util-linux procps acl
    systemd systemd-container
    libgtk-3-dev xvfb xauth x11-utils x11-apps xdotool imagemagick
    weston libopenjfx-java libopenjfx-jni
  )
fi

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
else
  echo "Nothing to install: all ${#packages[@]} packages are present."
fi

if [ "$tests" = 1 ]; then
  # Locales used by the tests of the Russian messages.
  for loc in ru_RU.UTF-8 de_DE.UTF-8 en_US.UTF-8; do
    name="${loc%%.*}"
    if ! locale -a 2>/dev/null | grep -qi "^${name}\.utf-\?8$"; then
      echo "Generating locale $loc"
      $SUDO localedef -i "$name" -f UTF-8 "$loc"
    fi
  done
fi

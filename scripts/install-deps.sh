#!/usr/bin/env bash
# Installs every Debian package that building, testing and running Tessaro needs.
#   install-deps.sh              what building, testing and running need
#   install-deps.sh --sanitize   also clang, its sanitizer and fuzzer runtime and its linker, for the
#                                sanitised build and the fuzz targets (scripts/test.sh --sanitize,
#                                scripts/fuzz.sh)
#   install-deps.sh --fonts      prints the font packages it installs, one a line, and installs nothing
#                                (scripts/fresh-fonts.sh shows the window tests only these fonts)
# Safe to run again: packages already present are left alone.
set -euo pipefail

# The only fonts a fresh machine has: the window tests measure text in DejaVu Sans, and the fallback font
# draws what it lacks (Chinese and Japanese).
font_packages=(fonts-dejavu-core fonts-droid-fallback)
if [ "${1:-}" = "--fonts" ]; then
    printf '%s\n' "${font_packages[@]}"
    exit 0
fi

packages=(
    build-essential cmake ninja-build ccache pkg-config git
    nlohmann-json3-dev libsimdjson-dev libssl-dev libfmt-dev libpcre2-dev libicu-dev
    qt6-base-dev qt6-svg-dev qt6-multimedia-dev qt6-qpa-plugins qt6-translations-l10n libgl-dev desktop-file-utils
    # Qt 6.4's media backend on Debian 12 is GStreamer, and packages recommend its plugins only: without
    # them the sample preview could not play.
    gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-pulseaudio
    "${font_packages[@]}"
    adwaita-icon-theme
    libgtest-dev libgmock-dev libbenchmark-dev
)
if [ "${1:-}" = "--sanitize" ]; then
    packages+=(clang libclang-rt-14-dev lld)
fi

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
    as_root=()
else
    as_root=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -q
"${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"

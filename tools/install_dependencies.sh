#!/usr/bin/env bash
# Installs the Debian packages the build, the tools and the tests need, when any is missing.
# Usage: tools/install_dependencies.sh [more packages...]   (other scripts name what only they need)
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config git
  nlohmann-json3-dev libssl-dev
  libavcodec-dev libavformat-dev libavutil-dev libswscale-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xorriso libwim-dev ffmpeg python3
  libsdl2-dev libimgui-dev libfreetype-dev libfontconfig-dev fonts-open-sans
  xvfb xdotool imagemagick procps bindfs
  x11-xserver-utils x11-utils openbox matchbox-window-manager fonts-noto-cjk weston
  "$@"
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
echo "Installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
# Wait for another install (a second script run at the same time) instead of failing on its lock.
lock_wait=(-o DPkg::Lock::Timeout=900)
"${sudo_cmd[@]}" apt-get "${lock_wait[@]}" update -q
"${sudo_cmd[@]}" apt-get "${lock_wait[@]}" install -y -q --no-install-recommends "${missing[@]}"

#!/usr/bin/env bash
# Builds SDL2 as a static library from Debian's source package for the self-contained Linux release: the wizard's
# video, events and game controllers, with every display, input and desktop library (X11, Wayland, libdecor,
# KMS, udev, D-Bus, OpenGL, Vulkan) loaded at run time when present, so the executable names none of them.
# Debian's own build links them, which a release for SteamOS and other distributions cannot.
#
# Usage: tools/build_sdl2.sh [--cache <folder>] [--jobs <n>]
# Prints the prefix (include/SDL2, lib/libSDL2.a, lib/pkgconfig/sdl2.pc) as the last line of standard output.
# The cache is the one of tools/build_ffmpeg.sh: --cache, else $TESSAVON_FFMPEG_CACHE, else
# ${XDG_CACHE_HOME:-$HOME/.cache}/tessavon/ffmpeg.
set -euo pipefail
exec 3>&1 1>&2
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
usage() {
  echo "Usage: tools/build_sdl2.sh [--cache <folder>] [--jobs <n>]"
  exit 2
}
source "$root/tools/debian_sources.sh"
read_build_options "$@"

# libsdl2-dev brings the headers of everything SDL loads at run time.
"$root/tools/install_dependencies.sh" build-essential pkg-config dpkg-dev xz-utils libsdl2-dev
debian_source_versions libsdl2
version="${source_version[libsdl2]}"

sdl_config=(
  --enable-static --disable-shared --with-pic --disable-rpath --disable-sdl2-config
  --disable-audio --disable-video-directfb --disable-video-rpi --disable-video-vivante --disable-video-opengles1
  --disable-hidapi-libusb --disable-joystick-mfi ac_cv_header_libunwind_h=no
  --enable-video-x11 --enable-x11-shared --enable-video-wayland --enable-wayland-shared
  --enable-libdecor --enable-libdecor-shared --enable-video-kmsdrm --enable-kmsdrm-shared
  --enable-video-opengl --enable-video-opengles --enable-video-opengles2 --enable-video-vulkan
  --enable-libudev --enable-dbus --enable-ibus --enable-fcitx --enable-hidapi --enable-hidapi-joystick
)
recipe="$(printf '%s\n' "prefix layout 2" "libsdl2 $version" "sdl2 ${sdl_config[*]}" "$(gcc --version | head -n 1)")"
key="$(printf '%s' "$recipe" | sha256sum | cut -c1-12)"
prefix="$cache/linux-sdl2-$version-$key"

if begin_cached_build "$prefix"; then
  echo "SDL2 $version: cached in $prefix"
  echo "$prefix" >&3
  exit 0
fi
echo "Building SDL2 $version in $work ($jobs jobs)"
fetch_sources libsdl2
source_folder="$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'libsdl2-*')"
(
  mkdir -p "$work/sdl2-build"
  cd "$work/sdl2-build"
  logged sdl2-configure "$source_folder/configure" --prefix="$prefix" "${sdl_config[@]}"
  # Every library SDL would otherwise link must be loaded at run time instead.
  for shared in X11 WAYLAND KMSDRM; do
    grep -q "define SDL_VIDEO_DRIVER_${shared}_DYNAMIC " include/SDL_config.h ||
      { echo "SDL2 would link the $shared libraries: their headers are missing"; exit 1; }
  done
  logged sdl2-build make -j"$jobs"
  logged sdl2-install make install
)
mkdir -p "$prefix/share/licenses"
cp "$source_folder/LICENSE.txt" "$prefix/share/licenses/SDL2-LICENSE.txt"
printf '%s\n' "$recipe" >"$prefix/recipe.txt"
finish_cached_build
echo "SDL2 $version built in $(($(date +%s) - build_started)) s: $prefix"
echo "$prefix" >&3

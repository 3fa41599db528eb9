#!/usr/bin/env bash
# Builds the static FFmpeg 5.1 and x264 that tessavon-setup links, from Debian's own source packages, with only
# the components the program uses, and keeps the result in a cache so that a second build reuses it.
#
# Usage: tools/build_ffmpeg.sh <linux|windows> [--cache <folder>] [--jobs <n>]
# Prints the prefix (include/, lib/*.a, lib/pkgconfig/) as the last line of standard output; everything else
# goes to standard error. Give that prefix to CMake: -DTESSAVON_FFMPEG_PREFIX=<prefix>.
#
# The cache folder is --cache, else $TESSAVON_FFMPEG_CACHE, else ${XDG_CACHE_HOME:-$HOME/.cache}/tessavon/ffmpeg.
# Each prefix in it is named after the target, the two source versions and a digest of the whole recipe (the
# configure lines, the flags, the compilers), so a change of any of them builds a new one.
set -euo pipefail
exec 3>&1 1>&2
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

usage() {
  echo "Usage: tools/build_ffmpeg.sh <linux|windows> [--cache <folder>] [--jobs <n>]"
  exit 2
}
[ $# -ge 1 ] || usage
target="$1"
shift
case "$target" in linux | windows) ;; *) usage ;; esac
source "$root/tools/debian_sources.sh"
read_build_options "$@"

tools_needed=(build-essential nasm pkg-config dpkg-dev xz-utils)
if [ "$target" = windows ]; then
  tools_needed+=(gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64)
fi
"$root/tools/install_dependencies.sh" "${tools_needed[@]}"

debian_source_versions ffmpeg x264
ffmpeg_version="${source_version[ffmpeg]}"
x264_version="${source_version[x264]}"
case "$ffmpeg_version" in
  5.1.*) ;;
  *) echo "Debian's ffmpeg source is $ffmpeg_version; the program is written for FFmpeg 5.1"; exit 1 ;;
esac

# What the program uses and nothing else: its decoders, encoders, the MP4 muxer and demuxer, the file
# protocol and the scaler. --disable-autodetect keeps out every library the machine happens to have, so
# threads are named explicitly. The flags match Debian's builds (FFmpeg's own -O3, x264 at Debian's -O2, the
# Debian revision in FFmpeg's version text), so the movies are the bytes Debian's libraries write.
ffmpeg_config=(
  --extra-version="${ffmpeg_version#*-}"
  --enable-static --disable-shared --enable-gpl --disable-debug
  --disable-autodetect --disable-everything --disable-programs --disable-doc --disable-network
  --disable-avdevice --disable-avfilter --disable-swresample --disable-postproc
  --enable-avcodec --enable-avformat --enable-avutil --enable-swscale --enable-libx264
  --enable-decoder=ipu,mpeg2video,adpcm_psx,h264
  --enable-muxer=mp4 --enable-demuxer=mov --enable-protocol=file
  --pkg-config=pkg-config --pkg-config-flags=--static
)
x264_config=(--enable-static --disable-cli --disable-opencl)
x264_cflags="-O2"
if [ "$target" = linux ]; then
  cc=gcc
  cxx=g++
  ffmpeg_config+=(--enable-pic --enable-pthreads --enable-encoder=aac,libx264)
  x264_config+=(--enable-pic)
else
  cc=x86_64-w64-mingw32-gcc-posix
  cxx=x86_64-w64-mingw32-g++-posix
  ffmpeg_config+=(--target-os=mingw32 --arch=x86_64 --cross-prefix=x86_64-w64-mingw32- --cc="$cc" --cxx="$cxx"
    --enable-w32threads --enable-mediafoundation --enable-encoder=aac,libx264,h264_mf)
  x264_config+=(--host=x86_64-w64-mingw32 --cross-prefix=x86_64-w64-mingw32-)
fi

recipe="$(printf '%s\n' "prefix layout 2" "target $target" "ffmpeg $ffmpeg_version" "x264 $x264_version" \
  "ffmpeg ${ffmpeg_config[*]}" "x264 ${x264_config[*]} CFLAGS=$x264_cflags" \
  "$("$cc" --version | head -n 1)" "$(nasm -v)")"
key="$(printf '%s' "$recipe" | sha256sum | cut -c1-12)"
prefix="$cache/$target-ffmpeg-$ffmpeg_version-x264-$x264_version-$key"

if begin_cached_build "$prefix"; then
  echo "FFmpeg $ffmpeg_version and x264 $x264_version for $target: cached in $prefix"
  echo "$prefix" >&3
  exit 0
fi
echo "Building FFmpeg $ffmpeg_version and x264 $x264_version for $target in $work ($jobs jobs)"
fetch_sources ffmpeg x264
ffmpeg_source="$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'ffmpeg-*')"
x264_source="$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'x264-*')"

(
  cd "$x264_source"
  logged x264-configure env CC="$cc" CFLAGS="$x264_cflags" ./configure --prefix="$prefix" "${x264_config[@]}"
  logged x264-build make -j"$jobs"
  logged x264-install make install-lib-static
)
(
  mkdir -p "$work/ffmpeg-build"
  cd "$work/ffmpeg-build"
  logged ffmpeg-configure env PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig" PKG_CONFIG_PATH="" \
    "$ffmpeg_source/configure" --prefix="$prefix" "${ffmpeg_config[@]}"
  logged ffmpeg-build make -j"$jobs"
  logged ffmpeg-install make install
)

# The licences a release must carry with what it links.
mkdir -p "$prefix/share/licenses"
cp "$ffmpeg_source/COPYING.GPLv2" "$prefix/share/licenses/FFmpeg-COPYING.GPLv2"
cp "$ffmpeg_source/COPYING.LGPLv2.1" "$prefix/share/licenses/FFmpeg-COPYING.LGPLv2.1"
cp "$ffmpeg_source/LICENSE.md" "$prefix/share/licenses/FFmpeg-LICENSE.md"
cp "$x264_source/COPYING" "$prefix/share/licenses/x264-COPYING"
printf '%s\n' "$recipe" >"$prefix/recipe.txt"
finish_cached_build
echo "FFmpeg $ffmpeg_version and x264 $x264_version for $target built in $(($(date +%s) - build_started)) s: $prefix"
echo "$prefix" >&3

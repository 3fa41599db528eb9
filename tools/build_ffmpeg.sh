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
cache="${TESSAVON_FFMPEG_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tessavon/ffmpeg}"
processors="$(nproc)"
jobs="${JOBS:-$((processors < 8 ? processors : 8))}"
while [ $# -gt 0 ]; do
  case "$1" in
    --cache) [ $# -ge 2 ] || usage; cache="$2"; shift 2 ;;
    --jobs) [ $# -ge 2 ] || usage; jobs="$2"; shift 2 ;;
    *) usage ;;
  esac
done
mkdir -p "$cache"
cache="$(cd "$cache" && pwd)"

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

tools_needed=(build-essential nasm pkg-config dpkg-dev xz-utils)
if [ "$target" = windows ]; then
  tools_needed+=(gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64)
fi
"$root/tools/install_dependencies.sh" "${tools_needed[@]}"

# apt-get source needs a deb-src entry for the running release; a fresh machine usually has only deb entries.
has_deb_src() {
  grep -hqsE '^[[:space:]]*deb-src[[:space:]]' /etc/apt/sources.list /etc/apt/sources.list.d/*.list ||
    grep -hqsiE '^Types:.*deb-src' /etc/apt/sources.list.d/*.sources
}
add_deb_src() {
  local sources lists
  # The same archives, suites and keys as the binary entries, as source entries.
  sources="$(awk -v RS= '{
      n = split($0, line, "\n"); text = ""; binary = 0
      for (i = 1; i <= n; i++) {
        if (line[i] ~ /^Types:/) { if (line[i] ~ /[[:space:]]deb([[:space:]]|$)/) binary = 1; line[i] = "Types: deb-src" }
        text = text line[i] "\n"
      }
      if (binary) printf "%s\n", text
    }' /dev/null /etc/apt/sources.list.d/*.sources 2>/dev/null || true)"
  lists="$(sed -nE 's/^[[:space:]]*deb[[:space:]]+/deb-src /p' /dev/null /etc/apt/sources.list \
    /etc/apt/sources.list.d/*.list 2>/dev/null || true)"
  if [ -z "$sources$lists" ]; then
    local codename
    codename="$(. /etc/os-release && echo "$VERSION_CODENAME")"
    lists="deb-src http://deb.debian.org/debian $codename main"
  fi
  echo "Adding deb-src entries for apt-get source"
  if [ -n "$sources" ]; then
    printf '%s\n' "$sources" | "${sudo_cmd[@]}" tee /etc/apt/sources.list.d/tessavon-deb-src.sources >/dev/null
  fi
  if [ -n "$lists" ]; then
    printf '%s\n' "$lists" | "${sudo_cmd[@]}" tee /etc/apt/sources.list.d/tessavon-deb-src.list >/dev/null
  fi
}
# The source package file names apt-get source would fetch, e.g. "ffmpeg_5.1.9-0+deb12u1.dsc".
source_dsc() {
  apt-get source --print-uris -qq "$1" 2>/dev/null | awk '$2 ~ /\.dsc$/ { print $2; exit }'
}
ffmpeg_dsc="$(source_dsc ffmpeg || true)"
x264_dsc="$(source_dsc x264 || true)"
if [ -z "$ffmpeg_dsc" ] || [ -z "$x264_dsc" ]; then
  has_deb_src || add_deb_src
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get update -q
  ffmpeg_dsc="$(source_dsc ffmpeg)"
  x264_dsc="$(source_dsc x264)"
fi
ffmpeg_version="${ffmpeg_dsc#ffmpeg_}"
ffmpeg_version="${ffmpeg_version%.dsc}"
x264_version="${x264_dsc#x264_}"
x264_version="${x264_version%.dsc}"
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

exec 9>"$prefix.lock"
flock 9
if [ -f "$prefix/.complete" ]; then
  echo "FFmpeg $ffmpeg_version and x264 $x264_version for $target: cached in $prefix"
  echo "$prefix" >&3
  exit 0
fi

started=$(date +%s)
rm -rf "$prefix"
work="$(mktemp -d "$prefix.build.XXXXXX")"
# Nothing half-built stays: the prefix counts only once .complete is written, as the last step.
trap 'rm -rf "$work"; [ -f "$prefix/.complete" ] || rm -rf "$prefix"' EXIT
echo "Building FFmpeg $ffmpeg_version and x264 $x264_version for $target in $work ($jobs jobs)"
(cd "$work" && apt-get source -q ffmpeg x264 >/dev/null)
ffmpeg_source="$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'ffmpeg-*')"
x264_source="$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'x264-*')"

# Runs a step with its output in a log, shown only when the step fails.
logged() {
  local log="$work/$1.log"
  shift
  "$@" >"$log" 2>&1 || { tail -n 60 "$log"; echo "Failed: $* (log: $log)"; exit 1; }
}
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

# The licences a release must carry with what it links, and the source packages the GPL asks to go with it.
mkdir -p "$prefix/share/licenses" "$prefix/share/sources"
find "$work" -mindepth 1 -maxdepth 1 -type f \( -name '*.dsc' -o -name '*.tar.*' \) -exec cp {} "$prefix/share/sources/" \;
cp "$ffmpeg_source/COPYING.GPLv2" "$prefix/share/licenses/FFmpeg-COPYING.GPLv2"
cp "$ffmpeg_source/COPYING.LGPLv2.1" "$prefix/share/licenses/FFmpeg-COPYING.LGPLv2.1"
cp "$ffmpeg_source/LICENSE.md" "$prefix/share/licenses/FFmpeg-LICENSE.md"
cp "$x264_source/COPYING" "$prefix/share/licenses/x264-COPYING"
printf '%s\n' "$recipe" >"$prefix/recipe.txt"
touch "$prefix/.complete"
echo "FFmpeg $ffmpeg_version and x264 $x264_version for $target built in $(($(date +%s) - started)) s: $prefix"
echo "$prefix" >&3

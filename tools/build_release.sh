#!/usr/bin/env bash
# Builds the self-contained Linux release: tessavon-setup with FFmpeg and x264 (tools/build_ffmpeg.sh), SDL2
# (tools/build_sdl2.sh), Dear ImGui, FreeType, fontconfig, OpenSSL's libcrypto and the C++ runtime linked
# statically, so that it needs nothing but the C library. Makes
# <folder>/tessavon-setup-<version>-linux-x86_64/ (the executable, README.txt, the desktop entry, licenses/),
# its .tar.gz, and the .tar.gz of the corresponding sources that the GPL asks to go with it.
#
# Usage: tools/build_release.sh linux [folder [CMake arguments...]]   (default folder: build-release)
# TESSAVON_PACKAGE and TESSAVON_ELF_SHA256 (environment or -D arguments) choose the package and the disc;
# without them the release carries the demo package.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
if [ "${1:-}" != linux ]; then
  echo "Usage: tools/build_release.sh linux [folder [CMake arguments...]]   (the Windows build: tools/build_windows.sh)"
  exit 2
fi
shift
folder="$(realpath -m "${1:-$root/build-release}")"
shift || true
started=$(date +%s)

"$root/tools/install_dependencies.sh"
ffmpeg_prefix="$("$root/tools/build_ffmpeg.sh" linux | tail -n 1)"
ffmpeg_done=$(date +%s)
sdl_prefix="$("$root/tools/build_sdl2.sh" | tail -n 1)"
libraries_done=$(date +%s)

# The wizard's view libraries as static archives: our SDL2, Debian's Dear ImGui, FreeType and fontconfig with
# what they need; a library without a static archive stays a -l flag, and the dependency check below
# refuses the release if it ends up needed at run time.
view_modules=(sdl2 imgui freetype2 fontconfig)
view_pkg_config() {
  PKG_CONFIG_PATH="$sdl_prefix/lib/pkgconfig" pkg-config --static "$@" "${view_modules[@]}"
}
multiarch="$(gcc -print-multiarch)"
view_libraries=()
library_dirs=()
for flag in $(view_pkg_config --libs); do
  case "$flag" in
    -L*) library_dirs+=("${flag#-L}") ;;
    -l*)
      archive=""
      for dir in "${library_dirs[@]}" "/usr/lib/$multiarch" /usr/lib; do
        if [ -f "$dir/lib${flag#-l}.a" ]; then archive="$dir/lib${flag#-l}.a"; break; fi
      done
      # The C library's parts stay shared; everything else goes in whole.
      case "${flag#-l}" in m | dl | pthread | rt | c) archive="" ;; esac
      view_libraries+=("${archive:-$flag}")
      ;;
    *) view_libraries+=("$flag") ;;
  esac
done
view_includes=()
for flag in $(view_pkg_config --cflags-only-I); do view_includes+=("${flag#-I}"); done
join_list() {
  local IFS=';'
  echo "$*"
}

inputs=()
[ -n "${TESSAVON_PACKAGE:-}" ] && inputs+=("-DTESSAVON_PACKAGE=$TESSAVON_PACKAGE")
[ -n "${TESSAVON_ELF_SHA256:-}" ] && inputs+=("-DTESSAVON_ELF_SHA256=$TESSAVON_ELF_SHA256")
build="$folder/build"
# -O2, the optimisation the tests run with.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG" \
  "-DCMAKE_C_FLAGS_RELEASE=-O2 -DNDEBUG" -DBUILD_TESTING=OFF -DTESSAVON_BENCHMARKS=OFF \
  -DTESSAVON_FFMPEG_PREFIX="$ffmpeg_prefix" -DOPENSSL_USE_STATIC_LIBS=TRUE \
  "-DTESSAVON_WIZARD_VIEW_LIBRARIES=$(join_list "${view_libraries[@]}")" \
  "-DTESSAVON_WIZARD_VIEW_INCLUDE_DIRS=$(join_list "${view_includes[@]}")" \
  "-DCMAKE_EXE_LINKER_FLAGS=-static-libstdc++ -static-libgcc -Wl,--as-needed" "${inputs[@]}" "$@"
processors="$(nproc)"
cmake --build "$build" --target tessavon-setup -j"${JOBS:-$((processors < 8 ? processors : 8))}"

version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
name="tessavon-setup-$version-linux-x86_64"
release="$folder/$name"
rm -rf "$release" "$release.tar.gz" "$folder/$name-sources.tar.gz"
mkdir -p "$release/licenses"
strip -o "$release/tessavon-setup" "$build/bin/tessavon-setup"
cp "$root/tools/release/README.txt" "$release/README.txt"
install -m 755 "$root/tools/release/tessavon-setup.desktop" "$release/tessavon-setup.desktop"

# The licences of what is linked in: ours, FFmpeg's (GPL as configured with x264), x264's, OpenSSL's, and the
# JSON library's (compiled in from its headers).
licenses="$release/licenses"
cp "$root/tools/release/Tessavon-Setup-LICENSE.txt" "$licenses/"
cp "$ffmpeg_prefix/share/licenses/"* "$licenses/"
cp "$ffmpeg_prefix/recipe.txt" "$licenses/FFmpeg-x264-build-configuration.txt"
cp "$sdl_prefix/recipe.txt" "$licenses/SDL2-build-configuration.txt"
cp /usr/share/common-licenses/Apache-2.0 "$licenses/OpenSSL-LICENSE.txt"
cp /usr/share/doc/libssl-dev/copyright "$licenses/OpenSSL-copyright.txt"
cp /usr/share/doc/nlohmann-json3-dev/copyright "$licenses/nlohmann-json-copyright.txt"
cp "$sdl_prefix/share/licenses/"* "$licenses/"
# The Open Sans fonts built into the wizard (Apache-2.0).
cp /usr/share/doc/fonts-open-sans/copyright "$licenses/fonts-open-sans-copyright.txt"
cp /usr/share/common-licenses/Apache-2.0 "$licenses/Open-Sans-LICENSE.txt"
# The Debian packages whose archives went in, each with its copyright file.
for item in "${view_libraries[@]}"; do
  case "$item" in
    /usr/*.a)
      package="$(dpkg -S "$(realpath "$item")" 2>/dev/null | head -n 1 | cut -d: -f1)"
      if [ -n "$package" ]; then cp "/usr/share/doc/$package/copyright" "$licenses/$package-copyright.txt"; fi
      ;;
  esac
done
openssl_version="$(dpkg-query -W -f='${Version}' libssl-dev)"
debian_sources="$(ls "$ffmpeg_prefix/share/sources" "$sdl_prefix/share/sources" | grep '\.dsc$')"
{
  echo "Where the source code of every part of tessavon-setup $version is"
  echo
  echo "$name-sources.tar.gz, published beside this release, holds all of it:"
  printf '  %-24s %s\n' "tessavon-setup-$version/" \
    "the program ($(git -C "$root" rev-parse --short=12 HEAD 2>/dev/null || echo 'working tree'))" \
    "debian-sources/" "Debian's source packages of FFmpeg, x264 and SDL2, as built:"
  for dsc in $debian_sources; do printf '  %-24s   %s\n' "" "$dsc"; done
  echo
  echo "tools/build_ffmpeg.sh and tools/build_sdl2.sh in the program's source build them; the configure lines"
  echo "are in FFmpeg-x264-build-configuration.txt and SDL2-build-configuration.txt. OpenSSL's libcrypto is"
  echo "Debian's libssl-dev $openssl_version (apt-get source openssl=$openssl_version); Dear ImGui, FreeType,"
  echo "fontconfig and the libraries they use are Debian's static archives, each named in its *-copyright.txt."
  echo "The wizard's built-in Open Sans fonts are Debian's fonts-open-sans $(dpkg-query -W -f='${Version}' fonts-open-sans)."
} >"$licenses/SOURCES.txt"

"$root/tools/release/check_dependencies.py" "$release/tessavon-setup"

# Archives with fixed owners, order and times, so the same inputs give the same bytes.
stamp="$(git -C "$root" log -1 --format=%ct 2>/dev/null || date +%s)"
pack() {  # archive, folder, entry
  tar --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$stamp" -C "$2" -cf - "$3" | gzip -n -9 >"$1"
}
pack "$folder/$name.tar.gz" "$folder" "$name"
sources="$folder/sources"
rm -rf "$sources"
mkdir -p "$sources/debian-sources"
cp "$ffmpeg_prefix/share/sources/"* "$sdl_prefix/share/sources/"* "$sources/debian-sources/"
if git -C "$root" rev-parse --git-dir >/dev/null 2>&1; then
  git -C "$root" archive --format=tar --prefix="tessavon-setup-$version/" HEAD | tar -C "$sources" -xf -
else
  mkdir -p "$sources/tessavon-setup-$version" && cp -a "$root/." "$sources/tessavon-setup-$version/"
fi
pack "$folder/$name-sources.tar.gz" "$sources" .
rm -rf "$sources"

size="$(stat -c %s "$release/tessavon-setup")"
echo "Release: $release ($((size / 1024)) KiB executable) and $release.tar.gz; sources: $folder/$name-sources.tar.gz"
echo "Times: FFmpeg $((ffmpeg_done - started)) s, SDL2 $((libraries_done - ffmpeg_done)) s, whole release $(($(date +%s) - started)) s"

#!/usr/bin/env bash
# Builds a self-contained release of tessavon-setup with its licence texts, and the .tar.gz of the corresponding
# sources that the GPL asks to go with it (the program links x264).
#
# linux: tessavon-setup with FFmpeg and x264 (tools/build_ffmpeg.sh), SDL2 (tools/build_sdl2.sh), Dear ImGui,
#   FreeType, fontconfig, OpenSSL's libcrypto and the C++ runtime linked statically, so that it needs nothing but
#   the C library. Makes <folder>/tessavon-setup-<version>-linux-x86_64/ (the executable, README.txt, the desktop
#   entry, licenses/) and its .tar.gz.
# windows: tessavon-setup.exe cross-built with Debian's mingw-w64, FFmpeg and x264 and the C and C++ runtimes
#   linked in, so that it needs only Windows' own DLLs. Makes <folder>/tessavon-setup-<version>-windows-x86_64/
#   (the executable, README.txt, licenses/) and its .zip.
# Both make <folder>/tessavon-setup-<version>-<target>-x86_64-sources.tar.gz.
#
# Usage: tools/build_release.sh linux|windows [folder [CMake arguments...]]
#        (default folder: build-release, build-release-windows)
# TESSAVON_PACKAGE and TESSAVON_ELF_SHA256 (environment or -D arguments) choose the package and the disc;
# without them the release carries the demo package.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
target="${1:-}"
case "$target" in
  linux) default_folder="$root/build-release" ;;
  windows) default_folder="$root/build-release-windows" ;;
  *)
    echo "Usage: tools/build_release.sh linux|windows [folder [CMake arguments...]]"
    exit 2
    ;;
esac
shift
folder="$(realpath -m "${1:-$default_folder}")"
shift || true
started=$(date +%s)
processors="$(nproc)"
jobs="${JOBS:-$((processors < 8 ? processors : 8))}"
inputs=()
[ -n "${TESSAVON_PACKAGE:-}" ] && inputs+=("-DTESSAVON_PACKAGE=$TESSAVON_PACKAGE")
[ -n "${TESSAVON_ELF_SHA256:-}" ] && inputs+=("-DTESSAVON_ELF_SHA256=$TESSAVON_ELF_SHA256")
build="$folder/build"
# -O2, the optimisation the tests run with.
optimised=(-DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG" "-DCMAKE_C_FLAGS_RELEASE=-O2 -DNDEBUG"
  -DBUILD_TESTING=OFF -DTESSAVON_BENCHMARKS=OFF)

# Archives with fixed owners, order and times, so the same inputs give the same bytes.
stamp="$(git -C "$root" log -1 --format=%ct 2>/dev/null || date +%s)"
pack() {  # archive, folder, entry
  tar --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$stamp" -C "$2" -cf - "$3" | gzip -n -9 >"$1"
}
pack_zip() {  # archive, folder, entry
  (
    cd "$2"
    find "$3" -exec touch -h -d "@$stamp" {} +
    find "$3" -type f | LC_ALL=C sort | TZ=UTC zip -q -X -9 "$1" -@
  )
}

version_of() {  # build folder
  sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$1/CMakeCache.txt"
}

# The licences every release carries: ours, FFmpeg's (GPL as configured with x264), x264's and the JSON
# library's (compiled in from its headers).
common_licenses() {  # licences folder, FFmpeg prefix
  cp "$root/tools/release/Tessavon-Setup-LICENSE.txt" "$1/"
  cp "$2/share/licenses/"* "$1/"
  cp "$2/recipe.txt" "$1/FFmpeg-x264-build-configuration.txt"
  cp /usr/share/doc/nlohmann-json3-dev/copyright "$1/nlohmann-json-copyright.txt"
}

# SOURCES.txt: where the source of every part is. Its lines after the table come from standard input.
sources_text() {  # release name, source folders of Debian packages...
  local name="$1" dsc
  shift
  echo "Where the source code of every part of tessavon-setup $version is"
  echo
  echo "$name-sources.tar.gz, published beside this release, holds all of it:"
  printf '  %-24s %s\n' "tessavon-setup-$version/" \
    "the program ($(git -C "$root" rev-parse --short=12 HEAD 2>/dev/null || echo 'working tree'))" \
    "debian-sources/" "Debian's source packages of what it links, as built:"
  for dsc in $(ls "$@" | grep '\.dsc$'); do printf '  %-24s   %s\n' "" "$dsc"; done
  echo
  cat
}

# The program's source and the Debian source packages beside it.
pack_sources() {  # release name, source folders of Debian packages...
  local name="$1" sources="$folder/sources"
  shift
  rm -rf "$sources"
  mkdir -p "$sources/debian-sources"
  local from
  for from in "$@"; do cp "$from/"* "$sources/debian-sources/"; done
  if git -C "$root" rev-parse --git-dir >/dev/null 2>&1; then
    git -C "$root" archive --format=tar --prefix="tessavon-setup-$version/" HEAD | tar -C "$sources" -xf -
  else
    mkdir -p "$sources/tessavon-setup-$version" && cp -a "$root/." "$sources/tessavon-setup-$version/"
  fi
  pack "$folder/$name-sources.tar.gz" "$sources" .
  rm -rf "$sources"
}

linux_release() {
  "$root/tools/install_dependencies.sh"
  local ffmpeg_prefix sdl_prefix ffmpeg_done libraries_done
  ffmpeg_prefix="$("$root/tools/build_ffmpeg.sh" linux | tail -n 1)"
  ffmpeg_done=$(date +%s)
  sdl_prefix="$("$root/tools/build_sdl2.sh" | tail -n 1)"
  libraries_done=$(date +%s)

  # The wizard's view libraries as static archives: our SDL2, Debian's Dear ImGui, FreeType and fontconfig with
  # what they need; a library without a static archive stays a -l flag, and the dependency check below
  # refuses the release if it ends up needed at run time.
  local view_modules=(sdl2 imgui freetype2 fontconfig)
  view_pkg_config() {
    PKG_CONFIG_PATH="$sdl_prefix/lib/pkgconfig" pkg-config --static "$@" "${view_modules[@]}"
  }
  local multiarch flag dir archive view_libraries=() library_dirs=() view_includes=()
  multiarch="$(gcc -print-multiarch)"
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
  for flag in $(view_pkg_config --cflags-only-I); do view_includes+=("${flag#-I}"); done
  join_list() {
    local IFS=';'
    echo "$*"
  }

  cmake -S "$root" -B "$build" -G Ninja "${optimised[@]}" \
    -DTESSAVON_FFMPEG_PREFIX="$ffmpeg_prefix" -DOPENSSL_USE_STATIC_LIBS=TRUE \
    "-DTESSAVON_WIZARD_VIEW_LIBRARIES=$(join_list "${view_libraries[@]}")" \
    "-DTESSAVON_WIZARD_VIEW_INCLUDE_DIRS=$(join_list "${view_includes[@]}")" \
    "-DCMAKE_EXE_LINKER_FLAGS=-static-libstdc++ -static-libgcc -Wl,--as-needed" "${inputs[@]}" "$@"
  cmake --build "$build" --target tessavon-setup -j"$jobs"

  version="$(version_of "$build")"
  local name="tessavon-setup-$version-linux-x86_64"
  local release="$folder/$name"
  rm -rf "$release" "$release.tar.gz" "$folder/$name-sources.tar.gz"
  mkdir -p "$release/licenses"
  strip -o "$release/tessavon-setup" "$build/bin/tessavon-setup"
  cp "$root/tools/release/README.txt" "$release/README.txt"
  install -m 755 "$root/tools/release/tessavon-setup.desktop" "$release/tessavon-setup.desktop"

  # Besides the common ones, the licences of OpenSSL, SDL2, the built-in Open Sans and the Debian packages whose
  # archives went in.
  local licenses="$release/licenses" item package
  common_licenses "$licenses" "$ffmpeg_prefix"
  cp /usr/share/doc/fonts-open-sans/copyright "$licenses/fonts-open-sans-copyright.txt"
  cp /usr/share/common-licenses/Apache-2.0 "$licenses/Open-Sans-LICENSE.txt"
  cp "$sdl_prefix/recipe.txt" "$licenses/SDL2-build-configuration.txt"
  cp /usr/share/common-licenses/Apache-2.0 "$licenses/OpenSSL-LICENSE.txt"
  cp /usr/share/doc/libssl-dev/copyright "$licenses/OpenSSL-copyright.txt"
  cp "$sdl_prefix/share/licenses/"* "$licenses/"
  for item in "${view_libraries[@]}"; do
    case "$item" in
      /usr/*.a)
        package="$(dpkg -S "$(realpath "$item")" 2>/dev/null | head -n 1 | cut -d: -f1)"
        if [ -n "$package" ]; then cp "/usr/share/doc/$package/copyright" "$licenses/$package-copyright.txt"; fi
        ;;
    esac
  done
  local openssl_version
  openssl_version="$(dpkg-query -W -f='${Version}' libssl-dev)"
  sources_text "$name" "$ffmpeg_prefix/share/sources" "$sdl_prefix/share/sources" >"$licenses/SOURCES.txt" <<TEXT
tools/build_ffmpeg.sh and tools/build_sdl2.sh in the program's source build them; the configure lines
are in FFmpeg-x264-build-configuration.txt and SDL2-build-configuration.txt. OpenSSL's libcrypto is
Debian's libssl-dev $openssl_version (apt-get source openssl=$openssl_version); Dear ImGui, FreeType,
fontconfig and the libraries they use are Debian's static archives, each named in its *-copyright.txt.
The wizard's built-in Open Sans fonts are Debian's fonts-open-sans $(dpkg-query -W -f='${Version}' fonts-open-sans).
TEXT

  "$root/tools/release/check_dependencies.py" "$release/tessavon-setup"

  pack "$folder/$name.tar.gz" "$folder" "$name"
  pack_sources "$name" "$ffmpeg_prefix/share/sources" "$sdl_prefix/share/sources"

  local size
  size="$(stat -c %s "$release/tessavon-setup")"
  echo "Release: $release ($((size / 1024)) KiB executable) and $release.tar.gz; sources: $folder/$name-sources.tar.gz"
  echo "Times: FFmpeg $((ffmpeg_done - started)) s, SDL2 $((libraries_done - ffmpeg_done)) s, whole release $(($(date +%s) - started)) s"
}

windows_release() {
  "$root/tools/install_dependencies.sh" gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix \
    binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev zip
  local argument given_package=no arguments=("${inputs[@]}" "$@")
  for argument in "${arguments[@]}"; do
    case "$argument" in -DTESSAVON_PACKAGE=*) given_package=yes ;; esac
  done
  if [ "$given_package" = no ]; then
    # The demo pipeline's tools run here, so they are built for this machine; only what the package needs.
    local host="$folder/host"
    cmake -S "$root" -B "$host" -G Ninja -DBUILD_TESTING=OFF -DTESSAVON_BENCHMARKS=OFF >/dev/null
    cmake --build "$host" -j"$jobs" --target tessavon_resources
    arguments=(-DTESSAVON_PACKAGE="$host/demo/package.bin" -DTESSAVON_ELF_SHA256="$(cat "$host/demo/elf_sha256.txt")"
      "${arguments[@]}")
  fi
  local ffmpeg_prefix ffmpeg_done
  ffmpeg_prefix="$("$root/tools/build_ffmpeg.sh" windows --jobs "$jobs" | tail -n 1)"
  ffmpeg_done=$(date +%s)

  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
    "${optimised[@]}" -DTESSAVON_FFMPEG_PREFIX="$ffmpeg_prefix" "${arguments[@]}"
  cmake --build "$build" --target tessavon-setup -j"$jobs"

  version="$(version_of "$build")"
  local name="tessavon-setup-$version-windows-x86_64"
  local release="$folder/$name"
  rm -rf "$release" "$release.zip" "$folder/$name-sources.tar.gz"
  mkdir -p "$release/licenses"
  # The PE header's time stamp too: the commit's, not the clock's.
  SOURCE_DATE_EPOCH="$stamp" x86_64-w64-mingw32-strip -o "$release/tessavon-setup.exe" "$build/bin/tessavon-setup.exe"
  # Windows' own line ends, for Notepad.
  sed 's/$/\r/' "$root/tools/release/README-Windows.txt" >"$release/README.txt"

  # Besides the common ones, the notices of the MinGW-w64 runtime (its C runtime and winpthreads) and of GCC's
  # runtime (libgcc and libstdc++, under GCC's runtime library exception), all linked in.
  local licenses="$release/licenses"
  common_licenses "$licenses" "$ffmpeg_prefix"
  cp /usr/share/doc/mingw-w64-x86-64-dev/copyright "$licenses/MinGW-w64-runtime-copyright.txt"
  cp /usr/share/doc/gcc-mingw-w64-base/copyright "$licenses/GCC-runtime-copyright.txt"
  cp /usr/share/common-licenses/GPL-3 "$licenses/GCC-runtime-GPL-3.txt"
  local mingw gcc_runtime
  mingw="$(dpkg-query -W -f='${source:Package}=${source:Version}' mingw-w64-x86-64-dev)"
  gcc_runtime="$(dpkg-query -W -f='${source:Package}=${source:Version}' g++-mingw-w64-x86-64-posix)"
  sources_text "$name" "$ffmpeg_prefix/share/sources" >"$licenses/SOURCES.txt" <<TEXT
tools/build_ffmpeg.sh in the program's source builds them; the configure lines are in
FFmpeg-x264-build-configuration.txt. The MinGW-w64 runtime and winpthreads are Debian's
(apt-get source $mingw), GCC's runtime libraries too (apt-get source $gcc_runtime).
TEXT

  # Nothing but Windows' own DLLs.
  local imports windows_dlls
  windows_dlls='(kernel32|user32|gdi32|shell32|ole32|oleaut32|advapi32|comctl32|comdlg32|dwmapi|uxtheme|bcrypt'
  windows_dlls+='|cabinet|shlwapi|msvcrt|ws2_32|secur32|version|mfplat|mfuuid|mf)\.dll'
  imports="$(x86_64-w64-mingw32-objdump -p "$release/tessavon-setup.exe" | sed -n 's/^\s*DLL Name: //p' | sort -u)"
  if grep -v -i -x -E "$windows_dlls" <<<"$imports"; then
    echo "tessavon-setup.exe needs the DLLs above, which are not Windows' own" >&2
    exit 1
  fi

  pack_zip "$folder/$name.zip" "$folder" "$name"
  pack_sources "$name" "$ffmpeg_prefix/share/sources"

  local size
  size="$(stat -c %s "$release/tessavon-setup.exe")"
  echo "Release: $release ($((size / 1024)) KiB executable) and $release.zip; sources: $folder/$name-sources.tar.gz"
  echo "Times: FFmpeg $((ffmpeg_done - started)) s, whole release $(($(date +%s) - started)) s"
}

"${target}_release" "$@"

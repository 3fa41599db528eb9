#!/usr/bin/env bash
# Cross-builds tessavon-setup.exe for 64-bit Windows with Debian's mingw-w64, and its tests.
# Usage: tools/build_windows.sh [folder [CMake arguments...]]   (default folder: build-windows)
# The executable is <folder>/bin/tessavon-setup.exe. The CMake arguments go to the Windows build, so
# -DTESSAVON_PACKAGE=... -DTESSAVON_ELF_SHA256=... make a release build; without them the demo package is made
# first by a Linux build of the maintainer tools in <folder>/host.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(realpath -m "${1:-$root/build-windows}")"
shift || true
processors="$(nproc)"
jobs="${JOBS:-$((processors < 8 ? processors : 8))}"

"$root/tools/install_dependencies.sh" gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix \
  binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev googletest wine64

arguments=("$@")
given_package=no
for argument in "${arguments[@]}"; do
  case "$argument" in -DTESSAVON_PACKAGE=*) given_package=yes ;; esac
done
if [ "$given_package" = no ]; then
  # The demo pipeline's tools run here, so they are built for this machine; only what the package needs.
  host="$build/host"
  cmake -S "$root" -B "$host" -G Ninja -DBUILD_TESTING=OFF -DTESSAVON_BENCHMARKS=OFF >/dev/null
  cmake --build "$host" -j"$jobs" --target tessavon_resources
  arguments=(-DTESSAVON_PACKAGE="$host/demo/package.bin" -DTESSAVON_ELF_SHA256="$(cat "$host/demo/elf_sha256.txt")"
    "${arguments[@]}")
fi

ffmpeg=()
if [ -x "$root/tools/build_ffmpeg.sh" ]; then
  ffmpeg=(-DTESSAVON_FFMPEG_PREFIX="$("$root/tools/build_ffmpeg.sh" windows --jobs "$jobs" | tail -n 1)")
fi

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DTESSAVON_BENCHMARKS=OFF "${ffmpeg[@]}" "${arguments[@]}"
cmake --build "$build" -j"$jobs"
echo "Built $build/bin/tessavon-setup.exe"

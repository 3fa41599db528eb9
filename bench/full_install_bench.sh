#!/usr/bin/env bash
# The whole installation of the full-scale demo disc (its 39 movies included), fresh and then again, each phase
# beside its floor measured in the same run on the same machine: the resource stage beside writing and hashing the
# same bytes, the movie stage beside the same transcodes by the ffmpeg program in its best arrangement of processes
# and threads, verification beside openssl, a reinstall beside verifying the installation; at every processor
# limit asked for (taskset), all of the machine's by default, then 8 and 2. At the first limit a second fresh
# installation runs while dd writes to the same file system, for the commit's cost beside another program's writes.
# Usage: bench/full_install_bench.sh [--build <folder>] [--work <folder>] [--movie-minutes M] [--processors N]...
#   --movie-minutes M scales the movies down to M minutes together (default: the full length);
#   --processors N limits the runs to N logical processors (may be given more than once).
# Needs about 15 GiB free in the work folder (default: a new temporary folder, removed at the end).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build"
work=""
minutes=""
processors=()
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build="$(realpath -m "$2")"; shift 2 ;;
    --work) work="$(realpath -m "$2")"; shift 2 ;;
    --movie-minutes) minutes="$2"; shift 2 ;;
    --processors) processors+=("$2"); shift 2 ;;
    *) echo "Unknown option: $1" >&2; exit 1 ;;
  esac
done
if [ -z "$work" ]; then
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' EXIT
fi
mkdir -p "$work"

cmake --build "$build" --target tessavon-demo-disc tessavon-recipe-maker tessavon-package-builder -j8 >/dev/null
disc="$work/disc"
if [ ! -f "$disc/package.bin" ] || [ "$(cat "$disc/minutes" 2>/dev/null)" != "${minutes:-full}" ]; then
  rm -rf "$disc"
  start=$(date +%s%N)
  "$build/bin/tessavon-demo-disc" --out "$disc" --full-scale --movies ${minutes:+--movie-minutes "$minutes"}
  echo "disc generated in $((($(date +%s%N) - start) / 1000000)) ms: $(stat -c %s "$disc/Tessavon.iso") bytes"
  "$build/bin/tessavon-recipe-maker" --plan "$disc/plan.json" --iso "$disc/Tessavon.iso" --out "$disc/recipe.json"
  "$build/bin/tessavon-package-builder" --recipe "$disc/recipe.json" --runtime "$root/src/resources/demo_runtime" \
    --out "$disc/package.bin"
  echo "${minutes:-full}" >"$disc/minutes"
fi
# A side copy of setup that embeds the full-scale package and knows the full-scale disc.
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$root" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF -DTESSAVON_BENCHMARKS=OFF \
  "${launcher[@]}" -DTESSAVON_PACKAGE="$disc/package.bin" -DTESSAVON_ELF_SHA256="$(cat "$disc/elf_sha256.txt")" \
  >/dev/null
cmake --build "$work/build" --target tessavon-setup -j8 | tail -3
# Without its debugging sections, as the release ships it: the copy of setup an installation keeps, which a
# reinstall reads, is then the size a player's is.
mkdir -p "$work/stripped"
strip -o "$work/stripped/tessavon-setup" "$work/build/bin/tessavon-setup"

exec python3 "$root/bench/full_install_bench.py" "$work/stripped/tessavon-setup" "$disc" "$work/runs" \
  "${processors[@]}"

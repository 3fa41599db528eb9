#!/bin/sh
# fuzz/run_fuzzers.sh [fuzz-build-folder [normal-build-folder [libFuzzer options...]]]
# Builds the fuzz targets with clang, seeds them from the normal build's demo disc and runs each in turn
# (default -runs=2000 each; pass -max_total_time=600 for a longer run). Findings stay in <fuzz-build>/fuzz/.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
fuzz_build=${1:-build-fuzz}
build=${2:-build}
[ $# -gt 0 ] && shift
[ $# -gt 0 ] && shift
[ $# -gt 0 ] || set -- -runs=2000
demo="$build/demo"
[ -f "$demo/Tessavon.iso" ] || { echo "No demo disc in $demo: build $build first" >&2; exit 1; }

cmake -S "$root" -B "$fuzz_build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DTESSAVON_FUZZ=ON -DBUILD_TESTING=OFF -DTESSAVON_BENCHMARKS=OFF >/dev/null
cmake --build "$fuzz_build" -j"${JOBS:-8}" --target fuzzers

out=$(cd "$fuzz_build/fuzz" && pwd)
seeds="$out/seeds"
rm -rf "$seeds"
"$out/tessavon-fuzz-seeds" "$demo/Tessavon.iso" "$(cat "$demo/elf_sha256.txt")" "$demo/recipe.json" \
  "$demo/package.bin" "$seeds"
# A real data manifest: the demo disc installed once by the normal build.
installed=$(mktemp -d)
"$build/bin/tessavon-setup" --install --iso "$demo/Tessavon.iso" --destination "$installed/game" \
  --platform steamdeck --no-shortcuts
mkdir -p "$seeds/data_manifest"
cp "$installed/game/data/manifest.json" "$seeds/data_manifest/1"
mkdir -p "$seeds/json_text"
cp "$installed/game/data/manifest.json" "$seeds/json_text/manifest"
cp "$installed/game/installation.json" "$seeds/json_text/installation"
rm -rf "$installed"

export TESSAVON_FUZZ_ELF_SHA256="$(cat "$demo/elf_sha256.txt")"
for fuzzer in "$out"/*_fuzzer; do
  name=$(basename "$fuzzer" _fuzzer)
  corpus="$out/corpus/$name"
  mkdir -p "$corpus" "$seeds/$name"
  echo "== $name"
  (cd "$out" && "$fuzzer" "$corpus" "$seeds/$name" -rss_limit_mb=2048 -timeout=10 "$@" 2>&1 | tail -n 2)
done

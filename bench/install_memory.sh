#!/usr/bin/env bash
# Peak memory and wall time of installing the full-scale demo disc, fresh and then again into the same folder,
# beside the disc check of the same executable in the same run (the baseline: program, libraries and the opened
# disc). Builds a side copy of tessavon-setup that embeds the full-scale package.
# Usage: bench/install_memory.sh [build-folder]   (default: build; needs about 7 GiB free in the temporary folder)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(realpath -m "${1:-$root/build}")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

cmake --build "$build" --target tessavon-demo-disc tessavon-recipe-maker tessavon-package-builder -j"$(nproc)"
"$build/bin/tessavon-demo-disc" --out "$work/disc" --full-scale
"$build/bin/tessavon-recipe-maker" --plan "$work/disc/plan.json" --iso "$work/disc/Tessavon.iso" \
  --out "$work/disc/recipe.json"
"$build/bin/tessavon-package-builder" --recipe "$work/disc/recipe.json" --runtime "$root/src/resources/demo_runtime" \
  --out "$work/disc/package.bin"
cmake -S "$root" -B "$work/build" -G Ninja -DBUILD_TESTING=OFF -DTESSAVON_BENCHMARKS=OFF \
  -DTESSAVON_PACKAGE="$work/disc/package.bin" -DTESSAVON_ELF_SHA256="$(cat "$work/disc/elf_sha256.txt")" >/dev/null
cmake --build "$work/build" --target tessavon-setup -j"$(nproc)" >/dev/null

python3 - "$work/build/bin/tessavon-setup" "$work/disc" "$work/installation" <<'PYTHON'
import collections, json, os, subprocess, sys, time

setup, disc, destination = sys.argv[1:4]
iso = os.path.join(disc, "Tessavon.iso")

def measure(name, arguments):
    start = time.monotonic()
    child = subprocess.Popen([setup] + arguments, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(child.pid, 0)
    seconds = time.monotonic() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{name} failed: {child.stderr.read().decode()}")
    print(f"{name:<28} peak {usage.ru_maxrss / 1024:8.1f} MiB   {seconds:6.2f} s")
    return usage.ru_maxrss

# Measured before this script grows: a child's peak counts what it shared with us until it started the program.
baseline = measure("disc check (baseline)", ["--validate-iso", "--iso", iso])
fresh = measure("fresh installation", ["--install", "--iso", iso, "--destination", destination])
again = measure("second installation", ["--install", "--iso", iso, "--destination", destination])
print(f"above the baseline: fresh {(fresh - baseline) / 1024:.1f} MiB, second {(again - baseline) / 1024:.1f} MiB")

recipe = json.load(open(os.path.join(disc, "recipe.json")))
outputs = collections.Counter()
for asset in recipe["assets"]:
    outputs[asset["archive"]] += asset["bytes"]
archive, largest = outputs.most_common(1)[0]
print(f"{len(recipe['assets'])} assets, {sum(outputs.values()) / 2**20:.1f} MiB of outputs; "
      f"largest group {archive}: {largest / 2**20:.1f} MiB of outputs")
PYTHON

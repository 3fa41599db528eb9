#!/usr/bin/env bash
# The main job on the demo disc: builds tessavon-setup with the demo profile, runs it on the demo disc image
# and prints its report.  Usage: tools/run_demo.sh [build-folder]   (default: build)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(realpath -m "${1:-$root/build}")"

"$root/tools/install_dependencies.sh"
cmake -S "$root" -B "$build" -G Ninja
cmake --build "$build" --target tessavon-setup -j"$(nproc)"

setup="$build/bin/tessavon-setup"
iso="$build/demo/Tessavon.iso"  # written by the build's demo disc generator
report="$build/demo/validate-iso.json"
rm -f "$report"
status=0
"$setup" --validate-iso --iso "$iso" --report "$report" || status=$?
echo "tessavon-setup --validate-iso --iso $iso: exit code $status, report $report:"
cat "$report"
exit "$status"

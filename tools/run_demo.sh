#!/usr/bin/env bash
# The main job on the demo disc: builds tessavon-setup with the demo profile, installs the demo disc image,
# verifies the installation and prints both reports.  Usage: tools/run_demo.sh [build-folder]   (default: build)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(realpath -m "${1:-$root/build}")"

"$root/tools/install_dependencies.sh"
cmake -S "$root" -B "$build" -G Ninja
cmake --build "$build" --target tessavon-setup -j"$(nproc)"

setup="$build/bin/tessavon-setup"
iso="$build/demo/Tessavon.iso"  # written by the build's demo disc generator
destination="$build/demo/installation"  # a second run reuses every installed file
report="$build/demo/install.json"
verify_report="$build/demo/verify-installation.json"
rm -f "$report" "$verify_report"
status=0
"$setup" --install --iso "$iso" --destination "$destination" --report "$report" || status=$?
echo "tessavon-setup --install --iso $iso --destination $destination: exit code $status, report $report:"
cat "$report"
if [ "$status" -eq 0 ]; then
  "$setup" --verify-installation "$destination/data" --report "$verify_report" || status=$?
  echo "tessavon-setup --verify-installation $destination/data: exit code $status, report $verify_report:"
  cat "$verify_report"
fi
exit "$status"

#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
# Usage: tools/run_tests.sh [build-folder [cmake options...]]   (default: build)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(realpath -m "${1:-$root/build}")"
shift || true

"$root/tools/install_dependencies.sh"
cmake -S "$root" -B "$build" -G Ninja "$@"
cmake --build "$build" -j"$(nproc)"
# One test at a time: the end-to-end tests start child processes of their own.
ctest --test-dir "$build" --output-on-failure

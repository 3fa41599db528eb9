#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the Linux build's, then the Windows build's
# under Wine (in <build-folder>-windows; TESSAVON_SKIP_WINDOWS=1 leaves that part out).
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

if [ "${TESSAVON_SKIP_WINDOWS:-0}" = 1 ]; then
  echo "Windows build and its tests under Wine skipped (TESSAVON_SKIP_WINDOWS=1)"
  exit 0
fi
# The Windows executable embeds the same package as the Linux one, so their installations can be compared; the
# Linux build's CMake options apply to it too.
package="$(cat "$build/src/resources/embedded_package.txt")"
digest="$(sed -n 's/^TESSAVON_ELF_SHA256:STRING=//p' "$build/CMakeCache.txt")"
[ -n "$digest" ] || digest="$(cat "$build/demo/elf_sha256.txt")"
"$root/tools/build_windows.sh" "$build-windows" "$@" -DTESSAVON_PACKAGE="$package" -DTESSAVON_ELF_SHA256="$digest"
"$root/tools/run_windows_tests.sh" "$build-windows" "$build"

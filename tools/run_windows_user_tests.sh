#!/usr/bin/env bash
# The Windows build's checks that need an ordinary user under Wine, which lets root open a read-only file for writing
# and so hides what a user meets: the install suite's read-only cases, and an installation whose movie cache is
# read-only (as files copied from a disc are), into a new folder and then again into the same folder.
# Run as root, it makes the user "tessavon-tests" when there is none and runs itself as that user.
# Usage: tools/run_windows_user_tests.sh <windows-build-folder>
set -euo pipefail
[ $# -eq 1 ] || { echo "Usage: tools/run_windows_user_tests.sh <windows-build-folder>" >&2; exit 2; }
windows="$(realpath "$1" 2>/dev/null || echo "$1")"
self="$(realpath "${BASH_SOURCE[0]}")"
user=tessavon-tests

# What the checks run, copied where the user can read it (a checkout in root's home is not).
copy_inputs() {  # copy_inputs <folder>
  mkdir -p "$1"
  cp "$windows/bin/install_tests.exe" "$windows/bin/tessavon-setup.exe" "$1/"
  cp "$(dirname "$(cat "$windows/src/resources/embedded_package.txt")")/Tessavon.iso" "$1/"
}

if [ "$(id -u)" -eq 0 ]; then
  id "$user" >/dev/null 2>&1 || useradd --system --no-create-home --shell /usr/sbin/nologin "$user"
  scratch="$(mktemp -d)"
  trap 'rm -rf "$scratch"' EXIT
  copy_inputs "$scratch/inputs"
  cp "$self" "$scratch/inputs/"
  chown -R "$user" "$scratch"
  runuser -u "$user" -- env -i PATH="$PATH" TESSAVON_USER_SCRATCH="$scratch" \
    bash "$scratch/inputs/$(basename "$self")" "$windows"
  exit
fi

scratch="${TESSAVON_USER_SCRATCH:-}"
owned=""
[ -n "$scratch" ] || { scratch="$(mktemp -d)"; owned="$scratch"; }
mkdir -p "$scratch/home"
export HOME="$scratch/home" WINEPREFIX="$scratch/prefix" WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
cleanup() {
  wineserver -k 2>/dev/null || true
  [ -z "$owned" ] || rm -rf "$owned"
}
trap cleanup EXIT
[ -d "$scratch/inputs" ] || copy_inputs "$scratch/inputs"
inputs="$scratch/inputs"
started=$(date +%s)
wineboot -i >/dev/null 2>&1
wineserver -w

failures=0
fail() {
  echo "FAILED (as $(id -un)): $*" >&2
  failures=$((failures + 1))
}
wine "$inputs/install_tests.exe" --gtest_brief=1 --gtest_filter='WindowsReadOnly*' || fail "the read-only cases"

setup="$inputs/tessavon-setup.exe"
iso="$inputs/Tessavon.iso"
drive="$WINEPREFIX/drive_c"
run_setup() {  # run_setup <report> <arguments...>; the exit code is kept in $status
  set +e
  wine "$setup" --install --iso "$iso" --platform windows --no-shortcuts --report "$scratch/$1" "${@:2}" \
    >"$scratch/output.txt" 2>&1
  status=$?
  set -e
}
report() { python3 -c "import json,sys; d=json.load(open(sys.argv[1])); print(d.get(sys.argv[2]))" "$scratch/$1" "$2"; }

run_setup cache.json --destination 'C:\A'
[ "$status" -eq 0 ] || fail "the installation that makes the cache: $(report cache.json error)"
wine attrib +r 'C:\A\data\media\movies\*' >/dev/null 2>&1
cache_digests="$(cd "$drive/A/data/media/movies" && sha256sum ./*)"
[ ! -w "$drive/A/data/media/movies/opening.mp4" ] || fail "attrib +r left the cached movies writable"

run_setup from-cache.json --destination 'C:\B' --cache-data 'C:\A\data'
[ "$status" -eq 0 ] || fail "the installation from a read-only cache: $(report from-cache.json error)"
[ "$(report from-cache.json converted_movies)" = 0 ] || fail "the installation from the cache converted movies"
[ ! -e "$drive/B/.tessavon-setup.journal" ] || fail "a journal was left in C:\\B"
for movie in "$drive"/B/data/media/movies/*; do
  [ -w "$movie" ] || fail "$(basename "$movie") was linked or copied read-only"
done
run_setup again.json --destination 'C:\B'
[ "$status" -eq 0 ] || fail "the installation into C:\\B again: $(report again.json error)"
[ "$(cd "$drive/A/data/media/movies" && sha256sum ./*)" = "$cache_digests" ] || fail "the cache changed"
[ ! -w "$drive/A/data/media/movies/opening.mp4" ] || fail "the cache lost its read-only attribute"

echo "Windows checks as an ordinary user: $(( $(date +%s) - started )) s, $failures failed"
[ "$failures" -eq 0 ]

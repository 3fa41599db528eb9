#!/usr/bin/env bash
# Checks the Windows release as it is published: the zip's folder (a stripped tessavon-setup.exe, README.txt,
# licenses/) and the sources archive beside it; then, unpacked into a folder of a fresh Wine prefix whose name holds
# spaces and non-ASCII letters, runs the packed executable through the command-line modes: the disc check, the
# package check, an installation of the demo disc with its movies, and its verification.
#
# Usage: tests/release/windows_release_test.sh [release-folder]   (default: build-release-windows, as
#        tools/build_release.sh windows makes it)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
release_build="$(realpath -m "${1:-$root/build-release-windows}")"
fail() {
  echo "FAILED: $*" >&2
  exit 1
}
"$root/tools/install_dependencies.sh" wine64 unzip binutils-mingw-w64-x86-64

archive="$(find "$release_build" -maxdepth 1 -name 'tessavon-setup-*-windows-x86_64.zip' | head -n 1)"
[ -n "$archive" ] || fail "no Windows release in $release_build; make it with tools/build_release.sh windows"
name="$(basename "$archive" .zip)"
version="${name#tessavon-setup-}"
version="${version%-windows-x86_64}"
package="$(cat "$release_build/build/src/resources/embedded_package.txt")"
iso="$(dirname "$package")/Tessavon.iso"
[ -f "$iso" ] || fail "the release in $release_build carries no demo disc ($iso)"
digest="$(sed -n 's/^TESSAVON_ELF_SHA256:STRING=//p' "$release_build/build/CMakeCache.txt")"

# The archive: one folder, and in it what a player and the licences need.
entries="$(unzip -Z1 "$archive" | LC_ALL=C sort)"
outside="$(grep -v "^$name/" <<<"$entries" || true)"
[ -z "$outside" ] || fail "entries outside $name/: $outside"
for entry in tessavon-setup.exe README.txt licenses/Tessavon-Setup-LICENSE.txt licenses/FFmpeg-COPYING.GPLv2 \
  licenses/x264-COPYING licenses/FFmpeg-x264-build-configuration.txt licenses/nlohmann-json-copyright.txt \
  licenses/MinGW-w64-runtime-copyright.txt licenses/GCC-runtime-copyright.txt licenses/SOURCES.txt; do
  grep -q -x -F "$name/$entry" <<<"$entries" || fail "the zip has no $name/$entry"
done
sources="$release_build/$name-sources.tar.gz"
[ -f "$sources" ] || fail "no sources archive $sources"
source_entries="$(tar -tzf "$sources")"
for pattern in "./tessavon-setup-$version/CMakeLists.txt" "./tessavon-setup-$version/tools/build_release.sh" \
  './debian-sources/ffmpeg_.*\.dsc' './debian-sources/x264_.*\.dsc'; do
  grep -q -x -e "$pattern" <<<"$source_entries" || fail "the sources archive has no $pattern"
done
echo "ok: $name.zip and $name-sources.tar.gz hold what they should"

scratch="$(mktemp -d)"
mkdir -p "$scratch/home"
export HOME="$scratch/home" WINEPREFIX="$scratch/prefix" WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
cleanup() {
  wineserver -k 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
wineboot -i >/dev/null 2>&1
wineserver -w
place="$WINEPREFIX/drive_c/Spiele Tessavon ü"
mkdir -p "$place"
unzip -q "$archive" -d "$place"
setup="$place/$name/tessavon-setup.exe"
grep -q $'\r$' "$place/$name/README.txt" || fail "README.txt has no Windows line ends"
sections="$(x86_64-w64-mingw32-objdump -h "$setup")"
grep -q '\.debug' <<<"$sections" && fail "tessavon-setup.exe is not stripped"

report() {  # report file, python expression over its document d
  python3 -c "import json, sys; d = json.load(open(sys.argv[1])); print($2)" "$1"
}
mode() {  # report name, then the mode's arguments
  local name="$1" status=0
  shift
  wine "$setup" "$@" --report "C:\\reports\\$name.json" >"$scratch/output.txt" 2>&1 || status=$?
  local file="$WINEPREFIX/drive_c/reports/$name.json"
  [ "$status" -eq 0 ] || fail "tessavon-setup.exe $* ended with $status: $(cat "$file" "$scratch/output.txt" 2>/dev/null)"
  [ "$(report "$file" 'd.get("success")')" = True ] || fail "tessavon-setup.exe $*: $(cat "$file")"
  echo "ok: tessavon-setup.exe $*"
}
destination='C:\installs\Tessavon'
mode validate --validate-iso --iso "$iso"
[ "$(report "$WINEPREFIX/drive_c/reports/validate.json" 'd["elf_sha256"]')" = "$digest" ] ||
  fail "--validate-iso reports another disc than the one the release was built for"
mode package --check-package
mode install --install --iso "$iso" --destination "$destination" --platform windows --no-shortcuts
installed="$WINEPREFIX/drive_c/reports/install.json"
[ "$(report "$installed" 'd.get("converted_movies", 0)')" -gt 0 ] || fail "the installation converted no movie"
mode verify --verify-installation "$destination\\data"
[ "$(report "$WINEPREFIX/drive_c/reports/verify.json" 'd["assets"]')" = "$(report "$installed" 'd["assets"]')" ] ||
  fail "the verification counted other assets than the installation"
echo "The Windows release runs under Wine from $place/$name"

#!/usr/bin/env bash
# Runs the Windows build's tests under Wine in a fresh prefix: the test suites, then the real tessavon-setup.exe
# end to end, its installation compared with the Linux build's, and its resources read back by independent tools.
# Usage: tools/run_windows_tests.sh <windows-build-folder> <linux-build-folder>
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
[ $# -eq 2 ] || { echo "Usage: tools/run_windows_tests.sh <windows-build-folder> <linux-build-folder>" >&2; exit 2; }
windows="$(realpath "$1")"
linux="$(realpath "$2")"
"$root/tools/install_dependencies.sh" wine wine64 icoutils liblnk-utils binutils-mingw-w64-x86-64

scratch="$(mktemp -d)"
# A home of its own: Wine links the prefix's desktop to the home folder, and must not add menu entries there.
mkdir -p "$scratch/home"
export HOME="$scratch/home" WINEPREFIX="$scratch/prefix" WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
cleanup() {
  wineserver -k 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
started=$(date +%s)
wineboot -i >/dev/null 2>&1
wineserver -w
echo "Wine prefix ready: $(( $(date +%s) - started )) s"

ctest --test-dir "$windows" --output-on-failure -j2

setup="$windows/bin/tessavon-setup.exe"
demo="$(dirname "$(cat "$windows/src/resources/embedded_package.txt")")"
iso="$demo/Tessavon.iso"
work="$scratch/work"
mkdir -p "$work"
# Installations go to drive C:, a real folder of the prefix. Wine's Z: drive is a link to /, so its root counts as
# a reparse point, which setup refuses anywhere on a destination's path.
installs="$WINEPREFIX/drive_c/installs"
mkdir -p "$installs"
windows_folder() { printf 'C:\\installs\\%s' "$1"; }
failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

# The forge writes the same bytes on every platform: the Windows build's demo disc generator, run under Wine while
# it was built, made the disc and plan that the Linux build made.
for made in Tessavon.iso plan.json; do
  cmp -s "$windows/demo/$made" "$demo/$made" || fail "the Windows build's demo $made differs from the Linux build's"
done
# So does the full-scale mode, with a few seconds of movies (about 20 s under Wine, the Linux one beside it).
"$linux/bin/tessavon-demo-disc" --out "$work/full-linux" --full-scale --movies --movie-minutes 0.2 &
full_linux=$!
(cd "$work" && wine "$windows/bin/tessavon-demo-disc.exe" --out full-windows --full-scale --movies \
  --movie-minutes 0.2) || fail "the Windows build's full-scale demo disc"
wait "$full_linux" || fail "the Linux build's full-scale demo disc"
for made in Tessavon.iso plan.json; do
  cmp -s "$work/full-windows/$made" "$work/full-linux/$made" ||
    fail "the full-scale demo $made differs between the builds"
done
rm -rf "$work/full-linux" "$work/full-windows"
# Runs setup under Wine; the exit code is kept in $status.
run_setup() {
  set +e
  wine "$setup" "$@" >"$work/output.txt" 2>&1
  status=$?
  set -e
}
json() {  # json <file> <python expression over d>
  python3 -c "import json,sys; d=json.load(open(sys.argv[1])); print($2)" "$1"
}
expect() {  # expect <what> <actual> <expected>
  [ "$2" = "$3" ] || fail "$1: got '$2', expected '$3'"
}

run_setup --validate-iso --iso "$iso" --report "$work/validate.json"
expect "--validate-iso exit code" "$status" 0
expect "--validate-iso digest" "$(json "$work/validate.json" 'd["elf_sha256"]')" "$(cat "$demo/elf_sha256.txt")"

run_setup --check-package --report "$work/package.json"
expect "--check-package exit code" "$status" 0
expect "--check-package keys" "$(json "$work/package.json" 'list(d)')" "['files', 'assets', 'native', 'platforms', 'success']"

run_setup --install --iso "$iso" --destination "$(windows_folder windows)" --platform windows --desktop --report "$work/install.json"
expect "--install windows exit code" "$status" 0
expect "--install windows success" "$(json "$work/install.json" 'd["success"]')" True
assets="$(json "$work/install.json" 'd["assets"]')"
[ "$(json "$work/install.json" 'd["converted_movies"]')" -gt 0 ] || fail "the Windows installation converted no movie"
for metadata in "$installs"/windows/data/media/movies/*.json; do
  expect "encoder named in $(basename "$metadata")" "$(json "$metadata" '"x264" in d["converter"] and "x264" in d["video"]')" True
done

# The shortcuts, read back by an independent reader of .lnk files.
destination="$(json "$work/install.json" 'd["destination"]')"
# The metadata lists the entry in the system's list of programs after the shortcut files.
shortcuts="$(json "$installs/windows/installation.json" '"\n".join(s for s in d["shortcuts"] if not s.startswith("HKCU"))')"
expect "shortcuts made" "$(wc -l <<<"$shortcuts")" 2
expect "entry in the list of programs" "$(json "$installs/windows/installation.json" 'd["shortcuts"][-1]')" \
  'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tessavon'
[[ "$shortcuts$destination" != */* ]] || fail "paths shown with forward slashes: $destination, $shortcuts"
while read -r shortcut; do
  link="$(winepath -u "$shortcut")"
  info="$(lnkinfo "$link" 2>/dev/null)"
  expect "target of $shortcut" "$(sed -n 's/^\s*Local path\s*: //p' <<<"$info")" "$destination\\tessavon.exe"
  expect "working folder of $shortcut" "$(sed -n 's/^\s*Working directory\s*: //p' <<<"$info")" "$destination"
done <<<"$shortcuts"

run_setup --verify-installation "$(windows_folder windows)\\data" --report "$work/verify.json"
expect "--verify-installation exit code" "$status" 0
expect "--verify-installation assets" "$(json "$work/verify.json" 'd["assets"]')" "$assets"

run_setup --install --iso "$iso" --destination "$(windows_folder windows)" --platform windows --desktop --report "$work/again.json"
expect "second installation exit code" "$status" 0
expect "second installation reuses every asset" "$(json "$work/again.json" 'd["reused_assets"]')" "$assets"
expect "second installation converts no movie" "$(json "$work/again.json" 'd["converted_movies"]')" 0
expect "second installation rewrites its shortcuts" "$(json "$work/again.json" 'd["warnings"]')" "[]"
# Given with forward slashes, as some users type it: the report names the folder with the system's separator.
run_setup --install --iso "$iso" --destination "C:/installs/other" --platform windows --no-start-menu --desktop \
  --report "$work/other.json"
expect "another installation's exit code" "$status" 0
expect "another installation's destination" "$(json "$work/other.json" 'd["destination"]')" 'C:\installs\other'
expect "another installation keeps the first one's shortcut and list entry" "$(json "$work/other.json" 'd["warnings"]')" \
  "['Installed successfully, but a shortcut could not be created: An existing Tessavon shortcut points to another installation', 'Installed successfully, but a shortcut could not be created: The list of programs already names another installation: C:\\\\installs\\\\windows']"

run_setup --install --iso "$iso" --destination "$(windows_folder steamdeck)" --platform steamdeck --report "$work/deck.json"
expect "--install steamdeck exit code" "$status" 0
[ -f "$installs/steamdeck/launch.sh" ] || fail "the Steam Deck installation has no launch.sh"

# The non-movie files equal the Linux build's installation of the same disc, byte for byte.
"$linux/bin/tessavon-setup" --install --iso "$iso" --destination "$work/linux" --platform windows \
  --no-shortcuts --report "$work/linux.json" || fail "the Linux installation failed"
non_movie='[(a["path"], a["bytes"], a["sha256"]) for a in d["assets"] if not a["path"].startswith("media/movies/")]'
expect "non-movie files of both installations" "$(json "$installs/windows/data/manifest.json" "$non_movie")" \
  "$(json "$work/linux/data/manifest.json" "$non_movie")"

# Bad input keeps its message and exit code.
run_setup --install --report "$work/unknown.json" --iso "$iso" --destination "$(windows_folder windows)" --unknown
expect "unknown argument exit code" "$status" 1
expect "unknown argument message" "$(json "$work/unknown.json" 'd["error"]')" "Unknown setup argument: --unknown"
touch "$installs/windows/.tessavon-setup.lock"
run_setup --install --iso "$iso" --destination "$(windows_folder windows)" --report "$work/locked.json"
expect "held lock exit code" "$status" 1
locked="$(json "$work/locked.json" 'd["error"]')"
[[ "$locked" == "Another setup is using this folder"* ]] || fail "held lock message: $locked"
rm "$installs/windows/.tessavon-setup.lock"
# Wine makes no links of its own, but its Z: root is one: a destination below it is refused by its attributes.
run_setup --install --iso "$iso" --destination "$work/on-z" --report "$work/on-z.json"
expect "destination through a reparse point exit code" "$status" 1
expect "destination through a reparse point message" "$(json "$work/on-z.json" 'd["error"]')" \
  "Choose a folder without symbolic links or junctions"

# Paths longer than 260 characters: an installation deep below drive C:, whose movies are converted in a folder
# deeper still, installed again over itself and verified; its shortcuts, written after the earlier ones are taken
# away, reach the program through the short names of its folders.
deep_folder="deep"
while [ ${#deep_folder} -lt 320 ]; do deep_folder="$deep_folder\\folder-name-of-thirty-characters"; done
deep="$(windows_folder "$deep_folder")"
# The first installation is uninstalled first, and takes its shortcuts and its entry in the list of programs along.
run_setup --uninstall "$(windows_folder windows)" --report "$work/uninstall-windows.json"
expect "uninstall exit code" "$status" 0
expect "uninstall removes the shortcuts and the entry" "$(json "$work/uninstall-windows.json" 'len(d["removed_shortcuts"])')" 3
while read -r shortcut; do
  [ ! -e "$(winepath -u "$shortcut")" ] || fail "uninstall left $shortcut"
done <<<"$shortcuts"
[ ! -e "$installs/windows" ] || fail "uninstall left $(ls -A "$installs/windows")"
run_setup --install --iso "$iso" --destination "$deep" --platform windows --desktop --report "$work/deep.json"
expect "deep installation exit code" "$status" 0
expect "deep installation success" "$(json "$work/deep.json" 'd.get("success")')" True
expect "deep installation warnings" "$(json "$work/deep.json" 'd.get("warnings")')" "[]"
[ "$(json "$work/deep.json" 'd.get("converted_movies", 0)')" -gt 0 ] || fail "the deep installation converted no movie"
deep_unix="$(winepath -u "$deep")"
deepest="$(json "$deep_unix/data/manifest.json" "max(${#deep} + 6 + len(a['path']) for a in d['assets'])")"
[ "$deepest" -gt 340 ] || fail "the deep installation's files are not deep: $deepest characters"
while read -r shortcut; do
  program="$(lnkinfo "$(winepath -u "$shortcut")" 2>/dev/null | sed -n 's/^\s*Local path\s*: //p')"
  [ -n "$program" ] && [ "$(winepath -u "$program")" -ef "$deep_unix/tessavon.exe" ] ||
    fail "shortcut $shortcut does not start the deep installation's program: '$program'"
done <<<"$(json "$deep_unix/installation.json" '"\n".join(s for s in d.get("shortcuts", []) if not s.startswith("HKCU"))')"
run_setup --install --iso "$iso" --destination "$deep" --platform windows --desktop --report "$work/deep-again.json"
expect "deep second installation exit code" "$status" 0
expect "deep second installation reuses every asset" "$(json "$work/deep-again.json" 'd.get("reused_assets")')" "$assets"
expect "deep second installation rewrites its shortcuts" "$(json "$work/deep-again.json" 'd.get("warnings")')" "[]"
run_setup --verify-installation "$deep\\data" --report "$work/deep-verify.json"
expect "deep --verify-installation exit code" "$status" 0
expect "deep --verify-installation success" "$(json "$work/deep-verify.json" 'd.get("success")')" True
expect "deep --verify-installation assets" "$(json "$work/deep-verify.json" 'd.get("assets")')" "$assets"

# A path longer than 260 characters is uninstalled as well.
run_setup --uninstall "$deep" --report "$work/uninstall-deep.json"
expect "deep uninstall exit code" "$status" 0
expect "deep uninstall removes its shortcuts and entry" "$(json "$work/uninstall-deep.json" 'len(d["removed_shortcuts"])')" 3
expect "deep uninstall leaves nothing" "$(json "$work/uninstall-deep.json" 'd["stayed"] + d["kept"] + d["warnings"]')" "[]"
[ ! -e "$deep_unix" ] || fail "the deep uninstall left its folder"

# The entry in the system's list of programs, as Wine's own uninstaller lists it, and the copy of setup that the
# entry runs, which removes the installation and then itself.
run_setup --install --iso "$iso" --destination "$(windows_folder listed)" --platform windows --no-shortcuts \
  --report "$work/listed.json"
expect "listed installation exit code" "$status" 0
listed="$(wine uninstaller --list 2>/dev/null | tr -d '\r')"
grep -q '^Tessavon|||Tessavon$' <<<"$listed" || fail "uninstaller --list does not list Tessavon: $listed"
copy="$installs/listed/tessavon-setup.exe"
[ -f "$copy" ] && cmp -s "$copy" "$setup" || fail "the installation keeps no copy of setup"
echo "copy of setup kept in the installation: $(stat -c %s "$setup") bytes"
set +e
wine "$copy" --uninstall "$(windows_folder listed)" --report "$work/uninstall.json" >"$work/output.txt" 2>&1
status=$?
set -e
expect "uninstall exit code" "$status" 0
expect "uninstall removes the entry" \
  "$(json "$work/uninstall.json" 'd["removed_shortcuts"]')" "['HKCU\\\\Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\Tessavon']"
expect "uninstall leaves nothing" "$(json "$work/uninstall.json" 'd["stayed"] + d["kept"] + d["warnings"]')" "[]"
listed="$(wine uninstaller --list 2>/dev/null | tr -d '\r')"
if grep -q '|||Tessavon$' <<<"$listed"; then fail "uninstaller --list still lists Tessavon: $listed"; fi
for _ in $(seq 100); do [ -e "$installs/listed" ] || break; sleep 0.1; done
[ ! -e "$installs/listed" ] || fail "the copy of setup did not remove itself: $(ls -A "$installs/listed")"

# The resources, read back from the PE file by tools of their own (into variables: a pipe into grep -q would
# end its writer early, which pipefail counts as a failure).
resources="$(wrestool -l "$setup")"
manifest="$(wrestool -x --raw -t 24 "$setup")"
headers="$(x86_64-w64-mingw32-objdump -p "$setup")"
grep -q -- "--type=14 --name=101" <<<"$resources" || fail "no icon group 101: $resources"
grep -q -- "--type=16 " <<<"$resources" || fail "no version block: $resources"
package_bytes="$(stat -c %s "$(cat "$windows/src/resources/embedded_package.txt")")"
grep -q -- "--type=10 --name=201 .*size=$package_bytes\]" <<<"$resources" || fail "RCDATA 201 is not the package"
grep -q 'requestedExecutionLevel level="asInvoker"' <<<"$manifest" || fail "manifest without asInvoker"
grep -q '<longPathAware[^>]*>true<' <<<"$manifest" || fail "manifest without long-path awareness"
grep -q 'name="Microsoft.Windows.Common-Controls" version="6.0.0.0"' <<<"$manifest" || fail "manifest without common controls 6"
wrestool -x -t 14 -n 101 "$setup" >"$work/icon.ico"
sizes="$(icotool -l "$work/icon.ico" | sed -n 's/.*--width=\([0-9]*\).*/\1/p' | sort -n | tr '\n' ' ')"
expect "icon sizes" "$sizes" "16 24 32 48 64 128 256 "
grep -q "^Subsystem.*(Windows GUI)" <<<"$headers" || fail "not a Windows GUI program"
dlls="$(sed -n 's/^\s*DLL Name: //p' <<<"$headers" | tr 'A-Z' 'a-z' | sort -u | tr '\n' ' ')"
for dll in $dlls; do
  case "$dll" in
    libstdc++*|libgcc*|libwinpthread*|avcodec*|avformat*|avutil*|swscale*|libx264*) fail "needs $dll beside it" ;;
  esac
done

# Read-only files as an ordinary user meets them, in a prefix of that user's own.
"$root/tools/run_windows_user_tests.sh" "$windows" || fail "the checks as an ordinary user"

# The wizard's window, driven as a person would under Xvfb, in a prefix of its own.
"$root/tools/test_windows_wizard.sh" "$windows" "$iso" || fail "the Windows wizard's window tests"

echo "Windows tests under Wine: $(( $(date +%s) - started )) s, $failures failed checks"
[ "$failures" -eq 0 ]

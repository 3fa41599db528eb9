#!/usr/bin/env bash
# Tests the Windows wizard under Wine and Xvfb: its GDI painting read back at the pixels, then the real
# tessavon-setup.exe used through its window as a person would (a wrong disc, a cancelled and a complete
# installation of the disc image, its repair and its uninstall); the complete one is verified and its shortcuts
# read back. The screenshots of
# every page stay in <windows-build-folder>/wizard-screens as BMP files.
# Usage: tools/test_windows_wizard.sh <windows-build-folder> <disc image>
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
[ $# -eq 2 ] || { echo "Usage: tools/test_windows_wizard.sh <windows-build-folder> <disc image>" >&2; exit 2; }
windows="$(realpath "$1")"
iso="$(realpath "$2")"
"$root/tools/install_dependencies.sh" wine wine64 xvfb liblnk-utils

scratch="$(mktemp -d)"
screens="$windows/wizard-screens"
rm -rf "$screens"
mkdir -p "$screens" "$scratch/home"
# A prefix of its own, with a home of its own: Wine links the prefix's Desktop to the home's.
export HOME="$scratch/home" WINEPREFIX="$scratch/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp 3>"$scratch/display" 2>/dev/null &
xvfb=$!
cleanup() {
  wineserver -k 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$scratch/display")"
started=$(date +%s)
wineboot -i >/dev/null 2>&1
wineserver -w

windows_path() { printf 'Z:%s' "${1//\//\\}"; }
# Installation folders go on drive C:, a real folder of the prefix: Z: is a link to /, and setup refuses a
# destination with a reparse point anywhere on its path.
mkdir -p "$WINEPREFIX/drive_c/installs"
install_folder() { printf 'C:\\installs\\%s' "$1"; }
failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}
run() {  # run <what> <program> [arguments...]: a Windows program whose exit code must be 0
  local what="$1"
  shift
  if ! wine "$@"; then fail "$what"; fi
}

setup="$(windows_path "$windows/bin/tessavon-setup.exe")"
driver="$windows/bin/tessavon-wizard-driver.exe"
disc="$(windows_path "$iso")"
run "the wizard's GDI painting" "$windows/bin/wizard_gdi_paint_tests.exe"
run "the pickers given dialogs that fail" "$windows/bin/wizard_gdi_picker_tests.exe"
run "a wrong disc on page 1" "$driver" wrong-disc "$setup" "$disc" "$(install_folder wrong)" \
  "$(windows_path "$screens")"
# The wizard showed the same message as the disc validation says for that file.
set +e
wine "$windows/bin/tessavon-setup.exe" --validate-iso --iso "$(cat "$screens/wrong-disc-path.txt")" \
  --report "$(windows_path "$scratch/wrong-disc.json")"
set -e
python3 - "$scratch/wrong-disc.json" "$screens/wrong-disc-message.txt" <<'PY' || fail "the wrong disc's message"
import json, sys
expected = json.load(open(sys.argv[1], encoding="utf-8"))["error"]
shown = open(sys.argv[2], encoding="utf-8").read()
if shown != expected:
    sys.exit(f"the wizard showed {shown!r}, --validate-iso says {expected!r}")
PY
rm -f "$screens/wrong-disc-message.txt" "$screens/wrong-disc-path.txt"
run "a cancelled installation" "$driver" cancel "$setup" "$disc" "$(install_folder cancelled)" \
  "$(windows_path "$screens")"
run "a complete installation" "$driver" install "$setup" "$disc" "$(install_folder installed)" \
  "$(windows_path "$screens")"
run "--verify-installation of the wizard's folder" "$windows/bin/tessavon-setup.exe" --verify-installation \
  "$(install_folder installed)\\data"
# At 144 DPI (the system's setting, read when setup starts) the window and everything in it scale; the screen
# is large enough for the 1320 x 990 window.
wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 144 /f >/dev/null 2>&1
run "the wizard at 144 DPI" "$driver" scaled "$setup" "$disc" "$(install_folder scaled)" \
  "$(windows_path "$screens")"

# The wizard asked for both shortcuts: real .lnk files pointing at the installed game.
users="$WINEPREFIX/drive_c/users"
for link in "$users"/*/Desktop/Tessavon.lnk "$users"/*/AppData/Roaming/Microsoft/Windows/Start\ Menu/Programs/Tessavon/Tessavon.lnk; do
  if [ ! -f "$link" ]; then
    fail "no shortcut $link"
  else
    info="$(lnkinfo "$link" 2>&1 || true)"
    grep -qi 'installed.tessavon\.exe' <<<"$info" || fail "the shortcut $link does not point at the installed game: $info"
  fi
done

# The player changes the installation; the wizard opened on it again offers the repair, which then verifies.
wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 96 /f >/dev/null 2>&1
run "the repair in the window" "$driver" repair "$setup" "$disc" "$(install_folder installed)" \
  "$(windows_path "$screens")"
run "--verify-installation of the repaired folder" "$windows/bin/tessavon-setup.exe" --verify-installation \
  "$(install_folder installed)\\data"

# The list of programs' UninstallString opens the uninstall in the window; it takes the shortcuts along.
run "the uninstall in the window" "$driver" uninstall "$setup" "$disc" "$(install_folder installed)" \
  "$(windows_path "$screens")"
for link in "$users"/*/Desktop/Tessavon.lnk "$users"/*/AppData/Roaming/Microsoft/Windows/Start\ Menu/Programs/Tessavon/Tessavon.lnk; do
  [ ! -e "$link" ] || fail "the uninstall left the shortcut $link"
done

echo "Windows wizard under Wine: $(( $(date +%s) - started )) s, screenshots in $screens"
[ "$failures" -eq 0 ] || { echo "$failures Windows wizard test(s) failed" >&2; exit 1; }

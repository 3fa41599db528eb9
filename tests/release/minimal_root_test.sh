#!/usr/bin/env bash
# Runs the Linux release in a minimal Debian root made by debootstrap --variant=minbase (no FFmpeg, OpenSSL, SDL
# or compiler in it): the disc check, the package check, a whole installation of the demo disc with its movies
# and its verification. Then installs the same disc with the normal build and compares the two
# data/manifest.json files, movies aside. Last, on an Xvfb display of the host, opens the release's wizard there
# and then in the root, which has no font at all, and reads the page title's text in its screenshot.
#
# Usage: tests/release/minimal_root_test.sh [release-folder [normal-build-folder]]
#        (defaults: build-release, as tools/build_release.sh linux makes it, and build)
# Needs root (debootstrap, chroot) and, the first time, Debian's archive. The root is kept in
# $TESSAVON_MINIMAL_ROOT, else ${XDG_CACHE_HOME:-$HOME/.cache}/tessavon/minbase-<release codename>.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
release_build="$(realpath -m "${1:-$root/build-release}")"
normal_build="$(realpath -m "${2:-$root/build}")"
if [ "$(id -u)" -ne 0 ]; then
  exec sudo TESSAVON_MINIMAL_ROOT="${TESSAVON_MINIMAL_ROOT:-}" XDG_CACHE_HOME="${XDG_CACHE_HOME:-$HOME/.cache}" \
    "$0" "$release_build" "$normal_build"
fi
fail() {
  echo "FAILED: $*" >&2
  exit 1
}

release="$(find "$release_build" -mindepth 1 -maxdepth 1 -type d -name 'tessavon-setup-*-linux-x86_64' | head -n 1)"
[ -n "$release" ] && [ -x "$release/tessavon-setup" ] ||
  fail "no release in $release_build; make it with tools/build_release.sh linux"
iso="$release_build/build/demo/Tessavon.iso"
[ -f "$iso" ] || fail "the release in $release_build carries no demo disc ($iso)"
reference="$normal_build/bin/tessavon-setup"
[ -x "$reference" ] || fail "no normal build in $normal_build; build it with tools/run_demo.sh or tools/run_tests.sh"

"$root/tools/install_dependencies.sh" debootstrap libx11-6 libx11-data libxext6 libxcursor1 libxfixes3 libxi6 libxrandr2 libxss1
codename="$(. /etc/os-release && echo "$VERSION_CODENAME")"
minimal="${TESSAVON_MINIMAL_ROOT:-${XDG_CACHE_HOME:-$HOME/.cache}/tessavon/minbase-$codename}"
if [ ! -f "$minimal/.complete" ]; then
  started=$(date +%s)
  rm -rf "$minimal" "$minimal.new"
  mkdir -p "$(dirname "$minimal")"
  debootstrap --variant=minbase "$codename" "$minimal.new" "${TESSAVON_DEBIAN_MIRROR:-http://deb.debian.org/debian}" \
    >"$minimal.log" 2>&1 || { tail -n 40 "$minimal.log"; fail "debootstrap"; }
  touch "$minimal.new/.complete"
  mv "$minimal.new" "$minimal"
  echo "Minimal root made in $(($(date +%s) - started)) s: $minimal"
fi
# The point of the root: none of the libraries the normal build links.
present="$(find "$minimal" -xdev \( -name 'libavcodec*' -o -name 'libx264*' -o -name 'libcrypto*' -o -name 'libssl*' \
  -o -name 'libSDL2*' -o -name 'libimgui*' -o -name 'libfreetype*' -o -path '*/bin/gcc*' -o -path '*/bin/cc' -o -name 'cc1*' \
  -o -name 'libfontconfig*' -o -path "$minimal/etc/fonts" -o -iname '*.ttf' -o -iname '*.otf' -o -iname '*.ttc' \
  -o -name '*.pcf*' -o -name '*.pfb' \) -print | head -n 5)"
[ -z "$present" ] || fail "the root $minimal is not minimal: $present"

inside="/tmp/tessavon-release-test.$$"
scratch="$minimal$inside"
outside="$(mktemp -d)"
trap 'rm -rf "$scratch" "$outside"' EXIT
mkdir -p "$scratch"
cp -a "$release" "$scratch/release"
cp "$iso" "$scratch/Tessavon.iso"
in_root() {  # a private mount namespace with its own /proc, left behind when the command ends
  unshare --mount --pid --fork --kill-child --mount-proc="$minimal/proc" \
    chroot "$minimal" /usr/bin/env -i HOME=/tmp PATH=/usr/bin:/bin LANG=C.UTF-8 "$@"
}
report_succeeded() {
  python3 -c 'import json, sys; sys.exit(0 if json.load(open(sys.argv[1])).get("success") is True else 1)' "$1"
}
mode() {  # report name, then the mode's arguments
  local name="$1" status=0
  shift
  in_root "$inside/release/tessavon-setup" "$@" --report "$inside/$name.json" || status=$?
  [ "$status" -eq 0 ] || { cat "$scratch/$name.json" 2>/dev/null; fail "tessavon-setup $* ended with $status"; }
  report_succeeded "$scratch/$name.json" || { cat "$scratch/$name.json"; fail "tessavon-setup $*: no success"; }
  echo "ok: tessavon-setup $*"
}

# What the dynamic loader of the root actually loads for it.
loaded="$(in_root /lib64/ld-linux-x86-64.so.2 --list "$inside/release/tessavon-setup")"
echo "$loaded"
PYTHONPATH="$root/tools/release" python3 -c '
import sys
from check_dependencies import ALLOWED_LIBRARIES
names = [line.split()[0].rsplit("/", 1)[-1] for line in sys.stdin if line.strip()]
bad = [name for name in names if name not in ALLOWED_LIBRARIES and not name.startswith("linux-vdso")]
sys.exit("Loaded outside the allowed list: " + ", ".join(bad) if bad else 0)
' <<<"$loaded" || fail "libraries"
grep -q 'not found' <<<"$loaded" && fail "a library is missing in the root"

mode validate --validate-iso --iso "$inside/Tessavon.iso"
mode package --check-package
mode install --install --iso "$inside/Tessavon.iso" --destination "$inside/installation" --platform steamdeck
mode verify --verify-installation "$inside/installation/data"

"$reference" --install --iso "$iso" --destination "$outside/installation" --platform steamdeck \
  --report "$outside/install.json" || fail "the normal build's installation"
python3 - "$scratch/install.json" "$outside/install.json" "$scratch/installation/data/manifest.json" \
  "$outside/installation/data/manifest.json" <<'EOF' || fail "the installations differ"
import json, sys
release_report, normal_report, release_manifest, normal_manifest = (json.load(open(p)) for p in sys.argv[1:])
if release_report.get("converted_movies", 0) == 0:
    sys.exit("the release converted no movie in the minimal root")
if release_report["converted_movies"] != normal_report.get("converted_movies"):
    sys.exit("converted movies: %s in the root, %s by the normal build"
             % (release_report["converted_movies"], normal_report.get("converted_movies")))
def without_movies(manifest):
    kept = dict(manifest)
    kept["assets"] = [a for a in manifest["assets"] if not a.get("conversion", "").startswith("movie-")]
    return kept
a, b = without_movies(release_manifest), without_movies(normal_manifest)
if a != b:
    names = {x["path"]: x for x in a["assets"]}
    other = {x["path"]: x for x in b["assets"]}
    differing = sorted(p for p in names.keys() | other.keys() if names.get(p) != other.get(p))
    sys.exit("data/manifest.json differs (movies aside): %s" % (", ".join(differing[:10]) or "outside the assets"))
movies_equal = release_manifest == normal_manifest
print("ok: data/manifest.json equals the normal build's: %d assets besides the movies; movie files %s"
      % (len(a["assets"]), "equal too" if movies_equal else "differ"))
EOF
# The window needs a display, which the root has not: on the host, SDL must find X11 at run time.
Xvfb -displayfd 5 -screen 0 1280x800x24 -nolisten tcp 5>"$outside/display" 2>"$outside/xvfb.log" &
xvfb=$!
trap 'kill "$xvfb" ${wizard:+"$wizard"} 2>/dev/null; rm -rf "$scratch" "$outside"' EXIT
for _ in $(seq 100); do [ -s "$outside/display" ] && break; sleep 0.1; done
[ -s "$outside/display" ] || fail "Xvfb did not start: $(cat "$outside/xvfb.log")"
export DISPLAY=":$(cat "$outside/display")"
"$release/tessavon-setup" >"$outside/wizard.log" 2>&1 &
wizard=$!
timeout 30 xdotool search --sync --onlyvisible --name '^Tessavon Setup$' >/dev/null ||
  fail "the release's wizard opened no window: $(cat "$outside/wizard.log")"
echo "ok: the release's wizard opens its window on an X server"
kill "$wizard"
wait "$wizard" 2>/dev/null || true

# In the root, which has no font and no fontconfig configuration, the wizard draws with the font built into it.
# It gets only the X client libraries SDL loads at run time and their locale data (without which the window has no
# title), from the host, as any desktop has them.
x_libraries="$scratch/x-libraries"
mkdir -p "$x_libraries"
cp -a /usr/share/X11/locale "$scratch/x-locale"
multiarch="$(gcc -print-multiarch)"
for library in libX11.so.6 libXext.so.6 libXcursor.so.1 libXfixes.so.3 libXi.so.6 libXrandr.so.2 libXss.so.1; do
  path="/usr/lib/$multiarch/$library"
  [ -f "$path" ] || fail "the host has no $path for the wizard in the root"
  for needed in "$path" $(ldd "$path" | awk '$3 ~ /^\// { print $3 }'); do
    case "${needed##*/}" in libc.so* | libm.so* | libdl.so* | libpthread.so* | librt.so* | ld-linux*) continue ;; esac
    cp -L -n "$needed" "$x_libraries/"
  done
done
in_root DISPLAY="$DISPLAY" LD_LIBRARY_PATH="$inside/x-libraries" XLOCALEDIR="$inside/x-locale" \
  "$inside/release/tessavon-setup" \
  >"$outside/fontless.log" 2>&1 &
wizard=$!
window="$(timeout 30 xdotool search --sync --onlyvisible --name '^Tessavon Setup$' | head -n 1)" ||
  fail "the release's wizard opened no window without fonts: $(cat "$outside/fontless.log")"
shot="$release_build/screenshots/no-fonts.png"
mkdir -p "$(dirname "$shot")"
title=""
# The title is the page's text in the text colour on the page's colour: its bright pixels, once it is drawn.
for _ in $(seq 50); do
  import -window "$window" "$shot"
  title="$(convert "$shot" -depth 8 ppm:- | python3 -c '
import sys
data = sys.stdin.buffer.read()
fields, position = [], 0
while len(fields) < 4:  # "P6", width, height, maximum, each followed by one blank
    end = position
    while data[end] not in b" \t\n":
        end += 1
    fields.append(data[position:end])
    position = end + 1
width, height = int(fields[1]), int(fields[2])
assert fields[0] == b"P6" and fields[3] == b"255", "not an 8-bit binary PPM"
pixels = data[position:]
# The layout is 880 x 660, scaled to the window and centred; the title line is x 266 to 846, y 131 to 167.
scale = min(width / 880, height / 660)
left, top = (width - 880 * scale) / 2, (height - 660 * scale) / 2
x0, x1 = int(left + 266 * scale), int(left + 846 * scale)
y0, y1 = int(top + 131 * scale), int(top + 167 * scale)
columns = set()
for y in range(y0, y1):
    for x in range(x0, x1):
        i = (y * width + x) * 3
        if min(pixels[i:i + 3]) >= 0xB0:
            columns.add(x)
print(len(columns), x1 - x0)
')"
  [ "${title%% *}" -gt 0 ] && break
  sleep 0.2
done
read -r lit span <<<"$title"
# A heading of a few words lights a good part of the line's columns; an empty or missing text lights none.
[ "$lit" -ge $((span / 8)) ] ||
  fail "no title text without fonts ($lit of $span columns lit; $shot): $(cat "$outside/fontless.log")"
echo "ok: without any font the release's wizard draws its title ($lit of $span columns lit; $shot)"
kill "$wizard"
wait "$wizard" 2>/dev/null || true
echo "The release runs in the minimal root $minimal"

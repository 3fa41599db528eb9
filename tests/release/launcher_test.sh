#!/usr/bin/env bash
# Starts the Linux release as a player does: the archive extracted into a folder whose path holds spaces, quotes,
# a dollar sign, a per cent sign and non-ASCII letters, then its tessavon-setup.desktop opened through KDE's
# launcher (kioclient5 exec) and GLib's (gio launch, in that folder), the program itself through KDE's, and both by
# a double-click in Dolphin. Each time the real wizard window must open, run by that folder's tessavon-setup with
# that folder as its working directory, as the player.
#
# Usage: tests/release/launcher_test.sh [release-folder]   (default: build-release, as tools/build_release.sh
#        linux makes it)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
release_build="$(realpath -m "${1:-$root/build-release}")"
fail() {
  echo "FAILED: $*" >&2
  exit 1
}
"$root/tools/install_dependencies.sh" kde-cli-tools libglib2.0-bin desktop-file-utils dolphin

archive="$(find "$release_build" -maxdepth 1 -name 'tessavon-setup-*-linux-x86_64.tar.gz' | head -n 1)"
[ -n "$archive" ] || fail "no release archive in $release_build; make it with tools/build_release.sh linux"
scratch="$(mktemp -d)"
cleanup() {
  [ -z "${dolphin:-}" ] || kill "$dolphin" 2>/dev/null || true
  [ -z "${xvfb:-}" ] || kill "$xvfb" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
place="$scratch/Spiele \"Tessavon\" it's 100% \$HOME ü 日本語"
mkdir -p "$place" "$scratch/home" "$scratch/runtime"
chmod 700 "$scratch/runtime"
tar -C "$place" -xzf "$archive"
folder="$(find "$place" -mindepth 1 -maxdepth 1 -type d -name 'tessavon-setup-*')"
desktop-file-validate "$folder/tessavon-setup.desktop" || fail "desktop-file-validate"
# A player is no administrator: run as root, the launchers run as the unprivileged user "nobody", who owns it all.
as_player=()
player="$(id -u)"
if [ "$player" -eq 0 ]; then
  player=65534
  chown -R "$player:$player" "$scratch"
  as_player=(setpriv --reuid="$player" --regid="$player" --clear-groups --)
fi

# No window manager, as in Game Mode; KDE's and GLib's settings in a home of their own.
Xvfb -displayfd 5 -screen 0 1280x800x24 -nolisten tcp 5>"$scratch/display" 2>"$scratch/xvfb.log" &
xvfb=$!
for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.1; done
[ -s "$scratch/display" ] || fail "Xvfb did not start: $(cat "$scratch/xvfb.log")"
export DISPLAY=":$(cat "$scratch/display")" HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/runtime"
export QT_QPA_PLATFORM=offscreen  # the launcher's own window system; the program it starts uses X11
unset DBUS_SESSION_BUS_ADDRESS

opened() {  # what started it; then the launcher's command, run in the folder given first, or a function here
  local what="$1" where="$2" launcher="" window pid exe cwd user status=0
  shift 2
  if [ "$(type -t "$1")" = function ]; then
    "$@"
  else
    # KDE's launcher returns when a desktop entry has started, but stays while a program it ran directly runs.
    (cd "$where" && exec "${as_player[@]}" "$@") >"$scratch/launcher.log" 2>&1 &
    launcher=$!
  fi
  window="$(timeout 30 xdotool search --sync --onlyvisible --name '^Tessavon Setup$' | head -n 1)" ||
    fail "$what opened no window: $(cat "$scratch/launcher.log")"
  pid="$(xdotool getwindowpid "$window")"
  exe="$(readlink "/proc/$pid/exe")"
  cwd="$(readlink "/proc/$pid/cwd")"
  user="$(stat -c %u "/proc/$pid")"
  kill "$pid"
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  if [ -n "$launcher" ]; then
    wait "$launcher" || status=$?
    [ "$status" -eq 0 ] || fail "$what ended with $status: $(cat "$scratch/launcher.log")"
  fi
  [ "$exe" = "$folder/tessavon-setup" ] || fail "$what ran $exe"
  [ "$cwd" = "$folder" ] || fail "$what ran it in $cwd"
  [ "$user" = "$player" ] || fail "$what ran it as user $user"
  echo "ok: $what started $folder/tessavon-setup there"
}
opened "kioclient5 exec tessavon-setup.desktop" / kioclient5 exec "$folder/tessavon-setup.desktop"
# GLib gives a desktop entry opened this way no path of its own (%k is empty): it runs in the current folder.
opened "gio launch tessavon-setup.desktop" "$folder" gio launch tessavon-setup.desktop
opened "kioclient5 exec tessavon-setup" / kioclient5 exec "$folder/tessavon-setup"

# Dolphin itself: a double-click on the item, then "Execute" in the question KDE asks about a program or an
# application's desktop entry opened from a file manager. KDE set to open on a double-click, not a single one.
mkdir -p "$HOME/.config"
printf '[KDE]\nSingleClick=false\n' >"$HOME/.config/kdeglobals"
[ -z "${as_player[*]}" ] || chown -R "$player:$player" "$HOME/.config"
double_clicked() {  # the item's name
  local item="$1" main centre x y dialog
  QT_QPA_PLATFORM=xcb "${as_player[@]}" dolphin --new-window --select "$folder/$item" >"$scratch/dolphin.log" 2>&1 &
  dolphin=$!
  main="$(timeout 30 xdotool search --sync --onlyvisible --class '^dolphin$' | head -n 1)" ||
    fail "Dolphin opened no window: $(cat "$scratch/dolphin.log")"
  # The selection's highlight shows where the item is.
  centre=""
  for _ in $(seq 100); do
    import -window "$main" -depth 8 ppm:"$scratch/dolphin.ppm"
    centre="$(python3 - "$scratch/dolphin.ppm" <<'EOF'
import sys
data = open(sys.argv[1], "rb").read()
fields, position = [], 0
while len(fields) < 4:
    end = position
    while data[end] not in b" \t\n":
        end += 1
    fields.append(data[position:end])
    position = end + 1
width, height = int(fields[1]), int(fields[2])
assert fields[0] == b"P6" and fields[3] == b"255", "not an 8-bit binary PPM"
pixels = data[position:]
# Rows holding a stretch of Qt's highlight colour, #308CC6 give or take its shading, wider than any slider.
def highlight(x, y):
    i = (y * width + x) * 3
    return abs(pixels[i] - 0x30) < 24 and abs(pixels[i + 1] - 0x8C) < 24 and abs(pixels[i + 2] - 0xC6) < 24
rows = {}
for y in range(height):
    xs = [x for x in range(width) if highlight(x, y)]
    if len(xs) >= 60:
        rows[y] = xs
if len(rows) >= 10:
    xs = [x for row in rows.values() for x in row]
    print((min(xs) + max(xs)) // 2, (min(rows) + max(rows)) // 2)
EOF
)"
    [ -n "$centre" ] && break
    sleep 0.1
  done
  [ -n "$centre" ] || fail "Dolphin shows no selected $item: $(cat "$scratch/dolphin.log")"
  read -r x y <<<"$centre"
  eval "$(xdotool getwindowgeometry --shell "$main" | sed 's/^/local /')"
  xdotool mousemove $((X + x)) $((Y + y)) click --repeat 2 --delay 80 1
  dialog=""
  for _ in $(seq 100); do
    dialog="$(xdotool search --onlyvisible --class '^dolphin$' | grep -v -x "$main" | head -n 1 || true)"
    [ -n "$dialog" ] && break
    sleep 0.1
  done
  [ -n "$dialog" ] || fail "Dolphin asked nothing about $item"
  eval "$(xdotool getwindowgeometry --shell "$dialog" | sed 's/^/local /')"
  xdotool mousemove $((X + WIDTH / 2)) $((Y + 10)) key alt+e
}
for item in tessavon-setup.desktop tessavon-setup; do
  opened "a double-click on $item in Dolphin" / double_clicked "$item"
  kill "$dolphin"
  wait "$dolphin" 2>/dev/null || true
done
# Started elsewhere without its path, the entry says where it looked instead of running something else.
(cd "$scratch" && "${as_player[@]}" gio launch "$folder/tessavon-setup.desktop") >"$scratch/launcher.log" 2>&1 || true
for _ in $(seq 50); do [ -s "$scratch/launcher.log" ] && break; sleep 0.1; done
grep -q "no tessavon-setup in $scratch; start it from its own folder" "$scratch/launcher.log" ||
  fail "gio launch from another folder: $(cat "$scratch/launcher.log")"
echo "ok: gio launch from another folder says to start it from its own folder"

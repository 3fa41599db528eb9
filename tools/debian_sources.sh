# Shared by the scripts that build static libraries from Debian's source packages (tools/build_ffmpeg.sh,
# tools/build_sdl2.sh); sourced, not run. They keep each result in a cache folder of prefixes:
#   read_build_options <argument>...      --cache and --jobs into $cache and $jobs; anything else: usage
#   debian_source_versions <package>...   fills source_version[<package>] ("5.1.9-0+deb12u1")
#   begin_cached_build <prefix>           0: <prefix> is complete already; 1: $work is ready for a new build
#   fetch_sources <package>...            apt-get source into $work; the source files are kept in the prefix
#   logged <name> <command>...            runs a step with its output in $work/<name>.log, shown on failure
#   finish_cached_build                   marks the prefix complete
# The cache: --cache, else $TESSAVON_FFMPEG_CACHE, else ${XDG_CACHE_HOME:-$HOME/.cache}/tessavon/ffmpeg.
read_build_options() {
  local processors
  processors="$(nproc)"
  cache="${TESSAVON_FFMPEG_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tessavon/ffmpeg}"
  jobs="${JOBS:-$((processors < 8 ? processors : 8))}"
  while [ $# -gt 0 ]; do
    case "$1" in
      --cache) [ $# -ge 2 ] || usage; cache="$2"; shift 2 ;;
      --jobs) [ $# -ge 2 ] || usage; jobs="$2"; shift 2 ;;
      *) usage ;;
    esac
  done
  mkdir -p "$cache"
  cache="$(cd "$cache" && pwd)"
}

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
declare -A source_version=()

# apt-get source needs a deb-src entry for the running release; a fresh machine usually has only deb entries.
has_deb_src() {
  grep -hqsE '^[[:space:]]*deb-src[[:space:]]' /etc/apt/sources.list /etc/apt/sources.list.d/*.list ||
    grep -hqsiE '^Types:.*deb-src' /etc/apt/sources.list.d/*.sources
}
add_deb_src() {
  local sources lists codename
  # The same archives, suites and keys as the binary entries, as source entries.
  sources="$(awk -v RS= '{
      n = split($0, line, "\n"); text = ""; binary = 0
      for (i = 1; i <= n; i++) {
        if (line[i] ~ /^Types:/) { if (line[i] ~ /[[:space:]]deb([[:space:]]|$)/) binary = 1; line[i] = "Types: deb-src" }
        text = text line[i] "\n"
      }
      if (binary) printf "%s\n", text
    }' /dev/null /etc/apt/sources.list.d/*.sources 2>/dev/null || true)"
  lists="$(sed -nE 's/^[[:space:]]*deb[[:space:]]+/deb-src /p' /dev/null /etc/apt/sources.list \
    /etc/apt/sources.list.d/*.list 2>/dev/null || true)"
  if [ -z "$sources$lists" ]; then
    codename="$(. /etc/os-release && echo "$VERSION_CODENAME")"
    lists="deb-src http://deb.debian.org/debian $codename main"
  fi
  echo "Adding deb-src entries for apt-get source"
  if [ -n "$sources" ]; then
    printf '%s\n' "$sources" | "${sudo_cmd[@]}" tee /etc/apt/sources.list.d/tessavon-deb-src.sources >/dev/null
  fi
  if [ -n "$lists" ]; then
    printf '%s\n' "$lists" | "${sudo_cmd[@]}" tee /etc/apt/sources.list.d/tessavon-deb-src.list >/dev/null
  fi
}
# The version apt-get source would fetch, from its .dsc file name ("ffmpeg_5.1.9-0+deb12u1.dsc").
source_dsc_version() {
  apt-get source --print-uris -qq "$1" 2>/dev/null |
    awk -v name="$1" '$2 ~ /\.dsc$/ { sub("^" name "_", "", $2); sub(/\.dsc$/, "", $2); print $2; exit }'
}
debian_source_versions() {
  local package missing=0
  for package in "$@"; do
    source_version[$package]="$(source_dsc_version "$package" || true)"
    [ -n "${source_version[$package]}" ] || missing=1
  done
  [ "$missing" -eq 1 ] || return 0
  has_deb_src || add_deb_src
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get update -q
  for package in "$@"; do
    source_version[$package]="$(source_dsc_version "$package")"
    [ -n "${source_version[$package]}" ] || { echo "No Debian source package $package"; return 1; }
  done
}

begin_cached_build() {
  prefix="$1"
  exec 9>"$prefix.lock"
  flock 9
  [ -f "$prefix/.complete" ] && return 0
  build_started=$(date +%s)
  rm -rf "$prefix"
  work="$(mktemp -d "$prefix.build.XXXXXX")"
  # Nothing half-built stays: the prefix counts only once .complete is written, as the last step.
  trap 'rm -rf "$work"; [ -f "$prefix/.complete" ] || rm -rf "$prefix"' EXIT
  return 1
}
fetch_sources() {
  (cd "$work" && apt-get source -q "$@" >"$work/apt-get-source.log" 2>&1) ||
    { cat "$work/apt-get-source.log"; echo "apt-get source $* failed"; exit 1; }
  mkdir -p "$prefix/share/sources"
  find "$work" -mindepth 1 -maxdepth 1 -type f \( -name '*.dsc' -o -name '*.tar.*' \) \
    -exec cp {} "$prefix/share/sources/" \;
}
logged() {
  local log="$work/$1.log"
  shift
  "$@" >"$log" 2>&1 || { tail -n 60 "$log"; echo "Failed: $* (log: $log)"; exit 1; }
}
finish_cached_build() {
  touch "$prefix/.complete"
}

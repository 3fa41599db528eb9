#!/usr/bin/env python3
"""Checks that a Linux executable runs on a system that has nothing but its C library.

Reads the ELF file with binutils' readelf: every shared library it names (DT_NEEDED) must be in the allowed
list, and every GLIBC_x.y symbol version it asks for must be at most the ceiling. Prints what it found;
exits 1 with one line per violation, 2 when the file cannot be read.

  check_dependencies.py <executable> [--allow <library>]... [--glibc-ceiling <x.y>]

Without --allow the allowed list is ALLOWED_LIBRARIES; --allow replaces it.
"""
import argparse
import re
import subprocess
import sys

# The C library's own parts: every Linux system has them, and SteamOS 3 has a newer glibc than Debian 12.
ALLOWED_LIBRARIES = [
    "libc.so.6",
    "libm.so.6",
    "libpthread.so.0",
    "libdl.so.2",
    "librt.so.1",
    "ld-linux-x86-64.so.2",
]
# Debian 12's glibc: a build there can ask for nothing newer, and SteamOS 3 (glibc 2.41 in its 3.7
# releases) has everything up to it.
GLIBC_CEILING = "2.36"


def version_key(text):
    return tuple(int(part) for part in text.split("."))


def readelf(option, path):
    run = subprocess.run(["readelf", "--wide", option, path], capture_output=True, text=True)
    if run.returncode != 0 or run.stderr.strip():
        raise OSError(run.stderr.strip() or f"readelf {option} failed")
    return run.stdout


def needed_libraries(path):
    return re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", readelf("--dynamic", path))


def glibc_versions(path):
    """The GLIBC_x.y versions the file needs, from its version needs (.gnu.version_r)."""
    found = set(re.findall(r"Name: GLIBC_([0-9]+(?:\.[0-9]+)+)\s", readelf("--version-info", path)))
    return sorted(found, key=version_key)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("executable")
    parser.add_argument("--allow", action="append", metavar="LIBRARY",
                        help="a shared library the executable may need (repeat; replaces the default list)")
    parser.add_argument("--glibc-ceiling", default=GLIBC_CEILING, metavar="X.Y")
    options = parser.parse_args()
    if not re.fullmatch(r"[0-9]+(\.[0-9]+)+", options.glibc_ceiling):
        parser.error(f"not a version: {options.glibc_ceiling}")
    allowed = options.allow if options.allow is not None else ALLOWED_LIBRARIES

    try:
        needed = needed_libraries(options.executable)
        versions = glibc_versions(options.executable)
    except OSError as error:
        print(f"Cannot read {options.executable}: {error}", file=sys.stderr)
        return 2

    highest = versions[-1] if versions else "none"
    print(f"{options.executable}: needs {', '.join(needed) or 'no shared library'}; "
          f"highest C library version GLIBC_{highest} (ceiling GLIBC_{options.glibc_ceiling})")
    faults = [f"Shared library outside the allowed list: {name}" for name in needed if name not in allowed]
    faults += [f"C library version above GLIBC_{options.glibc_ceiling}: GLIBC_{version}"
               for version in versions if version_key(version) > version_key(options.glibc_ceiling)]
    for fault in faults:
        print(fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Every movie of a disc converted by setup's own workers, longest first, W at a time, without the rest of the
installation: the wall time, the processor time and how many processors were busy, for each worker count asked for.

Usage: bench/movie_workers_bench.py <setup program> <disc folder> <output folder> <workers>...
The disc folder is one that bench/full_install_bench.sh made (Tessavon.iso and recipe.json); the setup program must
embed that disc's package (the script's side copy, <work>/build/bin/tessavon-setup). Run it under taskset to limit the
processors. The last worker count's outputs stay in the output folder, so that two versions can be compared.
"""
import json
import os
import shutil
import subprocess
import sys
import time


def movie_jobs(disc):
    recipe = json.load(open(os.path.join(disc, "recipe.json")))
    jobs = []
    for asset in recipe["assets"]:
        if asset["path"].endswith(".mp4"):
            stem = os.path.basename(asset["path"])[:-4]
            member = asset["member"].split(" + ")[0] if asset["archive"].endswith(".a") else ""
            jobs.append((asset["bytes"], stem, asset["archive"], member))
    # Longest first, as the movie stage takes them.
    jobs.sort(key=lambda job: -job[0])
    return jobs


def convert_all(setup, disc, output, workers):
    shutil.rmtree(output, ignore_errors=True)
    os.makedirs(output)
    iso = os.path.join(disc, "Tessavon.iso")
    queue = movie_jobs(disc)
    running = {}
    processor = 0.0
    start = time.monotonic()
    while queue or running:
        while queue and len(running) < workers:
            _, stem, archive, member = queue.pop(0)
            child = subprocess.Popen([setup, "--convert-movie", iso, output, stem, archive, member])
            running[child.pid] = (stem, child)
        pid, status, usage = os.wait4(-1, 0)
        stem, _ = running.pop(pid)
        if os.waitstatus_to_exitcode(status) != 0:
            sys.exit(f"the worker of {stem} failed")
        processor += usage.ru_utime + usage.ru_stime
    wall = time.monotonic() - start
    print(f"workers {workers:2d}: wall {wall:.2f} s, processor {processor:.2f} s ({processor / wall:.1f} busy)",
          flush=True)


def main():
    setup, disc, output = sys.argv[1:4]
    for workers in [int(value) for value in sys.argv[4:]] or [1]:
        convert_all(setup, disc, output, workers)


if __name__ == "__main__":
    main()

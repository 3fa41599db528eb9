#!/usr/bin/env python3
"""The runs and floors of bench/full_install_bench.sh, which builds the disc and the setup program first.

Usage: full_install_bench.py <setup program> <disc folder> <work folder> [processor limit ...]
"""
import hashlib
import json
import os
import shutil
import subprocess
import sys
import time

# The demo disc's movies repeat their pictures and sound every 84 frames.
MOVIE_CYCLE_FRAMES = 84
# The settings setup gives its software encoder.
X264 = ["-c:v", "libx264", "-preset", "fast", "-crf", "18", "-b:v", "12M", "-profile:v", "high", "-pix_fmt",
        "yuv420p", "-g", "60", "-bf", "0"]
AAC = ["-c:a", "aac", "-b:a", "320k", "-ar", "48000", "-ac", "2"]


def allowed_processors():
    return sorted(os.sched_getaffinity(0))


def cpu_list(count):
    """The first `count` of the processors this run may use, so that a run under taskset keeps off the others."""
    return ",".join(str(processor) for processor in allowed_processors()[:count])


def limited(command, count):
    return ["taskset", "-c", cpu_list(count)] + command


class Run:
    def __init__(self, wall, cpu, peak_kib, output):
        self.wall, self.cpu, self.peak_kib, self.output = wall, cpu, peak_kib, output


def settle():
    """Writes out what earlier steps left unwritten, so that no timed step pays for another's writes."""
    os.sync()


def run(command, check=True):
    """Runs to the end; wall time, processor time and peak memory of the program and the children it waited for."""
    start = time.monotonic()
    child = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    output = child.stdout.read()
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.monotonic() - start
    if check and os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"failed: {' '.join(command)}\n{output.decode(errors='replace')}")
    return Run(wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss, output)


def data_files(installation):
    manifest = json.load(open(os.path.join(installation, "data", "manifest.json")))
    return [(asset["path"], asset.get("conversion", "raw")) for asset in manifest["assets"]]


def copy_and_hash(installation, target):
    """Writes the resource stage's output bytes to a fresh folder and hashes each once, as a plain program would;
    prints the seconds that took."""
    data = os.path.join(installation, "data")
    contents = []
    for path, kind in data_files(installation):
        if kind.startswith("movie-"):
            continue
        with open(os.path.join(data, path), "rb") as file:
            contents.append((path, file.read()))
    shutil.rmtree(target, ignore_errors=True)
    start = time.monotonic()
    folders = set()
    for path, content in contents:
        file_path = os.path.join(target, path)
        folder = os.path.dirname(file_path)
        if folder not in folders:
            os.makedirs(folder, exist_ok=True)
            folders.add(folder)
        with open(file_path, "wb") as file:
            file.write(content)
        hashlib.sha256(content).hexdigest()
    seconds = time.monotonic() - start
    shutil.rmtree(target)
    print(seconds, sum(len(content) for _, content in contents))


def copy_and_hash_floor(installation, work, count):
    # In a process of its own, so that this one stays small: a child's peak memory counts its parent's until exec.
    done = run(limited([sys.executable, __file__, "--copy-and-hash", installation, os.path.join(work, "copy")], count))
    seconds, size = done.output.split()
    return float(seconds), int(size)


def openssl_floor(installation, count):
    """openssl dgst -sha256 over every installed data file, one process per processor on a share of the files."""
    data = os.path.join(installation, "data")
    paths = [os.path.join(data, path) for path, _ in data_files(installation)]
    paths.sort(key=os.path.getsize, reverse=True)
    shares = [paths[i::count] for i in range(count)]
    start = time.monotonic()
    children = []
    for share in shares:
        for first in range(0, len(share), 1000):
            children.append(subprocess.Popen(limited(["openssl", "dgst", "-sha256"] + share[first:first + 1000],
                                                     count), stdout=subprocess.DEVNULL))
            if len(children) >= count:
                if children.pop(0).wait() != 0:
                    sys.exit("openssl failed")
    for child in children:
        if child.wait() != 0:
            sys.exit("openssl failed")
    return time.monotonic() - start


class Movie:
    def __init__(self, installation, stem, work):
        movies = os.path.join(installation, "data", "media", "movies")
        meta = json.load(open(os.path.join(movies, stem + ".json")))
        self.stem = stem
        self.frames = meta["video_frames"]
        self.audio = meta["audio_samples"] != 0
        cycle = min(self.frames, MOVIE_CYCLE_FRAMES)
        self.pictures = os.path.join(work, stem + ".yuv")
        self.sound = os.path.join(work, stem + ".pcm")
        # One cycle of the decoded pictures and sound; the transcode repeats them, as the disc does.
        run(["ffmpeg", "-v", "error", "-y", "-i", os.path.join(movies, stem + ".mp4"), "-frames:v", str(cycle),
             "-f", "rawvideo", "-pix_fmt", "yuv420p", self.pictures])
        if self.audio:
            run(["ffmpeg", "-v", "error", "-y", "-i", os.path.join(movies, stem + ".mp4"), "-t",
                 str(cycle / 30), "-f", "s16le", "-ar", "48000", "-ac", "2", self.sound])

    def command(self, threads, output):
        command = ["ffmpeg", "-v", "error", "-y", "-stream_loop", "-1", "-f", "rawvideo", "-pix_fmt", "yuv420p",
                   "-s", "640x448", "-r", "30", "-i", self.pictures]
        if self.audio:
            command += ["-stream_loop", "-1", "-f", "s16le", "-ar", "48000", "-ac", "2", "-i", self.sound]
        command += ["-frames:v", str(self.frames), "-t", str(self.frames / 30)] + X264 + ["-threads", str(threads)]
        if self.audio:
            command += AAC
        return command + ["-movflags", "+faststart", output]


def ffmpeg_arrangement(movies, processes, threads, count, work):
    """Every movie transcoded by `processes` ffmpeg programs at a time, longest first, `threads` threads each."""
    output = os.path.join(work, "ffmpeg")
    shutil.rmtree(output, ignore_errors=True)
    os.makedirs(output)
    queue = sorted(movies, key=lambda movie: movie.frames, reverse=True)
    running = []
    peak = 0
    start = time.monotonic()
    while queue or running:
        while queue and len(running) < processes:
            movie = queue.pop(0)
            command = limited(movie.command(threads, os.path.join(output, movie.stem + ".mp4")), count)
            running.append(subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE))
        pid, status, usage = os.wait4(-1, 0)
        peak = max(peak, usage.ru_maxrss)
        child = next(child for child in running if child.pid == pid)
        running.remove(child)
        if os.waitstatus_to_exitcode(status) != 0:
            sys.exit(f"ffmpeg failed: {child.stderr.read().decode(errors='replace')}")
    seconds = time.monotonic() - start
    shutil.rmtree(output)
    return seconds, peak


def arrangements(count):
    """Processes x threads that fill `count` processors: few wide encoders, some of 2, one thread each."""
    chosen = []
    for threads in (4, 2, 1):
        processes = max(1, count // threads)
        if (processes, threads) not in chosen:
            chosen.append((processes, threads))
    return chosen


def movie_stems(installation):
    return sorted({os.path.basename(path)[:-4] for path, _ in data_files(installation) if path.endswith(".mp4")})


def load_text():
    """What else the machine was doing: its load averages over 1, 5 and 15 minutes and its processor count."""
    one, five, fifteen = os.getloadavg()
    return f"load {one:.2f} {five:.2f} {fifteen:.2f} on {os.cpu_count()} processors at {time.strftime('%H:%M:%S')}"


def measure_limit(setup, disc, work, count, beside_writer):
    print(f"-- {count} logical processors ({cpu_list(count)}): starting, {load_text()}", flush=True)
    iso = os.path.join(disc, "Tessavon.iso")
    installation = os.path.join(work, "installation")
    shutil.rmtree(installation, ignore_errors=True)
    os.makedirs(work, exist_ok=True)
    report = os.path.join(work, "install.json")
    install = limited([setup, "--install", "--iso", iso, "--destination", installation, "--report", report], count)

    settle()
    fresh = run(install)
    timings = json.load(open(report))["timings"]
    # A reinstall at once reads the newest files again: their times may not show a change within the coarsest time
    # step a file system keeps (3 s), so no digest of them counts. A player's reinstall comes later, as the second one.
    at_once = run(install)
    time.sleep(3.2)
    again = run(install)
    reused = json.load(open(report))
    verify = run(limited([setup, "--verify-installation", os.path.join(installation, "data")], count))

    # The same fresh installation while another program writes 4 GB after 4 GB to the same file system as fast as it
    # can (a download or a copy beside setup): what its commit's durability step then costs. At the first limit only.
    busy_cleanup = None
    if beside_writer:
        busy = os.path.join(work, "installation-beside-dd")
        writer = subprocess.Popen(["sh", "-c", f"while :; do dd if=/dev/zero of='{work}/writer' bs=4M count=1000 "
                                   "2>/dev/null; done"], start_new_session=True)
        try:
            time.sleep(3)
            busy_report = os.path.join(work, "install-beside-dd.json")
            run(limited([setup, "--install", "--iso", iso, "--destination", busy, "--report", busy_report], count))
            busy_cleanup = json.load(open(busy_report))["timings"]["cleanup_seconds"]
        finally:
            os.killpg(writer.pid, 9)
            writer.wait()
            os.remove(os.path.join(work, "writer"))
        shutil.rmtree(busy)

    settle()
    copy_seconds, resource_bytes = copy_and_hash_floor(installation, work, count)
    openssl_seconds = openssl_floor(installation, count)

    stems = movie_stems(installation)
    cycles = os.path.join(work, "cycles")
    os.makedirs(cycles, exist_ok=True)
    movies = [Movie(installation, stem, cycles) for stem in stems]
    # One worker alone, for its peak memory: the longest movie.
    longest = max(movies, key=lambda movie: movie.frames)
    manifest = json.load(open(os.path.join(installation, "data", "manifest.json")))
    record = next(a for a in manifest["assets"] if a["path"] == f"media/movies/{longest.stem}.mp4")
    member = record["member"].split(" + ")[0] if record["archive"].endswith(".a") else ""
    alone_folder = os.path.join(work, "alone")
    os.makedirs(alone_folder, exist_ok=True)
    worker = run(limited([setup, "--convert-movie", iso, alone_folder, longest.stem, record["archive"], member],
                         count))
    shutil.rmtree(alone_folder)
    floors = []
    for processes, threads in arrangements(count):
        settle()
        seconds, peak = ffmpeg_arrangement(movies, processes, threads, count, work)
        floors.append((seconds, processes, threads, peak))
    shutil.rmtree(cycles)
    best = min(floors)

    movie_bytes = sum(os.path.getsize(os.path.join(installation, "data", "media", "movies", stem + ".mp4"))
                      for stem in stems)
    total_frames = sum(movie.frames for movie in movies)
    print(f"\n== {count} logical processors ({cpu_list(count)}), ended with {load_text()}: {len(stems)} movies, {total_frames} frames "
          f"({total_frames / 1800:.1f} minutes), {movie_bytes / 1e9:.2f} GB of MP4, "
          f"{resource_bytes / 1e9:.2f} GB of other resources")
    for seconds, processes, threads, peak in floors:
        print(f"   ffmpeg {processes:2d} processes x {threads} threads: {seconds:8.2f} s  "
              f"({total_frames / seconds:6.0f} frames/s, peak {peak / 1024:.0f} MiB per process)")
    print(f"   one movie worker alone ({longest.stem}, {longest.frames} frames): {worker.wall:.2f} s, "
          f"peak {worker.peak_kib / 1024:.0f} MiB")
    print(f"   fresh installation: wall {fresh.wall:.2f} s, processor {fresh.cpu:.2f} s "
          f"({fresh.cpu / fresh.wall:.1f} of {count} processors busy), "
          f"peak {fresh.peak_kib / 1024:.0f} MiB (the largest process, workers included)")
    print(f"   commit (cleanup phase): {timings['cleanup_seconds']:.3f} s quiet" +
          (f", {busy_cleanup:.3f} s while dd wrote to the same file system" if busy_cleanup is not None else ""))
    print(f"   reinstall: wall {again.wall:.2f} s, reused {reused['reused_assets']} of {reused['assets']} assets "
          f"({at_once.wall:.2f} s at once after the installation)")
    rows = [
        ("resources", timings["resources_seconds"], copy_seconds, "copy and hash the same bytes"),
        ("movies", timings["movies_seconds"], best[0], f"ffmpeg, {best[1]} x {best[2]} threads"),
        ("verification", timings["verification_seconds"], openssl_seconds, "openssl dgst -sha256"),
        ("reinstall", again.wall, verify.wall, "--verify-installation"),
        ("total", fresh.wall, copy_seconds + best[0] + openssl_seconds, "sum of the floors above"),
    ]
    print(f"   {'phase':<13}{'ours s':>10}{'floor s':>10}{'ratio':>8}  floor")
    for phase, ours, floor, what in rows:
        print(f"   {phase:<13}{ours:10.2f}{floor:10.2f}{ours / floor:8.2f}  {what}")
    print()
    for phase, ours, floor, _ in rows:
        print(f"{phase} ours {ours:.2f} floor {floor:.2f} ratio {ours / floor:.2f}")
    if busy_cleanup is not None:
        print(f"commit beside dd {busy_cleanup:.3f} quiet {timings['cleanup_seconds']:.3f} "
              f"ratio {busy_cleanup / max(timings['cleanup_seconds'], 1e-9):.2f}")
    # Kept, so that runs of two versions of setup can be shown to install the same bytes.
    shutil.copy(os.path.join(installation, "data", "manifest.json"), os.path.join(work, "manifest.json"))
    shutil.rmtree(installation)


def main():
    if sys.argv[1] == "--copy-and-hash":
        copy_and_hash(*sys.argv[2:4])
        return
    setup, disc, work = sys.argv[1:4]
    available = len(allowed_processors())
    limits = [int(value) for value in sys.argv[4:]] or [available, 8, 2]
    for count in limits:
        if count < 1 or count > available:
            sys.exit(f"--processors must lie between 1 and {available}")
        measure_limit(setup, disc, os.path.join(work, str(count)), count, count == limits[0])


if __name__ == "__main__":
    main()

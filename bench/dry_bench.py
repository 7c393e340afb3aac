#!/usr/bin/env python3
"""A dry run of one set over a big tree: 68,919 files of 2 to 30 KB (1.2 GB), half of them
binary (random bytes behind a NUL), in 2,450 folders. `tallowmere-batch --find F --replace R`
(with its log, as a user runs it; and with --no-log) beside `rg -l -F F` and `grep -rlF F`,
which list the files that hold F as the dry run does; interleaved rounds, median and
minimum, peak memory. The page cache is warm for all (each round reads the tree once first).

    bench/run-dry-bench [--rounds N]
"""
import argparse
import os
import random
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from engine_bench import machine, run  # noqa: E402
from engine_corpus import Lcg, make_text, vocabulary  # noqa: E402

FILES = 68919


def make_tree(root):
    rng = random.Random(3)
    words = Lcg(7)
    text, _ = make_text(words, vocabulary(words), 64 << 20)
    text = text.encode()
    noise = bytes(rng.getrandbits(8) for _ in range(1 << 20))
    for i in range(FILES):
        folder = os.path.join(root, "d%03d" % (i // 200), "e%d" % (i % 7))
        os.makedirs(folder, exist_ok=True)
        size = rng.randint(2000, 30000)
        if i % 2:
            at = rng.randint(0, len(noise) - size - 1)
            name, data = "f%d.bin" % i, b"\0\1" + noise[at:at + size]
        else:
            at = rng.randint(0, len(text) - size - 1)
            name, data = "f%d.txt" % i, text[at:at + size]
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--engine", required=True)
    parser.add_argument("--rounds", type=int, default=3)
    args = parser.parse_args()
    root = os.path.join(HERE, "corpus", "dry-tree")
    if not os.path.exists(os.path.join(root, "d000")):
        make_tree(root)
    log_folder = tempfile.mkdtemp(prefix="dry-bench-log-")
    with_log = dict(os.environ, TEMP=log_folder)
    tools = [
        ("tallowmere", [args.engine, "--find", "tanka", "--replace", "TANKA", root], with_log),
        ("tallowmere --no-log",
         [args.engine, "--no-log", "--find", "tanka", "--replace", "TANKA", root], None),
        ("rg -l -F", ["rg", "-l", "-F", "tanka", root], None),
        ("grep -rlF", ["grep", "-rlF", "tanka", root], None),
    ]
    times = {name: [] for name, _, _ in tools}
    peaks = {name: 0.0 for name, _, _ in tools}
    subprocess.run(["grep", "-rlF", "tanka", root], stdout=subprocess.DEVNULL)
    for _ in range(args.rounds):
        for name, command, environment in tools:
            old = os.environ.copy()
            if environment:
                os.environ.update(environment)
            seconds, peak = run(command, 600, stdout=subprocess.DEVNULL)
            os.environ.clear()
            os.environ.update(old)
            if seconds is not None:
                times[name].append(seconds)
            peaks[name] = max(peaks[name], peak)
    print("Machine: " + machine())
    print("Dry run of one set over %d files (half binary), %d interleaved rounds" %
          (FILES, args.rounds))
    rg = statistics.median(times["rg -l -F"])
    print("%-22s %9s %8s %8s %9s" % ("tool", "median s", "min s", "x rg -l", "peak MiB"))
    for name, _, _ in tools:
        if not times[name]:
            print("%-22s failed" % name)
            continue
        median = statistics.median(times[name])
        print("%-22s %9.2f %8.2f %8.2f %9.0f" % (name, median, min(times[name]), median / rg,
                                                 peaks[name]))


if __name__ == "__main__":
    main()

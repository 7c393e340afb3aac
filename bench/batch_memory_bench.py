#!/usr/bin/env python3
"""Peak memory of `tallowmere-batch` on a folder of 200 files of 1 MB: a dry run where no set
matches, a --diff and a --write where every file changes; beside GNU sed and perl on the
same files, and beside the command built from an earlier revision (--baseline). The bound
to hold: under 3 times the largest file plus the process's own start-up size.

    bench/run-batch-memory-bench [--baseline REV]
"""
import argparse
import os
import random
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from engine_bench import machine, run  # noqa: E402

WORDS = ["alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta", "iota"]


def make_tree(folder):
    rng = random.Random(9)
    os.makedirs(folder, exist_ok=True)
    for i in range(200):
        lines = []
        total = 0
        while total < 1 << 20:
            line = " ".join(rng.choice(WORDS) for _ in range(12))
            lines.append(line)
            total += len(line) + 1
        with open(os.path.join(folder, "f%03d.txt" % i), "w", newline="") as f:
            f.write("\n".join(lines) + "\n")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--engine", required=True)
    parser.add_argument("--baseline-engine")
    parser.add_argument("--baseline-name", default="baseline")
    args = parser.parse_args()

    corpus = os.path.join(HERE, "corpus", "memory-tree")
    if not os.path.isdir(corpus):
        print("Making the tree in %s ..." % corpus)
        make_tree(corpus)
    work = os.path.join(HERE, "out", "memory-work")
    largest = max(os.path.getsize(os.path.join(corpus, n)) for n in os.listdir(corpus)) / 2**20

    def fresh_copy():
        shutil.rmtree(work, ignore_errors=True)
        shutil.copytree(corpus, work)

    engines = [("tallowmere", args.engine)]
    if args.baseline_engine:
        engines.append(("tallowmere " + args.baseline_name, args.baseline_engine))
    runs = []
    for name, engine in engines:
        runs += [
            (name + " (dry run, nothing matches)",
             [engine, "--no-log", "--find", "zzz", "--replace", "y", work]),
            (name + " --diff", [engine, "--no-log", "--diff", "--find", "alpha", "--replace",
                                "ALPHA", work]),
            (name + " --write", [engine, "--no-log", "--write", "--find", "alpha", "--replace",
                                 "ALPHA", work]),
        ]
    runs.append(("tallowmere --version (start-up)", [args.engine, "--version"]))
    files = [os.path.join(work, name) for name in sorted(os.listdir(corpus))]
    runs.append(("sed -i", ["sed", "-i", "s/alpha/ALPHA/g"] + files))
    runs.append(("perl -pi", ["perl", "-pi", "-e", "s/alpha/ALPHA/g"] + files))

    print(machine())
    print("200 files of 1 MB (largest %.2f MiB)" % largest)
    print("%-46s %9s %9s" % ("run", "seconds", "peak MiB"))
    for name, command in runs:
        elapsed, peak = run(command, 600, stdout=subprocess.DEVNULL, prepare=fresh_copy)
        shown = "%9.2f" % elapsed if elapsed is not None else "   failed"
        print("%-46s %s %9.0f" % (name, shown, peak))
    shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Saving a whole folder: `tallowmere-batch --write --no-log` on 10,000 files of 10 KB in
20 folders, every file changed by one set, beside GNU `sed -i` and `perl -pi` on the same
tree, and beside the same command built from an earlier revision (--baseline), so that a
change to the save path is measured against what it replaced (a revision from before
backups were kept shows what keeping them costs). Every round works on a fresh copy of
the tree and an empty history of saves; outputs are compared with sed's.

    bench/run-save-bench [--baseline REV] [--rounds N]
"""
import argparse
import hashlib
import os
import shutil
import statistics
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from engine_bench import machine, run  # noqa: E402

WORDS = ["alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta", "iota"]


def make_tree(folder):
    import random
    rng = random.Random(5)
    for i in range(10000):
        sub = os.path.join(folder, "part%02d" % (i // 500))
        os.makedirs(sub, exist_ok=True)
        words = []
        total = 0
        while total < 10240:
            word = rng.choice(WORDS)
            words.append(word)
            total += len(word) + 1
        with open(os.path.join(sub, "f%05d.txt" % i), "w", newline="") as f:
            f.write(" ".join(words) + "\n")


def williams_order(count, row):
    """Row `row` of a Williams square of `count` (even) treatments."""
    order = [0]
    for step in range(1, count):
        order.append((order[-1] + (step if step % 2 else -step)) % count)
    return [(index + row) % count for index in order]


def tree_digest(folder):
    digest = hashlib.sha256()
    for root, dirs, files in os.walk(folder):
        dirs.sort()
        for name in sorted(files):
            path = os.path.join(root, name)
            digest.update(path[len(folder):].encode())
            with open(path, "rb") as f:
                digest.update(f.read())
    return digest.hexdigest()[:12]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--engine", required=True)
    parser.add_argument("--baseline-engine")
    parser.add_argument("--baseline-name", default="baseline")
    parser.add_argument("--rounds", type=int, default=5)
    args = parser.parse_args()

    corpus = os.path.join(HERE, "corpus", "save-tree")
    if not os.path.isdir(corpus):
        print("Making the tree in %s ..." % corpus)
        make_tree(corpus)
    work = os.path.join(HERE, "out", "save-work")

    find_files = ["find", work, "-type", "f", "-name", "*.txt", "-exec"]
    tools = [("tallowmere", [args.engine, "--write", "--no-log", "--find", "alpha",
                             "--replace", "ALPHA", work])]
    if args.baseline_engine:
        tools.append(("tallowmere " + args.baseline_name,
                      [args.baseline_engine, "--write", "--no-log", "--find", "alpha",
                       "--replace", "ALPHA", work]))
    tools += [("sed -i", find_files + ["sed", "-i", "s/alpha/ALPHA/g", "{}", "+"]),
              ("perl -pi", find_files + ["perl", "-pi", "-e", "s/alpha/ALPHA/g", "{}", "+"])]

    # Backups go to a history of the bench's own, a fresh one for every round. The old ones
    # are removed only at the end: on ext4 without a journal, new files are slow to make
    # for minutes after many were deleted, which would charge whichever tool came next.
    state = os.path.join(HERE, "out", "save-state")
    rounds = iter(range(10 ** 6))

    def fresh_copy():
        shutil.rmtree(work, ignore_errors=True)
        os.environ["XDG_STATE_HOME"] = os.path.join(state, "round%d" % next(rounds))
        shutil.copytree(corpus, work)
        os.sync()

    times = {name: [] for name, _ in tools}
    peaks = {name: 0 for name, _ in tools}
    digests = {}
    # On ext4 without a journal, making files is slower for minutes after many were deleted,
    # which charges a tool for what the one before it did. So the order changes every round
    # (a Williams square: over len(tools) rounds, each tool comes right after each other one
    # once).
    for round_index in range(args.rounds):
        for index in williams_order(len(tools), round_index):
            name, command = tools[index]
            elapsed, peak = run(command, 600, stdout=subprocess.DEVNULL, prepare=fresh_copy)
            if elapsed is None:
                print("%s failed" % name)
                continue
            times[name].append(elapsed)
            peaks[name] = max(peaks[name], peak)
            digests[name] = tree_digest(work)
    shutil.rmtree(work, ignore_errors=True)
    shutil.rmtree(state, ignore_errors=True)

    print(machine())
    print("10,000 files of 10 KB, one set changing every file; median of %d rounds" % args.rounds)
    ours = statistics.median(times["tallowmere"])
    print("%-28s %9s %8s %9s  %s  %s" % ("tool", "median s", "x ours", "peak MiB", "output",
                                         "(each round)"))
    reference = digests.get("sed -i")
    for name, _ in tools:
        if not times[name]:
            continue
        median = statistics.median(times[name])
        same = "same" if digests.get(name) == reference else "DIFFERENT"
        print("%-28s %9.2f %8.2f %9.0f  %s  (%s)" % (
            name, median, median / ours, peaks[name], same,
            " ".join("%.2f" % t for t in times[name])))


if __name__ == "__main__":
    main()

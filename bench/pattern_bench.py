"""Sets of a regular expression beside the tools a user would reach for instead: one pattern
on a 50 MB text (perl -0777 -pi, sd), 1,000 pattern sets one after the other (perl), and a dry
run of one pattern over a tree of 5,000 files (rg -l). Outputs are compared; times are the
median of interleaved rounds, with the peak memory."""

import argparse
import os
import random
import shutil
import statistics
import subprocess
import time

HERE = os.path.dirname(os.path.abspath(__file__))
WORDS = ["alpha", "beta", "gamma", "get_name", "get_id", "delta", "2026-12-10", "foo", "bar"]


def run(command, prepare=None):
    if prepare:
        prepare()
    start = time.monotonic()
    result = subprocess.run(["/usr/bin/time", "-f", "%M"] + command, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, text=True)
    elapsed = time.monotonic() - start
    peak = int(result.stderr.strip().splitlines()[-1]) / 1024
    return elapsed, peak


def make_corpus(work):
    os.makedirs(work, exist_ok=True)
    rng = random.Random(20261210)
    big = os.path.join(work, "big.txt")
    if not os.path.exists(big):
        with open(big, "w") as f:
            size = 0
            while size < 50_000_000:
                line = " ".join(rng.choice(WORDS) for _ in range(12)) + "\n"
                f.write(line)
                size += len(line)
    many = os.path.join(work, "many.txt")
    names = ["w%d_%s" % (i, rng.choice(["a", "b", "c"])) for i in range(1000)]
    if not os.path.exists(many):
        with open(many, "w") as f:
            size = 0
            while size < 10_000_000:
                line = " ".join(rng.choice(names) + "x" for _ in range(10)) + "\n"
                f.write(line)
                size += len(line)
    with open(os.path.join(work, "patterns.sets"), "w") as f:
        for i in range(1000):
            f.write("w%d_(\\w+)\tv%d_$1\t#regex\n" % (i, i))
    with open(os.path.join(work, "patterns.pl"), "w") as f:
        f.write("undef $/; $_ = <>; %s print;\n" % " ".join(
            "s/w%d_(\\w+)/v%d_$1/g;" % (i, i) for i in range(1000)))
    tree = os.path.join(work, "tree")
    if not os.path.exists(tree):
        for i in range(5000):
            folder = os.path.join(tree, "d%d" % (i % 100))
            os.makedirs(folder, exist_ok=True)
            with open(os.path.join(folder, "f%d.txt" % i), "w") as f:
                for _ in range(40):
                    f.write(" ".join(rng.choice(WORDS) for _ in range(10)) + "\n")


def digest(path):
    with open(path, "rb") as f:
        return hash(f.read())


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--engine", required=True)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--work", default=os.path.join(HERE, "corpus", "patterns"))
    args = parser.parse_args()
    make_corpus(args.work)
    copy = os.path.join(args.work, "copy.txt")
    out = os.path.join(args.work, "out.txt")
    big = os.path.join(args.work, "big.txt")
    many = os.path.join(args.work, "many.txt")
    ours = [args.engine, "--write", "--no-log", "--quiet", "--regex"]
    rows = [
        ("one pattern on 50 MB (get_(\\w+) to fetch_$1)", big, [
            ("tallowmere-batch", ours + ["--find", r"get_(\w+)", "--replace", "fetch_$1", copy]),
            ("perl -0777 -pi", ["perl", "-0777", "-pi", "-e", r"s/get_(\w+)/fetch_$1/g", copy]),
            ("sd", ["sd", r"get_(\w+)", "fetch_$1", copy]),
        ]),
        ("1,000 pattern sets on 10 MB, one after the other", many, [
            ("tallowmere-batch", [args.engine, "--write", "--no-log", "--quiet", "--separator",
                                  "\t", "--sets", os.path.join(args.work, "patterns.sets"),
                                  copy]),
            ("perl, 1,000 s///g", ["sh", "-c", 'perl "$1" "$2" > "$3" && mv "$3" "$2"', "sh",
                                   os.path.join(args.work, "patterns.pl"), copy, out]),
        ]),
        ("dry run of one pattern over 5,000 files", None, [
            ("tallowmere-batch", [args.engine, "--no-log", "--quiet", "--regex", "--find",
                                  r"get_(\w+)", "--replace", "x",
                                  os.path.join(args.work, "tree")]),
            ("rg -l", ["rg", "-l", r"get_(\w+)", os.path.join(args.work, "tree")]),
        ]),
    ]
    for title, source, commands in rows:
        times = {name: [] for name, _ in commands}
        peaks = {name: [] for name, _ in commands}
        outputs = {}
        for round_ in range(args.rounds):
            order = commands[round_ % len(commands):] + commands[:round_ % len(commands)]
            for name, command in order:
                prepare = (lambda: shutil.copyfile(source, copy)) if source else None
                elapsed, peak = run(command, prepare)
                times[name].append(elapsed)
                peaks[name].append(peak)
                if source:
                    outputs[name] = digest(copy)
        print(title)
        first = commands[0][0]
        for name, _ in commands:
            same = ""
            if source and name != first:
                same = "same output" if outputs[name] == outputs[first] else "DIFFERS"
            value = statistics.median(times[name])
            print("  %-20s %7.3f s  x ours %5.2f  %5.0f MiB  %s" % (
                name, value, value / statistics.median(times[first]), max(peaks[name]), same))
        print()


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Big files and long runs in the windows, side by side with the batch command and the
chain of Python's str.replace:
  - click to first preview screen, and scrolling to the end, for 1 MB, 100 MB and a single
    50 MB line; then for 100 MB and a 50 MB line with 100,000 changes highlighted, with the
    time F3 takes to bring the next change into view;
  - a run of 10,000 files of 10 KB with 100 sets, with the peak memory of each.

    bench/run-results-bench
"""
import argparse
import os
import random
import statistics
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from engine_bench import machine, run  # noqa: E402

WORDS = ["alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta", "iota",
         "kappa", "lambda", "mu", "nu", "xi", "omicron", "pi", "rho", "sigma", "tau"]

PYTHON_CHAIN = r"""
import os, sys
sets = []
for line in open(sys.argv[1], encoding="latin-1", newline="").read().replace("\r", "").split("\n"):
    if "," in line:
        sets.append(tuple(line.split(",", 1)))
results = []
for root, dirs, files in os.walk(sys.argv[2]):
    for name in files:
        text = open(os.path.join(root, name), encoding="latin-1", newline="").read()
        for find, replace in sets:
            text = text.replace(find, replace)
        results.append(text)
print(len(results))
"""


def text(rng, size, separator="\n"):
    out = []
    total = 0
    while total < size:
        line = " ".join(rng.choice(WORDS) for _ in range(12))
        out.append(line)
        total += len(line) + 1
    return separator.join(out)


def make_corpus(folder):
    rng = random.Random(11)
    os.makedirs(os.path.join(folder, "many"), exist_ok=True)
    with open(os.path.join(folder, "1mb.txt"), "w", newline="") as f:
        f.write(text(rng, 1 << 20))
    with open(os.path.join(folder, "100mb.txt"), "w", newline="") as f:
        f.write(text(rng, 100 << 20))
    with open(os.path.join(folder, "50mb-line.txt"), "w", newline="") as f:
        f.write(text(rng, 50 << 20, " "))
    for i in range(10000):
        sub = os.path.join(folder, "many", "part%02d" % (i // 500))
        os.makedirs(sub, exist_ok=True)
        with open(os.path.join(sub, "file%05d.txt" % i), "w", newline="") as f:
            f.write(text(rng, 10 << 10))
    # A change every kilobyte (every 500 bytes of the line): 100,000 in each.
    for name, size, separator in (("100mb-changes.txt", 100 << 20, "\n"),
                                  ("50mb-line-changes.txt", 50 << 20, " ")):
        words = text(rng, size, separator).split(" ")
        step = len(words) // 100000
        for i in range(step // 2, len(words), step):
            words[i] = "colour"
        with open(os.path.join(folder, name), "w", newline="") as f:
            f.write(" ".join(words))
    with open(os.path.join(folder, "changes-sets.txt"), "w", newline="") as f:
        f.write("colour,color\r\n")
    with open(os.path.join(folder, "100-sets.txt"), "w", newline="") as f:
        for _ in range(100):
            find = rng.choice(WORDS) + " " + rng.choice(WORDS)
            f.write("%s,%s\r\n" % (find, find.upper()))


def parse(output):
    return dict(line.split(" ", 1) for line in output.decode().splitlines() if " " in line)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--build", help="the folder holding the executables")
    parser.add_argument("--work", default=os.path.join(HERE, "corpus", "results"))
    parser.add_argument("--make-corpus", help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.make_corpus:
        make_corpus(args.make_corpus)
        return
    if not os.path.exists(os.path.join(args.work, "changes-sets.txt")):
        print("Making the corpus in %s ..." % args.work)
        # In a process of its own: a child inherits its parent's peak memory figure.
        subprocess.check_call([sys.executable, __file__, "--make-corpus", args.work])
    # Every program started from here, the batch command included, logs into the corpus.
    os.environ["TEMP"] = os.path.join(args.work, "log")
    env = os.environ
    os.makedirs(env["TEMP"], exist_ok=True)
    log = os.path.join(env["TEMP"], "backups.log")

    def fresh_log():
        """Every run starts with an empty backups log, and nothing left to write to disk."""
        if os.path.exists(log):
            os.remove(log)
        os.sync()
    windows = os.path.join(args.build, "bench-results")
    batch = os.path.join(args.build, "tallowmere-batch")
    print("Machine: " + machine())

    print("\nPreview (run with one set that does not match, then the preview):")
    print("%-14s %12s %14s %12s %10s %9s" % ("file", "run+first s", "click->screen s",
                                             "to end s", "page ms", "peak MiB"))
    for name in ("1mb.txt", "100mb.txt", "50mb-line.txt"):
        fresh_log()
        figures = parse(subprocess.check_output([windows, "preview", os.path.join(args.work, name)],
                                                env=env, stderr=subprocess.DEVNULL))
        print("%-14s %12s %14s %12s %10s %9s" % (
            name, figures["run_and_first_preview_s"], figures["click_to_first_screen_s"],
            figures["scroll_to_end_s"], figures["page_up_ms"], figures["peak_mb"]))

    print("\nPreview with changes highlighted (one set, 100,000 changes):")
    print("%-22s %12s %14s %12s %10s %8s %9s %9s" % (
        "file", "run+first s", "click->screen s", "to end s", "page ms", "F3 ms", "changes",
        "peak MiB"))
    for name in ("100mb-changes.txt", "50mb-line-changes.txt"):
        fresh_log()
        figures = parse(subprocess.check_output(
            [windows, "preview", os.path.join(args.work, name),
             os.path.join(args.work, "changes-sets.txt")], env=env, stderr=subprocess.DEVNULL))
        print("%-22s %12s %14s %12s %10s %8s %9s %9s" % (
            name, figures["run_and_first_preview_s"], figures["click_to_first_screen_s"],
            figures["scroll_to_end_s"], figures["page_up_ms"], figures["f3_ms"],
            figures["changes"], figures["peak_mb"]))

    sets = os.path.join(args.work, "100-sets.txt")
    many = os.path.join(args.work, "many")
    print("\n10,000 files of 10 KB, 100 sets (backups log written unless said):")
    modes = (("run", "tallowmere windows (click->results)"),
             ("run-unfollowed", "  the same, changes not followed"))
    seconds = {mode: [] for mode, _ in modes}
    peaks = {mode: [] for mode, _ in modes}
    for _ in range(3):  # interleaved rounds
        for mode, _ in modes:
            fresh_log()
            figures = parse(subprocess.check_output([windows, mode, sets, many], env=env,
                                                    stderr=subprocess.DEVNULL))
            seconds[mode].append(float(figures["run_s"]))
            peaks[mode].append(float(figures["peak_mb"]))
    print("%-34s %10s %10s %10s" % ("(3 rounds)", "median s", "min s", "peak MiB"))
    for mode, label in modes:
        print("%-34s %10.2f %10.2f %10.0f" % (label, statistics.median(seconds[mode]),
                                              min(seconds[mode]), max(peaks[mode])))
    print("%-34s %32.2f" % ("  following changes costs (x peak)",
                            max(peaks["run"]) / max(peaks["run-unfollowed"])))
    print("%-34s %10s %10s" % ("", "seconds", "peak MiB"))
    for label, command in [
            ("tallowmere-batch (dry run)", [batch, "--sets", sets, many]),
            ("tallowmere-batch --no-log", [batch, "--sets", sets, "--no-log", many]),
            ("python str.replace (no log)", [sys.executable, "-c", PYTHON_CHAIN, sets, many])]:
        seconds, peak = run(command, 600, stdout=subprocess.DEVNULL, prepare=fresh_log)
        print("%-34s %10.2f %10.0f" % (label, seconds, peak))


if __name__ == "__main__":
    main()

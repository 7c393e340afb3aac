#!/usr/bin/env python3
"""The review of all changes at scale: 1,000,000 changes in 10,000 files (100 in each, one
a line), in the real windows. The run and the results window alone, then the review beside
them: Ctrl+R to its first screen, paging through the list, F3, a filter by path and one by
text, and the memory each window adds to the process.

    bench/run-review-bench
"""
import argparse
import os
import random
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from engine_bench import machine  # noqa: E402
from results_bench import parse  # noqa: E402

WORDS = ["alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta", "iota",
         "kappa", "lambda", "mu", "nu", "xi", "omicron", "pi", "rho", "sigma", "tau"]


def make_corpus(folder):
    rng = random.Random(35)
    for i in range(10000):
        sub = os.path.join(folder, "tree", "part%02d" % (i // 500))
        os.makedirs(sub, exist_ok=True)
        lines = []
        for _ in range(100):
            words = [rng.choice(WORDS) for _ in range(11)]
            words.insert(rng.randrange(12), "colour")
            lines.append(" ".join(words))
        with open(os.path.join(sub, "file%05d.txt" % i), "w", newline="") as f:
            f.write("\n".join(lines) + "\n")
    with open(os.path.join(folder, "sets.txt"), "w", newline="") as f:
        f.write("colour,color\r\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--build", help="the folder holding the executables")
    parser.add_argument("--work", default=os.path.join(HERE, "corpus", "review"))
    args = parser.parse_args()
    if not os.path.exists(os.path.join(args.work, "sets.txt")):
        print("Making the corpus in %s ..." % args.work)
        make_corpus(args.work)
    env = dict(os.environ, TEMP=os.path.join(args.work, "log"))
    os.makedirs(env["TEMP"], exist_ok=True)
    print("Machine: " + machine())
    figures = parse(subprocess.check_output(
        [os.path.join(args.build, "bench-results"), "review", os.path.join(args.work, "sets.txt"),
         os.path.join(args.work, "tree")], env=env, stderr=subprocess.DEVNULL))
    print("\n%s files, %s changes" % (figures["files"], figures["changes"]))
    rows = [
        ("results window alone", [
            ("run, click to results", figures["run_s"] + " s"),
            ("memory the results hold", figures["results_mb"] + " MiB")]),
        ("review of all changes", [
            ("Ctrl+R to first screen", figures["review_open_s"] + " s"),
            ("Page Down (100 times), each", figures["page_down_ms"] + " ms"),
            ("End", figures["to_end_s"] + " s"),
            ("Shift+F3 (100 times), each", figures["f3_ms"] + " ms"),
            ("filter by path (%s rows)" % figures["path_filter_rows"],
             figures["path_filter_s"] + " s"),
            ("filter by text (%s rows)" % figures["text_filter_rows"],
             figures["text_filter_s"] + " s"),
            ("filter cleared", figures["no_filter_s"] + " s"),
            ("memory it adds", figures["review_mb"] + " MiB")]),
    ]
    for title, lines in rows:
        print("\n" + title)
        for label, value in lines:
            print("  %-34s %12s" % (label, value))
    print("\npeak %s MiB" % figures["peak_mb"])


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Times our engine (through tallowmere-batch --write, on a fresh copy of the text) against
the chain of Python's str.replace, GNU sed -f and perl -p on the same files, checks that every
tool wrote the same output, and prints a table.

    bench/run-engine-bench [--size MB] [--timeout SECONDS]
"""
import argparse
import hashlib
import os
import platform
import shutil
import statistics
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))

PYTHON_CHAIN = r"""
import sys
sets_path, text_path, out_path = sys.argv[1:4]
sets = []
for line in open(sets_path, encoding="latin-1", newline="").read().replace("\r", "").split("\n"):
    if "," in line:
        find, replace = line.split(",", 1)
        sets.append((find, replace))
text = open(text_path, encoding="latin-1", newline="").read()
for find, replace in sets:
    text = text.replace(find, replace)
open(out_path, "w", encoding="latin-1", newline="").write(text)
"""


def read_sets(path):
    sets = []
    with open(path, encoding="latin-1", newline="") as f:
        for line in f.read().replace("\r", "").split("\n"):
            if "," in line:
                sets.append(tuple(line.split(",", 1)))
    return sets


def sed_script(sets, path):
    def pattern(text):
        return "".join("\\" + c if c in "\\/.*[]^$" else c for c in text)

    def replacement(text):
        return "".join("\\" + c if c in "\\/&" else c for c in text)

    with open(path, "w", encoding="latin-1") as f:
        for find, replace in sets:
            f.write("s/%s/%s/g\n" % (pattern(find), replacement(replace)))


def perl_script(sets, path):
    def literal(text):
        return "".join("\\" + c if c in "\\/$@" else c for c in text)

    with open(path, "w", encoding="latin-1") as f:
        for find, replace in sets:
            f.write("s/\\Q%s\\E/%s/g;\n" % (literal(find), literal(replace)))


def run(command, timeout, stdout=None, prepare=None):
    """Wall time in seconds (None when the command failed) and peak resident memory in MiB
    of one command. GNU time tells the peak: the rusage of a child of this process would
    also count the copy of the Python process that it starts as."""
    if prepare:
        prepare()
    report = os.path.join(HERE, "out", "peak.txt")
    os.makedirs(os.path.dirname(report), exist_ok=True)
    start = time.monotonic()
    process = subprocess.Popen(["/usr/bin/time", "-f", "%M", "-o", report] + command,
                               stdout=stdout, start_new_session=True)
    timer = threading.Timer(timeout, lambda: os.killpg(process.pid, 9))
    timer.start()
    process.wait()
    timer.cancel()
    elapsed = time.monotonic() - start
    try:
        with open(report) as f:
            peak = int(f.read().split()[-1]) / 1024
    except (OSError, ValueError, IndexError):
        peak = 0
    return (elapsed if process.returncode == 0 else None), peak


def fresh_copy(source, target):
    """Our tool saves in place, so it works on a copy; the copy's own writing to disk is
    finished before the clock starts."""
    shutil.copyfile(source, target)
    os.sync()


def digest(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            h.update(block)
    return h.hexdigest()


def machine():
    cpu = "unknown CPU"
    try:
        for line in open("/proc/cpuinfo"):
            if line.startswith("model name"):
                cpu = line.split(":", 1)[1].strip()
                break
    except OSError:
        pass
    memory = os.sysconf("SC_PAGE_SIZE") * os.sysconf("SC_PHYS_PAGES") / 2**30
    return "%s, %d cores, %.0f GiB, %s" % (cpu, os.cpu_count(), memory, platform.platform())


def run_once(command, timeout, redirect, prepare):
    if redirect not in (None, subprocess.DEVNULL):
        with open(redirect, "wb") as f:
            return run(command, timeout, stdout=f, prepare=prepare)
    return run(command, timeout, stdout=redirect, prepare=prepare)


def bench(name, sets_path, text_path, work, ours, timeout, repeats):
    sets = read_sets(sets_path)
    sed_path = os.path.join(work, name + ".sed")
    perl_path = os.path.join(work, name + ".pl")
    sed_script(sets, sed_path)
    perl_script(sets, perl_path)
    out = lambda tool: os.path.join(work, "%s.%s.out" % (name, tool))
    ours_out = out("tallowmere")
    tools = [
        ("tallowmere", [ours, "--sets", sets_path, "--write", "--no-log", ours_out], subprocess.DEVNULL),
        ("python str.replace", [sys.executable, "-c", PYTHON_CHAIN, sets_path, text_path,
                                out("python")], None),
        ("sed -f", ["sed", "-f", sed_path, text_path], out("sed")),
        ("perl -p", ["perl", "-p", perl_path, text_path], out("perl")),
    ]
    size = os.path.getsize(text_path) / 2**20
    print("\n%s: %d set(s) on %.0f MiB" % (name, len(sets), size))
    print("%-20s %10s %9s %10s %8s  %s" % ("tool", "median s", "x ours", "peak MiB",
                                           "x size", "output"))
    # Round by round, every tool in turn, so that whatever the machine is doing meanwhile
    # falls on all of them alike; a tool that takes over ten seconds runs once.
    times = {tool: [] for tool, _, _ in tools}
    peaks = {tool: 0.0 for tool, _, _ in tools}
    digests = {}
    for round_number in range(repeats):
        for tool, command, redirect in tools:
            if times[tool] is None or (round_number and max(times[tool]) > 10):
                continue
            # Every tool starts with nothing left to write to disk from the one before.
            prepare = (lambda: fresh_copy(text_path, ours_out)) if tool == "tallowmere" else os.sync
            seconds, peak = run_once(command, timeout, redirect, prepare)
            peaks[tool] = max(peaks[tool], peak)
            if seconds is None:
                times[tool] = None
                continue
            times[tool].append(seconds)
            target = command[-1] if redirect in (None, subprocess.DEVNULL) else redirect
            digests[tool] = digest(target)
            os.remove(target)
    ours_time = statistics.median(times["tallowmere"])
    for tool, _, _ in tools:
        if times[tool] is None:
            print("%-20s %10s %9s %10.0f %8s  %s" % (tool, "> %d" % timeout, "", peaks[tool],
                                                     "", "not finished"))
            continue
        seconds = statistics.median(times[tool])
        print("%-20s %10.2f %9.2f %10.0f %8.2f  %s" % (
            tool, seconds, seconds / ours_time, peaks[tool], peaks[tool] / size,
            "same" if digests[tool] == digests["tallowmere"] else "DIFFERENT"))


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--size", type=float, default=100, help="text size in MiB")
    parser.add_argument("--timeout", type=float, default=1200, help="seconds per tool")
    parser.add_argument("--engine", required=True, help="the tallowmere-batch executable")
    parser.add_argument("--only", choices=["one", "many"], help="run one of the two benchmarks")
    parser.add_argument("--repeat", type=int, default=5,
                        help="runs per tool (the median is shown); runs over 10 s run once")
    parser.add_argument("--work", default=os.path.join(HERE, "corpus"))
    args = parser.parse_args()

    corpus = os.path.join(args.work, "engine-%g" % args.size)
    if not os.path.exists(os.path.join(corpus, "phrase-sets.txt")):
        print("Making the corpus in %s ..." % corpus)
        subprocess.check_call([sys.executable, os.path.join(HERE, "engine_corpus.py"), corpus,
                               str(args.size)])
    print("Machine: " + machine())
    text = os.path.join(corpus, "text.txt")
    if args.only != "many":
        bench("one set", os.path.join(corpus, "one-set.txt"), text, corpus, args.engine,
              args.timeout, args.repeat)
    if args.only != "one":
        bench("1000 sets", os.path.join(corpus, "phrase-sets.txt"), text, corpus, args.engine,
              args.timeout, args.repeat)


if __name__ == "__main__":
    main()

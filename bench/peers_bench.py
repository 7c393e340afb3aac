#!/usr/bin/env python3
"""Every workload users meet, ours against sed, perl, the Python str.replace chain, sd and
rpl, in interleaved rounds: each round runs every tool once on a fresh copy of the input,
in place, and the outputs are compared byte for byte with ours. Prints the median and the
minimum of the rounds and each tool's peak memory (GNU time).

    bench/run-peers-bench [--baseline REV] [--rounds N] [--only NAME,...] [--timeout S]

Ours runs as `tallowmere-batch --write --no-log` (the peers write no log); it syncs every
file to the disk before it replaces the old one, the peers do not.
"""
import argparse
import os
import shlex
import shutil
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from engine_bench import digest as file_digest, machine, perl_script, read_sets, run, sed_script  # noqa: E402,E501
from engine_corpus import Lcg, make_text, vocabulary  # noqa: E402
from save_bench import tree_digest  # noqa: E402

MiB = 1024 * 1024

PYTHON_CHAIN = r"""
import os, sys
sets_path, target = sys.argv[1:3]
sets = []
for line in open(sets_path, encoding="latin-1", newline="").read().replace("\r", "").split("\n"):
    if "," in line:
        sets.append(tuple(line.split(",", 1)))
paths = [target] if os.path.isfile(target) else sorted(
    os.path.join(root, name) for root, _, names in os.walk(target) for name in names)
for path in paths:
    text = open(path, encoding="latin-1", newline="").read()
    for find, replace in sets:
        text = text.replace(find, replace)
    open(path, "w", encoding="latin-1", newline="").write(text)
"""


def write_sets(path, sets):
    with open(path, "w", encoding="latin-1", newline="") as f:
        f.write("".join("%s,%s\r\n" % pair for pair in sets))


def words_text(seed, size, accented=None):
    """Lines of words; with `accented` (an encoding), one word in 40 carries an accent."""
    random = Lcg(seed)
    words = vocabulary(random)
    text, lines = make_text(random, words, size)
    if accented:
        text = text.replace("mor", "m\u00f4r").replace("hel", "h\u00e9l")
    return text, lines, words, random


def write_text(path, text, encoding="utf-8"):
    with open(path, "w", encoding=encoding, newline="") as f:
        f.write(text)


def make_one_file(folder, encoding):
    text, _, _, _ = words_text(7, 100 * MiB, accented=True)
    write_text(os.path.join(folder, "input"), text, encoding)
    write_sets(os.path.join(folder, "sets.txt"), [("tanka", "TANKA-tanka")])


def make_tree(folder, files, size):
    text, _, _, _ = words_text(11, size * 4, accented=True)
    os.makedirs(os.path.join(folder, "input"))
    for i in range(files):
        sub = os.path.join(folder, "input", "part%02d" % (i * 20 // files))
        os.makedirs(sub, exist_ok=True)
        start = (i * 7919) % (len(text) - size)
        write_text(os.path.join(sub, "f%05d.txt" % i), text[start:start + size])
    write_sets(os.path.join(folder, "sets.txt"), [("tanka", "TANKA-tanka")])


def make_dense(folder, one_line=False):
    """Short, frequent find texts (words of one to three syllables, most of them inside other
    words): every line changes many times. With `one_line`, the text has no line breaks, as
    minified files have none."""
    text, _, words, _ = words_text(13, 612 * 1024)
    if one_line:
        text = text.replace("\n", " ")
    write_text(os.path.join(folder, "input"), text)
    write_sets(os.path.join(folder, "sets.txt"), [(w, w.upper()) for w in words[:2000]])


def make_everywhere(folder):
    """The hardest case for working stretch by stretch: one line of five letters, and 2,000
    short find texts of them (as long as their replacements) that each change it in thousands
    of places."""
    random = Lcg(23)
    letters = "abcde "
    write_text(os.path.join(folder, "input"),
               "".join(letters[random.next(6)] for _ in range(612 * 1024)))
    sets = []
    for _ in range(2000):
        length = 2 + random.next(3)
        sets.append(("".join(letters[random.next(5)] for _ in range(length)),
                     "".join(letters[random.next(5)] for _ in range(length))))
    write_sets(os.path.join(folder, "sets.txt"), sets)


def make_phrases(folder):
    text, lines, words, random = words_text(17, 50 * MiB)
    write_text(os.path.join(folder, "input"), text)
    sets, seen = [], set()
    while len(sets) < 2000:
        if random.next(10) < 3:  # three in ten occur in the text
            line = lines[random.next(len(lines))].split(" ")
            at = random.next(len(line) - 1)
            find = line[at] + " " + line[at + 1]
        else:
            find = "%s-%s" % (words[random.next(len(words))], words[random.next(len(words))])
        if find not in seen:
            seen.add(find)
            sets.append((find, words[random.next(len(words))].upper()))
    write_sets(os.path.join(folder, "sets.txt"), sets)


def make_huge_list(folder):
    """100,000 product codes (words in mixed case, a dash and digits: 60 and more different
    characters), of which one in a hundred occurs in the text, in one line in fifty."""
    text, lines, words, random = words_text(19, 10 * MiB)
    sets, seen = [], set()
    while len(sets) < 100000:
        word = "".join(c.upper() if random.next(2) else c for c in words[random.next(len(words))])
        find = "%s-%d" % (word, random.next(1000000))
        if find not in seen:
            seen.add(find)
            sets.append((find, "<%d>" % len(sets)))
    for i in range(0, len(lines), 50):
        lines[i] += " " + sets[random.next(1000) * 100][0]
    write_text(os.path.join(folder, "input"), "\n".join(lines) + "\n")
    write_sets(os.path.join(folder, "sets.txt"), sets)


def make_numbered(folder, one_line=False):
    """100,000 sets w00000 to Rw00000 on 11.5 MB of words, three in ten of them numbered
    ones, in lines of twelve words, or with `one_line` in one line (minified JSON, a CSV
    without line ends): where line feeds no longer divide the text."""
    random = Lcg(29)
    words, size = [], 0
    while size < 11500000:
        if random.next(10) < 3:
            word = "w%05d" % random.next(100000)
        else:
            word = "".join("abcdefghij"[random.next(10)] for _ in range(2 + random.next(7)))
        words.append(word)
        size += len(word) + 1
    if one_line:
        text = " ".join(words)
    else:
        text = "\n".join(" ".join(words[i:i + 12]) for i in range(0, len(words), 12)) + "\n"
    write_text(os.path.join(folder, "input"), text)
    write_sets(os.path.join(folder, "sets.txt"),
               [("w%05d" % i, "Rw%05d" % i) for i in range(100000)])


WORKLOADS = [
    ("utf8", "100 MB UTF-8 file, 1 set", lambda f: make_one_file(f, "utf-8")),
    ("cp1252", "100 MB Windows-1252 file, 1 set", lambda f: make_one_file(f, "cp1252")),
    ("small-files", "10,000 files of 10 KB, 1 set", lambda f: make_tree(f, 10000, 10240)),
    ("large-files", "100 files of 10 MB, 1 set", lambda f: make_tree(f, 100, 10 * MiB)),
    ("dense", "612 KB, 2,000 sets changing nearly every line", make_dense),
    ("dense-line", "612 KB in one line, 2,000 sets changing it throughout",
     lambda f: make_dense(f, one_line=True)),
    ("everywhere", "612 KB in one line, 2,000 sets each changing it thousands of times",
     make_everywhere),
    ("phrases", "50 MB, 2,000 sets, 30% of them matching", make_phrases),
    ("huge-list", "10 MB, 100,000 sets", make_huge_list),
    ("numbered", "11.5 MB of words in lines, 100,000 sets w00000 to Rw00000", make_numbered),
    ("numbered-line", "11.5 MB of words in one line, 100,000 sets w00000 to Rw00000",
     lambda f: make_numbered(f, one_line=True)),
    ("disjoint", "100 MB, 1,000 sets that do not interact",
     lambda f: make_disjoint(f, 1000, 100 * MiB, 12)),
    ("disjoint-huge", "10 MB, 100,000 sets that do not interact, 33 characters each on average",
     lambda f: make_disjoint(f, 100000, 10 * MiB, 33)),
    ("disjoint-tiny", "20 bytes, 100,000 sets that do not interact: the set-up alone",
     lambda f: make_tiny_after(f, "disjoint-huge")),
]

# Workloads whose sets do not interact, so that one pass over each file gives the chain's
# output: the single-pass peers run on them too.
SINGLE_PASS = {"utf8", "cp1252", "small-files", "large-files", "disjoint", "disjoint-huge",
               "disjoint-tiny"}
TOKENS = {"disjoint", "disjoint-huge", "disjoint-tiny"}


def make_tiny_after(folder, source):
    """The sets of another workload on a text of 20 bytes."""
    source_folder = os.path.join(HERE, "corpus", "peers", source)
    if not os.path.exists(os.path.join(source_folder, "sets.txt")):
        os.makedirs(source_folder, exist_ok=True)
        dict((w[0], w[2]) for w in WORKLOADS)[source](source_folder)
    shutil.copyfile(os.path.join(source_folder, "sets.txt"), os.path.join(folder, "sets.txt"))
    write_text(os.path.join(folder, "input"), "nothing to find here")


def make_disjoint(folder, count, size, length):
    """`count` sets whose find texts cannot overlap one another (each is "q", letters from a
    to p and "z") and whose replacements (capitals in angle brackets, longer than the find)
    cannot make one: a chain of them gives what one pass gives. One word in 40 of the text is
    one of the find texts."""
    random = Lcg(31 + count)
    letters = "abcdefghijklmnop"
    finds, seen = [], set()
    while len(finds) < count:
        middle = length - 2 + random.next(5) - 2
        find = "q" + "".join(letters[random.next(16)] for _ in range(middle)) + "z"
        if find not in seen:
            seen.add(find)
            finds.append(find)
    text, lines, words, _ = words_text(37, size)
    out = []
    for line in lines:
        words_in = line.split(" ")
        for i in range(len(words_in)):
            if random.next(40) == 0:
                words_in[i] = finds[random.next(count)]
        out.append(" ".join(words_in))
    write_text(os.path.join(folder, "input"), "\n".join(out) + "\n")
    write_sets(os.path.join(folder, "sets.txt"), [(f, "<%s>" % f.upper()) for f in finds])


PERL_ALTERNATION = r"""
use strict;
my ($sets_path, @targets) = @ARGV;
open(my $s, "<:raw", $sets_path) or die;
my %to;
my @finds;
while (my $line = <$s>) {
    $line =~ s/\r?\n$//;
    my ($find, $replace) = split(/,/, $line, 2);
    next unless defined $replace;
    push @finds, $find unless exists $to{$find};
    $to{$find} = $replace;
}
my $alternation = join("|", map { quotemeta } sort { length($b) <=> length($a) } @finds);
my $pattern = qr/($alternation)/;
local $/;
for my $target (@targets) {
    open(my $in, "<:raw", $target) or die;
    my $text = <$in>;
    close $in;
    $text =~ s/$pattern/$to{$1}/g;
    open(my $out, ">:raw", $target) or die;
    print $out $text;
    close $out;
}
"""

# Tokens (runs of the bytes that find texts hold) looked up in a dict: one pass, and right
# only where every occurrence of a find text is a whole token, as in the "disjoint" texts.
PYTHON_TOKEN_REGEX = r"""
import re, sys
sets_path, targets = sys.argv[1], sys.argv[2:]
to = {}
for line in open(sets_path, "rb").read().replace(b"\r", b"").split(b"\n"):
    if b"," in line:
        find, replace = line.split(b",", 1)
        to.setdefault(find, replace)
held = sorted(set(b"".join(to)))
token = re.compile(b"[" + b"".join(re.escape(bytes([c])) for c in held) + b"]+")
for target in targets:
    text = open(target, "rb").read()
    open(target, "wb").write(token.sub(lambda m: to.get(m.group(), m.group()), text))
"""


def chain_script(folder, sets, command):
    """sd and rpl take one pair a run: a shell script runs them one after the other."""
    path = os.path.join(folder, command[0] + ".sh")
    with open(path, "w", encoding="latin-1") as f:
        for find, replace in sets:
            f.write("find \"$1\" -type f -exec %s %s %s {} +\n" % (
                " ".join(command), shlex.quote(find), shlex.quote(replace)))
    return path


def kept_links():
    """A folder for the old files the linking floor keeps, as a history keeps them: across
    rounds, emptied when it holds more than 1 GiB (our history's default limit)."""
    folder = os.path.join(HERE, "out", "floor-links")
    os.makedirs(folder, exist_ok=True)
    held = sum(os.path.getsize(os.path.join(folder, n)) for n in os.listdir(folder))
    if held > 1024 * MiB:
        shutil.rmtree(folder)
        os.makedirs(folder)
    return folder


def tools(folder, ours, baseline, single_pass, tokens, floor):
    sets_path = os.path.join(folder, "sets.txt")
    sets = read_sets(sets_path)
    sed_script(sets, os.path.join(folder, "script.sed"))
    perl_script(sets, os.path.join(folder, "script.pl"))
    each = lambda target, *command: ["find", target, "-type", "f", "-exec", *command, "{}", "+"]
    listed = [("tallowmere", lambda t: [ours, "--sets", sets_path, "--write", "--no-log", t])]
    if baseline:
        listed.append((baseline[1], lambda t: [baseline[0], "--sets", sets_path, "--write",
                                               "--no-log", t]))
    sd = chain_script(folder, sets, ["sd", "-s", "--"])
    rpl = chain_script(folder, sets, ["rpl", "-F", "-q", "--encoding", "latin-1", "--"])
    listed += [
        ("sed -i", lambda t: each(t, "sed", "-i", "-f", os.path.join(folder, "script.sed"))),
        ("perl -pi", lambda t: each(t, "perl", "-pi", os.path.join(folder, "script.pl"))),
        ("python chain", lambda t: [sys.executable, "-c", PYTHON_CHAIN, sets_path, t]),
        ("sd -s", lambda t: ["bash", sd, t]),
        ("rpl -F", lambda t: ["bash", rpl, t]),
    ]
    if single_pass:
        # The scripts go to files: find takes any "{}" in an argument for the file's name.
        perl_pass = os.path.join(folder, "alternation.pl")
        python_pass = os.path.join(folder, "token_regex.py")
        for path, script in ((perl_pass, PERL_ALTERNATION), (python_pass, PYTHON_TOKEN_REGEX)):
            with open(path, "w") as f:
                f.write(script)
        listed.append(("perl alternation", lambda t: each(t, "perl", perl_pass, sets_path)))
        if tokens:
            listed.append(("python token regex",
                           lambda t: each(t, sys.executable, python_pass, sets_path)))
        if len(sets) == 1:
            listed += [
                ("durable floor", lambda t: [floor, sets_path, t]),
                ("floor + link kept", lambda t: ["env", "FLOOR_LINK_INTO=" + kept_links(),
                                                 floor, sets_path, t]),
            ]
    return listed


def fresh_copy(source, target):
    if os.path.isdir(target):
        shutil.rmtree(target)
    elif os.path.exists(target):
        os.remove(target)
    if os.path.isdir(source):
        shutil.copytree(source, target)
    else:
        shutil.copyfile(source, target)
    os.sync()


def digest(path):
    return tree_digest(path) if os.path.isdir(path) else file_digest(path)


def bench(name, title, folder, args, baseline):
    source = os.path.join(folder, "input")
    work = os.path.join(HERE, "out", "peers-work")
    listed = tools(folder, args.engine, baseline, name in SINGLE_PASS, name in TOKENS,
                   args.floor)
    times = {tool: [] for tool, _ in listed}
    peaks = {tool: 0.0 for tool, _ in listed}
    durable = {tool: [] for tool, _ in listed}
    outputs = {}
    given_up = set()
    for _ in range(args.rounds):
        for tool, command in listed:
            if tool in given_up:
                continue
            fresh_copy(source, work)
            seconds, peak = run(command(work), args.timeout, stdout=subprocess.DEVNULL)
            peaks[tool] = max(peaks[tool], peak)
            if seconds is None:
                given_up.add(tool)  # over the time allowed, or failed: once is enough
                continue
            times[tool].append(seconds)
            # What the tool left for the disk to write: ours leaves nothing.
            synced = time.monotonic()
            os.sync()
            durable[tool].append(seconds + time.monotonic() - synced)
            outputs[tool] = digest(work)
            if seconds > args.once_over:
                given_up.add(tool)
    shutil.rmtree(work, ignore_errors=True) if os.path.isdir(work) else os.remove(work)

    print("\n%s  [%s]" % (title, name))
    print("%-22s %9s %8s %8s %8s %9s  %s" % ("tool", "median s", "min s", "x ours",
                                              "+sync s", "peak MiB", "output"))
    ours = statistics.median(times["tallowmere"]) if times["tallowmere"] else None
    for tool, _ in listed:
        if not times[tool]:
            print("%-22s %9s %8s %8s %8s %9.0f  %s" % (tool, "> %g" % args.timeout, "", "", "",
                                                       peaks[tool], "not finished"))
            continue
        median = statistics.median(times[tool])
        same = "same" if outputs[tool] == outputs.get("tallowmere") else "DIFFERENT"
        ratio = "%8.2f" % (median / ours) if ours else "%8s" % ""
        print("%-22s %9.2f %8.2f %s %8.2f %9.0f  %s%s" % (
            tool, median, min(times[tool]), ratio, statistics.median(durable[tool]), peaks[tool],
            same,
                                                   "" if len(times[tool]) > 1 else " (1 run)"))
    sys.stdout.flush()


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--engine", required=True)
    parser.add_argument("--floor", required=True, help="the durable floor's program")
    parser.add_argument("--baseline-engine")
    parser.add_argument("--baseline-name", default="baseline")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--timeout", type=float, default=60)
    parser.add_argument("--once-over", type=float, default=30,
                        help="a tool whose run takes longer runs only once")
    parser.add_argument("--only", help="comma-separated workload names")
    args = parser.parse_args()
    baseline = (args.baseline_engine, "tallowmere " + args.baseline_name) \
        if args.baseline_engine else None

    print("Machine: " + machine())
    print("%d interleaved rounds; each tool on a fresh copy, in place" % args.rounds)
    chosen = args.only.split(",") if args.only else [w[0] for w in WORKLOADS]
    for name, title, make in WORKLOADS:
        if name not in chosen:
            continue
        folder = os.path.join(HERE, "corpus", "peers", name)
        if not os.path.exists(os.path.join(folder, "sets.txt")):
            shutil.rmtree(folder, ignore_errors=True)
            os.makedirs(folder)
            make(folder)
        bench(name, title, folder, args, baseline)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Whole words at every list length: the same sets plain, with one set of whole words, and
all of whole words, beside perl with one alternation of the find texts between `(?<![\\w])`
and `(?![\\w])` and a hash of the replacements. Interleaved rounds, each command on a fresh
copy of the text, in place; every output of whole words is compared with perl's. Then
`--ask` with 10,000 sets of whole words on a file of 1,000,000 changes, every other one left
out. First, the same 10,000 sets each with a mark (ignore case, keep case, all spellings)
beside the list plain; then renames on a text of words in every spelling and case, with a
mark and typed out as a set per spelling or per case.

    bench/run-words-bench [--rounds N] [--timeout S] [--only TEXT]
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from engine_bench import digest, machine, run  # noqa: E402
from engine_corpus import SYLLABLES, Lcg  # noqa: E402

PERL_ALTERNATION = r"""
my ($sets, $target) = @ARGV;
open(my $in, '<:raw', $sets) or die;
my %replace;
my @finds;
while (my $line = <$in>) {
    $line =~ s/\r?\n\z//;
    my ($find, $to) = split(/,/, $line, 2);
    next if !defined $to || exists $replace{$find};
    $replace{$find} = $to;
    push @finds, $find;
}
my $alternation = join('|', map { quotemeta } sort { length($b) <=> length($a) } @finds);
my $pattern = qr/(?<![\w])($alternation)(?![\w])/;
open(my $file, '<:raw', $target) or die;
my $text = do { local $/; <$file> };
close($file);
$text =~ s/$pattern/$replace{$1}/g;
open(my $out, '>:raw', $target) or die;
print $out $text;
"""


def identifiers(random, count):
    """Distinct lower-case identifiers of one to four syllables, some with an underscore."""
    words = set()
    while len(words) < count:
        word = "".join(SYLLABLES[random.next(len(SYLLABLES))] for _ in range(1 + random.next(4)))
        if random.next(8) == 0:
            word += "_" + SYLLABLES[random.next(len(SYLLABLES))]
        words.add(word)
    return sorted(words)


def make_text(random, words, lines, path):
    with open(path, "w", encoding="ascii", newline="") as f:
        for _ in range(lines):
            f.write(" ".join(words[random.next(len(words))] for _ in range(5 + random.next(8))))
            f.write(";\n" if random.next(4) == 0 else "\n")


def write_sets(path, pairs, whole_words=()):
    with open(path, "w", encoding="ascii", newline="") as f:
        for i, (find, replace) in enumerate(pairs):
            f.write("%s,%s%s\r\n" % (find, replace, ",#whole-words" if i in whole_words else ""))


def make_corpus(folder):
    """A text of 200,000 lines (11 MB) and one of 22,000 lines (1.2 MB), of words from a
    vocabulary of 150,000; lists of 1, 100 and 10,000 sets (on the large text) and 100,000
    (on the small one), each of words of the vocabulary to their upper case, plain, with its
    last set of whole words, and all of whole words."""
    os.makedirs(folder, exist_ok=True)
    random = Lcg(20261208)
    words = identifiers(random, 150000)
    make_text(random, words, 200000, os.path.join(folder, "large.txt"))
    make_text(random, words, 22000, os.path.join(folder, "small.txt"))
    chosen = list(words)
    for i in range(len(chosen) - 1, 0, -1):
        j = random.next(i + 1)
        chosen[i], chosen[j] = chosen[j], chosen[i]
    for count in (1, 100, 10000, 100000):
        pairs = [(w, w.upper()) for w in chosen[:count]]
        write_sets(os.path.join(folder, "sets-%d.txt" % count), pairs)
        write_sets(os.path.join(folder, "sets-%d-one.txt" % count), pairs, {count - 1})
        write_sets(os.path.join(folder, "sets-%d-all.txt" % count), pairs, range(count))
    # 100,000 lines of ten words from the list of 10,000: 1,000,000 changes of whole words.
    finds = chosen[:10000]
    with open(os.path.join(folder, "ask.txt"), "w", encoding="ascii", newline="") as f:
        for _ in range(100000):
            f.write(" ".join(finds[random.next(len(finds))] for _ in range(10)) + "\n")

def spellings(word):
    """The plainest spellings of an identifier with underscores (snake, SCREAMING, camel,
    Pascal, kebab, flat lower and UPPER); a word of one only itself."""
    parts = word.split("_")
    if len(parts) == 1:
        return [word]
    return ["_".join(parts), "_".join(parts).upper(),
            parts[0] + "".join(p.capitalize() for p in parts[1:]),
            "".join(p.capitalize() for p in parts), "-".join(parts),
            "".join(parts), "".join(parts).upper()]


def make_mixed(folder):
    """large.txt with every word in one of its spellings, as a source tree has them: an
    identifier of several words in any of the five, a word of one in lower case, UPPER or
    Title case. Sets that rename the words of sets-10000.txt (`ka_bo` to `reka_bo`), plain
    and with each mark, and typed out as a set per spelling and a set per case."""
    random = Lcg(20261210)
    with open(os.path.join(folder, "large.txt"), encoding="ascii", newline="") as f:
        lines = f.read().split("\n")

    def respell(word):
        bare = word.rstrip(";")
        forms = spellings(bare) if "_" in bare else [bare, bare.upper(), bare.capitalize()]
        return forms[random.next(len(forms))] + word[len(bare):]

    with open(os.path.join(folder, "mixed.txt"), "w", encoding="ascii", newline="") as f:
        f.write("\n".join(" ".join(respell(w) for w in line.split(" ")) if line else line
                          for line in lines))
    with open(os.path.join(folder, "sets-10000.txt"), newline="") as f:
        finds = [line.split(",")[0] for line in f.read().split("\r\n") if line]
    pairs = [(find, "re" + find) for find in finds]
    write_sets(os.path.join(folder, "renames.txt"), pairs)
    for mark in ("ignore-case", "keep-case", "all-spellings"):
        with open(os.path.join(folder, "renames-%s.txt" % mark), "w", newline="") as f:
            f.write("".join("%s,%s,#%s\r\n" % (find, replace, mark) for find, replace in pairs))
    write_typed_spellings(folder, pairs)
    cases = [(text(find), text(replace)) for find, replace in pairs
             for text in (str.lower, str.upper, str.capitalize)]
    write_sets(os.path.join(folder, "renames-typed-cases.txt"), cases)


def write_typed_spellings(folder, pairs):
    """The renames typed out, a set per spelling that mixed.txt can hold."""
    typed = [pair for find, replace in pairs for pair in zip(spellings(find), spellings(replace))]
    write_sets(os.path.join(folder, "renames-typed-spellings.txt"), typed)


def median(values):
    return statistics.median(values) if values else None


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--engine", required=True)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--timeout", type=float, default=60)
    parser.add_argument("--work", default=os.path.join(HERE, "corpus", "words"))
    parser.add_argument("--only", help="time only the rows whose title holds this text")
    args = parser.parse_args()
    if not os.path.exists(os.path.join(args.work, "ask.txt")):
        print("Making the corpus in %s ..." % args.work)
        make_corpus(args.work)
    perl = os.path.join(args.work, "alternation.pl")
    with open(perl, "w") as f:
        f.write(PERL_ALTERNATION)
    copy = os.path.join(args.work, "out", "text.txt")
    os.makedirs(os.path.dirname(copy), exist_ok=True)
    print("Machine: %s\n" % machine())

    def ours(sets):
        # Warnings of sets that act on one another go to standard error: not shown here.
        return ["sh", "-c", 'exec "$@" 2>/dev/null', "sh",
                args.engine, "--write", "--no-log", "--quiet", "--sets", sets, copy]

    rows = []
    marked = {}
    # All Spellings but the flat kind: the spellings it took before names were read word by
    # word (flat forms of the set's words stand inside many words of this corpus).
    for mark in ("ignore-case", "keep-case", "all-spellings", "all-spellings #no-flat"):
        marked[mark] = os.path.join(args.work, "sets-10000-%s.txt" % mark.replace(" #", "-"))
        if not os.path.exists(marked[mark]):
            with open(os.path.join(args.work, "sets-10000.txt"), newline="") as f:
                lines = f.read().split("\r\n")
            with open(marked[mark], "w", newline="") as f:
                f.write("".join("%s,#%s\r\n" % (line, mark) for line in lines if line))
    rows.append(("10,000 sets on large.txt, each with a mark", "large", [
        ("plain", ours(os.path.join(args.work, "sets-10000.txt")))] + [
        ("all " + mark, ours(path)) for mark, path in marked.items()]))
    if not os.path.exists(os.path.join(args.work, "mixed.txt")):
        make_mixed(args.work)
    with open(os.path.join(args.work, "renames.txt"), newline="") as f:
        write_typed_spellings(args.work, [tuple(line.split(",")[:2])
                                          for line in f.read().split("\r\n") if line])
    rows.append(("10,000 renames on mixed.txt, words in every spelling and case", "mixed", [
        (name, ours(os.path.join(args.work, "renames%s.txt" % suffix))) for name, suffix in (
            ("plain", ""), ("each spelling a set", "-typed-spellings"),
            ("all all-spellings", "-all-spellings"), ("each case a set", "-typed-cases"),
            ("all keep-case", "-keep-case"), ("all ignore-case", "-ignore-case"))]))
    one = os.path.join(args.work, "out", "one-rename")
    rows.append(("1 rename on mixed.txt", "mixed", [("plain", ours(one + ".txt"))] + [
        ("with " + mark, ours(one + "-" + mark + ".txt"))
        for mark in ("all-spellings", "keep-case", "ignore-case")]))
    for mark in ("", "-all-spellings", "-keep-case", "-ignore-case"):
        with open(one + mark + ".txt", "w", newline="") as f:
            f.write("kasapo_mor,rekasapo_mor%s\r\n" % (",#" + mark[1:] if mark else ""))
    for count, text in ((1, "large"), (100, "large"), (10000, "large"), (100000, "small")):
        sets = os.path.join(args.work, "sets-%d" % count)
        rows.append(("%s sets on %s.txt" % (format(count, ","), text), text, [
            ("plain", ours(sets + ".txt")),
            ("one of whole words", ours(sets + "-one.txt")),
            ("all of whole words", ours(sets + "-all.txt")),
            ("perl alternation", ["perl", perl, sets + ".txt", copy]),
        ]))
    for title, text, commands in rows:
        if args.only and args.only not in title:
            continue
        source = os.path.join(args.work, text + ".txt")
        times = {name: [] for name, _ in commands}
        peaks = {name: [] for name, _ in commands}
        outputs = {}
        stopped = set()
        for round_ in range(args.rounds):
            order = commands[round_ % len(commands):] + commands[:round_ % len(commands)]
            for name, command in order:
                if name in stopped:
                    continue
                elapsed, peak = run(command, args.timeout, stdout=subprocess.DEVNULL,
                                    prepare=lambda: shutil.copyfile(source, copy))
                if elapsed is None:
                    stopped.add(name)
                    continue
                times[name].append(elapsed)
                peaks[name].append(peak)
                outputs[name] = digest(copy)
        print(title)
        plain = median(times["plain"])
        for name, _ in commands:
            value = median(times[name])
            if value is None:
                print("  %-22s over %d s (stopped)" % (name, args.timeout))
                continue
            same = ""
            like = {"all of whole words": "perl alternation",
                    "all all-spellings": "each spelling a set"}.get(name)
            if like in outputs:
                same = ("same as " + like) if outputs[name] == outputs[like] else "DIFFERS"
            print("  %-22s %8.3f s  x plain %5s  %4.0f MiB  %s" % (
                name, value, "%.2f" % (value / plain) if plain else "-", max(peaks[name]), same))
        print()
    if not args.only:
        ask_bench(args)


def ask_bench(args):
    """--ask with the 10,000 sets of whole words on 1,000,000 of their words (every word of
    the file a change), answered y and n in turn."""
    source = os.path.join(args.work, "ask.txt")
    copy = os.path.join(args.work, "out", "ask.txt")
    shutil.copyfile(source, copy)
    answers = os.path.join(args.work, "out", "answers.txt")
    with open(answers, "w") as f:
        f.write("y\nn\n" * 500000)
    start = time.monotonic()
    with open(answers) as stdin:
        subprocess.run([args.engine, "--write", "--no-log", "--ask", "--sets",
                        os.path.join(args.work, "sets-10000-all.txt"), copy],
                       stdin=stdin, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    elapsed = time.monotonic() - start
    with open(copy, encoding="ascii") as f:
        words = f.read().split()
    made = sum(1 for word in words if word.isupper())
    print("--ask, 10,000 sets of whole words, 1,000,000 changes, every other one left out: "
          "%.2f s" % elapsed)
    print("  made %d, left out %d" % (made, len(words) - made))

if __name__ == "__main__":
    main()

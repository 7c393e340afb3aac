#!/usr/bin/env python3
"""Makes the engine benchmark's corpus, the same every time: a text file of words in lines
and two sets files ("find,replace" per line): one set that matches once, and 1000 sets of
two-word phrases, many of which occur in the text.

    python3 bench/engine_corpus.py OUT_FOLDER [SIZE_IN_MB]
"""
import os
import sys


class Lcg:
    """A small generator of our own, so the corpus does not depend on Python's."""

    def __init__(self, seed):
        self.state = seed

    def next(self, bound):
        self.state = (self.state * 6364136223846793005 + 1442695040888963407) % 2**64
        return (self.state >> 33) % bound


SYLLABLES = ["ka", "lo", "mi", "ne", "ru", "sa", "ti", "vo", "ze", "po", "qui", "fa",
             "del", "mor", "tan", "wis", "hel", "gor", "bi", "cu"]


def vocabulary(random, count=3000):
    words = set()
    while len(words) < count:
        words.add("".join(SYLLABLES[random.next(len(SYLLABLES))]
                          for _ in range(1 + random.next(3))))
    return sorted(words)


def make_text(random, words, size):
    lines = []
    total = 0
    while total < size:
        line = " ".join(words[random.next(len(words))] for _ in range(4 + random.next(12)))
        lines.append(line)
        total += len(line) + 1
    middle = len(lines) // 2
    lines[middle] = lines[middle] + " zephyrquartz"
    return "\n".join(lines) + "\n", lines


def make_phrase_sets(random, words, lines, count=1000):
    sets = []
    seen = set()
    while len(sets) < count:
        if random.next(4):  # three in four are phrases taken from the text
            line = lines[random.next(len(lines))].split(" ")
            at = random.next(len(line) - 1)
            find = line[at] + " " + line[at + 1]
        else:
            find = words[random.next(len(words))] + " " + words[random.next(len(words))]
        if find in seen:
            continue
        seen.add(find)
        replace = words[random.next(len(words))].upper() + " " + words[random.next(len(words))]
        sets.append(find + "," + replace)
    return sets


def main():
    out = sys.argv[1]
    size = int(float(sys.argv[2]) * 1024 * 1024) if len(sys.argv) > 2 else 100 * 1024 * 1024
    os.makedirs(out, exist_ok=True)
    random = Lcg(20261207)
    words = vocabulary(random)
    text, lines = make_text(random, words, size)
    with open(os.path.join(out, "text.txt"), "w", encoding="ascii", newline="") as f:
        f.write(text)
    with open(os.path.join(out, "one-set.txt"), "w", encoding="ascii", newline="") as f:
        f.write("zephyrquartz,ZEPHYR QUARTZ\r\n")
    with open(os.path.join(out, "phrase-sets.txt"), "w", encoding="ascii", newline="") as f:
        f.write("".join(s + "\r\n" for s in make_phrase_sets(random, words, lines)))


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""Writes a reproducible English text of N words (default 100,000) to standard
output: words drawn from Debian's en_US dictionary, sentence punctuation, and
about one word in forty misspelt (two letters swapped)."""
import random
import re
import sys

words_wanted = int(sys.argv[1]) if len(sys.argv) > 1 else 100_000
rng = random.Random(20261220)
with open("/usr/share/hunspell/en_US.dic", encoding="utf-8") as dic:
    next(dic)
    stems = [line.split("/")[0].strip() for line in dic]
stems = [w for w in stems if re.fullmatch(r"[a-z]{2,12}", w)]
common = ["the", "of", "and", "a", "to", "in", "is", "you", "that", "it", "he", "was", "for", "on", "are", "as",
          "with", "his", "they", "at", "be", "this", "have", "from", "or", "one", "had", "by", "music", "sound"]

out = []
sentence = 0
for i in range(words_wanted):
    word = rng.choice(common) if rng.random() < 0.45 else rng.choice(stems)
    if len(word) > 3 and rng.random() < 0.025:
        j = rng.randrange(len(word) - 1)
        word = word[:j] + word[j + 1] + word[j] + word[j + 2:]
    if sentence == 0:
        word = word.capitalize()
    sentence += 1
    if sentence > rng.randint(8, 20):
        word += rng.choice([".", ".", ".", "!", "?"])
        sentence = 0
    elif rng.random() < 0.06:
        word += ","
    out.append(word)
    if sentence == 0 and rng.random() < 0.15:
        out.append("\n\n")
sys.stdout.write(" ".join(out).replace(" \n\n ", "\n\n") + "\n")

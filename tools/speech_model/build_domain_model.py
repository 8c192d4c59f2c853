#!/usr/bin/env python3
"""Builds the recognizer's domain language model and its dictionary additions.

The sentences are the ways a preacher names a passage ("turn with me to first
corinthians chapter thirteen verse four", "romans eight twenty eight",
"john three sixteen through eighteen"), made from the studio's own tables of
spoken book names, number words and chapter counts (written as JSON by
speech_vocabulary). The recognizer interpolates this model with the stock
English one, so references become likely without drowning ordinary speech.

Outputs: an ARPA trigram model; a grammar (JSGF) of one spoken reference, which
the recognizer holds the domain model's words to: the n-gram model chains
pieces of its sentences ("twenty four our says hosea four three one") and so
hears references in ordinary speech; pronunciations for the words of the model
that the stock dictionary lacks; and a dictionary of the model's words alone,
for the decoder that listens with this model only (given the whole stock
dictionary, it spends seconds mapping words it can never hear). A word with no
pronunciation anywhere stops the build: the recognizer could never hear it.
"""

import argparse
import collections
import json
import math
import random
import sys

ORDER = 3
# Absolute discount of the bigram and trigram counts; the freed mass goes to
# the next lower order (interpolated, so the ARPA back-off weight is that mass).
DISCOUNT = 0.7
SENTENCES = 40000
SEED = 1611

LEAD_INS = [
    "turn with me to", "open your bibles to", "open your bible to", "please open to",
    "turn to", "let's turn to", "we read in", "in the book of", "our text today is",
    "reading from", "look at", "it says in", "as we read in", "go with me to",
    "if you have your bibles turn to", "let's read", "we are in",
]
TRAILERS = ["", "", "", "", "", "", "it says", "let's read", "if you have it", "please stand"]


def spoken_number(n, words):
    """The way a number is said aloud; above a hundred as "one nineteen"."""
    if n >= 100:
        rest = n - 100
        if rest == 0:
            return "one hundred"
        if rest < 10:
            return "one oh " + words[rest]
        return "one " + spoken_number(rest, words)
    if n < 20:
        return words[n]
    tens, units = divmod(n, 10)
    return words[tens * 10] + ("" if units == 0 else " " + words[units])


def reference_sentence(rng, key, counts, words):
    chapter = rng.randint(1, len(counts))
    verses = counts[chapter - 1]
    verse = rng.randint(1, verses)
    c = spoken_number(chapter, words)
    v = spoken_number(verse, words)
    end = None
    if verse < verses and rng.random() < 0.25:
        end = spoken_number(rng.randint(verse + 1, min(verses, verse + 12)), words)
    form = rng.random()
    if end is not None:
        joiner = rng.choice(["through", "through", "to"])
        if form < 0.5:
            core = f"{key} chapter {c} verses {v} {joiner} {end}"
        else:
            core = f"{key} {c} {v} {joiner} {end}"
    elif form < 0.4:
        core = f"{key} chapter {c} verse {v}"
    elif form < 0.75:
        core = f"{key} {c} {v}"
    elif form < 0.85:
        core = f"{key} chapter {c} and verse {v}"
    elif form < 0.93:
        core = f"{key} {c} verse {v}"
    else:
        # Chapter-only mentions are common in sermons and must stay likely too.
        core = f"{key} chapter {c}"
    if rng.random() < 0.5:
        core = rng.choice(LEAD_INS) + " " + core
    trailer = rng.choice(TRAILERS)
    return core + (" " + trailer if trailer else "")


def number_words(vocabulary):
    """The word each number from 1 is spoken as."""
    words = {}
    for word, value in vocabulary["numbers"].items():
        # "zero", "oh" and "o" share 0; spoken_number says "oh" itself.
        if value == 0:
            continue
        words.setdefault(value, word)
    return words


STEP_LEAD_INS = ["", "", "", "and", "now", "let's read", "look at", "go on to", "down to"]
# Share of the sentences that step from the verse shown: "next verse",
# "verse seventeen", "the next chapter".
STEP_SHARE = 0.08


def step_sentence(rng, words):
    lead = rng.choice(STEP_LEAD_INS)
    if rng.random() < 0.45:
        verse = spoken_number(rng.randint(1, 40), words)
        core = f"verse {verse}"
        if rng.random() < 0.2:
            core = f"verses {verse} through {spoken_number(rng.randint(2, 50), words)}"
    else:
        article = rng.choice(["the", "", ""])
        core = f"{article} {rng.choice(['next', 'next', 'previous'])} " \
               f"{rng.choice(['verse', 'verse', 'chapter'])}"
    return f"{lead} {core}"


def corpus(vocabulary):
    rng = random.Random(SEED)
    words = number_words(vocabulary)
    keys = sorted(vocabulary["books"].items())
    counts = vocabulary["verseCounts"]
    for _ in range(SENTENCES):
        if rng.random() < STEP_SHARE:
            yield step_sentence(rng, words).split()
            continue
        key, book = rng.choice(keys)
        yield reference_sentence(rng, key, counts[book], words).split()


def count_ngrams(sentences):
    counts = [collections.Counter() for _ in range(ORDER + 1)]
    for words in sentences:
        padded = ["<s>"] + words + ["</s>"]
        for n in range(1, ORDER + 1):
            for i in range(len(padded) - n + 1):
                gram = tuple(padded[i:i + n])
                if gram == ("<s>",):
                    continue
                counts[n][gram] += 1
    return counts


def arpa(counts):
    total = sum(counts[1].values())
    prob = {1: {g: c / total for g, c in counts[1].items()}}
    prob[1][("<s>",)] = 0.0
    backoff = {}
    for n in range(2, ORDER + 1):
        by_context = collections.defaultdict(list)
        for gram, c in counts[n].items():
            by_context[gram[:-1]].append((gram, c))
        prob[n] = {}
        for context, grams in by_context.items():
            context_total = sum(c for _, c in grams)
            leftover = DISCOUNT * len(grams) / context_total
            backoff[context] = leftover
            for gram, c in grams:
                lower = lower_prob(prob, backoff, gram[1:])
                prob[n][gram] = (c - DISCOUNT) / context_total + leftover * lower
    lines = ["\\data\\"]
    lines += [f"ngram {n}={len(prob[n])}" for n in range(1, ORDER + 1)]
    for n in range(1, ORDER + 1):
        lines += ["", f"\\{n}-grams:"]
        for gram in sorted(prob[n]):
            p = prob[n][gram]
            logp = -99.0 if p == 0.0 else math.log10(p)
            line = f"{logp:.6f} {' '.join(gram)}"
            if n < ORDER:
                line += f" {math.log10(backoff.get(gram, 1.0)):.6f}"
            lines.append(line)
    lines += ["", "\\end\\", ""]
    return "\n".join(lines)


def lower_prob(prob, backoff, gram):
    if len(gram) == 1:
        return prob[1].get(gram, 0.0)
    if gram in prob[len(gram)]:
        return prob[len(gram)][gram]
    return backoff.get(gram[:-1], 1.0) * lower_prob(prob, backoff, gram[1:])


def grammar(vocabulary):
    """The sentences of reference_sentence as a JSGF grammar, where any words
    of the lead-ins may lead in: decoders drop and swap short words."""
    words = number_words(vocabulary)

    def choice(items):
        return "(" + " | ".join(items) + ")"

    units = choice(words[n] for n in range(1, 10))
    teens = choice(words[n] for n in range(10, 20))
    tens = choice(words[n] for n in range(20, 100, 10))
    lines = [
        "#JSGF V1.0;",
        "grammar scripture;",
        f"<units> = {units};",
        f"<under_hundred> = <units> | {teens} | {tens} [<units>];",
        # As spoken_number says them.
        f"<number> = <under_hundred> | one hundred | one oh <units>"
        f" | one {teens} | one {tens} [<units>];",
        f"<book> = {choice(sorted(vocabulary['books']))};",
        f"<lead_in> = {choice(sorted({w for lead in LEAD_INS for w in lead.split()}))};",
        f"<trailer> = {choice(t for t in TRAILERS if t)};",
        "<reference> = <lead_in>* <book> [chapter] <number>"
        " [[and] (verse | verses)] [<number> [(through | to) <number>]] [<trailer>];",
        # A step from the verse shown, as step_sentence says them.
        f"<step_lead_in> = {choice(sorted({w for lead in STEP_LEAD_INS for w in lead.split()}))};",
        "<step> = <step_lead_in>* ((verse <number>) | (verses <number> through <number>)"
        " | ([the] (next | previous) (verse | chapter)));",
        "public <said> = <reference> | <step>;",
    ]
    return "\n".join(lines) + "\n"


def read_dictionary(path):
    entries = collections.defaultdict(list)
    with open(path, encoding="utf-8") as f:
        for line in f:
            parts = line.split()
            if not parts:
                continue
            word = parts[0].split("(")[0]
            entries[word].append(" ".join(parts[1:]))
    return entries


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--vocabulary", required=True, help="tables as JSON; - for standard input")
    parser.add_argument("--pronunciations", required=True, help="our own additions")
    parser.add_argument("--stock-dictionary", required=True)
    parser.add_argument("--lm", required=True, help="ARPA model to write")
    parser.add_argument("--grammar", required=True, help="JSGF grammar to write")
    parser.add_argument("--dictionary", required=True, help="additions to write")
    parser.add_argument("--words-dictionary", required=True,
                        help="dictionary of the model's words to write")
    args = parser.parse_args()

    source = sys.stdin if args.vocabulary == "-" else open(args.vocabulary, encoding="utf-8")
    vocabulary = json.load(source)
    counts = count_ngrams(corpus(vocabulary))
    stock = read_dictionary(args.stock_dictionary)
    ours = read_dictionary(args.pronunciations)

    additions = []
    words = []
    missing = []
    for (word,) in sorted(counts[1]):
        if word in ("<s>", "</s>"):
            continue
        pronunciations = stock.get(word) or ours.get(word)
        if not pronunciations:
            missing.append(word)
            continue
        entries = [f"{word}{'' if i == 0 else f'({i + 1})'} {phones}"
                   for i, phones in enumerate(pronunciations)]
        words += entries
        if word not in stock:
            additions += entries
    if missing:
        sys.exit(f"No pronunciation for: {', '.join(missing)}. Add them to {args.pronunciations}.")

    with open(args.lm, "w", encoding="utf-8") as f:
        f.write(arpa(counts))
    with open(args.grammar, "w", encoding="utf-8") as f:
        f.write(grammar(vocabulary))
    with open(args.dictionary, "w", encoding="utf-8") as f:
        f.write("\n".join(additions) + "\n")
    with open(args.words_dictionary, "w", encoding="utf-8") as f:
        f.write("\n".join(words) + "\n")


if __name__ == "__main__":
    main()

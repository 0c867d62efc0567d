#!/usr/bin/env python3
"""Writes a realistic mailing list for the benchmarks, reproducibly.

usage: make_list.py LINES OUTPUT [--seed N]

Mix: bare addresses, names before addresses in angle brackets, quoted names,
noise around the address (comments, blanks, trailing punctuation), about 30%
lines that repeat an earlier address in another letter case, about 5% lines
without a valid address. Lines end with CR LF.
"""
import argparse
import random

FIRST = ["john", "mary", "ann", "peter", "linda", "omar", "yuki", "carlos", "eva", "ivan",
         "grace", "li", "fatima", "noah", "emma", "lucas", "mia", "ali", "zoe", "raj"]
LAST = ["smith", "jones", "lee", "brown", "garcia", "muller", "rossi", "kim", "novak", "silva",
        "khan", "chen", "dubois", "nowak", "berg", "ivanova", "ito", "lopez", "walker", "young"]
TLDS = ["com", "org", "net", "de", "co.uk", "fr", "it", "nl", "info", "biz", "ru", "jp", "com.au"]
WORDS = ["mail", "post", "web", "net", "box", "link", "sys", "data", "cloud", "corp", "shop", "tech"]


def make_domains(rng, count):
    domains = []
    for _ in range(count):
        name = rng.choice(WORDS) + rng.choice(WORDS) + str(rng.randrange(1000))
        domains.append(name + "." + rng.choice(TLDS))
    return domains


def random_case(rng, text):
    out = []
    for c in text:
        out.append(c.upper() if rng.random() < 0.5 else c)
    changed = "".join(out)
    return changed if changed != text else text.upper()


def new_address(rng, domains):
    first, last = rng.choice(FIRST), rng.choice(LAST)
    style = rng.randrange(4)
    if style == 0:
        local = f"{first}.{last}{rng.randrange(100000)}"
    elif style == 1:
        local = f"{first[0]}{last}{rng.randrange(10000)}"
    elif style == 2:
        local = f"{first}_{last}.{rng.randrange(1000000)}"
    else:
        local = f"{first}{rng.randrange(10000000)}"
    return first, last, f"{local}@{rng.choice(domains)}"


def decorate(rng, first, last, address):
    roll = rng.random()
    if roll < 0.55:
        return address
    if roll < 0.72:
        return f"{first.title()} {last.title()} <{address}>"
    if roll < 0.84:
        return f"\"{last.title()}, {first.title()}\" <{address}>"
    if roll < 0.90:
        return f"  {address}  "
    if roll < 0.95:
        return f"{address} ({first.title()})"
    return f"{address};"


def invalid_line(rng):
    roll = rng.random()
    if roll < 0.3:
        return ""
    if roll < 0.6:
        return f"{rng.choice(FIRST)} at {rng.choice(WORDS)} dot com"
    if roll < 0.8:
        return f"{rng.choice(FIRST)}@{rng.choice(WORDS)}"
    return "-" * rng.randrange(1, 40)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("lines", type=int)
    parser.add_argument("output")
    parser.add_argument("--seed", type=int, default=20261214)
    args = parser.parse_args()
    rng = random.Random(args.seed)
    domains = make_domains(rng, 20000)
    seen = []
    with open(args.output, "w", encoding="ascii", newline="") as out:
        lines = []
        for _ in range(args.lines):
            roll = rng.random()
            if roll < 0.05:
                lines.append(invalid_line(rng))
            elif roll < 0.35 and seen:
                first, last, address = seen[rng.randrange(len(seen))]
                lines.append(decorate(rng, first, last, random_case(rng, address)))
            else:
                entry = new_address(rng, domains)
                seen.append(entry)
                lines.append(decorate(rng, *entry))
            if len(lines) >= 100000:
                out.write("\r\n".join(lines) + "\r\n")
                lines = []
        if lines:
            out.write("\r\n".join(lines) + "\r\n")


if __name__ == "__main__":
    main()

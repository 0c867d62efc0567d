#!/usr/bin/env python3
"""Writes a copy of a generated list with about one line in ten damaged, the
way lists copied from web pages and mail archives are, for the correction
benchmark. Reproducible (fixed seed).

usage: make_damaged_list.py INPUT OUTPUT [--share 0.1] [--seed N]

Damage is applied to lines that hold an address: HTML mail links, "mailto:"
with "?subject=", entities (&lt; &gt; &quot;), spelled separators ([at],
_at_, [dot], _dot_), the name on the wrong side of the brackets, "%40" and
"%20", doubled brackets, a web address after the address, fake suffixes
(.nospam, .invalid), blanks around the at sign, two addresses on one line,
and bare domains. Lines end with CR LF.
"""
import argparse
import random
import re

ADDRESS = re.compile(r"[A-Za-z0-9._+'-]+@[A-Za-z0-9.-]+\.[A-Za-z]+")


def damage(rng, line, address):
    local, domain = address.split("@", 1)
    name_match = re.match(r'\s*"?([^"<]*?)"?\s*<', line)
    name = name_match.group(1).strip() if name_match else "John Smith"
    kind = rng.randrange(16)
    if kind == 0:
        return f'<a href="mailto:{address}">{name}</a>'
    if kind == 1:
        return f"mailto:{address}?subject=Hello&body=Hi%20there"
    if kind == 2:
        return f"&lt;{address}&gt;"
    if kind == 3:
        return f"&quot;{name}&quot; &lt;{address}&gt;"
    if kind == 4:
        return f"{local} [at] {domain.replace('.', ' [dot] ')}"
    if kind == 5:
        return f"{local}_at_{domain.replace('.', '_dot_')}"
    if kind == 6:
        return f"{address} <{name}>"
    if kind == 7:
        return f"{name} <{local}%40{domain}>"
    if kind == 8:
        return f"{name.replace(' ', '%20')}%20<{address}>"
    if kind == 9:
        return f'"{name}" <<{address}>>'
    if kind == 10:
        return f"{address} http://www.{domain}/"
    if kind == 11:
        return f"{address}.{rng.choice(['nospam', 'invalid', 'no.spam'])}"
    if kind == 12:
        return f"{local} @ {domain}"
    if kind == 13:
        return f"{address}, {local}2@{domain}"
    if kind == 14:
        return domain
    return f"{name} <http://www.{domain}>"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("input")
    parser.add_argument("output")
    parser.add_argument("--share", type=float, default=0.1)
    parser.add_argument("--seed", type=int, default=20261215)
    args = parser.parse_args()
    rng = random.Random(args.seed)
    with open(args.input, encoding="ascii", newline="") as src, open(
        args.output, "w", encoding="ascii", newline=""
    ) as out:
        lines = []
        for raw in src:
            line = raw.rstrip("\r\n")
            found = ADDRESS.search(line)
            if found and rng.random() < args.share:
                line = damage(rng, line, found.group(0))
            lines.append(line)
            if len(lines) >= 100000:
                out.write("\r\n".join(lines) + "\r\n")
                lines = []
        if lines:
            out.write("\r\n".join(lines) + "\r\n")


if __name__ == "__main__":
    main()

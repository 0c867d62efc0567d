#!/usr/bin/env python3
"""Reference for the benchmark: address-based dedupe with Python's re module
and the parser's address pattern. usage: dedupe_re.py INPUT OUTPUT"""
import re
import sys

PATTERN = re.compile(r"(<?)([A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,64})")


def main():
    seen = set()
    with open(sys.argv[1], "r", encoding="latin-1", newline="") as src, \
            open(sys.argv[2], "w", encoding="latin-1", newline="") as out:
        for line in src:
            match = PATTERN.search(line)
            if not match:
                continue
            key = match.group(2).lower()
            if key in seen:
                continue
            seen.add(key)
            out.write(line.rstrip("\r\n") + "\r\n")


if __name__ == "__main__":
    main()

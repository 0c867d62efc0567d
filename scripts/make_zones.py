#!/usr/bin/env python3
"""Writes resources/Zones.txt, the default first-level domain list.

One line per ASCII top-level domain of the root zone, as ".com", lower case,
taken from the ICANN section of the Public Suffix List (Debian package
publicsuffix): the last label of every rule there, so that a domain listed
only in wildcard form ("*.ck") or only below its second level ("co.za")
counts as well. Internationalised domains are left out: the parser accepts
ASCII letters only in the last label. The file is UTF-8 with a byte-order mark
and begins with one comment line (a line not starting with "." is ignored).

Usage: scripts/make_zones.py [public_suffix_list.dat] [output]
"""
import datetime
import os
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SOURCE = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/publicsuffix/public_suffix_list.dat"
OUTPUT = sys.argv[2] if len(sys.argv) > 2 else os.path.join(ROOT, "resources", "Zones.txt")


def package_version():
    try:
        return subprocess.run(["dpkg-query", "-W", "-f=${Version}", "publicsuffix"],
                              capture_output=True, text=True, check=True).stdout.strip()
    except (OSError, subprocess.CalledProcessError):
        return "unknown"


def main():
    with open(SOURCE, encoding="utf-8") as f:
        lines = [line.strip() for line in f]
    begin = lines.index("// ===BEGIN ICANN DOMAINS===")
    end = lines.index("// ===END ICANN DOMAINS===")
    zones = set()
    for line in lines[begin + 1:end]:
        if not line or line.startswith("//"):
            continue
        rule = line.split()[0].lstrip("!")
        label = rule.split(".")[-1].lower()
        if label.isascii() and label.isalpha():
            zones.add(label)
    if len(zones) < 250:
        sys.exit("too few zones found in %s: %d" % (SOURCE, len(zones)))
    header = ("# Top-level domains of the root zone (ASCII only): %d zones from the ICANN "
              "section of the Public Suffix List, Debian publicsuffix %s, generated %s. "
              "One zone a line, beginning with a dot.\n"
              % (len(zones), package_version(), datetime.date.today().isoformat()))
    with open(OUTPUT, "w", encoding="utf-8-sig", newline="\n") as f:
        f.write(header)
        for zone in sorted(zones):
            f.write("." + zone + "\n")


if __name__ == "__main__":
    main()

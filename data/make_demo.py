#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
# SPDX-FileCopyrightText: 2026 Quarnel developers
"""Builds the demo database from open data.

1. Fetches the pinned npm packages (versions and sha512 integrity hashes in
   package-lock.json, checked by `npm ci`) into a folder of the build tree. No
   package script is run: only data files are read from them.
2. Overlays the country ranges with the AS organisation ranges into
   non-overlapping pieces: each piece carries its country (the Chinese name, or the
   code when there is none) and, where an AS range covers it, the organisation name.
3. Writes that as CSV and runs `quarnel-cli build` on it.

Without network (or when the fetch fails) the small sample CSV is built instead, and
that is said on stderr; the file `qqwry.source` beside the database tells which one
it is.
"""

import argparse
import csv
import json
import os
import shutil
import subprocess
import sys

PACKAGES = {
    "countries": "@ip-location-db/geo-whois-asn-country",
    "asn": "@ip-location-db/asn",
    "names": "i18n-iso-countries",
}
COUNTRY_CSV = "geo-whois-asn-country-ipv4-num.csv"
ASN_CSV = "asn-ipv4-num.csv"
EDITION_ADDRESS = 0xFFFFFFFF  # never looked up; where `quarnel-cli info` finds the edition


def say(message):
    print(f"demo database: {message}", file=sys.stderr, flush=True)


def fetch(source_dir, work_dir):
    """npm ci of the pinned packages into work_dir/npm; the node_modules folder or None."""
    npm = shutil.which("npm")
    if not npm:
        say("npm is not installed")
        return None
    prefix = os.path.join(work_dir, "npm")
    os.makedirs(prefix, exist_ok=True)
    for name in ("package.json", "package-lock.json"):
        shutil.copyfile(os.path.join(source_dir, name), os.path.join(prefix, name))
    command = [
        npm, "ci", "--prefix", prefix,
        "--cache", os.path.join(work_dir, "npm-cache"),
        "--prefer-offline", "--ignore-scripts", "--no-audit", "--no-fund",
        "--fetch-retries", "1", "--fetch-timeout", "60000", "--loglevel", "error",
    ]
    try:
        result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=600)
    except (OSError, subprocess.TimeoutExpired) as error:
        say(f"npm ci failed: {error}")
        return None
    if result.returncode != 0:
        lines = [line for line in result.stdout.splitlines() if line.strip() and " at " not in line]
        say("npm ci failed:\n" + "\n".join(lines[:4]))
        return None
    modules = os.path.join(prefix, "node_modules")
    # npm ci has checked the integrity hashes; check that the versions are the pinned ones too.
    lock = json.load(open(os.path.join(source_dir, "package-lock.json"), encoding="utf-8"))
    for package in PACKAGES.values():
        pinned = lock["packages"]["node_modules/" + package]["version"]
        installed = json.load(open(os.path.join(modules, package, "package.json"), encoding="utf-8"))["version"]
        if installed != pinned:
            say(f"{package} is {installed}, not the pinned {pinned}")
            return None
    return modules


def read_ranges(path, text_column):
    """(start, end, text) rows of a decimal-address CSV, flattened into non-overlapping ranges."""
    rows = []
    with open(path, newline="", encoding="utf-8") as f:
        for row in csv.reader(f):
            if len(row) <= text_column:
                continue
            rows.append((int(row[0]), int(row[1]), row[text_column]))
    return flatten(rows)


def flatten(rows):
    """Non-overlapping (start, end, text) ranges, sorted. The sources hold ranges nested in
    others (a single address inside a larger block): there the inner range wins, and of two
    that cross, the one that starts later."""
    rows.sort(key=lambda r: (r[0], -r[1]))
    out = []
    stack = []
    cursor = 0

    def emit(start, end, text):
        if start <= end:
            out.append((start, end, text))

    for start, end, text in rows:
        while stack and stack[-1][1] < start:
            top = stack.pop()
            emit(cursor, top[1], top[2])
            cursor = max(cursor, top[1] + 1)
        if stack:
            emit(cursor, start - 1, stack[-1][2])
        cursor = start
        stack.append((start, end, text))
    while stack:
        top = stack.pop()
        emit(cursor, top[1], top[2])
        cursor = max(cursor, top[1] + 1)
    return out


def clean(text):
    # One line per address in every output: no line break or NUL inside a text.
    return " ".join(text.replace("\0", " ").split())


def overlay(countries, orgs):
    """Pieces (start, end, country, area) of the country ranges, split where AS ranges begin and end."""
    pieces = []
    j = 0
    for start, end, country in countries:
        at = start
        while j < len(orgs) and orgs[j][1] < at:
            j += 1
        k = j
        while at <= end:
            while k < len(orgs) and orgs[k][1] < at:
                k += 1
            if k < len(orgs) and orgs[k][0] <= at:
                piece_end = min(end, orgs[k][1])
                pieces.append([at, piece_end, country, orgs[k][2]])
                if orgs[k][1] <= end:
                    k += 1
            else:
                next_start = orgs[k][0] if k < len(orgs) else end + 1
                piece_end = min(end, next_start - 1)
                pieces.append([at, piece_end, country, ""])
            at = piece_end + 1
        j = k
    # Neighbours with the same texts are one range.
    merged = []
    for piece in pieces:
        if merged and merged[-1][1] + 1 == piece[0] and merged[-1][2:] == piece[2:]:
            merged[-1][1] = piece[1]
        else:
            merged.append(piece)
    return merged


def write_demo_csv(modules, path):
    names = json.load(open(os.path.join(modules, PACKAGES["names"], "langs", "zh.json"), encoding="utf-8"))["countries"]

    def name_of(code):
        name = names.get(code)
        if isinstance(name, list):
            name = name[0] if name else None
        return name or code

    countries = [(s, e, name_of(c)) for s, e, c in read_ranges(os.path.join(modules, PACKAGES["countries"], COUNTRY_CSV), 2)]
    orgs = [(s, e, clean(o)) for s, e, o in read_ranges(os.path.join(modules, PACKAGES["asn"], ASN_CSV), 3)]
    pieces = overlay(countries, orgs)
    version = json.load(open(os.path.join(modules, PACKAGES["countries"], "package.json"), encoding="utf-8"))["version"]
    if not pieces or pieces[-1][1] < EDITION_ADDRESS:
        pieces.append([EDITION_ADDRESS, EDITION_ADDRESS, "Quarnel 演示数据", f"（{version}）"])
    with open(path, "w", newline="", encoding="utf-8") as f:
        out = csv.writer(f, lineterminator="\n")
        out.writerow(["start", "end", "country", "area"])
        out.writerows(pieces)
    say(f"{len(countries)} country ranges and {len(orgs)} AS ranges overlaid into {len(pieces)} ranges")


def build(cli, csv_path, output):
    return subprocess.run([cli, "build", "--replace", csv_path, output]).returncode == 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--cli", required=True, help="the quarnel-cli program")
    parser.add_argument("--source", required=True, help="the data folder of the source tree")
    parser.add_argument("--work", required=True, help="a folder of the build tree for the fetched data")
    parser.add_argument("--output", required=True, help="the database to write")
    args = parser.parse_args()
    os.makedirs(args.work, exist_ok=True)
    source_note = os.path.join(os.path.dirname(os.path.abspath(args.output)), "qqwry.source")

    modules = None if os.environ.get("QUARNEL_DEMO_OFFLINE") else fetch(args.source, args.work)
    if modules:
        csv_path = os.path.join(args.work, "demo.csv")
        write_demo_csv(modules, csv_path)
        if not build(args.cli, csv_path, args.output):
            say("quarnel-cli build failed on the open data")
            return 1
        open(source_note, "w", encoding="utf-8").write("demo\n")
        return 0

    say("the open data could not be fetched; building the small sample database instead "
        f"(delete {args.output} to try again)")
    if not build(args.cli, os.path.join(args.source, "sample.csv"), args.output):
        return 1
    open(source_note, "w", encoding="utf-8").write("sample\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())

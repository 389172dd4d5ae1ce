#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
# SPDX-FileCopyrightText: 2026 Quarnel developers
"""Builds the bench's large database from the demo's open data.

The demo database's recipe (data/make_demo.py) with the AS number beside the AS
organisation in the area ("Google LLC AS15169"): neighbouring ranges of one organisation
under different AS numbers stay apart, so the file has more ranges and more distinct
texts than the demo (the bench asks for at least 600,000 and 100,000).
"""

import argparse
import csv
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data"))
import make_demo  # noqa: E402


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--cli", required=True, help="the quarnel-cli program")
    parser.add_argument("--modules", required=True, help="the demo's fetched node_modules folder")
    parser.add_argument("--output", required=True, help="the database to write")
    args = parser.parse_args()
    names = make_demo.json.load(
        open(os.path.join(args.modules, make_demo.PACKAGES["names"], "langs", "zh.json"), encoding="utf-8"))["countries"]

    def name_of(code):
        name = names.get(code)
        if isinstance(name, list):
            name = name[0] if name else None
        return name or code

    countries = [(s, e, name_of(c)) for s, e, c in
                 make_demo.read_ranges(os.path.join(args.modules, make_demo.PACKAGES["countries"], make_demo.COUNTRY_CSV), 2)]
    orgs = []
    with open(os.path.join(args.modules, make_demo.PACKAGES["asn"], make_demo.ASN_CSV), newline="", encoding="utf-8") as f:
        for row in csv.reader(f):
            if len(row) > 3:
                orgs.append((int(row[0]), int(row[1]), f"{make_demo.clean(row[3])} AS{row[2]}"))
    pieces = make_demo.override(make_demo.overlay(countries, make_demo.flatten(orgs)), make_demo.special_ranges())
    texts = len({(p[2], p[3]) for p in pieces})
    csv_path = args.output + ".csv"
    with open(csv_path, "w", newline="", encoding="utf-8") as f:
        out = csv.writer(f, lineterminator="\n")
        out.writerow(["start", "end", "country", "area"])
        out.writerows(pieces)
    print(f"large database: {len(pieces)} ranges, {texts} distinct texts", file=sys.stderr)
    status = subprocess.run([args.cli, "build", "--replace-unmappable", csv_path, args.output], stdout=subprocess.DEVNULL).returncode
    os.remove(csv_path)
    return status


if __name__ == "__main__":
    sys.exit(main())

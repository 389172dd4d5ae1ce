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
3. Gives every special-purpose block of IANA's IPv4 registries (RFC 6890 and the
   RFCs that update it, and the multicast and reserved space) a text of our own that
   says what it is, over whatever the open data says there.
4. Writes that as CSV and runs `quarnel-cli build` on it.

Without network (or when the fetch fails) the small sample CSV is built instead, and
that is said on stderr; the file `qqwry.source` beside the database tells which one
it is.
"""

import argparse
import bisect
import csv
import ipaddress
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

# The special-purpose blocks (IANA's IPv4 Special-Purpose Address Registry, the multicast
# space and the reserved space), each with a country and an area text of our own. A
# block inside another (the assignments inside 192.0.0.0/24) wins there. 255.255.255.255,
# the limited broadcast address, is never a host to look up: it keeps the edition entry.
SPECIAL_BLOCKS = [
    ("0.0.0.0/8", "保留地址", "本网络（不作目的地址）"),
    ("10.0.0.0/8", "私有地址", "内部网络（不在公网路由）"),
    ("100.64.0.0/10", "共享地址", "运营商级 NAT（CGN）内部"),
    ("127.0.0.0/8", "环回地址", "本机"),
    ("169.254.0.0/16", "链路本地地址", "未获分配时自动选用"),
    ("172.16.0.0/12", "私有地址", "内部网络（不在公网路由）"),
    ("192.0.0.0/24", "保留地址", "IETF 协议分配"),
    ("192.0.0.0/29", "保留地址", "IPv4 服务延续前缀（DS-Lite）"),
    ("192.0.0.8/32", "保留地址", "IPv4 占位地址"),
    ("192.0.0.9/32", "任播地址", "端口控制协议（PCP）"),
    ("192.0.0.10/32", "任播地址", "TURN 中继"),
    ("192.0.0.170/31", "保留地址", "NAT64/DNS64 前缀发现"),
    ("192.0.2.0/24", "文档地址", "仅供文档与示例使用"),
    ("192.31.196.0/24", "任播地址", "AS112 反向解析服务"),
    ("192.52.193.0/24", "任播地址", "AMT 组播隧道中继"),
    ("192.88.99.0/24", "保留地址", "原 6to4 中继任播（已停用）"),
    ("192.168.0.0/16", "私有地址", "内部网络（不在公网路由）"),
    ("192.175.48.0/24", "任播地址", "AS112 直接委派服务"),
    ("198.18.0.0/15", "基准测试地址", "网络设备性能测试专用"),
    ("198.51.100.0/24", "文档地址", "仅供文档与示例使用"),
    ("203.0.113.0/24", "文档地址", "仅供文档与示例使用"),
    ("224.0.0.0/4", "组播地址", "一对多传送"),
    ("240.0.0.0/4", "保留地址", "留作将来使用"),
]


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
    # One line per address in every output, and nothing a terminal would obey: control
    # characters become spaces, and white space is folded.
    text = "".join(" " if ord(c) < 0x20 or 0x7F <= ord(c) < 0xA0 else c for c in text)
    return " ".join(text.split())


def special_ranges():
    """(start, end, country, area) of the special-purpose blocks, flattened, sorted."""
    rows = []
    for block, country, area in SPECIAL_BLOCKS:
        network = ipaddress.IPv4Network(block)
        rows.append((int(network.network_address), int(network.broadcast_address), (country, area)))
    return [[s, e, t[0], t[1]] for s, e, t in flatten(rows)]


def override(pieces, specials):
    """The pieces with every special range cut out of them, and the special ranges put in:
    the special texts win wherever the open data says something else."""
    ends = [special[1] for special in specials]
    out = []
    for start, end, *texts in pieces:
        at = start
        k = bisect.bisect_left(ends, at)  # the first special range that ends at or after the piece's start
        while at <= end and k < len(specials) and specials[k][0] <= end:
            if specials[k][0] > at:
                out.append([at, specials[k][0] - 1, *texts])
            at = max(at, specials[k][1] + 1)
            k += 1
        if at <= end:
            out.append([at, end, *texts])
    out.extend(list(special) for special in specials)
    out.sort(key=lambda r: r[0])
    return out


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
    pieces = override(overlay(countries, orgs), special_ranges())
    version = json.load(open(os.path.join(modules, PACKAGES["countries"], "package.json"), encoding="utf-8"))["version"]
    if pieces and pieces[-1][1] == EDITION_ADDRESS:
        # The last special block gives its last address to the edition.
        if pieces[-1][0] == EDITION_ADDRESS:
            pieces.pop()
        else:
            pieces[-1][1] -= 1
    pieces.append([EDITION_ADDRESS, EDITION_ADDRESS, "Quarnel 演示数据", f"（{version}）"])
    with open(path, "w", newline="", encoding="utf-8") as f:
        out = csv.writer(f, lineterminator="\n")
        out.writerow(["start", "end", "country", "area"])
        out.writerows(pieces)
    say(f"{len(countries)} country ranges and {len(orgs)} AS ranges overlaid into {len(pieces)} ranges")


def build(cli, csv_path, output):
    return subprocess.run([cli, "build", "--replace-unmappable", csv_path, output]).returncode == 0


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

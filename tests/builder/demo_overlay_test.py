# SPDX-License-Identifier: Apache-2.0
# SPDX-FileCopyrightText: 2026 Quarnel developers
"""The overlay of the demo database recipe: flattening nested source ranges,
splitting country ranges where AS ranges begin and end, and the special-purpose blocks
over the open data. Given the built demo database and quarnel-cli (--db, --cli), also
what the database answers for those blocks."""

import ipaddress
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "data"))
import make_demo  # noqa: E402


class Flatten(unittest.TestCase):
    def test_cases(self):
        cases = [
            ("disjoint ranges stay", [(5, 9, "b"), (0, 3, "a")], [(0, 3, "a"), (5, 9, "b")]),
            ("a single address nested in a block splits it",
             [(0, 100, "DE"), (40, 40, "BE")], [(0, 39, "DE"), (40, 40, "BE"), (41, 100, "DE")]),
            ("nesting two deep", [(0, 100, "A"), (10, 20, "B"), (12, 14, "C")],
             [(0, 9, "A"), (10, 11, "B"), (12, 14, "C"), (15, 20, "B"), (21, 100, "A")]),
            ("a nested range at the block's start", [(0, 10, "A"), (0, 2, "B")], [(0, 2, "B"), (3, 10, "A")]),
            ("a nested range at the block's end", [(0, 10, "A"), (8, 10, "B")], [(0, 7, "A"), (8, 10, "B")]),
            ("of two crossing ranges the later start wins", [(0, 10, "A"), (5, 15, "B")],
             [(0, 4, "A"), (5, 15, "B")]),
            ("the whole address space", [(0, 0xFFFFFFFF, "A"), (0xFFFFFFFF, 0xFFFFFFFF, "B")],
             [(0, 0xFFFFFFFE, "A"), (0xFFFFFFFF, 0xFFFFFFFF, "B")]),
        ]
        for name, rows, expected in cases:
            self.assertEqual(make_demo.flatten(list(rows)), expected, name)


class Overlay(unittest.TestCase):
    def test_cases(self):
        cases = [
            ("an AS range inside a country range splits it",
             [(0, 99, "CN")], [(10, 19, "x")],
             [[0, 9, "CN", ""], [10, 19, "CN", "x"], [20, 99, "CN", ""]]),
            ("an AS range over two countries gives each its piece",
             [(0, 9, "CN"), (10, 19, "JP")], [(5, 14, "x")],
             [[0, 4, "CN", ""], [5, 9, "CN", "x"], [10, 14, "JP", "x"], [15, 19, "JP", ""]]),
            ("addresses with an AS but no country are left out",
             [(10, 19, "CN")], [(0, 29, "x")], [[10, 19, "CN", "x"]]),
            ("neighbours with the same texts merge",
             [(0, 9, "CN"), (10, 19, "CN")], [(0, 19, "x")], [[0, 19, "CN", "x"]]),
            ("adjacent AS ranges each give a piece",
             [(0, 19, "CN")], [(0, 9, "x"), (10, 19, "y")], [[0, 9, "CN", "x"], [10, 19, "CN", "y"]]),
            ("no AS data", [(0, 9, "CN")], [], [[0, 9, "CN", ""]]),
        ]
        for name, countries, orgs, expected in cases:
            self.assertEqual(make_demo.overlay(countries, orgs), expected, name)

    def test_pieces_never_overlap_and_cover_every_country_address(self):
        import random
        rng = random.Random(3)
        for _ in range(50):
            countries = make_demo.flatten([(s, s + rng.randrange(50), rng.choice("ABC"))
                                           for s in (rng.randrange(1000) for _ in range(30))])
            orgs = make_demo.flatten([(s, s + rng.randrange(80), rng.choice("xyz"))
                                      for s in (rng.randrange(1000) for _ in range(30))])
            pieces = make_demo.overlay(countries, orgs)
            covered = {a: c for s, e, c in countries for a in range(s, e + 1)}
            owner = {a: o for s, e, o in orgs for a in range(s, e + 1)}
            seen = {}
            for s, e, c, o in pieces:
                for a in range(s, e + 1):
                    self.assertNotIn(a, seen)
                    seen[a] = (c, o)
            self.assertEqual(seen, {a: (c, owner.get(a, "")) for a, c in covered.items()})


def ip(text):
    return int(ipaddress.IPv4Address(text))


class SpecialBlocks(unittest.TestCase):
    def test_override(self):
        cases = [
            ("a block inside a piece splits it",
             [[0, 99, "AU", "x"]], [[10, 19, "S", "s"]],
             [[0, 9, "AU", "x"], [10, 19, "S", "s"], [20, 99, "AU", "x"]]),
            ("a block over a whole piece replaces it",
             [[0, 9, "AU", ""], [10, 19, "CN", ""], [20, 29, "JP", ""]], [[10, 19, "S", "s"]],
             [[0, 9, "AU", ""], [10, 19, "S", "s"], [20, 29, "JP", ""]]),
            ("a block over the end of one piece and the start of the next",
             [[0, 9, "AU", ""], [10, 19, "CN", ""]], [[5, 14, "S", "s"]],
             [[0, 4, "AU", ""], [5, 14, "S", "s"], [15, 19, "CN", ""]]),
            ("a block where the open data has nothing", [[0, 9, "AU", ""]], [[50, 59, "S", "s"]],
             [[0, 9, "AU", ""], [50, 59, "S", "s"]]),
            ("two blocks in one piece", [[0, 99, "AU", ""]], [[10, 19, "S", "s"], [20, 29, "T", "t"]],
             [[0, 9, "AU", ""], [10, 19, "S", "s"], [20, 29, "T", "t"], [30, 99, "AU", ""]]),
        ]
        for name, pieces, specials, expected in cases:
            self.assertEqual(make_demo.override(pieces, specials), expected, name)

    def test_every_block_has_its_own_text_and_the_inner_one_wins(self):
        ranges = make_demo.special_ranges()
        for a, b in zip(ranges, ranges[1:]):
            self.assertLess(a[1], b[0], "the special ranges do not overlap")

        def text(address):
            for start, end, country, area in ranges:
                if start <= ip(address) <= end:
                    return country + area
            return None

        for address, country in [
            ("10.0.0.1", "私有地址"), ("172.16.0.1", "私有地址"), ("172.31.255.255", "私有地址"),
            ("192.168.1.1", "私有地址"), ("127.0.0.1", "环回地址"), ("169.254.1.1", "链路本地地址"),
            ("100.64.0.1", "共享地址"), ("100.127.255.255", "共享地址"), ("0.1.2.3", "保留地址"),
            ("192.0.2.1", "文档地址"), ("198.51.100.1", "文档地址"), ("203.0.113.1", "文档地址"),
            ("198.18.0.1", "基准测试地址"), ("198.19.255.255", "基准测试地址"), ("224.0.0.1", "组播地址"),
            ("239.255.255.255", "组播地址"), ("240.0.0.1", "保留地址"), ("255.255.255.254", "保留地址"),
            ("192.0.0.9", "任播地址"), ("192.0.0.100", "保留地址"), ("192.88.99.1", "保留地址"),
        ]:
            self.assertTrue((text(address) or "").startswith(country), f"{address}: {text(address)}")
        for address in ["9.255.255.255", "11.0.0.0", "100.63.255.255", "100.128.0.0", "172.15.255.255",
                        "172.32.0.0", "8.8.8.8", "223.255.255.255"]:
            self.assertIsNone(text(address), f"{address} is an ordinary address")
        self.assertEqual(text("192.0.0.9"), "任播地址端口控制协议（PCP）", "a block inside 192.0.0.0/24 wins there")


class DemoDatabase(unittest.TestCase):
    """The built database answers the special blocks with their texts (skipped without
    --db and --cli, and when the build fell back to the sample)."""
    db = None
    cli = None

    def test_special_blocks_answer_with_their_texts(self):
        if not self.db or not self.cli:
            self.skipTest("no database given")
        note = os.path.join(os.path.dirname(self.db), "qqwry.source")
        source = ""
        if os.path.exists(note):
            with open(note, encoding="utf-8") as f:
                source = f.read().strip()
        if source != "demo":
            self.skipTest("the build made the sample, not the demo")
        addresses = ["192.168.1.1", "172.16.0.1", "198.51.100.1", "10.0.0.1", "127.0.0.1", "100.64.0.1",
                     "169.254.0.1", "224.0.0.251"]
        out = subprocess.run([self.cli, "lookup", "--db", self.db, "--encoding", "utf-8", *addresses],
                             stdout=subprocess.PIPE, check=True, text=True, encoding="utf-8").stdout
        answers = dict(line.split("\t", 1) for line in out.splitlines())
        for address, country in [("192.168.1.1", "私有地址"), ("172.16.0.1", "私有地址"),
                                 ("198.51.100.1", "文档地址"), ("10.0.0.1", "私有地址"),
                                 ("127.0.0.1", "环回地址"), ("100.64.0.1", "共享地址"),
                                 ("169.254.0.1", "链路本地地址"), ("224.0.0.251", "组播地址")]:
            self.assertTrue(answers[address].startswith(country), f"{address}: {answers[address]}")


if __name__ == "__main__":
    args = sys.argv[1:]
    while len(args) >= 2 and args[0] in ("--db", "--cli"):
        setattr(DemoDatabase, args[0][2:], args[1])
        args = args[2:]
    unittest.main(argv=[sys.argv[0], *args])

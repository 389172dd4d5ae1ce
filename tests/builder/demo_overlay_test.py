# SPDX-License-Identifier: Apache-2.0
# SPDX-FileCopyrightText: 2026 Quarnel developers
"""The overlay of the demo database recipe: flattening nested source ranges and
splitting country ranges where AS ranges begin and end."""

import os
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


if __name__ == "__main__":
    unittest.main()

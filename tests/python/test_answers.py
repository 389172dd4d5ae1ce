# SPDX-License-Identifier: Apache-2.0
# SPDX-FileCopyrightText: 2026 Quarnel developers
# The module's answers are quarnel-cli lookup --json's, at every range boundary of the
# demo database and of the C library's fixtures with shared, redirected, cut and hostile
# texts: by lookup of each address's text and number, and by lookup_many of a list of
# texts, a generator of numbers and a numpy uint32 array.
import os

import numpy as np
import pytest

import quarnel
from conftest import boundaries, cli_answers, dotted


def databases():
    yield "demo"
    yield "shared.dat"
    yield "redirected.dat"
    yield "cut.dat"
    yield "mixed.dat"
    yield "record-outside.dat"
    yield "redirect-outside.dat"
    yield "unterminated.dat"
    yield "unsorted.dat"


@pytest.fixture
def database(request, demo_db, library_fixtures):
    if request.param == "demo":
        return demo_db
    folder, manifest = library_fixtures
    assert ["answers", request.param] in manifest, f"the fixtures' manifest lists {request.param} for its answers"
    return folder / request.param


def assert_same(got, want, numbers, what):
    if got != want:
        wrong = [(dotted(n), g, w) for n, g, w in zip(numbers, got, want) if g != w]
        assert not wrong, f"{what}: {len(wrong)} answers differ, the first: {wrong[:3]}"
        assert len(got) == len(want), f"{what}: {len(got)} answers for {len(want)} addresses"


@pytest.mark.parametrize("database", list(databases()), indirect=True)
def test_answers_are_quarnel_cli_lookup(database, demo_db):
    numbers = boundaries(database)
    if database == demo_db and os.environ.get("QUARNEL_SANITIZED"):
        numbers = numbers[::16]  # a sample under the sanitizer, whose checks make each lookup slow
    texts = [dotted(n) for n in numbers]
    want = cli_answers(database, texts)
    with quarnel.open(database) as db:
        assert_same([db.lookup(t) for t in texts], want, numbers, "lookup of the text")
        assert_same([db.lookup(n) for n in numbers], want, numbers, "lookup of the number")
        assert_same(db.lookup_many(texts), want, numbers, "lookup_many of a list of texts")
        assert_same(db.lookup_many(n for n in numbers), want, numbers, "lookup_many of a generator of numbers")
        assert_same(db.lookup_many(np.array(numbers, dtype=np.uint32)), want, numbers, "lookup_many of numpy")

# SPDX-License-Identifier: Apache-2.0
# SPDX-FileCopyrightText: 2026 Quarnel developers
# The helpers of the Python module's tests: where the build's programs and databases are
# (CTest passes them in the environment, tests/python/CMakeLists.txt), quarnel-cli's
# answers as Locations, the ranges of a database, and databases built from CSV rows.
import csv
import io
import json
import os
import subprocess
from pathlib import Path

import pytest

import quarnel

CLI = os.environ.get("QUARNEL_CLI", "quarnel-cli")


def _path(variable):
    value = os.environ.get(variable)
    if not value:
        pytest.skip(f"{variable} is not set: run the test through CTest")
    return Path(value)


@pytest.fixture(scope="session")
def demo_db():
    """The demo database of the build."""
    return _path("QUARNEL_DEMO_DB")


@pytest.fixture(scope="session")
def library_fixtures():
    """The C library's fixtures (shared, redirected, cut and hostile texts), with the
    manifest that says what each is: "open STATUS FILE" and "answers FILE" lines."""
    folder = _path("QUARNEL_LIBRARY_FIXTURES")
    lines = (folder / "manifest.txt").read_text().splitlines()
    return folder, [line.split() for line in lines]


def cli(*args, input=None):
    """Runs quarnel-cli; its standard output as bytes."""
    done = subprocess.run([CLI, *args], input=input, capture_output=True, check=False)
    return done.returncode, done.stdout, done.stderr


def cli_answers(db, texts):
    """quarnel-cli lookup --json of each text (one per line): a Location for each."""
    status, out, err = cli("lookup", "--json", "--db", str(db), input="".join(t + "\n" for t in texts).encode())
    assert status == 0, f"quarnel-cli lookup failed: {err.decode()}"
    answers = []
    for line in out.decode().splitlines():
        a = json.loads(line)
        answers.append(quarnel.Location(a["found"], a["location"], a["country"] or "", a["area"] or ""))
    assert len(answers) == len(texts), "quarnel-cli lookup gave one answer per line"
    return answers


def boundaries(db):
    """Every range boundary of a database as quarnel-cli dump lists its ranges (the
    address before each start, the start, the end, the one after it) and both ends of
    the address space, sorted, each once."""
    _, out, _ = cli("dump", "--db", str(db))  # a broken entry fails dump; the rest is listed
    numbers = {0, 1, 0xFFFFFFFE, 0xFFFFFFFF}
    for row in csv.reader(io.StringIO(out.decode("utf-8", "replace"))):
        if len(row) < 2 or row[0] == "start":
            continue
        start, end = (number(part) for part in row[:2])
        numbers.update(n for n in (start - 1, start, end, end + 1) if 0 <= n <= 0xFFFFFFFF)
    return sorted(numbers)


def number(dotted):
    a, b, c, d = (int(part) for part in dotted.split("."))
    return a << 24 | b << 16 | c << 8 | d


def dotted(number):
    return f"{number >> 24}.{number >> 16 & 255}.{number >> 8 & 255}.{number & 255}"


def build_db(path, rows):
    """A database built by quarnel-cli build from (start, end, country, area) rows."""
    text = "start,end,country,area\n" + "".join(",".join(row) + "\n" for row in rows)
    status, _, err = cli("build", "-", str(path), input=text.encode())
    assert status == 0, f"quarnel-cli build failed: {err.decode()}"
    return path

# SPDX-License-Identifier: Apache-2.0
# SPDX-FileCopyrightText: 2026 Quarnel developers
# The helpers of the Python module's tests: where the build's programs and databases are
# (CTest passes them in the environment, tests/python/CMakeLists.txt), quarnel-cli's
# answers as Locations, the ranges of a database, and databases built from CSV rows.
import json
import os
import socket
import subprocess
from pathlib import Path

import pytest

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
    """Runs quarnel-cli: its status, standard output and standard error."""
    # Under a sanitizer this process has the sanitizer's runtime preloaded, which
    # quarnel-cli, linked with a runtime of its own, must not get.
    env = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}
    done = subprocess.run([CLI, *args], input=input, capture_output=True, check=False, env=env)
    return done.returncode, done.stdout, done.stderr


def cli_answers(db, texts):
    """quarnel-cli lookup --json of each text (one per line): (found, text, country, area)
    for each, as a Location holds them."""
    status, out, err = cli("lookup", "--json", "--db", str(db), input="".join(t + "\n" for t in texts).encode())
    assert status == 0, f"quarnel-cli lookup failed: {err.decode()}"
    # One JSON array of all the lines parses much faster than line by line.
    objects = json.loads(b"[" + out.rstrip(b"\n").replace(b"\n", b",") + b"]")
    # Plain tuples, which equal Locations and are quicker to make by the million.
    answers = [(a["found"], a["location"], a["country"] or "", a["area"] or "") for a in objects]
    assert len(answers) == len(texts), "quarnel-cli lookup gave one answer per line"
    return answers


def boundaries(db):
    """Every range boundary of a database as quarnel-cli dump lists its ranges (the
    address before each start, the start, the end, the one after it) and both ends of
    the address space, sorted, each once."""
    _, out, _ = cli("dump", "--db", str(db))  # a broken entry fails dump; the rest is listed
    numbers = {0, 1, 0xFFFFFFFE, 0xFFFFFFFF}
    for line in out.splitlines()[1:]:
        start, end = (number(part.decode()) for part in line.split(b",", 2)[:2])
        numbers.update((start - 1, start, end, end + 1))
    return sorted(n for n in numbers if 0 <= n <= 0xFFFFFFFF)


def number(dotted):
    return int.from_bytes(socket.inet_aton(dotted), "big")


def dotted(number):
    return socket.inet_ntoa(number.to_bytes(4, "big"))


def build_db(path, rows):
    """A database built by quarnel-cli build from (start, end, country, area) rows."""
    text = "start,end,country,area\n" + "".join(",".join(row) + "\n" for row in rows)
    status, _, err = cli("build", "-", str(path), input=text.encode())
    assert status == 0, f"quarnel-cli build failed: {err.decode()}"
    return path

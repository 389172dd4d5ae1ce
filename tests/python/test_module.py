# SPDX-License-Identifier: Apache-2.0
# SPDX-FileCopyrightText: 2026 Quarnel developers
# The module's interface: its names and Location, a lookup of every kind of address as
# quarnel-cli answers its text, what is no address and what is of no address type,
# lookup_many's inputs and errors, closing, repr, opening and its errors, and open(None)'s
# database search.
import array
import errno
import ipaddress
import os
from pathlib import Path

import numpy as np
import pytest

import quarnel
from conftest import build_db, cli_answers

ROWS = [
    ("1.0.0.0", "1.0.0.255", "澳大利亚", "示例网络"),
    ("8.8.8.0", "8.8.8.255", "美国", "示例公司"),
    ("10.0.0.0", "10.255.255.255", "私有地址", ""),
    ("255.255.255.0", "255.255.255.255", "保留地址", "广播"),
]
NOT_FOUND = quarnel.Location(False, "未知数据", "", "")


@pytest.fixture(scope="module")
def small(tmp_path_factory):
    return build_db(tmp_path_factory.mktemp("small") / "qqwry.dat", ROWS)


@pytest.fixture
def db(small):
    with quarnel.open(small) as opened:
        yield opened


def test_names_and_location():
    assert quarnel.__version__ == "1.0.0.1"
    assert sorted(quarnel.__all__) == ["Database", "DatabaseError", "Location", "__version__", "open"]
    assert issubclass(quarnel.DatabaseError, OSError)
    for name in ("Database", "DatabaseError", "Location"):
        assert getattr(quarnel, name).__module__ == "quarnel", f"{name} pickles under quarnel"
    loc = quarnel.Location(True, "美国示例公司", "美国", "示例公司")
    assert loc._fields == ("found", "text", "country", "area")
    assert loc == (True, "美国示例公司", "美国", "示例公司") and hash(loc) == hash(tuple(loc))
    assert {loc, quarnel.Location(*loc)} == {loc}, "equal Locations hash alike"


# (address as given, its text for quarnel-cli)
ADDRESSES = [
    ("8.8.8.8", "8.8.8.8"),
    (0x08080808, "8.8.8.8"),
    (ipaddress.IPv4Address("8.8.8.8"), "8.8.8.8"),
    (np.uint32(0x01000001), "1.0.0.1"),
    (np.int64(0x0A000001), "10.0.0.1"),
    ("1.0.0.255", "1.0.0.255"),
    ("1.0.1.0", "1.0.1.0"),
    (" 1.0.0.1", " 1.0.0.1"),
    ("+1.0.0.1", "+1.0.0.1"),
    ("010.000.000.001", "010.000.000.001"),
    ("0.0.0.0", "0.0.0.0"),
    (0, "0.0.0.0"),
    ("255.255.255.255", "255.255.255.255"),
    (0xFFFFFFFF, "255.255.255.255"),
    (0xFFFFFFFE, "255.255.255.254"),
]


def test_every_kind_of_address_answers_as_quarnel_cli(db, small):
    expected = cli_answers(small, [text for _, text in ADDRESSES])
    for (address, text), want in zip(ADDRESSES, expected):
        assert db.lookup(address) == want, f"lookup({address!r}) answers as quarnel-cli lookup '{text}'"
        assert db.lookup(address, strict=False) == want
    assert db.lookup("8.8.8.8") is db.lookup(0x08080808), "one Location object for one answer"


NOT_ADDRESSES = ["", "x", "1.2.3", "1.2.3.4.5", "1.2.3.256", "1.2.3.4 ", "1.2.3.4\n", "1..2.3", "0x1.0.0.1",
                 "８.8.8.8", "1.2.3.4\0", "\ud800.1.1.1", -1, 2**32, 2**64]
NO_ADDRESS_TYPES = [True, None, 1.0, b"1.2.3.4", bytearray(b"1.2.3.4"), ipaddress.IPv6Address("::1"),
                    ipaddress.IPv4Network("1.0.0.0/24"), ["1.2.3.4"], object()]


def test_what_is_no_address(db, small):
    # quarnel-cli reads lines and passes over empty ones: the texts that one line can hold.
    texts = [v for v in NOT_ADDRESSES if isinstance(v, str) and v and not set(v) & {"\0", "\n", "\ud800"}]
    assert cli_answers(small, texts) == [NOT_FOUND] * len(texts), "quarnel-cli finds none of them"
    for value in NOT_ADDRESSES:
        with pytest.raises(ValueError, match="is not an IPv4 address"):
            db.lookup(value)
        assert db.lookup(value, strict=False) == NOT_FOUND, f"{value!r} with strict=False"
    for value in NO_ADDRESS_TYPES:
        for strict in (True, False):
            with pytest.raises(TypeError, match="an address is a str, an int or an ipaddress.IPv4Address"):
                db.lookup(value, strict=strict)


def test_lookup_arguments(db):
    assert db.lookup(address="8.8.8.8").found
    for call in (lambda: db.lookup(), lambda: db.lookup("8.8.8.8", True), lambda: db.lookup("8.8.8.8", other=1),
                 lambda: db.lookup("8.8.8.8", address="8.8.8.8"), lambda: db.lookup_many()):
        with pytest.raises(TypeError):
            call()


def unaligned(numbers):
    """A uint32 array whose data start one byte past an aligned place."""
    array = np.frombuffer(bytearray(4 * len(numbers) + 1), dtype=np.uint32, count=len(numbers), offset=1)
    array[:] = numbers
    return array


# Inputs of lookup_many that hold the same numbers: buffers read whole, and iterables.
MANY = [
    ("numpy uint32", lambda n: np.array(n, dtype=np.uint32)),
    ("numpy big-endian uint32", lambda n: np.array(n, dtype=">u4")),
    ("numpy uint32, every other element", lambda n: np.repeat(np.array(n, dtype=np.uint32), 2)[::2]),
    ("numpy uint32, reversed twice", lambda n: np.array(n[::-1], dtype=np.uint32)[::-1]),
    ("numpy uint32 at an odd address", lambda n: unaligned(n)),
    ("numpy int64 (read element by element)", lambda n: np.array(n, dtype=np.int64)),
    ("array.array('I')", lambda n: array.array("I", n)),
    ("tuple", tuple),
    ("generator", lambda n: (x for x in n)),
    ("mixed types", lambda n: [f(x) for f, x in zip([str, int, ipaddress.IPv4Address, np.uint32] * len(n),
                                                     [ipaddress.IPv4Address(x) for x in n])]),
]


@pytest.mark.parametrize("name,make", MANY, ids=[name for name, _ in MANY])
def test_lookup_many_inputs(db, name, make):
    numbers = [0, 0x01000000, 0x01000001, 0x08080808, 0x0A0000FF, 0x0B000000, 0xFFFFFFFF] * 3
    assert db.lookup_many(make(numbers)) == [db.lookup(n) for n in numbers], name


def test_lookup_many_empty_and_long(db):
    assert db.lookup_many([]) == [] and db.lookup_many(np.array([], dtype=np.uint32)) == []
    numbers = np.arange(0x08080000, 0x08080000 + 10_000, dtype=np.uint32)  # chunks of the GIL's release
    assert db.lookup_many(numbers) == [db.lookup(int(n)) for n in numbers]


# (addresses, error, what the message says)
MANY_ERRORS = [
    (["8.8.8.8", "bad", 1.5], ValueError, r"addresses\[1\]: 'bad' is not an IPv4 address"),
    (["8.8.8.8", 1.5, "bad"], TypeError, r"addresses\[1\]: an address is a str, .* not 'float'"),
    (["8.8.8.8"] * 5000 + [-1], ValueError, r"addresses\[5000\]: -1 is not an IPv4 address"),
    (["8.8.8.8"] * 5000 + [None], TypeError, r"addresses\[5000\]: .* not 'NoneType'"),
    (np.array([1, -2], dtype=np.int64), ValueError, r"addresses\[1\]: -2"),
    (np.zeros((2, 2), dtype=np.uint32), TypeError, ""),  # rows are no addresses
    (3, TypeError, "not iterable"),
    ("1.2.3.4", TypeError, "lookup_many takes an iterable of addresses, not 'str'"),
    (b"1.2.3.4", TypeError, "not 'bytes'"),
]


@pytest.mark.parametrize("addresses,error,message", MANY_ERRORS)
def test_lookup_many_errors(db, addresses, error, message):
    with pytest.raises(error, match=message):
        db.lookup_many(addresses)


def test_lookup_many_not_strict(db):
    got = db.lookup_many(["8.8.8.8", "bad", -1, 2**40, "1.0.0.1"], strict=False)
    assert got == [db.lookup("8.8.8.8"), NOT_FOUND, NOT_FOUND, NOT_FOUND, db.lookup("1.0.0.1")]
    with pytest.raises(TypeError):
        db.lookup_many(["8.8.8.8", b"1.0.0.1"], strict=False)


def test_close_repr_and_properties(small):
    db = quarnel.Database(small)
    assert (db.path, db.entries, db.closed) == (str(small), len(ROWS), False)
    assert repr(db) == f"<quarnel.Database path={str(small)!r} entries={len(ROWS)}>"
    with db as entered:
        assert entered is db
    assert db.closed and repr(db) == f"<quarnel.Database path={str(small)!r} closed>"
    assert (db.path, db.entries) == (str(small), len(ROWS)), "path and entries outlive the close"
    db.close()  # again: nothing
    for lookup in (lambda: db.lookup("8.8.8.8"), lambda: db.lookup_many(["8.8.8.8"])):
        with pytest.raises(ValueError, match="closed database"):
            lookup()


def test_paths_of_every_type(small):
    for path in (str(small), os.fsencode(small), Path(small)):
        with quarnel.Database(path) as db:
            assert db.path == str(small) and db.lookup("8.8.8.8").found, f"path given as {type(path).__name__}"
    with pytest.raises(TypeError, match="needs a path"):
        quarnel.Database(None)
    with pytest.raises(TypeError):
        quarnel.Database()
    with pytest.raises(ValueError):
        quarnel.open(str(small) + "\0")


def test_open_errors(tmp_path, library_fixtures):
    missing = tmp_path / "missing.dat"
    with pytest.raises(FileNotFoundError) as caught:
        quarnel.open(missing)
    assert caught.value.errno == errno.ENOENT and caught.value.filename == str(missing)
    assert str(missing) in str(caught.value)

    folder, manifest = library_fixtures
    broken = [folder / line[2] for line in manifest if line[0] == "open" and line[1] != "0"]
    assert broken, "the manifest names files that are no database"
    for path in [tmp_path] + broken:
        with pytest.raises(quarnel.DatabaseError) as caught:
            quarnel.open(path)
        assert caught.value.filename == str(path) and caught.value.errno is None
        message = str(caught.value)
        assert message.endswith(repr(str(path))), f"the message names the file: {message}"
        assert "not a valid database" in message or "not a regular file" in message, f"and the reason: {message}"

    if os.geteuid() == 0:
        pytest.skip("root reads every file: no PermissionError to be had")
    unreadable = tmp_path / "unreadable.dat"
    unreadable.write_bytes(b"\0" * 16)
    unreadable.chmod(0)
    with pytest.raises(PermissionError) as caught:
        quarnel.open(unreadable)
    assert caught.value.errno == errno.EACCES and caught.value.filename == str(unreadable)


@pytest.fixture
def nowhere(tmp_path, monkeypatch):
    """A process with no database in the search's own places: an empty current directory
    and user's folder, and no QUARNEL_DB."""
    (tmp_path / "cwd").mkdir()
    monkeypatch.chdir(tmp_path / "cwd")
    monkeypatch.setenv("HOME", str(tmp_path))
    monkeypatch.setenv("XDG_DATA_HOME", str(tmp_path / "data"))
    monkeypatch.delenv("QUARNEL_DB", raising=False)
    return tmp_path


def test_open_none_searches_as_quarnel_cli(nowhere, small, monkeypatch):
    (nowhere / "data" / "quarnel").mkdir(parents=True)
    build_db(nowhere / "data" / "quarnel" / "qqwry.dat", ROWS[:1])
    with quarnel.open() as db:
        assert db.path == str(nowhere / "data" / "quarnel" / "qqwry.dat"), "the user's folder"
    build_db(Path("qqwry.dat"), ROWS[:2])
    with quarnel.open(None) as db:
        assert (db.path, db.entries) == ("qqwry.dat", 2), "the current directory before the user's folder"
    monkeypatch.setenv("QUARNEL_DB", str(small))
    with quarnel.open() as db:
        assert (db.path, db.entries) == (str(small), len(ROWS)), "QUARNEL_DB before every folder"
    monkeypatch.setenv("QUARNEL_DB", str(nowhere / "missing.dat"))
    with pytest.raises(FileNotFoundError):
        quarnel.open()


def test_open_none_without_a_database(nowhere):
    if any(Path(folder, "quarnel", "qqwry.dat").exists() for folder in ("/usr/share", "/usr/local/share")):
        pytest.skip("this machine has a system database")
    with pytest.raises(FileNotFoundError) as caught:
        quarnel.open()
    assert caught.value.errno == errno.ENOENT and "no database in any place of the search" in str(caught.value)

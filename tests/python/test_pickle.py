# SPDX-License-Identifier: Apache-2.0
# SPDX-FileCopyrightText: 2026 Quarnel developers
# A Database pickles as its path, made absolute when it was opened, and unpickling opens
# that path again: in this process under every protocol, after the current directory
# changed, and in the processes of a multiprocessing pool.
import multiprocessing
import os
import pickle

import quarnel
from conftest import build_db

ROWS = [("1.0.0.0", "1.0.0.255", "澳大利亚", "示例网络"), ("8.8.8.0", "8.8.8.255", "美国", "示例公司")]
ADDRESSES = ["1.0.0.1", "8.8.8.8", "9.9.9.9"]


def test_round_trips(tmp_path):
    path = build_db(tmp_path / "qqwry.dat", ROWS)
    with quarnel.open(path) as db:
        for protocol in range(pickle.HIGHEST_PROTOCOL + 1):
            copy = pickle.loads(pickle.dumps(db, protocol))
            assert copy is not db and isinstance(copy, quarnel.Database)
            assert (copy.path, copy.entries) == (db.path, db.entries), f"protocol {protocol}"
            assert copy.lookup_many(ADDRESSES) == db.lookup_many(ADDRESSES)
            copy.close()
            assert not db.closed, "closing the copy leaves the original open"
        assert db.__reduce__() == (quarnel.Database, (str(path),)), "a Database pickles as its path"
    assert not pickle.loads(pickle.dumps(db)).closed, "a closed Database pickles as its path too"


def test_a_relative_path_pickles_absolute(tmp_path, monkeypatch):
    build_db(tmp_path / "qqwry.dat", ROWS)
    (tmp_path / "elsewhere").mkdir()
    monkeypatch.chdir(tmp_path)
    with quarnel.open("qqwry.dat") as db:
        data = pickle.dumps(db)
        want = db.lookup_many(ADDRESSES)
    monkeypatch.chdir(tmp_path / "elsewhere")
    with pickle.loads(data) as copy:
        assert copy.path == str(tmp_path / "qqwry.dat") and copy.lookup_many(ADDRESSES) == want


def lookup_in_worker(db_and_address):
    db, address = db_and_address
    with db:
        return os.getpid(), db.lookup(address)


def test_handed_to_a_process_pool(tmp_path):
    path = build_db(tmp_path / "qqwry.dat", ROWS)
    with quarnel.open(path) as db:
        want = [db.lookup(a) for a in ADDRESSES]
        with multiprocessing.get_context("spawn").Pool(2) as pool:
            got = pool.map(lookup_in_worker, [(db, a) for a in ADDRESSES], chunksize=1)
    assert [location for _, location in got] == want
    assert all(pid != os.getpid() for pid, _ in got), "looked up in the pool's processes"

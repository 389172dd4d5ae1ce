# SPDX-License-Identifier: Apache-2.0
# SPDX-FileCopyrightText: 2026 Quarnel developers
# The Dask example of docs/scale-out.md, run as the document has it: a LocalCluster of two
# worker processes on the loopback interface, a folder of log files annotated file by
# file, each output file byte for byte what quarnel-cli batch --encoding utf-8 writes for
# its input, each worker with one open database however many files it annotated, and
# no process of the cluster left when it is closed.
import importlib
import os
import random
import sys
import time
from pathlib import Path

import dask
import psutil

from conftest import cli, dotted


def load_example(folder, monkeypatch):
    """The document's first Python block as the module geolocate, importable by the
    workers too (they are started with this process's sys.path and environment)."""
    text = (Path(os.environ["QUARNEL_SOURCE_DIR"]) / "docs" / "scale-out.md").read_text()
    code = text.split("```python\n", 1)[1].split("\n```", 1)[0]
    (folder / "geolocate.py").write_text(code + "\n")
    monkeypatch.syspath_prepend(str(folder))
    monkeypatch.setenv("PYTHONPATH", os.pathsep.join([str(folder), os.environ.get("PYTHONPATH", "")]))
    monkeypatch.delitem(sys.modules, "geolocate", raising=False)
    return importlib.import_module("geolocate")


def write_logs(folder):
    """Files of addresses, one a line, with what a log may hold besides: CRLF line ends, a
    lone CR, empty lines, lines that are no address (spaces around one, words, bytes that
    are no UTF-8), a last line without a line end, and an empty file."""
    folder.mkdir()
    rng = random.Random(21)
    odd = [b"", b" 1.0.0.1", b"1.0.0.1 ", b"8.8.8.8\r", b"8.8.\r8.8", b"not an address", "地址".encode(),
           b"\xff\xfe\x80", b"010.0.0.1", b"0.0.0.0", b"255.255.255.255", b"1.2.3.4.5"]
    for k in range(5):
        lines = [dotted(rng.getrandbits(32)).encode() for _ in range(4000)] + odd
        rng.shuffle(lines)
        (folder / f"access-{k}.log").write_bytes(b"\n".join(lines) + (b"\n" if k % 2 else b""))
    (folder / "empty.log").write_bytes(b"")
    return sorted(folder.iterdir())


def test_the_example_annotates_as_quarnel_cli_batch(tmp_path, demo_db, monkeypatch):
    inputs = write_logs(tmp_path / "logs")
    geolocate = load_example(tmp_path, monkeypatch)
    monkeypatch.chdir(tmp_path)
    ours = psutil.Process()
    with dask.config.set({"temporary-directory": str(tmp_path)}):
        with geolocate.connect(database=str(demo_db)) as client:
            workers = client.scheduler_info()["workers"]
            assert len(workers) == 2, "two workers"
            assert all(address.startswith("tcp://127.0.0.1:") for address in workers), "on loopback only"
            assert client.scheduler.address.startswith("tcp://127.0.0.1:")
            pids = set(client.run(os.getpid).values())
            assert len(pids) == 2 and ours.pid not in pids, "each worker a process of its own"

            geolocate.geolocate(client, tmp_path / "logs", tmp_path / "out")
            opened = client.run(lambda dask_worker: id(dask_worker.plugins["quarnel-database"].database))
            geolocate.geolocate(client, tmp_path / "logs", tmp_path / "again")
            assert client.run(lambda dask_worker: id(dask_worker.plugins["quarnel-database"].database)) == opened, \
                "each worker keeps the database it opened"

    for path in inputs:
        status, _, err = cli("batch", "--db", str(demo_db), "--encoding", "utf-8", str(path), str(tmp_path / "want"))
        assert status == 0, err.decode()
        want = (tmp_path / "want").read_bytes()
        for run in ("out", "again"):
            assert (tmp_path / run / path.name).read_bytes() == want, f"{run}/{path.name} is quarnel-cli batch's"

    deadline = time.monotonic() + 30
    while processes_besides_python_own(ours) and time.monotonic() < deadline:
        time.sleep(0.1)
    assert not processes_besides_python_own(ours), "the cluster's processes are gone"


def processes_besides_python_own(process):
    """The command lines of the process's children but multiprocessing's resource tracker,
    which the spawned workers' start leaves to this process, and which ends with it."""
    commands = []
    for child in process.children(recursive=True):
        try:
            commands.append(" ".join(child.cmdline()))
        except psutil.NoSuchProcess:
            pass
    return [c for c in commands if "multiprocessing.resource_tracker" not in c]

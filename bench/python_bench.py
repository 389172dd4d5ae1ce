#!/usr/bin/python3
# SPDX-License-Identifier: Apache-2.0
# SPDX-FileCopyrightText: 2026 Quarnel developers
"""The Python module against python3-maxminddb, and the Dask example's scaling.

    python_bench.py --db QQWRY --mmdb MMDB --cli QUARNEL-CLI --example docs/scale-out.md
                    [--addresses N] [--repetitions N] [--scaling-lines N] [--scaling-runs N]
                    [--workers 1,2,4,8] [--out-dir DIR]

Lookups: in one process, on the same addresses (N drawn at random from the whole address
space, and a log-like mix: N drawn Zipf-like, s = 1.1, from 50,000 of them), maxminddb's
Reader.get(str) of its C extension in a loop against quarnel's lookup(str) in a loop,
lookup_many of the list of str and lookup_many of a numpy uint32 array; the kinds of a
repetition run in random order, and the table gives each one's median in ns per address.
Both sides are warm: the first repetition is not counted.

Scaling: the example of docs/scale-out.md (its annotate, geolocate and worker plugin) on
LocalClusters of 1, 2, 4 and 8 worker processes over the same lines in 40 files, in lines
per second (median of the runs, the cluster started and warmed before), beside
quarnel-cli batch --encoding utf-8 of the same lines as one file, with its default jobs
and with --jobs 1. Files go to the out folder (memory, /dev/shm, where there is one).
"""
import argparse
import logging
import os
import random
import shutil
import statistics
import subprocess
import sys
import time
from pathlib import Path

import maxminddb
import maxminddb.extension
import numpy as np

import quarnel


def parse():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--db", required=True)
    p.add_argument("--mmdb", required=True)
    p.add_argument("--cli", required=True)
    p.add_argument("--example", required=True, help="docs/scale-out.md")
    p.add_argument("--addresses", type=int, default=1_000_000)
    p.add_argument("--repetitions", type=int, default=7)
    p.add_argument("--scaling-lines", type=int, default=10_000_000)
    p.add_argument("--scaling-runs", type=int, default=3)
    p.add_argument("--workers", default="1,2,4,8")
    p.add_argument("--out-dir", default="/dev/shm" if os.access("/dev/shm", os.W_OK) else ".")
    return p.parse_args()


def dotted(n):
    return f"{n >> 24}.{n >> 16 & 255}.{n >> 8 & 255}.{n & 255}"


def workloads(count, rng):
    uniform = [rng.getrandbits(32) for _ in range(count)]
    visitors = [rng.getrandbits(32) for _ in range(50_000)]
    weights = [1 / (rank + 1) ** 1.1 for rank in range(len(visitors))]
    mix = rng.choices(visitors, weights, k=count)
    return {"random": uniform, "log-like mix": mix}


def lookup_rows(options, rng):
    reader = maxminddb.open_database(options.mmdb, maxminddb.MODE_MMAP_EXT)
    assert type(reader) is maxminddb.extension.Reader, "the peer's C extension"
    db = quarnel.open(options.db)
    rows = []
    for name, numbers in workloads(options.addresses, rng).items():
        texts = [dotted(n) for n in numbers]
        array = np.array(numbers, dtype=np.uint32)
        get, lookup = reader.get, db.lookup

        def peer():
            for a in texts:
                get(a)

        def single():
            for a in texts:
                lookup(a)

        kinds = {"peer": peer, "lookup": single, "list": lambda: db.lookup_many(texts),
                 "numpy": lambda: db.lookup_many(array)}
        assert db.lookup_many(array) == [db.lookup(a) for a in texts], "the kinds answer alike"
        times = {k: [] for k in kinds}
        for repetition in range(options.repetitions + 1):
            order = list(kinds)
            rng.shuffle(order)
            for k in order:
                start = time.perf_counter_ns()
                kinds[k]()
                if repetition:  # the first warms both sides
                    times[k].append((time.perf_counter_ns() - start) / len(numbers))
        median = {k: statistics.median(v) for k, v in times.items()}
        for k, what, goal in (("lookup", "db.lookup(str) in a loop", 2), ("list", "db.lookup_many(list of str)", 4),
                              ("numpy", "db.lookup_many(numpy uint32)", 10)):
            ratio = median["peer"] / median[k]
            rows.append((f"{what}, {name}", median[k], median["peer"], ratio,
                         f">= {goal}x faster: {'met' if ratio >= goal else 'NOT met'}"))
    db.close()
    return rows


def load_example(path, folder):
    """The document's first Python block as the module geolocate, for this process and
    its workers (started with this process's sys.path and environment)."""
    code = Path(path).read_text().split("```python\n", 1)[1].split("\n```", 1)[0]
    (folder / "geolocate.py").write_text(code + "\n")
    sys.path.insert(0, str(folder))
    os.environ["PYTHONPATH"] = os.pathsep.join([str(folder), os.environ.get("PYTHONPATH", "")])
    import geolocate
    return geolocate


def write_lines(folder, count, files, rng):
    """count address lines in files files; seven in eight addresses, one in eight text."""
    folder.mkdir(parents=True)
    per_file = count // files
    for k in range(files):
        lines = [dotted(rng.getrandbits(32)) if rng.randrange(8) else "no address here" for _ in range(per_file)]
        (folder / f"log-{k:03}.log").write_text("\n".join(lines) + "\n")
    return per_file * files


def scaling_rows(options, rng):
    from distributed import Client, LocalCluster

    work = Path(options.out_dir) / f"quarnel-python-bench-{os.getpid()}"
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir()
    try:
        geolocate = load_example(options.example, work)
        lines = write_lines(work / "logs", options.scaling_lines, 40, rng)
        write_lines(work / "warm", 10_000, 2, rng)
        whole = work / "all.log"
        with open(whole, "wb") as out:
            for f in sorted((work / "logs").iterdir()):
                out.write(f.read_bytes())
        rows = []
        for workers in [int(w) for w in options.workers.split(",")]:
            with LocalCluster(n_workers=workers, processes=True, threads_per_worker=1, host="127.0.0.1",
                              dashboard_address=None, local_directory=str(work),
                              silence_logs=logging.WARNING) as cluster, Client(cluster) as client:
                client.register_worker_plugin(geolocate.QuarnelDatabase(options.db))
                geolocate.geolocate(client, work / "warm", work / "warm-out")
                rates = []
                for _ in range(options.scaling_runs):
                    shutil.rmtree(work / "out", ignore_errors=True)
                    start = time.perf_counter()
                    geolocate.geolocate(client, work / "logs", work / "out")
                    rates.append(lines / (time.perf_counter() - start))
            written = sum(f.stat().st_size for f in (work / "out").iterdir())
            rows.append((f"Dask example, {workers} worker process{'es' if workers > 1 else ''}",
                         statistics.median(rates), written))
        for jobs, name in ((None, "quarnel-cli batch, default jobs"), (1, "quarnel-cli batch --jobs 1")):
            rates = []
            for _ in range(options.scaling_runs):
                command = [options.cli, "batch", "--db", options.db, "--encoding", "utf-8"]
                command += ["--jobs", str(jobs)] if jobs else []
                start = time.perf_counter()
                subprocess.run(command + [str(whole), str(work / "batch.out")], check=True)
                rates.append(lines / (time.perf_counter() - start))
            rows.append((name, statistics.median(rates), (work / "batch.out").stat().st_size))
        assert len({written for _, _, written in rows}) == 1, "every run wrote the same bytes"
        return lines, rows
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    options = parse()
    rng = random.Random(2026)
    print(f"python-bench: {os.cpu_count()} processors, load {os.getloadavg()[0]:.2f}; "
          f"quarnel {quarnel.__version__}, maxminddb {maxminddb.__version__}", file=sys.stderr)
    rows = lookup_rows(options, rng)
    print(f"\n| measure (ns per address, median of {options.repetitions}) | quarnel | maxminddb Reader.get | ratio | target |")
    print("|---|---:|---:|---:|---|")
    for what, ours, peer, ratio, verdict in rows:
        print(f"| {what} | {ours:.0f} | {peer:.0f} | {ratio:.2f}x | {verdict} |")
    lines, scaling = scaling_rows(options, rng)
    print(f"\n| {lines / 1e6:g}M lines (median of {options.scaling_runs} runs) | M lines/s |")
    print("|---|---:|")
    for name, rate, _ in scaling:
        print(f"| {name} | {rate / 1e6:.2f} |")
    print(f"python-bench: load {os.getloadavg()[0]:.2f} at the end", file=sys.stderr)


if __name__ == "__main__":
    main()

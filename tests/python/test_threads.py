# SPDX-License-Identifier: Apache-2.0
# SPDX-FileCopyrightText: 2026 Quarnel developers
# A Database shared by eight Python threads: lookups of every kind at once give the
# answers of one thread alone, and a close() while the others look up lets a lookup in
# flight finish with its right answers and ends the later ones with ValueError.
import ipaddress
import random
import threading

import numpy as np
import pytest

import quarnel

THREADS = 8


def run_threads(work):
    """Runs work(k) on THREADS threads started together; their results, or the first
    exception any raised."""
    start = threading.Barrier(THREADS)
    results = [None] * THREADS
    errors = []

    def body(k):
        start.wait()
        try:
            results[k] = work(k)
        except BaseException as error:  # handed to the test's thread
            errors.append(error)

    threads = [threading.Thread(target=body, args=(k,)) for k in range(THREADS)]
    for t in threads:
        t.start()
    for t in threads:
        t.join(timeout=120)
    assert not any(t.is_alive() for t in threads), "every thread ended"
    if errors:
        raise errors[0]
    return results


@pytest.fixture(scope="module")
def numbers():
    rng = random.Random(21)
    return [rng.getrandbits(32) for _ in range(60_000)]


def test_eight_threads_answer_as_one(demo_db, numbers):
    with quarnel.open(demo_db) as alone:
        want = alone.lookup_many(numbers)
    texts = [str(ipaddress.IPv4Address(n)) for n in numbers]
    with quarnel.open(demo_db) as shared:  # a fresh one: its answers are first made by the threads
        def work(k):
            part = slice(k * 1000, None, 7)  # every thread a different mix, overlapping the others
            return (shared.lookup_many(np.array(numbers[part], dtype=np.uint32)), shared.lookup_many(texts[part]),
                    [shared.lookup(n) for n in numbers[part]], part)

        for many_numbers, many_texts, single, part in run_threads(work):
            assert many_numbers == want[part], "lookup_many of numpy on a shared database"
            assert many_texts == want[part], "lookup_many of texts on a shared database"
            assert single == want[part], "lookup on a shared database"


def test_close_while_threads_look_up(demo_db, numbers):
    array = np.array(numbers, dtype=np.uint32)
    with quarnel.open(demo_db) as alone:
        want = alone.lookup_many(array)
    for _ in range(3):
        db = quarnel.open(demo_db)

        def work(k):
            answers = 0
            try:
                while True:
                    got = db.lookup_many(array) if k % 2 else [db.lookup(n) for n in numbers[:5000]]
                    assert got == (want if k % 2 else want[:5000]), "an answer of a database being closed"
                    answers += 1
                    if k == 0 and answers == 2:
                        db.close()
            except ValueError as error:
                assert "closed database" in str(error)
            return answers

        assert run_threads(work)[0] == 2, "thread 0 looked up twice, then closed"
        assert db.closed

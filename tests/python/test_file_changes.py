# SPDX-License-Identifier: Apache-2.0
# SPDX-FileCopyrightText: 2026 Quarnel developers
# A long-lived Database and its file: quarnel-cli build writes a new file and renames it
# over the old one, so a Database open on the path keeps answering from the file it
# opened, and a Database opened afterwards answers from the new one.
import quarnel
from conftest import build_db

OLD = [("8.8.8.0", "8.8.8.255", "美国", "旧的公司")]
NEW = [("8.8.8.0", "8.8.8.255", "美国", "新的公司"), ("9.9.9.0", "9.9.9.255", "瑞士", "示例")]


def test_a_rebuilt_file_leaves_an_open_database_reading_the_old(tmp_path):
    path = build_db(tmp_path / "qqwry.dat", OLD)
    with quarnel.open(path) as old:
        before = old.lookup_many(["8.8.8.8", "9.9.9.9"])
        build_db(path, NEW)
        assert old.lookup_many(["8.8.8.8", "9.9.9.9", "8.8.8.9"]) == before + [before[0]], "the old file's answers"
        assert old.entries == 1
        with quarnel.open(path) as new:
            assert new.entries == 2 and new.lookup("8.8.8.8").area == "新的公司" and new.lookup("9.9.9.9").found

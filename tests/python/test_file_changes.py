# SPDX-License-Identifier: Apache-2.0
# SPDX-FileCopyrightText: 2026 Quarnel developers
# A long-lived Database and its file: a Database answers from the copy it read when it
# opened, whether the file is rebuilt (quarnel-cli build writes a new file and renames it
# over the old one), rewritten in place or cut short; a Database opened afterwards reads
# what the file then holds.
import pytest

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


@pytest.mark.parametrize("change", ["truncated", "emptied", "rewritten"])
def test_a_file_changed_in_place_leaves_an_open_database_answering(tmp_path, change):
    path = build_db(tmp_path / "qqwry.dat", OLD)
    size, other = path.stat().st_size, build_db(tmp_path / "new.dat", NEW).read_bytes()
    with quarnel.open(path) as db:
        before = db.lookup_many(["8.8.8.8", "9.9.9.9", "1.2.3.4"])
        with open(path, "r+b") as file:  # the same inode, as cp over it or a writer's crash leaves it
            if change == "rewritten":
                file.write(other)
            file.truncate({"truncated": size // 2, "emptied": 0, "rewritten": len(other)}[change])
        assert db.lookup_many(["8.8.8.8", "9.9.9.9", "1.2.3.4"]) == before
        assert db.lookup("8.8.8.8").area == "旧的公司" and db.entries == 1
    if change == "rewritten":
        with quarnel.open(path) as new:
            assert new.lookup("9.9.9.9").area == "示例"
    else:
        with pytest.raises(quarnel.DatabaseError):
            quarnel.open(path)

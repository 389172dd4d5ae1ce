#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# SPDX-FileCopyrightText: 2026 Quarnel developers
# The Python module's package, unpacked with the packages of ours that it depends on
# (and quarnel's, for its demo database and quarnel-cli) into a throwaway root (dpkg -x):
# its files and metadata, its dependencies (ours in the root, the rest installed), and
# Debian's python3 importing quarnel from the root alone, its native part loading the
# root's libquarnel, and answering as the root's quarnel-cli lookup --json does.
#     python_test.sh PYTHON PYTHON3-QUARNEL.deb LIBQUARNEL1.deb QUARNEL.deb
set -uo pipefail
python=$1
shift
for deb in "$@"; do
    if [[ ! -f "$deb" ]]; then
        echo "no package $deb: make package makes it"
        exit 77
    fi
done
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
root=$tmp/root
mkdir -p "$root" "$tmp/empty"
status=0
fail() {
    echo "FAIL: $*"
    status=1
}

# Every dependency is one of the packages given, or installed on this machine.
given=()
for deb in "$@"; do
    given+=("$(dpkg-deb --field "$deb" Package)")
done
depends=$(dpkg-deb --field "$1" Depends)
[[ "$depends" == *"libquarnel1 (>= 1.0.0.1)"* ]] || fail "python3-quarnel does not depend on libquarnel1: $depends"
[[ "$depends" == *"python3 (>= "* && "$depends" == *"python3 (<< "* ]] || fail "python3-quarnel names no python3 version: $depends"
for name in $(tr ',|' '\n\n' <<<"$depends" | sed 's/(.*//; s/ //g' | sort -u); do
    [[ " ${given[*]} " == *" $name "* ]] && continue
    dpkg-query -W -f='${Status}' "$name" 2>/dev/null | grep -q "install ok installed" ||
        fail "python3-quarnel depends on $name, which is neither given nor installed"
done
for deb in "$@"; do
    dpkg -x "$deb" "$root" || fail "dpkg -x $deb"
done

site=usr/lib/python3/dist-packages
for f in "$site/quarnel/__init__.py" "$site/quarnel/__init__.pyi" "$site/quarnel/py.typed" \
    "$site/quarnel-1.0.0.1.dist-info/METADATA" usr/share/doc/python3-quarnel/copyright \
    usr/share/doc/python3-quarnel/changelog.Debian.gz usr/share/doc/python3-quarnel/python.md \
    usr/share/doc/python3-quarnel/scale-out.md; do
    [[ -f "$root/$f" ]] || fail "the packages lack /$f"
done
ls "$root/$site"/quarnel/_quarnel.cpython-*.so >/dev/null 2>&1 || fail "the package lacks the native part"
grep -qx 'License: Apache-2.0' "$root/usr/share/doc/python3-quarnel/copyright" || fail "the copyright names no Apache-2.0"
dpkg-deb -c "$1" | grep -q '__pycache__\|\.pyc$' && fail "the package carries compiled bytecode"

arch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch)
db=$root/usr/share/quarnel/qqwry.dat
addresses=(1.0.0.1 8.8.8.8 010.0.0.1 0.0.0.0 255.255.255.255 "not an address" 192.168.1.1)
expected=$(printf '%s\n' "${addresses[@]}" | env -i LANG=C.UTF-8 "$root/usr/bin/quarnel-cli" lookup --json --db "$db")
# From a folder without a database, with nothing of the build tree on any path.
(cd "$tmp/empty" && env -i LANG=C.UTF-8 PYTHONPATH="$root/$site" LD_LIBRARY_PATH="$root/usr/lib/$arch" \
    PYTHONDONTWRITEBYTECODE=1 QUARNEL_DB="$db" ROOT="$root" EXPECTED="$expected" "$python" - "${addresses[@]}" <<'PY'
import importlib.metadata
import json
import os
import sys

import quarnel

root = os.environ["ROOT"]
problems = []
if not quarnel.__file__.startswith(root + "/"):
    problems.append(f"quarnel comes from {quarnel.__file__}, not the root")
libraries = {line.split()[-1] for line in open("/proc/self/maps") if "libquarnel.so" in line}
if not libraries or any(not lib.startswith(root + "/") for lib in libraries):
    problems.append(f"the native part loads {libraries}, not the root's libquarnel")
meta = importlib.metadata.metadata("quarnel")
if (meta["Version"], meta["License"]) != ("1.0.0.1", "Apache-2.0") or quarnel.__version__ != "1.0.0.1":
    problems.append(f"the metadata says version {meta['Version']}, licence {meta['License']}")
with quarnel.open(os.environ["QUARNEL_DB"]) as db:
    got = [db.lookup(a, strict=False) for a in sys.argv[1:]]
    if db.lookup_many(sys.argv[1:], strict=False) != got:
        problems.append("lookup_many answers otherwise than lookup")
want = [json.loads(line) for line in os.environ["EXPECTED"].splitlines()]
for location, answer in zip(got, want):
    if tuple(location) != (answer["found"], answer["location"], answer["country"] or "", answer["area"] or ""):
        problems.append(f"{answer['address']}: {location}, quarnel-cli: {answer}")
print("\n".join(f"FAIL: {p}" for p in problems) or "package: python3-quarnel imports from the root and answers as quarnel-cli")
sys.exit(1 if problems else 0)
PY
) || status=1
exit "$status"

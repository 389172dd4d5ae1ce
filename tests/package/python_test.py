#!/usr/bin/python3
# SPDX-License-Identifier: Apache-2.0
# SPDX-FileCopyrightText: 2026 Quarnel developers
"""The Python module's package, unpacked with the packages of ours that it depends on (and
quarnel's, for its demo database and quarnel-cli) into a throwaway root (dpkg -x): its
files and metadata, its dependencies (ours in the root, the rest installed), and Debian's
python3 importing quarnel from the root alone, its native part loading the root's
libquarnel, answering as the root's quarnel-cli lookup --json does.

    python_test.py PYTHON PYTHON3-QUARNEL.deb LIBQUARNEL1.deb QUARNEL.deb

Exits 77 (skipped) when a package is missing: make package makes them."""
import os
import re
import subprocess
import sys
import tempfile
from pathlib import Path

SITE = "usr/lib/python3/dist-packages"
ADDRESSES = ["1.0.0.1", "8.8.8.8", "010.0.0.1", "0.0.0.0", "255.255.255.255", "not an address", "192.168.1.1"]

# Run by the python under test, in the root, with nothing of the build tree on any path.
CHILD = r"""
import importlib.metadata, json, os, sys
import quarnel

root = os.environ["ROOT"]
problems = []
if not quarnel.__file__.startswith(root + "/"):
    problems.append(f"quarnel comes from {quarnel.__file__}, not the root")
libraries = {line.split()[-1] for line in open("/proc/self/maps") if "libquarnel.so" in line}
if not libraries or any(not lib.startswith(root + "/") for lib in libraries):
    problems.append(f"the native part loads {libraries}, not the root's libquarnel")
meta = importlib.metadata.metadata("quarnel")
if (meta["Version"], meta["License"], quarnel.__version__) != ("1.0.0.1", "Apache-2.0", "1.0.0.1"):
    problems.append(f"the metadata says version {meta['Version']}, licence {meta['License']}")
with quarnel.open() as db:  # QUARNEL_DB: the search names the root's database
    got = [db.lookup(a, strict=False) for a in sys.argv[1:]]
    if db.lookup_many(sys.argv[1:], strict=False) != got:
        problems.append("lookup_many answers otherwise than lookup")
for location, line in zip(got, os.environ["EXPECTED"].splitlines()):
    a = json.loads(line)
    if tuple(location) != (a["found"], a["location"], a["country"] or "", a["area"] or ""):
        problems.append(f"{a['address']}: {location}, quarnel-cli: {a}")
print("\n".join(problems))
"""


def field(deb, name):
    return subprocess.run(["dpkg-deb", "--field", deb, name], capture_output=True, text=True).stdout.strip()


def installed(package):
    status = subprocess.run(["dpkg-query", "-W", "-f=${Status}", package], capture_output=True, text=True).stdout
    return status == "install ok installed"


def check(python, debs, tmp):
    problems = []
    module_deb = debs[0]
    depends = field(module_deb, "Depends")
    if "libquarnel1 (>= 1.0.0.1)" not in depends:
        problems.append(f"python3-quarnel does not depend on libquarnel1: {depends}")
    if "python3 (>= " not in depends or "python3 (<< " not in depends:
        problems.append(f"python3-quarnel names no python3 version: {depends}")
    given = {field(deb, "Package") for deb in debs}
    for name in sorted({re.sub(r"\(.*", "", d).strip() for d in re.split(r"[,|]", depends)}):
        if name not in given and not installed(name):
            problems.append(f"python3-quarnel depends on {name}, which is neither given nor installed")
    contents = subprocess.run(["dpkg-deb", "-c", module_deb], capture_output=True, text=True).stdout
    if "__pycache__" in contents or ".pyc" in contents:
        problems.append("the package carries compiled bytecode")

    root = tmp / "root"
    for deb in debs:
        subprocess.run(["dpkg", "-x", deb, str(root)], check=True)
    docs = "usr/share/doc/python3-quarnel"
    for f in [f"{SITE}/quarnel/__init__.py", f"{SITE}/quarnel/__init__.pyi", f"{SITE}/quarnel/py.typed",
              f"{SITE}/quarnel-1.0.0.1.dist-info/METADATA", f"{docs}/copyright", f"{docs}/changelog.Debian.gz",
              f"{docs}/python.md", f"{docs}/scale-out.md"]:
        if not (root / f).is_file():
            problems.append(f"the packages lack /{f}")
    if not list((root / SITE / "quarnel").glob("_quarnel.cpython-*.so")):
        problems.append("the package lacks the native part")
    if "License: Apache-2.0" not in (root / docs / "copyright").read_text().splitlines():
        problems.append("the copyright names no Apache-2.0")

    arch = subprocess.run(["dpkg-architecture", "-qDEB_HOST_MULTIARCH"], capture_output=True, text=True).stdout.strip()
    db = root / "usr/share/quarnel/qqwry.dat"
    clean = {"LANG": "C.UTF-8", "PATH": "/usr/bin:/bin", "QUARNEL_DB": str(db)}
    expected = subprocess.run([str(root / "usr/bin/quarnel-cli"), "lookup", "--json"], input="\n".join(ADDRESSES),
                              capture_output=True, text=True, env=clean, check=True).stdout
    (tmp / "empty").mkdir()
    child = subprocess.run([python, "-c", CHILD, *ADDRESSES], capture_output=True, text=True, cwd=tmp / "empty",
                           env=dict(clean, PYTHONPATH=str(root / SITE), LD_LIBRARY_PATH=str(root / "usr/lib" / arch),
                                    PYTHONDONTWRITEBYTECODE="1", ROOT=str(root), EXPECTED=expected))
    if child.returncode != 0:
        problems.append(f"python3 in the root failed: {child.stderr.strip()}")
    problems += [line for line in child.stdout.splitlines() if line]
    return problems


def main():
    python, *debs = sys.argv[1:]
    for deb in debs:
        if not Path(deb).is_file():
            print(f"no package {deb}: make package makes it")
            return 77
    with tempfile.TemporaryDirectory() as tmp:
        problems = check(python, debs, Path(tmp))
    for problem in problems:
        print(f"FAIL: {problem}")
    if not problems:
        print("package: python3-quarnel imports from the root, with its dependencies, and answers as quarnel-cli")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())

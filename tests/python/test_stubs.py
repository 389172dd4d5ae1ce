# SPDX-License-Identifier: Apache-2.0
# SPDX-FileCopyrightText: 2026 Quarnel developers
# The type stubs that editors read (quarnel/__init__.pyi, with py.typed beside it) name
# what the module has: its public names, Database's methods and properties, Location's
# fields, and the parameters of each function.
import ast
import inspect
from pathlib import Path

import quarnel

PACKAGE = Path(quarnel.__file__).parent


def stub():
    tree = ast.parse((PACKAGE / "__init__.pyi").read_text())
    names = {}
    for node in tree.body:
        if isinstance(node, (ast.ClassDef, ast.FunctionDef)):
            names[node.name] = node
        elif isinstance(node, ast.AnnAssign):
            names[node.target.id] = node
    return names


def parameters(function):
    a = function.args
    return [p.arg for p in a.posonlyargs + a.args if p.arg != "self"] + ["*"] * bool(a.kwonlyargs) + [
        p.arg for p in a.kwonlyargs]


def runtime_parameters(function):
    signature = inspect.signature(function)
    names = []
    for p in signature.parameters.values():
        if p.kind is p.KEYWORD_ONLY and "*" not in names:
            names.append("*")
        if p.name != "self":
            names.append(p.name)
    return names


def test_the_stubs_name_what_the_module_has():
    assert (PACKAGE / "py.typed").exists()
    names = stub()
    assert set(quarnel.__all__) <= set(names), "every public name has its stub"
    methods = {n.name: n for n in names["Database"].body if isinstance(n, ast.FunctionDef)}
    public = {n for n in dir(quarnel.Database) if not n.startswith("_")}
    assert public == {n for n in methods if not n.startswith("_")}, "Database's methods and properties"
    for name in ("lookup", "lookup_many", "close"):
        assert parameters(methods[name]) == runtime_parameters(getattr(quarnel.Database, name)), name
    fields = [n.target.id for n in names["Location"].body if isinstance(n, ast.AnnAssign)]
    assert fields == list(quarnel.Location._fields)
    assert parameters(names["open"]) == ["path"]

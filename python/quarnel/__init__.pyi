# SPDX-License-Identifier: Apache-2.0
# SPDX-FileCopyrightText: 2026 Quarnel developers
# The types of the module quarnel, for editors and type checkers (py.typed).
import ipaddress
import os
from types import TracebackType
from typing import Iterable, NamedTuple, SupportsIndex, Tuple, Type, Union

__version__: str

# An address: a dotted text, an int in 0 .. 2**32-1 (or any integer, such as numpy's),
# or an IPv4Address. A numpy array of dtype uint32 is read without a Python object per
# element.
_Address = Union[str, int, SupportsIndex, ipaddress.IPv4Address]
_Path = Union[str, bytes, os.PathLike[str], os.PathLike[bytes]]

class Location(NamedTuple):
    found: bool
    text: str
    country: str
    area: str

class DatabaseError(OSError): ...

class Database:
    def __init__(self, path: _Path) -> None: ...
    @property
    def path(self) -> str: ...
    @property
    def entries(self) -> int: ...
    @property
    def closed(self) -> bool: ...
    def lookup(self, address: _Address, *, strict: bool = ...) -> Location: ...
    def lookup_many(self, addresses: Iterable[_Address], *, strict: bool = ...) -> list[Location]: ...
    def close(self) -> None: ...
    def __enter__(self) -> Database: ...
    def __exit__(
        self,
        exc_type: Type[BaseException] | None,
        exc: BaseException | None,
        traceback: TracebackType | None,
    ) -> None: ...
    def __reduce__(self) -> Tuple[Type[Database], Tuple[str]]: ...

def open(path: _Path | None = ...) -> Database: ...

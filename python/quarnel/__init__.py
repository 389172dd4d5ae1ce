# SPDX-License-Identifier: Apache-2.0
# SPDX-FileCopyrightText: 2026 Quarnel developers
"""Where IPv4 addresses are located, from a qqwry.dat database file.

    import quarnel
    with quarnel.open() as db:             # the database quarnel-cli would use
        loc = db.lookup("8.8.8.8")         # also an int or an ipaddress.IPv4Address
        print(loc.found, loc.text, loc.country, loc.area)
        locs = db.lookup_many(addresses)   # any iterable, or a numpy uint32 array

The texts are those of ``quarnel-cli lookup --json``: ``text`` is its "location",
``country`` and ``area`` its parts. An address that is not found gives
``Location(False, "未知数据", "", "")``.

``open(None)`` finds the database as quarnel-cli does without --db: the file that
$QUARNEL_DB names, else the first qqwry.dat in the current directory, the user's data
folder (~/.local/share/quarnel/) and the system's (/usr/share/quarnel/).
``Database(path)`` opens the file at path.

Errors: a text that is not an address, or an int outside 0 .. 2**32-1, raises
ValueError (``strict=False`` answers it as not found instead, as quarnel-cli does); any
other type TypeError; a lookup on a closed database ValueError. Opening raises
FileNotFoundError, PermissionError, or DatabaseError (an OSError) for a file that is no
database, each naming the file and the reason.

Threads: a Database may be shared by any number of threads. lookup_many lets the GIL go
while the native lookups run; a single lookup keeps it, being shorter than a hand-over of
the GIL. A close() while another thread looks up releases the file when that lookup ends.

Pickling: a Database pickles as its path (made absolute when it was opened) and
unpickling opens that path again, so a Database can be handed to multiprocessing pools
and Dask workers. Each unpickled copy is a database of its own, open in its process.

The file: a Database reads it whole into memory of its own when it opens and answers
from that copy until it is closed, whatever becomes of the file: replaced by a rename
(as quarnel-cli build writes), truncated or rewritten in place. Open the path again to
read the new database, and close the old one.
"""

from ._quarnel import Database, DatabaseError, Location, __version__, open

__all__ = ["Database", "DatabaseError", "Location", "open", "__version__"]

// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// What a quarnel.Database does, apart from how Python calls it (module.cpp): opening, the
// lookups of one address and of many, closing, and what a pickle carries. Every function
// is called with the GIL held and reports a Python error by throwing
// py::error_already_set.
//
// The GIL: a single lookup keeps it, since the library answers one address in less time
// than the GIL takes to hand over; lookup_many lets it go around the native lookups of
// each chunk, so that other threads run meanwhile.
#pragma once

#include "handle.h"
#include "locations.h"

#include <pybind11/pybind11.h>

#include <cstdint>
#include <memory>

namespace quarnel::python {

namespace py = pybind11;

// Classes that the module makes or uses, set when it is imported and kept for the life of
// the process.
struct Classes {
    PyObject* location = nullptr;      // quarnel.Location
    PyObject* ipv4Address = nullptr;   // ipaddress.IPv4Address
    PyObject* databaseError = nullptr; // quarnel.DatabaseError
};
extern Classes g_classes;

// An open database: its handle, and the Location objects of the answers it gave. Shared
// by the Database and the lookup_many calls in flight, so that a close() while another
// thread looks up releases the handle only when that lookup ends.
struct OpenDatabase {
    explicit OpenDatabase(std::unique_ptr<Handle> h) : handle(std::move(h)), locations(g_classes.location) {}

    std::unique_ptr<Handle> handle;
    LocationCache locations;
};

class Database {
public:
    // Opens the file at path (str, bytes or os.PathLike), or with None the one the
    // command line's database search finds.
    explicit Database(const py::object& path);

    // The Location of an address (str, int, ipaddress.IPv4Address); strict: a value that
    // is no address raises ValueError, else it is answered as not found.
    py::object Lookup(PyObject* address, bool strict) const;
    // The Locations of an iterable of addresses, or of a buffer of unsigned 32-bit
    // numbers (a numpy array of dtype uint32), in order.
    py::object LookupMany(PyObject* addresses, bool strict) const;

    void Close() { m_open.reset(); }
    bool Closed() const { return !m_open; }
    const py::str& Path() const { return m_path; }
    std::uint32_t Entries() const { return m_entries; }
    py::str Repr() const;
    // What a pickle carries: the path, made absolute when the database was opened.
    const py::object& PickledPath() const { return m_pickledPath; }

private:
    OpenDatabase& Opened() const;

    std::shared_ptr<OpenDatabase> m_open; // null once closed
    py::str m_path;
    py::object m_pickledPath;
    std::uint32_t m_entries = 0;
};

} // namespace quarnel::python

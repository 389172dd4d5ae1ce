// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The Location objects of one open database: one for each distinct answer, made on its
// first lookup and handed out again for every later one (a Location is an immutable
// named tuple, so sharing it is safe). A million lookups of a log's few thousand
// addresses thus make a few thousand objects, and a lookup that was answered before makes
// none. Keyed by the answer's pointers and lengths, which name one answer for as long as
// its handle is open (handle.h); the cache lives and dies with the handle.
//
// Python's data: used only with the GIL held, destroyed with the GIL held.
#pragma once

#include <Python.h>

#include "handle.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quarnel::python {

class LocationCache {
public:
    // locationType: the class quarnel.Location, which outlives every cache.
    explicit LocationCache(PyObject* locationType) : m_locationType(locationType) {}
    ~LocationCache();
    LocationCache(const LocationCache&) = delete;
    LocationCache& operator=(const LocationCache&) = delete;

    // A new reference to the Location of the answer; null with a Python error set.
    PyObject* Get(const Answer& answer);
    // Get of answers[0 .. count) into locations[0 .. count) (new references), the stored
    // ones found first, with their slots and objects asked of memory ahead of use, as
    // the library does for its lookups: a lookup_many of a million addresses of a
    // thousand answers spends its time here otherwise, waiting on one miss after the
    // other. False, with a Python error set, when a new Location cannot be made; the
    // locations made so far are then released.
    bool GetMany(const Answer* answers, std::size_t count, PyObject** locations);

    std::size_t Size() const { return m_count; }

private:
    struct Slot {
        Answer answer{};
        PyObject* location = nullptr; // owned; null: the slot is empty
    };

    // The stored object of the answer (a borrowed reference), or null.
    PyObject* Find(const Answer& answer, std::size_t hash) const;
    PyObject* Make(const Answer& answer) const;
    void Grow();
    static std::size_t Hash(const Answer& answer);
    static bool Same(const Answer& a, const Answer& b);

    PyObject* m_locationType;
    std::vector<Slot> m_slots; // a power of two long, at most half full
    std::size_t m_count = 0;
};

} // namespace quarnel::python

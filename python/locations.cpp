// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The Location objects of an open database (see locations.h).
#include "locations.h"

#include <algorithm>

namespace quarnel::python {
namespace {

constexpr std::size_t kFirstSlots = 64;

// The library's texts are UTF-8; a byte that were not would become U+FFFD, as the JSON
// of quarnel-cli lookup writes it, rather than fail the lookup.
PyObject* Text(const char* text, std::size_t length) {
    return PyUnicode_DecodeUTF8(text, static_cast<Py_ssize_t>(length), "replace");
}

} // namespace

LocationCache::~LocationCache() {
    for (const Slot& slot : m_slots) {
        Py_XDECREF(slot.location);
    }
}

// Where the text and the country lie tell answers apart nearly always; Same compares the
// rest.
std::size_t LocationCache::Hash(const Answer& a) {
    std::uint64_t h = reinterpret_cast<std::uintptr_t>(a.text) ^ (reinterpret_cast<std::uintptr_t>(a.country) << 1);
    h *= 0x9E3779B97F4A7C15ull;
    return static_cast<std::size_t>(h ^ (h >> 29));
}

bool LocationCache::Same(const Answer& a, const Answer& b) {
    return a.text == b.text && a.country == b.country && a.area == b.area && a.text_length == b.text_length &&
           a.country_length == b.country_length && a.area_length == b.area_length && a.found == b.found;
}

PyObject* LocationCache::Find(const Answer& answer, std::size_t hash) const {
    if (m_slots.empty()) {
        return nullptr;
    }
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t i = hash & mask; m_slots[i].location; i = (i + 1) & mask) {
        if (Same(m_slots[i].answer, answer)) {
            return m_slots[i].location;
        }
    }
    return nullptr;
}

PyObject* LocationCache::Get(const Answer& answer) {
    const std::size_t hash = Hash(answer);
    if (PyObject* known = Find(answer, hash)) {
        Py_INCREF(known);
        return known;
    }
    // Making the object runs the class's Python code, where another thread may take the
    // GIL and store answers: the table is searched again before this one goes in.
    PyObject* location = Make(answer);
    if (!location) {
        return nullptr;
    }
    if (PyObject* known = Find(answer, hash)) {
        Py_DECREF(location);
        Py_INCREF(known);
        return known;
    }
    if ((m_count + 1) * 2 > m_slots.size()) {
        Grow();
    }
    const std::size_t mask = m_slots.size() - 1;
    std::size_t i = hash & mask;
    while (m_slots[i].location) {
        i = (i + 1) & mask;
    }
    m_slots[i].answer = answer;
    m_slots[i].location = location;
    ++m_count;
    Py_INCREF(location);
    return location;
}

bool LocationCache::GetMany(const Answer* answers, std::size_t count, PyObject** locations) {
    constexpr std::size_t kAhead = 8;
    // First the stored ones, each as a borrowed reference (the cache keeps its objects as
    // long as it lives), with the slot of the answer kAhead on asked for now.
    if (!m_slots.empty()) {
        const std::size_t mask = m_slots.size() - 1;
        std::size_t hashes[kAhead]; // of the answers i to i + kAhead - 1
        for (std::size_t i = 0; i < kAhead && i < count; ++i) {
            hashes[i] = Hash(answers[i]);
            __builtin_prefetch(&m_slots[hashes[i] & mask]);
        }
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t hash = hashes[i % kAhead];
            if (i + kAhead < count) {
                hashes[i % kAhead] = Hash(answers[i + kAhead]);
                __builtin_prefetch(&m_slots[hashes[i % kAhead] & mask]);
            }
            locations[i] = Find(answers[i], hash);
            if (locations[i]) {
                __builtin_prefetch(locations[i], 1);
            }
        }
    } else {
        std::fill(locations, locations + count, nullptr);
    }
    // Then each made a new reference, the new answers made (which may run Python code and
    // let other threads store answers meanwhile: what was found stays).
    for (std::size_t i = 0; i < count; ++i) {
        if (locations[i]) {
            Py_INCREF(locations[i]);
        } else if (!(locations[i] = Get(answers[i]))) {
            for (std::size_t k = 0; k < i; ++k) {
                Py_DECREF(locations[k]);
            }
            return false;
        }
    }
    return true;
}

void LocationCache::Grow() {
    std::vector<Slot> old(m_slots.empty() ? kFirstSlots : m_slots.size() * 2);
    old.swap(m_slots);
    const std::size_t mask = m_slots.size() - 1;
    for (const Slot& slot : old) {
        if (!slot.location) {
            continue;
        }
        std::size_t i = Hash(slot.answer) & mask;
        while (m_slots[i].location) {
            i = (i + 1) & mask;
        }
        m_slots[i] = slot;
    }
}

PyObject* LocationCache::Make(const Answer& answer) const {
    PyObject* fields[4] = {PyBool_FromLong(answer.found), Text(answer.text, answer.text_length),
                           Text(answer.country, answer.country_length), Text(answer.area, answer.area_length)};
    PyObject* location = nullptr;
    if (fields[1] && fields[2] && fields[3]) {
        location = PyObject_Vectorcall(m_locationType, fields, 4, nullptr);
    }
    for (PyObject* field : fields) {
        Py_XDECREF(field);
    }
    return location;
}

} // namespace quarnel::python

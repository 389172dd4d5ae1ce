// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The database the service answers from, and its replacement on a reload. A request
// takes the database in use when it starts and answers wholly from it (the answer is
// made at once, on the thread that took it); a reload opens a new reader on the file and
// swaps it in for later requests, and a reader is released when the last thread that
// holds it has taken the new one, which every thread does right after a reload. Whether the reader maps
// the file or keeps a copy of its own is the reader's business: nothing here depends on
// it.
#pragma once

#include "ip_locator.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace quarnel::service {

struct Database {
    CIpLocator locator;
    std::string path;
    std::uint64_t size = 0;
    std::uint32_t entries = 0;
    std::optional<std::string> version; // the last entry's location text in UTF-8, as info shows it
    std::string loadedAt;               // RFC 3339, UTC
};

// Opens the database file; null with *error set when it does not open.
std::shared_ptr<const Database> LoadDatabase(const std::string& path, LocatorError* error);
// A database held in memory (tests, fuzzing); the bytes must outlive it.
std::shared_ptr<const Database> DatabaseInMemory(const std::uint8_t* data, std::size_t size, const std::string& name);

// The database in use, shared by the threads that answer requests. Each thread keeps a
// reference of its own and takes the holder's again only after a replacement (told by
// the generation), so that requests do not all count references on one shared word.
class DatabaseHolder {
public:
    explicit DatabaseHolder(std::shared_ptr<const Database> database) : m_database(std::move(database)) {}
    std::shared_ptr<const Database> Current() const {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_database;
    }
    void Replace(std::shared_ptr<const Database> database) {
        std::shared_ptr<const Database> old;
        std::lock_guard<std::mutex> lock(m_lock);
        old.swap(m_database);
        m_database = std::move(database);
        m_generation.fetch_add(1, std::memory_order_release);
        // old is released after the lock, or by the last thread that still holds it.
    }
    std::uint64_t Generation() const { return m_generation.load(std::memory_order_acquire); }

private:
    mutable std::mutex m_lock;
    std::shared_ptr<const Database> m_database;
    std::atomic<std::uint64_t> m_generation{0};
};

// A thread's reference to the database in use, taken again after each replacement.
class DatabaseInUse {
public:
    explicit DatabaseInUse(const DatabaseHolder& holder) : m_holder(holder) {}
    const Database& Get() {
        const std::uint64_t generation = m_holder.Generation();
        if (!m_database || generation != m_generation) {
            m_generation = generation;
            m_database = m_holder.Current();
        }
        return *m_database;
    }
    // Takes the new one now (or lets the old one go), without waiting for a request.
    void Refresh() {
        if (m_database) {
            m_database.reset();
            Get();
        }
    }

private:
    const DatabaseHolder& m_holder;
    std::shared_ptr<const Database> m_database;
    std::uint64_t m_generation = 0;
};

// An RFC 3339 UTC time ("2026-01-02T03:04:05Z").
std::string Rfc3339(std::chrono::system_clock::time_point time);

} // namespace quarnel::service

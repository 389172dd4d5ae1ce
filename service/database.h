// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The database the service answers from, and its replacement on a reload. A request
// takes the database in use when it starts (a shared reference) and answers wholly from
// it; a reload opens a new reader on the file and swaps it in for later requests, and a
// reader is released when the last request that holds it ends. Whether the reader maps
// the file or keeps a copy of its own is the reader's business: nothing here depends on
// it.
#pragma once

#include "ip_locator.h"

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

// The database in use, shared by the threads that answer requests.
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
        // old is released after the lock, or by the last request that holds it.
    }

private:
    mutable std::mutex m_lock;
    std::shared_ptr<const Database> m_database;
};

// An RFC 3339 UTC time ("2026-01-02T03:04:05Z").
std::string Rfc3339(std::chrono::system_clock::time_point time);

} // namespace quarnel::service

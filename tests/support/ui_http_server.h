// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// A small HTTP server for the GUI tests: serves the files of one folder on 127.0.0.1 from
// a thread of its own, GET only, one request per connection.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quarnel::test {

class LocalHttpServer {
public:
    LocalHttpServer() = default;
    ~LocalHttpServer();
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    // Listens on 127.0.0.1:port; false (with the reason in error) when it cannot.
    bool Start(std::uint16_t port, const std::filesystem::path& root, std::string* error);
    void Stop();
    // The paths requested so far.
    std::vector<std::string> Requests() const;

private:
    void Serve();
    void Answer(int client);

    std::filesystem::path m_root;
    int m_listener = -1;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_requests;
};

} // namespace quarnel::test

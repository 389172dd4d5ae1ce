// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The service in the test's own process: a Server on 127.0.0.1 and an ephemeral port,
// run on a thread of its own from construction to destruction, which stops it and
// waits for it.
#pragma once

#include "server.h"

#include <sstream>
#include <string>
#include <thread>

namespace quarnel::test {

class ServiceUnderTest {
public:
    explicit ServiceUnderTest(std::shared_ptr<const service::Database> database, service::ServerOptions options = {})
        : m_server(WithLoopback(std::move(options)), std::move(database), m_messages) {
        std::string error;
        m_listening = m_server.Listen(&error);
        if (m_listening) {
            const std::string url = m_server.Urls().front();
            m_port = static_cast<unsigned short>(std::stoul(url.substr(url.rfind(':') + 1)));
            m_thread = std::thread([this] { m_server.Run(); });
        }
    }
    ~ServiceUnderTest() { Stop(); }

    bool Listening() const { return m_listening; }
    unsigned short Port() const { return m_port; }
    service::Server& Server() { return m_server; }
    // Stops it and waits until it has ended.
    void Stop() {
        if (m_thread.joinable()) {
            m_server.Stop();
            m_thread.join();
        }
    }
    // What it told of reloads (read once it has stopped, or between reloads).
    std::string Messages() const { return m_messages.str(); }

private:
    static service::ServerOptions WithLoopback(service::ServerOptions options) {
        if (options.listen.empty()) {
            options.listen.push_back({"127.0.0.1", 0});
        }
        return options;
    }
    std::ostringstream m_messages;
    service::Server m_server;
    bool m_listening = false;
    unsigned short m_port = 0;
    std::thread m_thread;
};

} // namespace quarnel::test

// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// A small HTTP/1.1 client over plain sockets (POSIX), for the service's tests: it sends
// exactly the bytes a test gives, so that malformed requests reach the server as they
// are, and reads answers with a deadline. Loopback only: it connects to 127.0.0.1 or
// ::1 and nothing else.
#pragma once

#include <chrono>
#include <map>
#include <string>

namespace quarnel::test {

struct HttpAnswer {
    int status = 0;                             // 0: no whole answer came
    std::map<std::string, std::string> headers; // names in lower case
    std::string body;
    bool cut = false; // some of an answer came, not all of it
    std::string Header(const std::string& name) const {
        auto it = headers.find(name);
        return it == headers.end() ? "" : it->second;
    }
};

class HttpConnection {
public:
    // Connects to the port on 127.0.0.1 (or ::1 when ipv6).
    explicit HttpConnection(unsigned short port, bool ipv6 = false);
    ~HttpConnection();
    HttpConnection(const HttpConnection&) = delete;
    HttpConnection& operator=(const HttpConnection&) = delete;

    bool Connected() const { return m_fd >= 0; }
    bool Send(const std::string& bytes);
    // No more sending: the connection is half closed.
    void ShutdownSend();
    // The next answer (headOnly: to a HEAD request, so without a body).
    HttpAnswer Read(bool headOnly = false, std::chrono::milliseconds deadline = std::chrono::seconds(5));
    // True when the server closes the connection within the deadline (what it still
    // sends is dropped).
    bool ClosedWithin(std::chrono::milliseconds deadline);

private:
    // 1 with bytes added to m_held, 0 at the end, -1 at the deadline or an error.
    int Fill(std::chrono::steady_clock::time_point until);
    int m_fd = -1;
    std::string m_held;
};

// A whole exchange on a connection of its own.
HttpAnswer HttpRequest(unsigned short port, const std::string& method, const std::string& target,
                       const std::string& body = "", const std::string& headers = "");

// The port of a "listening on http://HOST:PORT/" line; 0 when it is none.
unsigned short PortOfListeningLine(const std::string& line);

} // namespace quarnel::test

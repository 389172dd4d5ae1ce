// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The HTTP service behind `quarnel-cli serve`, on Boost.Beast and Boost.Asio: listening
// sockets, one event loop per answering thread, the limits and timeouts that keep slow
// and idle clients from holding it, the reload of the database (SIGHUP, or the file seen
// replaced or rewritten), the metrics and the access log, and a shutdown that lets the
// requests in flight finish. The routes themselves are in routes.h.
#pragma once

#include "database.h"

#include <chrono>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel::service {

struct ListenAddress {
    std::string host; // an IPv4 or IPv6 address, without brackets
    unsigned short port = 0;
};

// "127.0.0.1:8080" or "[::1]:8080" (port 0: an ephemeral port); false with *error set.
bool ParseListenAddress(std::string_view text, ListenAddress* address, std::string* error);

struct ServerOptions {
    std::vector<ListenAddress> listen;
    unsigned threads = 1;
    std::string accessLog;  // "" for none, "-" for standard output, else a file appended to
    std::string corsOrigin; // "" for no Access-Control-Allow-Origin
    unsigned maxConnections = 10000;
    std::chrono::milliseconds requestTimeout{10000};
    std::chrono::milliseconds idleTimeout{60000};
    std::chrono::milliseconds shutdownGrace{5000};
    std::chrono::milliseconds watchInterval{250}; // 0: the file is not watched
    bool handleSignals = false;                   // SIGTERM and SIGINT stop, SIGHUP reloads
};

class Server {
public:
    // err: where reloads are told, one line each.
    Server(ServerOptions options, std::shared_ptr<const Database> database, std::ostream& err);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Opens and binds every listening socket; false with *error set when one cannot be.
    bool Listen(std::string* error);
    // "http://ADDRESS:PORT/" of each listening socket, in the order given.
    std::vector<std::string> Urls() const;
    // Answers requests until Stop (or a signal) and the shutdown that follows are done.
    void Run();
    // From any thread: stop accepting, let the requests in flight finish (at most the
    // grace time), end Run.
    void Stop();
    // From any thread: open the file again and serve it when it opens.
    void Reload();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace quarnel::service

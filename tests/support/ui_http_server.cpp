// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
#include "ui_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace quarnel::test {

// The thread uses this object's members, and destroying a std::thread that is still joinable would
// end the process, so it is joined first.
LocalHttpServer::~LocalHttpServer() {
    Stop();
}

// The socket is listening before the thread starts, so a client may connect as soon as this
// returns true; the system queues it until Serve accepts. On failure error is written, so it must
// not be null.
bool LocalHttpServer::Start(std::uint16_t port, const std::filesystem::path& root, std::string* error) {
    m_root = root;
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listener < 0) {
        *error = std::strerror(errno);
        return false;
    }
    // Lets a new run bind the port while connections of an earlier one are still in TIME_WAIT.
    const int yes = 1;
    ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(m_listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(m_listener, 8) != 0) {
        *error = "127.0.0.1:" + std::to_string(port) + ": " + std::strerror(errno);
        ::close(m_listener);
        m_listener = -1;
        return false;
    }
    m_thread = std::thread([this] { Serve(); });
    return true;
}

// The order matters: the listener is closed only after the join, since Serve polls it until then.
// A second call finds nothing left to do.
void LocalHttpServer::Stop() {
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_listener >= 0)
        ::close(m_listener);
    m_listener = -1;
}

std::vector<std::string> LocalHttpServer::Requests() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

void LocalHttpServer::Serve() {
    while (!m_stop) {
        pollfd pfd{m_listener, POLLIN, 0};
        // The 50 ms limit is what lets an idle server notice m_stop; without it the loop would
        // block until the next connection.
        if (::poll(&pfd, 1, 50) <= 0)
            continue;
        const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        // Clients are served one at a time on this thread. Answer may return early at several
        // points, so the socket is closed here for all of them.
        Answer(client);
        ::close(client);
    }
}

void LocalHttpServer::Answer(int client) {
    std::string request;
    char buf[2048];
    // Read the request head (up to the empty line); a slow client gets two seconds.
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 16384) {
        pollfd pfd{client, POLLIN, 0};
        // The limit holds for each wait, not for the whole head, so a client that keeps sending
        // small pieces can take longer.
        if (::poll(&pfd, 1, 2000) <= 0)
            return;
        const ssize_t n = ::recv(client, buf, sizeof buf, 0);
        if (n <= 0)
            return;
        request.append(buf, static_cast<std::size_t>(n));
    }
    // From "GET /a.html HTTP/1.1" the method becomes GET and the path /a.html; the version is not
    // read.
    std::istringstream line(request.substr(0, request.find("\r\n")));
    std::string method, path;
    line >> method >> path;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Recorded before the answer is sent, whatever the status, so a test that has its reply
        // already finds the path in Requests.
        m_requests.push_back(path);
    }
    std::string status = "404 Not Found";
    std::string body = "not found\n";
    std::string type = "text/plain; charset=utf-8";
    if (method == "GET" && !path.empty() && path[0] == '/' && path.find("..") == std::string::npos) {
        std::ifstream file(m_root / path.substr(1), std::ios::binary);
        if (file) {
            std::ostringstream content;
            content << file.rdbuf();
            body = content.str();
            status = "200 OK";
            type = path.ends_with(".html") ? "text/html; charset=utf-8" : "application/octet-stream";
        }
    }
    // The length counts the bytes of the body: 10 for "not found\n".
    const std::string head = "HTTP/1.1 " + status + "\r\nContent-Type: " + type +
                             "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
    const std::string answer = head + body;
    std::size_t sent = 0;
    while (sent < answer.size()) {
        // send may take only part of the answer, so the loop goes on from what was sent.
        // MSG_NOSIGNAL turns a client that hung up into an error return instead of a SIGPIPE that
        // would end the test.
        const ssize_t n = ::send(client, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += static_cast<std::size_t>(n);
    }
}

} // namespace quarnel::test

// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The service tests' HTTP client (see http_client.h).
#include "http_client.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quarnel::test {

using Clock = std::chrono::steady_clock;

// Reports no error itself: when socket or connect fails, m_fd is left at -1. Connected shows that
// to the caller, Send and Read answer failure on it, and the destructor then has nothing to close.
HttpConnection::HttpConnection(unsigned short port, bool ipv6) {
    m_fd = socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0) {
        return;
    }
    int one = 1;
    // Turns off Nagle's algorithm, so that a small piece sent by a second Send does not wait for
    // the server to acknowledge the first.
    setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    int status = -1;
    if (ipv6) {
        sockaddr_in6 a{};
        a.sin6_family = AF_INET6;
        a.sin6_port = htons(port);
        a.sin6_addr = in6addr_loopback;
        status = connect(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    } else {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        status = connect(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    if (status != 0) {
        close(m_fd);
        // Without this the destructor would close the same descriptor number again, which by then
        // may belong to something else.
        m_fd = -1;
    }
}

HttpConnection::~HttpConnection() {
    if (m_fd >= 0) {
        close(m_fd);
    }
}

// Loops because send may take only part of the bytes. Empty input on an open connection is a
// success; with no connection the result is false.
bool HttpConnection::Send(const std::string& bytes) {
    std::size_t sent = 0;
    while (m_fd >= 0 && sent < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise
        // SIGPIPE would end the whole test program.
        const ssize_t n = send(m_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        sent += static_cast<std::size_t>(n);
    }
    return m_fd >= 0;
}

void HttpConnection::ShutdownSend() {
    shutdown(m_fd, SHUT_WR);
}

int HttpConnection::Fill(Clock::time_point until) {
    for (;;) {
        // Worked out anew on each turn, so interrupted calls do not stretch the deadline. Less
        // than a whole millisecond left counts as none.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        if (left <= 0) {
            return -1;
        }
        pollfd p{m_fd, POLLIN, 0};
        const int ready = poll(&p, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            return -1;
        }
        char buffer[65536];
        const ssize_t n = recv(m_fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            // A reset counts as the end of the connection, so ClosedWithin also accepts a server
            // that closes with unread input.
            return errno == ECONNRESET ? 0 : -1;
        }
        if (n == 0) {
            return 0;
        }
        m_held.append(buffer, static_cast<std::size_t>(n));
        return 1;
    }
}

// One deadline covers head and body together. The status is stored only at the very end, so an
// answer cut in its body has headers but status 0.
HttpAnswer HttpConnection::Read(bool headOnly, std::chrono::milliseconds deadline) {
    const auto until = Clock::now() + deadline;
    HttpAnswer answer;
    std::size_t end = 0;
    // Searches before it waits: an earlier Read may have left the whole next answer in m_held.
    while ((end = m_held.find("\r\n\r\n")) == std::string::npos) {
        if (m_fd < 0 || Fill(until) <= 0) {
            answer.cut = !m_held.empty();
            return answer;
        }
    }
    // Keeps the CRLF of the last line, so that every line of the head ends in one and the loop
    // below finds it.
    const std::string head = m_held.substr(0, end + 2);
    m_held.erase(0, end + 4);
    std::size_t line = head.find("\r\n");
    // "HTTP/1.1 200" is 12 characters, with the status digits at 9 to 11.
    if (head.rfind("HTTP/1.", 0) != 0 || head.size() < 12) {
        return answer;
    }
    const int status = std::stoi(head.substr(9, 3));
    // For "HTTP/1.1 200 OK\r\nA: b\r\n", line is 15 and at is 17; the field ends at 21, and the
    // next at, 23, is the size, which ends the loop.
    for (std::size_t at = line + 2; at < head.size(); at = line + 2) {
        line = head.find("\r\n", at);
        const std::string field = head.substr(at, line - at);
        const std::size_t colon = field.find(':');
        std::string name = field.substr(0, colon);
        for (char& c : name) {
            c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        }
        std::string value = colon == std::string::npos ? "" : field.substr(colon + 1);
        value.erase(0, value.find_first_not_of(' '));
        // A name that comes twice keeps its last value.
        answer.headers[name] = value;
    }
    // The answer to HEAD may announce a length whose body never comes, and waiting for it would
    // run into the deadline. Without Content-Length the body is taken as empty, and bytes after
    // the head stay in m_held.
    const std::size_t length =
        headOnly || answer.Header("content-length").empty() ? 0 : std::stoul(answer.Header("content-length"));
    while (m_held.size() < length) {
        if (Fill(until) <= 0) {
            answer.cut = true;
            return answer;
        }
    }
    answer.body = m_held.substr(0, length);
    m_held.erase(0, length);
    answer.status = status;
    return answer;
}

bool HttpConnection::ClosedWithin(std::chrono::milliseconds deadline) {
    const auto until = Clock::now() + deadline;
    for (;;) {
        const int n = Fill(until);
        // Drops bytes left over from an earlier Read too, so m_held cannot grow while the server
        // keeps sending.
        m_held.clear();
        if (n == 0) {
            return true;
        }
        if (n < 0) {
            return false;
        }
    }
}

// The headers go in as they are, so each must end in its own CRLF. A POST with an empty body still
// states Content-Length: 0.
HttpAnswer HttpRequest(unsigned short port, const std::string& method, const std::string& target,
                       const std::string& body, const std::string& headers) {
    HttpConnection c(port);
    std::string request = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers;
    if (!body.empty() || method == "POST") {
        request += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    }
    request += "\r\n" + body;
    if (!c.Send(request)) {
        return {};
    }
    return c.Read(method == "HEAD");
}

unsigned short PortOfListeningLine(const std::string& line) {
    const std::string prefix = "listening on http://";
    if (line.rfind(prefix, 0) != 0) {
        return 0;
    }
    const std::size_t colon = line.rfind(':');
    return static_cast<unsigned short>(std::stoul(line.substr(colon + 1)));
}

} // namespace quarnel::test

// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The HTTP service on Boost.Beast (see server.h). One control loop on the thread that
// calls Run accepts connections, watches the file, takes signals and reloads; each
// answering thread runs an event loop of its own, and a connection lives on one of them
// from its accept to its close, so that nothing of a connection is shared between
// threads. Beast parses the requests; this file holds the limits, the timeouts and the
// shutdown.
#include "server.h"

#include "file_identity.h"
#include "metrics.h"
#include "response.h"
#include "routes.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <array>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <optional>
#include <ostream>
#include <thread>
#include <unordered_set>

namespace quarnel::service {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

// The request line and the headers together; a longer request line gets 414, longer
// headers 431.
constexpr std::size_t kHeaderLimit = std::size_t{16} * 1024;
// A client that does not take its answer within this long is dropped.
constexpr std::chrono::seconds kWriteTimeout{30};
// After an error that closes the connection, what the client still sends is read (and
// thrown away) for at most this long, so that it gets the answer rather than a reset.
constexpr std::chrono::milliseconds kLingerTime{500};
// What one read asks for at most.
constexpr std::size_t kReadSize = std::size_t{16} * 1024;
// A body up to this long goes out in one buffer with the head (copied after it); a longer
// one is written from where it lies, beside the head.
constexpr std::size_t kJoinedBody = std::size_t{16} * 1024;
// How often each thread looks for connections past their deadline.
constexpr std::chrono::milliseconds kSweepInterval{100};

// The "Date" header's value, made once a second by each thread.
class DateHeader {
public:
    const std::string& Now() {
        const std::time_t now = std::time(nullptr);
        if (now != m_second) {
            std::tm tm{};
            gmtime_r(&now, &tm);
            char text[40];
            std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &tm);
            m_text = text;
            m_second = now;
        }
        return m_text;
    }

private:
    std::time_t m_second = 0;
    std::string m_text;
};

// The access log: one line per request in the common log format, written whole.
class AccessLog {
public:
    bool Open(const std::string& target, std::string* error) {
        if (target.empty()) {
            return true;
        }
        if (target == "-") {
            m_file = stdout;
            return true;
        }
        m_file = std::fopen(target.c_str(), "a");
        m_owned = m_file != nullptr;
        if (!m_file) {
            *error = "cannot open the access log '" + target + "'";
        }
        return m_file != nullptr;
    }
    ~AccessLog() {
        if (m_owned) {
            std::fclose(m_file);
        }
    }
    bool Enabled() const { return m_file != nullptr; }

    void Write(const std::string& peer, std::string_view requestLine, unsigned status, std::size_t bytes) {
        const std::time_t now = std::time(nullptr);
        std::tm tm{};
        gmtime_r(&now, &tm);
        char when[40];
        std::strftime(when, sizeof when, "[%d/%b/%Y:%H:%M:%S +0000]", &tm);
        std::string line = peer + " - - " + when + " \"";
        // What the client sent is written so that it cannot forge a line or a field.
        for (const char c : requestLine) {
            const auto u = static_cast<unsigned char>(c);
            if (u < 0x20 || u >= 0x7F || c == '"' || c == '\\') {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\x%02X", u);
                line += hex;
            } else {
                line += c;
            }
        }
        line += "\" " + std::to_string(status) + " " + std::to_string(bytes) + "\n";
        std::lock_guard<std::mutex> lock(m_lock);
        std::fwrite(line.data(), 1, line.size(), m_file);
        std::fflush(m_file);
    }

private:
    std::mutex m_lock;
    std::FILE* m_file = nullptr;
    bool m_owned = false;
};

struct Shared;
class Session;

// An answering thread: its event loop, its connections and what it keeps between them.
struct Worker {
    Worker(Shared& owner, unsigned number);
    Shared& shared;
    unsigned index;
    // Before the loop, which destroys the connections still held when it goes.
    std::unordered_set<Session*> sessions;
    asio::io_context context;
    asio::executor_work_guard<asio::io_context::executor_type> guard;
    bool stopping = false;
    ReplyScratch scratch;
    DateHeader date;
    DatabaseInUse database;
    asio::steady_timer sweepTimer{context};
    std::thread thread;

    void Sweep();
};

// What every thread reads: the options, the database in use, the metrics, the log.
struct Shared {
    Shared(ServerOptions o, std::shared_ptr<const Database> db)
        : options(std::move(o)), database(std::move(db)), metrics(options.threads) {}
    ServerOptions options;
    DatabaseHolder database;
    Metrics metrics;
    AccessLog accessLog;
    std::atomic<unsigned> connections{0};
};

Worker::Worker(Shared& owner, unsigned number)
    : shared(owner), index(number), context(1), guard(asio::make_work_guard(context)), database(owner.database) {}

Method MethodOf(http::verb verb) {
    switch (verb) {
    case http::verb::get: return Method::Get;
    case http::verb::head: return Method::Head;
    case http::verb::post: return Method::Post;
    default: return Method::Other;
    }
}

class Session : public std::enable_shared_from_this<Session> {
public:
    Session(Worker& worker, tcp::socket socket) : m_worker(worker), m_stream(std::move(socket)) {
        m_worker.sessions.insert(this);
        beast::error_code ec;
        const tcp::endpoint peer = m_stream.remote_endpoint(ec);
        m_peer = ec ? std::string("-") : peer.address().to_string();
        m_stream.set_option(tcp::no_delay(true), ec);
        // Writes are tried at once, and wait only when the socket is full.
        m_stream.non_blocking(true, ec);
    }
    ~Session() {
        m_worker.sessions.erase(this);
        m_worker.shared.connections.fetch_sub(1, std::memory_order_relaxed);
    }

    void Start() { WaitForRequest(); }

    // The worker's sweep: a connection past its deadline is closed, which ends what it
    // waits for.
    void CloseWhenExpired(Clock::time_point now) {
        if (now >= m_deadline) {
            m_deadline = Clock::time_point::max();
            Close();
        }
    }

    // The service stops: a connection waiting for its next request closes now; one in the
    // middle of a request gets its answer first.
    void OnStop() {
        if (m_idle) {
            beast::error_code ec;
            m_stream.close(ec);
        }
    }

private:
    // A deadline is a time to compare with, not a timer: setting one costs nothing, and
    // the worker's sweep closes the connections past theirs (kSweepInterval late at most).
    void ExpiresAfter(Clock::duration duration) { m_deadline = Clock::now() + duration; }

    // Until the first byte of the next request: the request timeout for the first
    // request, the idle timeout between requests. Requests already held (pipelined) are
    // parsed on the next turn of the loop, so that a burst of them does not recurse.
    void WaitForRequest() {
        if (m_worker.stopping) {
            Close();
            return;
        }
        if (m_buffer.size() > 0) {
            asio::post(m_stream.get_executor(), [self = shared_from_this()] { self->BeginRequest(); });
            return;
        }
        m_idle = true;
        ExpiresAfter(m_first ? m_worker.shared.options.requestTimeout : m_worker.shared.options.idleTimeout);
        m_stream.async_read_some(m_buffer.prepare(kReadSize),
                                 [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                                     self->m_idle = false;
                                     if (ec) {
                                         self->Close();
                                         return;
                                     }
                                     self->m_buffer.commit(n);
                                     self->BeginRequest();
                                 });
    }

    void BeginRequest() {
        if (m_first) {
            // The first request's time counts from the connection's start.
            m_first = false;
        } else {
            ExpiresAfter(m_worker.shared.options.requestTimeout);
        }
        m_parser.emplace();
        m_parser->header_limit(kHeaderLimit);
        m_parser->body_limit(kMaxBodyBytes);
        m_parser->eager(true);
        m_continued = false;
        Parse();
    }

    // Beast's parser is fed what has arrived, without an operation of its own for what is
    // there already: a request that came whole is answered in the same turn.
    void Parse() {
        while (!m_parser->is_done()) {
            if (m_buffer.size() == 0) {
                ReadMore();
                return;
            }
            beast::error_code ec;
            const std::size_t used = m_parser->put(m_buffer.data(), ec);
            m_buffer.consume(used);
            if (ec == http::error::need_more) {
                ReadMore();
                return;
            }
            if (ec) {
                OnReadError(ec);
                return;
            }
            // A client that waits to be told to send its body is told so.
            const auto& request = m_parser->get();
            if (m_parser->is_header_done() && !m_parser->is_done() && !m_continued &&
                beast::iequals(request[http::field::expect], "100-continue")) {
                m_continued = true;
                m_continue =
                    std::make_shared<http::response<http::empty_body>>(http::status::continue_, request.version());
                http::async_write(m_stream, *m_continue, [self = shared_from_this()](beast::error_code e, std::size_t) {
                    if (e) {
                        self->Close();
                        return;
                    }
                    self->Parse();
                });
                return;
            }
        }
        Answer();
    }

    void ReadMore() {
        if (m_buffer.size() >= m_buffer.max_size()) {
            OnReadError(http::error::buffer_overflow);
            return;
        }
        const std::size_t room = std::min(kReadSize, m_buffer.max_size() - m_buffer.size());
        m_stream.async_read_some(m_buffer.prepare(room),
                                 [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                                     if (ec == asio::error::eof) {
                                         // The end of the stream in the middle of a request.
                                         beast::error_code end;
                                         self->m_parser->put_eof(end);
                                         if (end && self->m_parser->got_some()) {
                                             self->OnReadError(end);
                                         } else {
                                             self->Close();
                                         }
                                         return;
                                     }
                                     if (ec) {
                                         self->Close();
                                         return;
                                     }
                                     self->m_buffer.commit(n);
                                     self->Parse();
                                 });
    }

    void OnReadError(beast::error_code ec) {
        // A clean close between requests, a timeout or a broken connection: no answer.
        if (ec == http::error::end_of_stream || ec == asio::error::operation_aborted ||
            ec.category() != http::make_error_code(http::error::bad_target).category()) {
            Close();
            return;
        }
        m_start = Clock::now();
        if (ec == http::error::header_limit) {
            // The parser takes the request line first: without it, the line itself is too long.
            if (m_parser->get().target().empty()) {
                Fail(414, "request line too long");
            } else {
                Fail(431, "request headers too large");
            }
        } else if (ec == http::error::body_limit) {
            Fail(413, "body too large: at most 1 MiB and 100000 lines");
        } else {
            Fail(400, "bad request");
        }
    }

    // An error that ends the connection: the answer, then the close.
    void Fail(unsigned status, std::string_view error) {
        m_body = ErrorBody(error);
        Send(status, 11, kJsonType, nullptr, false, false, "-");
    }

    void Answer() {
        m_start = Clock::now();
        auto& request = m_parser->get();
        const Method method = MethodOf(request.method());
        // The answer is made here, at once: the database stays the thread's while it is.
        const Database& database = m_worker.database.Get();
        Reply reply = Route(method, request.target(), request.body(), database, m_worker.scratch);
        if (reply.status == 200 && IsMetricsPath(request.target())) {
            reply.body =
                m_worker.shared.metrics.Text(database, m_worker.shared.connections.load(std::memory_order_relaxed));
        }
        m_body = std::move(reply.body);
        m_lookups = reply.lookups;
        std::string requestLine;
        if (m_worker.shared.accessLog.Enabled()) {
            requestLine = std::string(request.method_string()) + " " + std::string(request.target()) +
                          (request.version() == 10 ? " HTTP/1.0" : " HTTP/1.1");
        }
        Send(reply.status, request.version(), reply.contentType, reply.allow,
             request.keep_alive() && !m_worker.stopping, method == Method::Head, requestLine);
    }

    // The answer goes out in one write where the socket takes it, which it nearly always
    // does: its head and (when small) its body in one buffer, a large body beside it;
    // what the socket does not take is written when it can.
    void Send(unsigned status, unsigned version, const char* contentType, const char* allow, bool keepAlive, bool head,
              const std::string& requestLine) {
        ResponseHead fields;
        fields.status = status;
        fields.version = version;
        fields.contentType = contentType;
        fields.allow = allow ? std::string_view(allow) : std::string_view();
        fields.date = m_worker.date.Now();
        fields.corsOrigin = m_worker.shared.options.corsOrigin;
        fields.keepAlive = keepAlive;
        fields.contentLength = m_body.size();
        m_out.clear();
        AppendResponseHead(&m_out, fields);
        m_keepAlive = keepAlive;
        m_status = status;
        if (m_worker.shared.accessLog.Enabled()) {
            m_worker.shared.accessLog.Write(m_peer, requestLine.empty() ? "-" : requestLine, status,
                                            head ? 0 : m_body.size());
        }
        std::string_view body = head ? std::string_view() : std::string_view(m_body);
        if (body.size() <= kJoinedBody) {
            m_out += body;
            body = {};
        }
        const std::array<asio::const_buffer, 2> buffers{asio::buffer(m_out), asio::buffer(body.data(), body.size())};
        beast::error_code ec;
        const std::size_t sent = m_stream.write_some(buffers, ec);
        const std::size_t total = m_out.size() + body.size();
        if ((!ec && sent == total) || (ec && ec != asio::error::would_block)) {
            OnWritten(ec);
            return;
        }
        ExpiresAfter(kWriteTimeout);
        std::array<asio::const_buffer, 2> rest = buffers;
        const std::size_t inHead = std::min(sent, m_out.size());
        rest[0] += inHead;
        rest[1] += sent - inHead;
        asio::async_write(m_stream, rest,
                          [self = shared_from_this()](beast::error_code e, std::size_t) { self->OnWritten(e); });
    }

    void OnWritten(beast::error_code ec) {
        m_worker.shared.metrics.Thread(m_worker.index).Count(m_status, Clock::now() - m_start, m_lookups);
        m_lookups = 0;
        if (ec) {
            Close();
            return;
        }
        if (!m_keepAlive) {
            Linger();
            return;
        }
        WaitForRequest();
    }

    // After the last answer: no more sending, and what the client still sends is read and
    // dropped for a moment, so that the answer is not lost to a reset.
    void Linger() {
        beast::error_code ec;
        m_stream.shutdown(tcp::socket::shutdown_send, ec);
        m_buffer.clear();
        ExpiresAfter(kLingerTime);
        m_stream.async_read_some(m_buffer.prepare(kReadSize),
                                 [self = shared_from_this()](beast::error_code e, std::size_t) {
                                     self->m_buffer.clear();
                                     if (e) {
                                         self->Close();
                                         return;
                                     }
                                     self->Linger();
                                 });
    }

    void Close() {
        beast::error_code ec;
        m_stream.shutdown(tcp::socket::shutdown_both, ec);
        m_stream.close(ec);
    }

    Worker& m_worker;
    tcp::socket m_stream;
    Clock::time_point m_deadline = Clock::time_point::max();
    beast::flat_buffer m_buffer{kHeaderLimit + kMaxBodyBytes + 8192};
    std::optional<http::request_parser<http::string_body>> m_parser;
    std::string m_body; // the answer's body
    std::string m_out;  // the answer's head, and its body when small
    std::shared_ptr<http::response<http::empty_body>> m_continue;
    std::string m_peer;
    Clock::time_point m_start;
    std::size_t m_lookups = 0;
    unsigned m_status = 0;
    bool m_first = true;
    bool m_idle = false;
    bool m_continued = false; // 100 Continue sent for this request
    bool m_keepAlive = true;  // the connection stays open after the answer being sent
};

void Worker::Sweep() {
    sweepTimer.expires_after(kSweepInterval);
    sweepTimer.async_wait([this](beast::error_code ec) {
        if (ec) {
            return;
        }
        const Clock::time_point now = Clock::now();
        for (Session* s : std::vector<Session*>(sessions.begin(), sessions.end())) {
            s->CloseWhenExpired(now);
        }
        // After a stop, the sweep goes on only while connections are left.
        if (!stopping || !sessions.empty()) {
            Sweep();
        }
    });
}

} // namespace

bool ParseListenAddress(std::string_view text, ListenAddress* address, std::string* error) {
    std::string_view host;
    std::string_view port;
    if (!text.empty() && text.front() == '[') {
        const std::size_t close = text.find(']');
        if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':') {
            *error = "'" + std::string(text) + "' is no [ADDRESS]:PORT";
            return false;
        }
        host = text.substr(1, close - 1);
        port = text.substr(close + 2);
    } else {
        const std::size_t colon = text.rfind(':');
        if (colon == std::string_view::npos || text.find(':') != colon) {
            *error = "'" + std::string(text) + "' is no ADDRESS:PORT (an IPv6 address goes in brackets)";
            return false;
        }
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
    }
    beast::error_code ec;
    const asio::ip::address ip = asio::ip::make_address(std::string(host), ec);
    if (ec || (text.front() == '[') != ip.is_v6()) {
        *error = "'" + std::string(host) + "' is no IP address";
        return false;
    }
    unsigned value = 0;
    if (port.empty() || port.size() > 5) {
        *error = "'" + std::string(port) + "' is no port number";
        return false;
    }
    for (const char c : port) {
        if (c < '0' || c > '9') {
            *error = "'" + std::string(port) + "' is no port number";
            return false;
        }
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value > 65535) {
        *error = "'" + std::string(port) + "' is no port number";
        return false;
    }
    address->host = ip.to_string();
    address->port = static_cast<unsigned short>(value);
    return true;
}

struct Server::Impl {
    Impl(ServerOptions options, std::shared_ptr<const Database> database, std::ostream& messages)
        : shared(std::move(options), std::move(database)), err(messages), watchTimer(control), graceTimer(control),
          signals(control) {
        for (unsigned i = 0; i < shared.options.threads; ++i) {
            workers.push_back(std::make_unique<Worker>(shared, i));
        }
        lastSeen = IdentityOfPath(shared.database.Current()->path);
    }

    Shared shared;
    std::ostream& err;
    asio::io_context control{1};
    std::vector<tcp::acceptor> acceptors;
    std::vector<std::unique_ptr<Worker>> workers;
    std::size_t nextWorker = 0;
    asio::steady_timer watchTimer;
    asio::steady_timer graceTimer;
    asio::signal_set signals;
    FileIdentity lastSeen;
    std::optional<FileIdentity> changing; // seen changed at the last look, not yet reloaded
    bool stopping = false;
    std::atomic<unsigned> workersRunning{0};
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> controlGuard;

    void Accept(tcp::acceptor& acceptor) {
        Worker& worker = *workers[nextWorker];
        acceptor.async_accept(worker.context, [this, &acceptor, &worker](beast::error_code ec, tcp::socket socket) {
            if (stopping) {
                return;
            }
            if (ec) {
                // Out of descriptors, or the like: try again in a moment rather than spin.
                auto retry = std::make_shared<asio::steady_timer>(control, std::chrono::milliseconds(50));
                retry->async_wait([this, &acceptor, retry](beast::error_code) {
                    if (!stopping) {
                        Accept(acceptor);
                    }
                });
                return;
            }
            nextWorker = (nextWorker + 1) % workers.size();
            if (shared.connections.fetch_add(1, std::memory_order_relaxed) >= shared.options.maxConnections) {
                // Over the limit: closed at once, and those held go on being served.
                shared.connections.fetch_sub(1, std::memory_order_relaxed);
                beast::error_code ignored;
                socket.close(ignored);
            } else {
                asio::post(worker.context, [&worker, s = std::move(socket)]() mutable {
                    if (worker.stopping) {
                        beast::error_code ignored;
                        s.close(ignored);
                        worker.shared.connections.fetch_sub(1, std::memory_order_relaxed);
                        return;
                    }
                    std::make_shared<Session>(worker, std::move(s))->Start();
                });
            }
            Accept(acceptor);
        });
    }

    void DoReload(const char* why) {
        const std::shared_ptr<const Database> current = shared.database.Current();
        LocatorError error = LocatorError::None;
        std::shared_ptr<const Database> fresh = LoadDatabase(current->path, &error);
        shared.metrics.Reloaded(fresh != nullptr);
        if (!fresh) {
            err << "quarnel-cli: reload (" << why << ") refused: cannot open database '" << current->path
                << "': " << LocatorErrorText(error) << "; still serving the one loaded at " << current->loadedAt
                << std::endl;
            return;
        }
        err << "quarnel-cli: reloaded '" << fresh->path << "' (" << why << "): " << fresh->entries << " entries"
            << std::endl;
        shared.database.Replace(std::move(fresh));
        // Every thread lets the old reader go now, not at its next request.
        for (auto& worker : workers) {
            Worker* w = worker.get();
            asio::post(w->context, [w] { w->database.Refresh(); });
        }
    }

    // The file is looked at every interval; a change is reloaded once the file has stayed
    // as it is for one interval, so that a file being written is not taken half done. A
    // file that is gone keeps its reader serving.
    void Watch() {
        watchTimer.expires_after(shared.options.watchInterval);
        watchTimer.async_wait([this](beast::error_code ec) {
            if (ec || stopping) {
                return;
            }
            // A name that holds no regular file (yet) is no new database.
            const FileIdentity now = IdentityOfPath(shared.database.Current()->path);
            if (!now.known || SameVersion(now, lastSeen)) {
                changing.reset();
            } else if (changing && SameVersion(*changing, now)) {
                changing.reset();
                lastSeen = now;
                DoReload("the file changed");
            } else {
                changing = now;
            }
            Watch();
        });
    }

    void WaitForSignal() {
        signals.async_wait([this](beast::error_code ec, int signal) {
            if (ec || stopping) {
                return;
            }
            if (signal == SIGHUP) {
                lastSeen = IdentityOfPath(shared.database.Current()->path);
                DoReload("SIGHUP");
                WaitForSignal();
            } else {
                BeginStop();
            }
        });
    }

    void BeginStop() {
        if (stopping) {
            return;
        }
        stopping = true;
        beast::error_code ec;
        for (auto& acceptor : acceptors) {
            acceptor.close(ec);
        }
        watchTimer.cancel();
        signals.cancel();
        for (auto& worker : workers) {
            Worker* w = worker.get();
            asio::post(w->context, [w] {
                w->stopping = true;
                for (Session* s : std::vector<Session*>(w->sessions.begin(), w->sessions.end())) {
                    s->OnStop();
                }
                w->guard.reset();
            });
        }
        // Requests still in flight after the grace time are cut off.
        graceTimer.expires_after(shared.options.shutdownGrace);
        graceTimer.async_wait([this](beast::error_code e) {
            if (e) {
                return;
            }
            for (auto& worker : workers) {
                worker->context.stop();
            }
        });
    }
};

Server::Server(ServerOptions options, std::shared_ptr<const Database> database, std::ostream& err) {
    if (options.threads == 0) {
        options.threads = 1;
    }
    m_impl = std::make_unique<Impl>(std::move(options), std::move(database), err);
}

Server::~Server() {
    for (auto& worker : m_impl->workers) {
        if (worker->thread.joinable()) {
            worker->context.stop();
            worker->thread.join();
        }
    }
}

bool Server::Listen(std::string* error) {
    if (!m_impl->shared.accessLog.Open(m_impl->shared.options.accessLog, error)) {
        return false;
    }
    for (const ListenAddress& address : m_impl->shared.options.listen) {
        beast::error_code ec;
        const tcp::endpoint endpoint(asio::ip::make_address(address.host, ec), address.port);
        tcp::acceptor acceptor(m_impl->control);
        if (!ec) {
            acceptor.open(endpoint.protocol(), ec);
        }
        if (!ec) {
            acceptor.set_option(asio::socket_base::reuse_address(true), ec);
        }
        if (!ec && endpoint.address().is_v6()) {
            acceptor.set_option(asio::ip::v6_only(true), ec);
        }
        if (!ec) {
            acceptor.bind(endpoint, ec);
        }
        if (!ec) {
            acceptor.listen(asio::socket_base::max_listen_connections, ec);
        }
        if (ec) {
            const std::string shown = endpoint.address().is_v6() ? "[" + address.host + "]" : address.host;
            *error = "cannot listen on " + shown + ":" + std::to_string(address.port) + ": " + ec.message();
            return false;
        }
        m_impl->acceptors.push_back(std::move(acceptor));
    }
    // The signals are taken from here on: one that comes once the service says it listens
    // is handled, not the end of the process.
    if (m_impl->shared.options.handleSignals) {
        m_impl->signals.add(SIGTERM);
        m_impl->signals.add(SIGINT);
        m_impl->signals.add(SIGHUP);
    }
    return true;
}

std::vector<std::string> Server::Urls() const {
    std::vector<std::string> urls;
    for (const auto& acceptor : m_impl->acceptors) {
        beast::error_code ec;
        const tcp::endpoint endpoint = acceptor.local_endpoint(ec);
        const std::string host = endpoint.address().to_string();
        urls.push_back("http://" + (endpoint.address().is_v6() ? "[" + host + "]" : host) + ":" +
                       std::to_string(endpoint.port()) + "/");
    }
    return urls;
}

void Server::Run() {
    Impl& impl = *m_impl;
    for (auto& acceptor : impl.acceptors) {
        impl.Accept(acceptor);
    }
    if (impl.shared.options.watchInterval.count() > 0) {
        impl.Watch();
    }
    if (impl.shared.options.handleSignals) {
        impl.WaitForSignal();
    }
    // The control loop runs until the last answering thread has ended.
    impl.controlGuard.emplace(asio::make_work_guard(impl.control));
    impl.workersRunning = static_cast<unsigned>(impl.workers.size());
    for (auto& worker : impl.workers) {
        Worker* w = worker.get();
        w->Sweep();
        w->thread = std::thread([&impl, w] {
            w->context.run();
            if (impl.workersRunning.fetch_sub(1) == 1) {
                asio::post(impl.control, [&impl] {
                    impl.controlGuard.reset();
                    impl.control.stop();
                });
            }
        });
    }
    impl.control.run();
    for (auto& worker : impl.workers) {
        if (worker->thread.joinable()) {
            worker->thread.join();
        }
    }
}

void Server::Stop() {
    asio::post(m_impl->control, [impl = m_impl.get()] { impl->BeginStop(); });
}

void Server::Reload() {
    asio::post(m_impl->control, [impl = m_impl.get()] {
        impl->lastSeen = IdentityOfPath(impl->shared.database.Current()->path);
        impl->DoReload("asked");
    });
}

} // namespace quarnel::service

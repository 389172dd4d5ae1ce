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

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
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
// The loop is an epoll set of the thread's own, edge-triggered: a connection is added once,
// for reading and for writing, and a socket that a read left empty is not read again
// before the system says that more has come. (A loop that tries each read before waiting,
// as Asio's sockets do, finds the socket empty after every answer: a system call a request
// for nothing.) Other threads reach the loop through its tasks, which wake it.
struct Worker {
    Worker(Shared& owner, unsigned number);
    ~Worker();
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    Shared& shared;
    unsigned index;
    std::unordered_set<Session*> sessions; // the connections held, owned by the loop
    std::vector<Session*> deferred;        // with work to go on with at the next turn
    std::vector<Session*> closed;          // closed in this turn, deleted at its end
    int poll = -1;
    int wake = -1; // an eventfd in the set: tasks are waiting
    std::mutex tasksLock;
    std::vector<std::function<void()>> tasks;
    bool stopping = false;
    bool cutOff = false; // the grace time is over: the loop ends, whatever is held
    ReplyScratch scratch;
    DateHeader date;
    DatabaseInUse database;
    std::thread thread;

    bool Ready() const { return poll >= 0 && wake >= 0; }
    // From any thread.
    void Post(std::function<void()> task);
    // Takes a connection that the control loop accepted.
    void Adopt(int fd);
    // Until the service stops and the last connection is gone, or the grace time is over.
    void Run();

private:
    void RunTasks();
    void Sweep(Clock::time_point now);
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

Method MethodOf(http::verb verb) {
    switch (verb) {
    case http::verb::get: return Method::Get;
    case http::verb::head: return Method::Head;
    case http::verb::post: return Method::Post;
    default: return Method::Other;
    }
}

// A connection, from its accept to its close, on one worker's loop. It waits for one
// thing at a time: a request, the rest of one, its answer to be taken, or (after its
// last answer) the client's end.
class Session {
public:
    Session(Worker& worker, int fd) : m_worker(worker), m_fd(fd) {
        m_worker.sessions.insert(this);
        tcp::endpoint peer;
        socklen_t size = static_cast<socklen_t>(peer.capacity());
        if (::getpeername(m_fd, peer.data(), &size) == 0) {
            peer.resize(size);
            m_peer = peer.address().to_string();
        } else {
            m_peer = "-";
        }
        const int on = 1;
        ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        epoll_event event{};
        event.events = EPOLLIN | EPOLLOUT | EPOLLRDHUP | EPOLLET;
        event.data.ptr = this;
        if (::epoll_ctl(m_worker.poll, EPOLL_CTL_ADD, m_fd, &event) != 0) {
            Close();
        }
    }
    ~Session() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        m_worker.sessions.erase(this);
        m_worker.shared.connections.fetch_sub(1, std::memory_order_relaxed);
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    bool Closed() const { return m_fd < 0; }

    void Start() {
        if (!Closed()) {
            WaitForRequest();
        }
    }

    // What the loop heard of the socket.
    void OnEvent(std::uint32_t events) {
        if ((events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)) != 0) {
            m_readable = true;
        }
        if ((events & (EPOLLRDHUP | EPOLLHUP | EPOLLERR)) != 0) {
            m_ended = true;
        }
        if ((events & (EPOLLOUT | EPOLLHUP | EPOLLERR)) != 0) {
            m_writable = true;
        }
        Go();
    }

    // The turn after Defer: requests already held, or a socket that may hold more.
    void Continue() {
        m_deferred = false;
        if (Closed()) {
            return;
        }
        if (m_held) {
            m_held = false;
            BeginRequest();
            return;
        }
        Go();
    }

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
            Close();
        }
    }

private:
    enum class Waiting { Nothing, Request, More, Written, End };

    // A deadline is a time to compare with, not a timer: setting one costs nothing, and
    // the worker's sweep closes the connections past theirs (kSweepInterval late at most).
    void ExpiresAfter(Clock::duration duration) { m_deadline = Clock::now() + duration; }

    // Goes on with what the connection waits for, if the socket allows it now.
    void Go() {
        switch (m_waiting) {
        case Waiting::Request:
        case Waiting::More:
            if (m_readable) {
                Read();
            }
            break;
        case Waiting::Written:
            if (m_writable) {
                Write();
            }
            break;
        case Waiting::End:
            if (m_readable) {
                Drain();
            }
            break;
        case Waiting::Nothing: break;
        }
    }

    // To the next turn of the loop, so that a connection with more to do at once (requests
    // pipelined, a socket that filled a read) neither recurses nor holds the others up.
    void Defer() {
        if (!m_deferred) {
            m_deferred = true;
            m_worker.deferred.push_back(this);
        }
    }

    void Await(Waiting what) {
        m_waiting = what;
        if (m_readable) {
            Defer();
        }
    }

    // Until the first byte of the next request: the request timeout for the first
    // request, the idle timeout between requests.
    void WaitForRequest() {
        if (m_worker.stopping) {
            Close();
            return;
        }
        if (m_buffer.size() > 0) {
            m_held = true;
            Defer();
            return;
        }
        m_idle = true;
        ExpiresAfter(m_first ? m_worker.shared.options.requestTimeout : m_worker.shared.options.idleTimeout);
        Await(Waiting::Request);
    }

    // One recv into space. A read that finds nothing, or leaves room in the buffer, has
    // emptied the socket: the next waits for the system's word, unless the client's end
    // has come already (its word came with the data, and comes only once). errno is the
    // recv's.
    ssize_t Receive(asio::mutable_buffer space) {
        ssize_t n = 0;
        do {
            n = ::recv(m_fd, space.data(), space.size(), 0);
        } while (n < 0 && errno == EINTR);
        if ((n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) ||
            (n > 0 && static_cast<std::size_t>(n) < space.size() && !m_ended)) {
            m_readable = false;
        }
        return n;
    }

    // One read for the request waited for.
    void Read() {
        const Waiting what = m_waiting;
        m_waiting = Waiting::Nothing;
        const std::size_t room =
            what == Waiting::Request ? kReadSize : std::min(kReadSize, m_buffer.max_size() - m_buffer.size());
        const ssize_t n = Receive(m_buffer.prepare(room));
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                m_waiting = what;
            } else {
                Close();
            }
            return;
        }
        if (n == 0) {
            // The end of the stream, which stays readable as such.
            if (what == Waiting::Request) {
                Close();
                return;
            }
            // The end in the middle of a request.
            beast::error_code end;
            m_parser->put_eof(end);
            if (end && m_parser->got_some()) {
                OnReadError(end);
            } else {
                Close();
            }
            return;
        }
        m_buffer.commit(static_cast<std::size_t>(n));
        if (what == Waiting::Request) {
            m_idle = false;
            BeginRequest();
        } else {
            Parse();
        }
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

    // Beast's parser is fed what has arrived: a request that came whole is answered in
    // the same turn.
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
                m_out = request.version() == 10 ? "HTTP/1.0 " : "HTTP/1.1 ";
                m_out += "100 ";
                m_out += http::obsolete_reason(http::status::continue_);
                m_out += "\r\n\r\n";
                m_interim = true;
                StartWrite({});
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
        Await(Waiting::More);
    }

    void OnReadError(beast::error_code ec) {
        // A clean close between requests, or a broken connection: no answer.
        if (ec == http::error::end_of_stream ||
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
        StartWrite(body);
    }

    // m_out, then body (which lies in m_body), as far as the socket takes them now.
    void StartWrite(std::string_view body) {
        m_unsent[0] = m_out;
        m_unsent[1] = body;
        Write();
    }

    void Write() {
        m_waiting = Waiting::Nothing;
        while (!m_unsent[0].empty() || !m_unsent[1].empty()) {
            std::array<iovec, 2> parts{};
            std::size_t count = 0;
            for (const std::string_view part : m_unsent) {
                if (!part.empty()) {
                    parts[count].iov_base = const_cast<char*>(part.data());
                    parts[count].iov_len = part.size();
                    ++count;
                }
            }
            msghdr message{};
            message.msg_iov = parts.data();
            message.msg_iovlen = count;
            const ssize_t n = ::sendmsg(m_fd, &message, MSG_NOSIGNAL);
            if (n < 0) {
                if (errno == EINTR) {
                    continue;
                }
                if (errno == EAGAIN || errno == EWOULDBLOCK) {
                    m_writable = false;
                    m_waiting = Waiting::Written;
                    ExpiresAfter(kWriteTimeout);
                    return;
                }
                Written(false);
                return;
            }
            std::size_t sent = static_cast<std::size_t>(n);
            for (std::string_view& part : m_unsent) {
                const std::size_t taken = std::min(sent, part.size());
                part.remove_prefix(taken);
                sent -= taken;
            }
        }
        Written(true);
    }

    void Written(bool ok) {
        if (m_interim) {
            // "100 Continue" is out: on with the body.
            m_interim = false;
            if (!ok) {
                Close();
                return;
            }
            Parse();
            return;
        }
        m_worker.shared.metrics.Thread(m_worker.index).Count(m_status, Clock::now() - m_start, m_lookups);
        m_lookups = 0;
        if (!ok) {
            Close();
            return;
        }
        if (!m_keepAlive) {
            // After the last answer: no more sending, and what the client still sends is
            // read and dropped for a moment, so that the answer is not lost to a reset.
            ::shutdown(m_fd, SHUT_WR);
            m_buffer.clear();
            ExpiresAfter(kLingerTime);
            Await(Waiting::End);
            return;
        }
        WaitForRequest();
    }

    // One read of what the client sends after the last answer, thrown away.
    void Drain() {
        m_waiting = Waiting::Nothing;
        const ssize_t n = Receive(m_buffer.prepare(kReadSize));
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
            Close();
            return;
        }
        Await(Waiting::End);
    }

    void Close() {
        if (m_fd < 0) {
            return;
        }
        ::shutdown(m_fd, SHUT_RDWR);
        ::close(m_fd);
        m_fd = -1;
        m_waiting = Waiting::Nothing;
        m_worker.closed.push_back(this);
    }

    Worker& m_worker;
    int m_fd;
    Clock::time_point m_deadline = Clock::time_point::max();
    beast::flat_buffer m_buffer{kHeaderLimit + kMaxBodyBytes + 8192};
    std::optional<http::request_parser<http::string_body>> m_parser;
    std::string m_body; // the answer's body
    std::string m_out;  // the answer's head, and its body when small
    std::array<std::string_view, 2> m_unsent;
    std::string m_peer;
    Clock::time_point m_start;
    std::size_t m_lookups = 0;
    unsigned m_status = 0;
    Waiting m_waiting = Waiting::Nothing;
    bool m_readable = true; // a read may find something: not known to be empty
    // The client has closed its side, or the connection is broken: the socket stays
    // readable (its end, or the error, is what the next read finds) after a short read
    // too, and the system says so no more.
    bool m_ended = false;
    bool m_writable = true;
    bool m_deferred = false; // in the worker's list for the next turn
    bool m_held = false;     // a request (or its start) is in the buffer already
    bool m_first = true;
    bool m_idle = false;
    bool m_continued = false; // 100 Continue sent for this request
    bool m_interim = false;   // what is being written is the 100 Continue
    bool m_keepAlive = true;  // the connection stays open after the answer being sent
};

Worker::Worker(Shared& owner, unsigned number)
    : shared(owner), index(number), poll(::epoll_create1(EPOLL_CLOEXEC)),
      wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)), database(owner.database) {
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.ptr = nullptr;
    if (Ready() && ::epoll_ctl(poll, EPOLL_CTL_ADD, wake, &event) != 0) {
        ::close(wake);
        wake = -1;
    }
}

Worker::~Worker() {
    for (Session* s : std::vector<Session*>(sessions.begin(), sessions.end())) {
        delete s;
    }
    if (wake >= 0) {
        ::close(wake);
    }
    if (poll >= 0) {
        ::close(poll);
    }
}

void Worker::Post(std::function<void()> task) {
    {
        const std::lock_guard<std::mutex> lock(tasksLock);
        tasks.push_back(std::move(task));
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(wake, &one, sizeof one);
}

void Worker::RunTasks() {
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t read = ::read(wake, &count, sizeof count);
    std::vector<std::function<void()>> now;
    {
        const std::lock_guard<std::mutex> lock(tasksLock);
        now.swap(tasks);
    }
    for (auto& task : now) {
        task();
    }
}

void Worker::Adopt(int fd) {
    if (stopping) {
        ::close(fd);
        shared.connections.fetch_sub(1, std::memory_order_relaxed);
        return;
    }
    (new Session(*this, fd))->Start();
}

void Worker::Run() {
    constexpr int kEvents = 128;
    std::array<epoll_event, kEvents> events{};
    Clock::time_point nextSweep = Clock::now() + kSweepInterval;
    std::vector<Session*> next; // this turn's deferred, its room kept from turn to turn
    while (!cutOff && !(stopping && sessions.empty())) {
        int timeout = 0;
        if (deferred.empty()) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(nextSweep - Clock::now()).count() + 1;
            timeout = static_cast<int>(std::clamp<long long>(left, 0, kSweepInterval.count()));
        }
        const int n = ::epoll_wait(poll, events.data(), kEvents, timeout);
        for (int i = 0; i < n; ++i) {
            if (events[i].data.ptr == nullptr) {
                RunTasks();
                continue;
            }
            auto* session = static_cast<Session*>(events[i].data.ptr);
            // One closed earlier in this turn still has its events in the list.
            if (!session->Closed()) {
                session->OnEvent(events[i].events);
            }
        }
        next.clear();
        next.swap(deferred);
        for (Session* s : next) {
            s->Continue();
        }
        const Clock::time_point now = Clock::now();
        if (now >= nextSweep) {
            Sweep(now);
            nextSweep = now + kSweepInterval;
        }
        if (!closed.empty()) {
            std::erase_if(deferred, [](const Session* s) { return s->Closed(); });
            for (Session* s : closed) {
                delete s;
            }
            closed.clear();
        }
    }
}

void Worker::Sweep(Clock::time_point now) {
    // Closing takes no connection out of the set (that waits for the turn's end).
    for (Session* s : sessions) {
        if (!s->Closed()) {
            s->CloseWhenExpired(now);
        }
    }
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

    // Accepts every connection waiting, each to the next worker's loop.
    void Accept(tcp::acceptor& acceptor) {
        acceptor.async_wait(tcp::acceptor::wait_read, [this, &acceptor](beast::error_code ec) {
            if (stopping) {
                return;
            }
            while (!ec) {
                const int fd = ::accept4(acceptor.native_handle(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
                if (fd < 0) {
                    if (errno == EINTR || errno == ECONNABORTED) {
                        continue;
                    }
                    if (errno == EAGAIN || errno == EWOULDBLOCK) {
                        break;
                    }
                    ec = beast::error_code(errno, beast::system_category());
                    break;
                }
                if (shared.connections.fetch_add(1, std::memory_order_relaxed) >= shared.options.maxConnections) {
                    // Over the limit: closed at once, and those held go on being served.
                    shared.connections.fetch_sub(1, std::memory_order_relaxed);
                    ::close(fd);
                    continue;
                }
                Worker* worker = workers[nextWorker].get();
                nextWorker = (nextWorker + 1) % workers.size();
                worker->Post([worker, fd] { worker->Adopt(fd); });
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
            w->Post([w] { w->database.Refresh(); });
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
            w->Post([w] {
                w->stopping = true;
                for (Session* s : w->sessions) {
                    if (!s->Closed()) {
                        s->OnStop();
                    }
                }
            });
        }
        // Requests still in flight after the grace time are cut off.
        graceTimer.expires_after(shared.options.shutdownGrace);
        graceTimer.async_wait([this](beast::error_code e) {
            if (e) {
                return;
            }
            for (auto& worker : workers) {
                Worker* w = worker.get();
                w->Post([w] { w->cutOff = true; });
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
            Worker* w = worker.get();
            w->Post([w] { w->cutOff = true; });
            w->thread.join();
        }
    }
}

bool Server::Listen(std::string* error) {
    if (!m_impl->shared.accessLog.Open(m_impl->shared.options.accessLog, error)) {
        return false;
    }
    for (const auto& worker : m_impl->workers) {
        if (!worker->Ready()) {
            *error = std::string("cannot make an event loop: ") + std::strerror(errno);
            return false;
        }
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
        if (!ec) {
            // Accepted until none is left waiting.
            acceptor.non_blocking(true, ec);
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
        w->thread = std::thread([&impl, w] {
            w->Run();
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

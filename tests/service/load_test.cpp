// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// Slow and surplus clients, and quarnel-cli serve as a process: its listening lines, a
// database that does not open, SIGHUP, a file rewritten in place, and SIGTERM under
// load. Traffic goes to loopback only; every loop is bounded and every process ends.
#include "http_client.h"
#include "program.h"
#include "service_db.h"
#include "service_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <sys/resource.h>
#include <thread>

using namespace quarnel;
using namespace quarnel::test;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

const std::string kGood = "GET /v1/lookup/1.0.0.1 HTTP/1.1\r\nHost: x\r\n\r\n";

// The bound on a new client's wait holds for a build at speed; the sanitizers' builds run
// several times slower, and get it several times longer.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QUARNEL_SANITIZED_BUILD 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer) || __has_feature(address_sanitizer)
#define QUARNEL_SANITIZED_BUILD 1
#endif
#endif
#ifdef QUARNEL_SANITIZED_BUILD
constexpr auto kPromptAnswer = std::chrono::milliseconds(500);
#else
constexpr auto kPromptAnswer = std::chrono::milliseconds(100);
#endif

// Room for count more descriptors, or false when the system will not give them.
bool RoomForDescriptors(rlim_t count) {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return false;
    }
    if (limit.rlim_cur < count + 256 && limit.rlim_max >= count + 256) {
        limit.rlim_cur = count + 256;
        setrlimit(RLIMIT_NOFILE, &limit);
        getrlimit(RLIMIT_NOFILE, &limit);
    }
    return limit.rlim_cur >= count + 256;
}

TEST(ServiceSlowClients, AThousandHalfRequestsNeitherDelayOthersNorStay) {
    // The slow ones' ends and the service's: two descriptors each.
    if (!RoomForDescriptors(2200)) {
        GTEST_SKIP() << "fewer than 2,456 descriptors allowed";
    }
    const Bytes bytes = ServiceDb();
    service::ServerOptions options;
    options.threads = 2;
    options.requestTimeout = 2s;
    ServiceUnderTest service(service::DatabaseInMemory(bytes.data(), bytes.size(), "test.dat"), options);
    std::vector<std::unique_ptr<HttpConnection>> slow;
    for (int i = 0; i < 1000; ++i) {
        slow.push_back(std::make_unique<HttpConnection>(service.Port()));
        ASSERT_TRUE(slow.back()->Send("GET /v1/lookup/1.0.0.1 HTTP/1.1\r\nHost:")) << i;
    }
    // Once the service holds them all (and the connection that asks), a new client comes.
    const auto held = Clock::now() + 10s;
    while (HttpRequest(service.Port(), "GET", "/metrics").body.find("quarnel_http_connections 1001\n") ==
               std::string::npos &&
           Clock::now() < held) {
        std::this_thread::sleep_for(10ms);
    }
    const auto start = Clock::now();
    HttpConnection fresh(service.Port());
    ASSERT_TRUE(fresh.Send(kGood));
    EXPECT_EQ(fresh.Read().status, 200);
    const auto took = Clock::now() - start;
    EXPECT_LT(took, kPromptAnswer) << "a new client waited "
                                   << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";

    int closed = 0;
    for (auto& c : slow) {
        closed += c->ClosedWithin(4s) ? 1 : 0;
    }
    EXPECT_EQ(closed, 1000) << "the slow connections are closed after the request timeout";
    EXPECT_EQ(HttpRequest(service.Port(), "GET", "/healthz").status, 200);
}

TEST(ServiceSlowClients, ConnectionsBeyondTheLimitAreClosedAtOnce) {
    const Bytes bytes = ServiceDb();
    service::ServerOptions options;
    options.maxConnections = 8;
    ServiceUnderTest service(service::DatabaseInMemory(bytes.data(), bytes.size(), "test.dat"), options);
    std::vector<std::unique_ptr<HttpConnection>> held;
    for (int i = 0; i < 8; ++i) {
        held.push_back(std::make_unique<HttpConnection>(service.Port()));
        ASSERT_TRUE(held.back()->Send(kGood));
        ASSERT_EQ(held.back()->Read().status, 200) << i;
    }
    HttpConnection surplus(service.Port());
    surplus.Send(kGood);
    EXPECT_TRUE(surplus.ClosedWithin(2s)) << "the ninth connection is closed";
    for (auto& c : held) {
        ASSERT_TRUE(c->Send(kGood));
        EXPECT_EQ(c->Read().status, 200) << "those held go on being served";
    }
    held.pop_back();
    // A place is free again once a held connection has gone.
    const auto until = Clock::now() + 2s;
    int status = 0;
    while (status != 200 && Clock::now() < until) {
        status = HttpRequest(service.Port(), "GET", "/healthz").status;
    }
    EXPECT_EQ(status, 200);
}

// quarnel-cli serve on a database file, on an ephemeral port of 127.0.0.1.
class ServeProcess {
public:
    ServeProcess(const std::filesystem::path& db, const std::vector<std::string>& more = {}) {
        std::vector<std::string> args{"serve", "--db", db.string(), "--listen", "127.0.0.1:0", "--threads", "2"};
        args.insert(args.end(), more.begin(), more.end());
        m_program = std::make_unique<Program>(CliProgramPath(), args);
        m_port = PortOfListeningLine(m_program->ReadLine());
    }
    unsigned short Port() const { return m_port; }
    Program& Process() { return *m_program; }
    // Reads output lines until one holds text; false at the end or after 10 s of silence.
    bool SaysWithin(const std::string& text) {
        for (;;) {
            const std::string line = m_program->ReadLine();
            if (line.find(text) != std::string::npos) {
                return true;
            }
            if (line.size() >= 5 && line.find('>') == line.size() - 1) {
                return false; // "<end>" or "<no answer within 10 s>"
            }
        }
    }
    ~ServeProcess() {
        m_program->Signal(SIGKILL); // only when a test failed half way
    }

private:
    std::unique_ptr<Program> m_program;
    unsigned short m_port = 0;
};

TEST(ServiceProcess, RefusesADatabaseThatDoesNotOpenAndListensOnNothing) {
    TempDir dir;
    const auto empty = dir.Write("empty.dat", std::string_view());
    const ProgramRun run = RunCliProgram({"serve", "--db", empty.string(), "--listen", "127.0.0.1:0"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "quarnel-cli: cannot open database '" + empty.string() + "': the file is empty\n");
    const ProgramRun bad = RunCliProgram({"serve", "--db", empty.string(), "--listen", "localhost:80"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.out, "quarnel-cli: option '--listen': 'localhost' is no IP address\n");
}

TEST(ServiceProcess, ReloadsOnSighupAndARewriteAndStopsOnSigtermUnderLoad) {
    TempDir dir;
    const auto file = dir.Write("qqwry.dat", ServiceDb("甲"));
    ServeProcess serve(file);
    ASSERT_NE(serve.Port(), 0);
    const std::string before = HttpRequest(serve.Port(), "GET", "/v1/lookup/2.0.0.1").body;
    EXPECT_NE(before.find("美国甲"), std::string::npos) << before;

    // Rewritten in place (same size): served once it has settled.
    dir.Write("qqwry.dat", ServiceDb("乙"));
    EXPECT_TRUE(serve.SaysWithin("reloaded '" + file.string() + "' (the file changed): 3 entries"));
    EXPECT_NE(HttpRequest(serve.Port(), "GET", "/v1/lookup/2.0.0.1").body.find("美国乙"), std::string::npos);
    ASSERT_TRUE(serve.Process().Signal(SIGHUP));
    EXPECT_TRUE(serve.SaysWithin("reloaded '" + file.string() + "' (SIGHUP): 3 entries"));

    // Truncated in place, as `: > qqwry.dat` does: the reader in use answers on from its
    // own copy (a mapping would die of SIGBUS), and the empty file is refused.
    std::filesystem::resize_file(file, 0);
    EXPECT_TRUE(serve.SaysWithin("refused: cannot open database '" + file.string() + "': the file is empty"));
    EXPECT_NE(HttpRequest(serve.Port(), "GET", "/v1/lookup/2.0.0.1").body.find("美国乙"), std::string::npos);
    dir.Write("qqwry.dat", ServiceDb("丙"));
    EXPECT_TRUE(serve.SaysWithin("reloaded '" + file.string() + "' (the file changed): 3 entries"));
    EXPECT_NE(HttpRequest(serve.Port(), "GET", "/v1/lookup/2.0.0.1").body.find("美国丙"), std::string::npos);

    // SIGTERM while four clients loop: every answer that came is whole.
    std::atomic<bool> stop{false};
    std::atomic<int> whole{0};
    std::atomic<int> cut{0};
    std::vector<std::thread> clients;
    for (int t = 0; t < 4; ++t) {
        clients.emplace_back([&] {
            const auto until = Clock::now() + 10s;
            while (!stop && Clock::now() < until) {
                HttpConnection c(serve.Port());
                if (!c.Connected()) {
                    break; // no longer listening
                }
                for (int i = 0; i < 50; ++i) {
                    if (!c.Send(
                            "POST /v1/lookup HTTP/1.1\r\nHost: x\r\nContent-Length: 16\r\n\r\n1.0.0.1\n2.0.0.1\n")) {
                        break;
                    }
                    const HttpAnswer a = c.Read();
                    if (a.cut || (a.status != 0 && a.status != 200)) {
                        ++cut;
                    }
                    if (a.status == 0) {
                        break;
                    }
                    ++whole;
                }
            }
        });
    }
    const auto loaded = Clock::now() + 10s;
    while (whole < 200 && Clock::now() < loaded) {
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_GE(whole, 200) << "the clients got too few answers before SIGTERM";
    const auto signalled = Clock::now();
    ASSERT_TRUE(serve.Process().Signal(SIGTERM));
    serve.Process().ReadAll();
    const int status = serve.Process().Wait();
    const auto took = Clock::now() - signalled;
    stop = true;
    for (auto& c : clients) {
        c.join();
    }
    EXPECT_EQ(status, 0);
    EXPECT_LT(took, 6s);
    EXPECT_EQ(cut, 0) << "answers cut short";
}

} // namespace

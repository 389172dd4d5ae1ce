// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The service's interface through a real client over loopback: every route, its status,
// headers and body; the lookups exactly as `quarnel-cli lookup --json` prints them.
#include "http_client.h"
#include "large_db.h"
#include "run_command.h"
#include "service_db.h"
#include "service_fixture.h"

#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <sstream>
#include <thread>

using namespace quarnel;
using namespace quarnel::test;

namespace {

// Runs the service inside the test process on a database file in a temporary directory, sends it
// HTTP over loopback and compares status, headers and body with what is expected. The fixture
// writes the file before each test, and Load opens whatever m_file then names, so a test that
// wants another database must replace m_file before it calls Load. Expected answers are literal
// text for single lookups, and the output of the lookup command on the same file and input for
// bulk ones. Counters and the access log add up over a test, so they are checked after the
// requests they count. The address parser's test stands apart and starts no service.
class ServiceInterface : public ::testing::Test {
protected:
    void SetUp() override { m_file = m_dir.Write("qqwry.dat", m_bytes); }
    // The error detail is dropped here. The path is read at the time of the call, so a changed
    // m_file takes effect on the next Load.
    std::shared_ptr<const service::Database> Load() {
        LocatorError error{};
        return service::LoadDatabase(m_file.string(), &error);
    }
    // Kept after writing because the database route's "size" is compared with this length.
    Bytes m_bytes = ServiceDb();
    TempDir m_dir;
    std::filesystem::path m_file;
};

TEST_F(ServiceInterface, EachRouteAnswersAsDocumented) {
    ServiceUnderTest service(Load());
    ASSERT_TRUE(service.Listening());
    const unsigned short port = service.Port();
    const std::string json = "application/json; charset=utf-8";
    const std::string cnLookup = "{\"address\":\"1.0.0.7\",\"canonical\":\"1.0.0.7\",\"found\":true,\"country\":"
                                 "\"中国\",\"area\":\"电信\",\"location\":\"中国电信\"}\n";
    struct Case {
        const char* method;
        std::string target;
        int status;
        std::string type;
        std::string body; // "" where the body is checked apart
        // Left empty for every answer but a 405, which has to name the methods the route does
        // take.
        const char* allow = "";
    } cases[] = {
        {"GET", "/v1/lookup/1.0.0.7", 200, json, cnLookup},
        {"GET", "/v1/lookup/%31.0.0.%37", 200, json, cnLookup}, // percent-decoded first
        {"GET", "/v1/lookup/1.0.0.7?pretty=1", 200, json, cnLookup},
        {"GET", "/v1/lookup/2.0.0.1", 200, json,
         "{\"address\":\"2.0.0.1\",\"canonical\":\"2.0.0.1\",\"found\":true,\"country\":\"美国\",\"area\":\"\","
         "\"location\":\"美国\"}\n"},
        {"GET", "/v1/lookup/010.0.0.1", 200, json,
         "{\"address\":\"010.0.0.1\",\"canonical\":\"10.0.0.1\",\"found\":false,\"country\":null,\"area\":null,"
         "\"location\":\"未知数据\"}\n"},
        {"GET", "/v1/lookup/1.2.3", 400, json, "{\"error\":\"not an IPv4 address\",\"address\":\"1.2.3\"}\n"},
        {"GET", "/v1/lookup/", 400, json, "{\"error\":\"not an IPv4 address\",\"address\":\"\"}\n"},
        {"GET", "/v1/lookup/a%FFb%00", 400, json,
         "{\"error\":\"not an IPv4 address\",\"address\":\"a\uFFFDb\\u0000\"}\n"},
        {"GET", "/v1/lookup/1.0.0.1%2", 400, json, "{\"error\":\"bad percent escape\",\"address\":\"1.0.0.1%2\"}\n"},
        {"GET", "/healthz", 200, "text/plain; charset=utf-8", "ok\n"},
        {"GET", "/nowhere", 404, json, "{\"error\":\"not found\"}\n"},
        {"GET", "/v1/lookup", 405, json, "{\"error\":\"method not allowed\"}\n", "POST"},
        {"POST", "/v1/lookup/1.0.0.7", 405, json, "{\"error\":\"method not allowed\"}\n", "GET, HEAD"},
        {"DELETE", "/healthz", 405, json, "{\"error\":\"method not allowed\"}\n", "GET, HEAD"},
        {"PUT", "/v1/database", 405, json, "{\"error\":\"method not allowed\"}\n", "GET, HEAD"},
    };
    // Each GET case is sent a second time as HEAD, so it counts twice in the metrics read further
    // down.
    for (const auto& c : cases) {
        const HttpAnswer a = HttpRequest(port, c.method, c.target);
        EXPECT_EQ(a.status, c.status) << c.method << ' ' << c.target;
        EXPECT_EQ(a.Header("content-type"), c.type) << c.target;
        EXPECT_EQ(a.body, c.body) << c.method << ' ' << c.target;
        EXPECT_EQ(a.Header("allow"), c.allow) << c.method << ' ' << c.target;
        EXPECT_EQ(a.Header("access-control-allow-origin"), "") << "no CORS header unless asked for";
        EXPECT_FALSE(a.Header("date").empty()) << c.target;
        // HEAD: the same status and headers, no body.
        if (std::string(c.method) == "GET") {
            const HttpAnswer h = HttpRequest(port, "HEAD", c.target);
            EXPECT_EQ(h.status, c.status) << "HEAD " << c.target;
            // The length is that of the body GET would have sent, in bytes: "ok\n" gives 3, and
            // each Chinese character in a lookup counts as three.
            EXPECT_EQ(h.Header("content-length"), std::to_string(c.body.size())) << "HEAD " << c.target;
        }
    }

    const HttpAnswer db = HttpRequest(port, "GET", "/v1/database");
    EXPECT_EQ(db.status, 200);
    // Everything up to the loading time is known beforehand and compared literally. The entry
    // count and size come from the fixture's database.
    const std::string prefix = "{\"path\":\"" + m_file.string() +
                               "\",\"entries\":3,\"size\":" + std::to_string(m_bytes.size()) +
                               ",\"version\":\"测试数据版本\",\"loaded_at\":\"";
    EXPECT_EQ(db.body.substr(0, prefix.size()), prefix);
    // The time itself varies, so only its shape is checked: 19 characters as in
    // 2000-01-01T00:00:00, then the four characters Z, quote, brace and newline, 23 in all.
    EXPECT_TRUE(db.body.size() == prefix.size() + 23 && db.body.substr(prefix.size() + 19) == "Z\"}\n") << db.body;

    const HttpAnswer metrics = HttpRequest(port, "GET", "/metrics");
    EXPECT_EQ(metrics.status, 200);
    EXPECT_EQ(metrics.Header("content-type"), "text/plain; version=0.0.4; charset=utf-8");
    // The counts follow from the table with its HEAD repeats. 404 is /nowhere twice. 405 is
    // /v1/lookup twice plus POST, DELETE and PUT once each. Lookups are the five cases with a
    // valid address, twice each, so 10: an address not found counts, a malformed one does not.
    // Adding a case to the table changes these numbers. The +Inf line stops before its value,
    // which is left open.
    for (const char* line :
         {"quarnel_http_requests_total{code=\"404\"} 2\n", "quarnel_http_requests_total{code=\"405\"} 5\n",
          "quarnel_database_reloads_total{result=\"ok\"} 0\n", "quarnel_database_reloads_total{result=\"failed\"} 0\n",
          "quarnel_database_entries 3\n", "# TYPE quarnel_http_request_duration_seconds histogram\n",
          "quarnel_http_request_duration_seconds_bucket{le=\"+Inf\"} ", "quarnel_lookups_total 10\n"}) {
        EXPECT_NE(metrics.body.find(line), std::string::npos) << line << " in\n" << metrics.body;
    }
}

TEST_F(ServiceInterface, PostAnswersEveryLineAsLookupJsonPrintsIt) {
    // A database large enough for the fast search, which a service builds at once, and
    // lines of every kind: addresses in ranges, in gaps, no addresses, CR LF and LF,
    // empty lines, bytes that are not UTF-8, a last line without a line end.
    std::vector<Range> ranges;
    m_bytes = LargeDb(3000, 5, &ranges);
    // The command and the service both open this file, so their answers can be compared byte for
    // byte.
    m_file = m_dir.Write("large.dat", m_bytes);
    // A fixed seed gives the same body on every run, so a failure can be repeated.
    std::mt19937 rng(3);
    std::string body;
    for (int i = 0; i < 3000; ++i) {
        const Range& r = ranges[rng() % ranges.size()];
        char text[16];
        // Both ends belong to the range, hence the + 1: a range from 10 to 14 has 5 addresses, and
        // the offset runs from 0 to 4.
        FormatAddress(r.start + static_cast<std::uint32_t>(rng() % (r.end - r.start + 1)), text);
        // Five of the eight values give one special kind of line each; the other three give a
        // plain address.
        switch (rng() % 8) {
        case 0: body += "\r\n"; break;
        case 1: body += std::string(text) + "\r\n"; break;
        case 2: body += " " + std::string(text) + "\n"; break;
        case 3: body += "not\xC0 an address\n"; break;
        case 4:
            // The first address past the range, which may fall in a gap or start the next range.
            // It overwrites the address drawn above.
            FormatAddress(r.end + 1, text);
            body += std::string(text) + "\n";
            break;
        default: body += std::string(text) + "\n"; break;
        }
    }
    // The lowest and the highest address, with an empty line between them.
    body += "0.0.0.0\n\n255.255.255.255";
    // The lines that are no address, or are not found, must not make the command fail; without its
    // output there is nothing to compare with.
    const CliResult expected = RunCommand({"lookup", "--db", m_file.string(), "--json"}, body);
    ASSERT_EQ(expected.status, 0);

    ServiceUnderTest service(Load());
    const HttpAnswer a = HttpRequest(service.Port(), "POST", "/v1/lookup", body, "Content-Type: text/plain\r\n");
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.Header("content-type"), "application/x-ndjson");
    EXPECT_EQ(a.body, expected.out);

    // The same, chunked, and an empty body.
    std::string chunked = "POST /v1/lookup HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n";
    // Cutting every 4000 bytes takes no heed of line ends, so a line may be split between two
    // chunks and has to be joined again.
    for (std::size_t at = 0; at < body.size(); at += 4000) {
        const std::string piece = body.substr(at, 4000);
        char size[16];
        // Chunk sizes are hexadecimal: a full piece of 4000 bytes is announced as fa0.
        std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
        chunked += size + piece + "\r\n";
    }
    // A chunk of size zero ends the body. No piece above can be empty, so it comes just once.
    chunked += "0\r\n\r\n";
    HttpConnection c(service.Port());
    ASSERT_TRUE(c.Send(chunked));
    EXPECT_EQ(c.Read().body, expected.out);
    EXPECT_EQ(HttpRequest(service.Port(), "POST", "/v1/lookup", "").body, "");

    // A client that waits to be told to send its body.
    HttpConnection asking(service.Port());
    ASSERT_TRUE(asking.Send("POST /v1/lookup HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\nContent-Length: " +
                            std::to_string(body.size()) + "\r\n\r\n"));
    // The interim answer is taken off the connection before the body goes out, so that the next
    // Read gets the final one.
    EXPECT_EQ(asking.Read(true).status, 100);
    ASSERT_TRUE(asking.Send(body));
    EXPECT_EQ(asking.Read().body, expected.out);

    // An answer of some megabytes to a client that reads it only later: the service
    // writes what the socket takes, and the rest when it can.
    std::string many;
    std::string manyExpected;
    for (int i = 0; i < 25; ++i) {
        many += body + "\n";
        manyExpected += expected.out;
    }
    HttpConnection slow(service.Port());
    ASSERT_TRUE(slow.Send("POST /v1/lookup HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(many.size()) +
                          "\r\n\r\n" + many));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const HttpAnswer big = slow.Read(false, std::chrono::seconds(20));
    EXPECT_EQ(big.status, 200);
    EXPECT_EQ(big.body.size(), manyExpected.size());
    // Compared as a plain truth value, so a mismatch does not print megabytes of text.
    EXPECT_TRUE(big.body == manyExpected);
}

TEST_F(ServiceInterface, KeepAliveHttp10Ipv6CorsIdleTimeoutAndAccessLog) {
    service::ServerOptions options;
    // Port 0 lets the system choose a free port. The order matters: the IPv6 address is looked up
    // below as the second URL.
    options.listen = {{"127.0.0.1", 0}, {"::1", 0}};
    options.corsOrigin = "https://example.test";
    options.idleTimeout = std::chrono::milliseconds(300);
    options.accessLog = (m_dir.path() / "access.log").string();
    ServiceUnderTest service(Load(), options);
    ASSERT_TRUE(service.Listening());

    // Keep-alive: three requests on one connection, answered in turn.
    HttpConnection c(service.Port());
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(c.Send("GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n"));
        const HttpAnswer a = c.Read();
        EXPECT_EQ(a.status, 200) << i;
        EXPECT_EQ(a.Header("access-control-allow-origin"), "https://example.test");
    }
    // HTTP/1.0: answered, then closed.
    HttpConnection old(service.Port());
    // HTTP/1.0 needs no Host header, and its connections close after the answer unless the client
    // asks otherwise.
    ASSERT_TRUE(old.Send("GET /v1/lookup/1.0.0.1 HTTP/1.0\r\n\r\n"));
    const HttpAnswer a = old.Read();
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.body.substr(0, 23), "{\"address\":\"1.0.0.1\",\"c");
    EXPECT_TRUE(old.ClosedWithin(std::chrono::seconds(2)));

    // The second listening address is IPv6 loopback.
    const std::string url = service.Server().Urls().at(1);
    ASSERT_EQ(url.substr(0, 12), "http://[::1]");
    HttpConnection v6(static_cast<unsigned short>(std::stoul(url.substr(url.rfind(':') + 1))), true);
    ASSERT_TRUE(v6.Send("GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n"));
    EXPECT_EQ(v6.Read().body, "ok\n");

    // A kept-alive connection that sends nothing more is closed after the idle timeout.
    EXPECT_TRUE(c.ClosedWithin(std::chrono::seconds(2)));

    // One line per request in the common log format; a request the parser refused has
    // no request line to show.
    HttpConnection bad(service.Port());
    // A control byte in the target makes the request line invalid.
    ASSERT_TRUE(bad.Send("GET /\x01 HTTP/1.1\r\n\r\n"));
    EXPECT_EQ(bad.Read().status, 400);
    // Stopped before the log is read, so no further request can add to it.
    service.Stop();
    const std::string log = ReadFile(m_dir.path() / "access.log");
    // Inside the quoted request, a quote or backslash may appear only as an escape such as \x22,
    // so a client cannot end the field early.
    const std::regex line(
        R"(^(127\.0\.0\.1|::1) - - \[\d\d/[A-Z][a-z]{2}/\d{4}:\d\d:\d\d:\d\d \+0000\] "([^"\\]|\\x[0-9A-F]{2})*" \d{3} \d+$)");
    std::istringstream lines(log);
    int count = 0;
    for (std::string l; std::getline(lines, l); ++count) {
        EXPECT_TRUE(std::regex_match(l, line)) << l;
    }
    // Three kept-alive requests, one over HTTP/1.0, one over IPv6 and the refused one. The idle
    // close adds no line.
    EXPECT_EQ(count, 6) << log;
    // The 3 is the size of the body "ok\n" in bytes.
    EXPECT_NE(log.find("] \"GET /healthz HTTP/1.1\" 200 3\n"), std::string::npos) << log;
    EXPECT_NE(log.find("] \"GET /v1/lookup/1.0.0.1 HTTP/1.0\" 200 "), std::string::npos) << log;
    EXPECT_NE(log.find("] \"-\" 400 "), std::string::npos) << log;
}

TEST(ServiceListenAddress, ParsesTheTwoFormsAndRefusesTheRest) {
    struct Case {
        const char* text;
        bool ok;
        const char* host;
        unsigned short port;
    } cases[] = {
        {"127.0.0.1:8080", true, "127.0.0.1", 8080},
        {"[::1]:0", true, "::1", 0},
        {"0.0.0.0:65535", true, "0.0.0.0", 65535},
        {"::1:8080", false, "", 0},
        {"[127.0.0.1]:80", false, "", 0},
        {"127.0.0.1", false, "", 0},
        {"127.0.0.1:65536", false, "", 0},
        {"127.0.0.1:-1", false, "", 0},
        {"localhost:80", false, "", 0},
        {"[::1]8080", false, "", 0},
        {"127.0.0.1:", false, "", 0},
    };
    // Host and port are compared only for accepted texts. The refused ones include an IPv6 address
    // without brackets, an IPv4 address within them, a host name, and 65536, one above the highest
    // port.
    for (const auto& c : cases) {
        service::ListenAddress address;
        std::string error;
        EXPECT_EQ(service::ParseListenAddress(c.text, &address, &error), c.ok) << c.text << ": " << error;
        if (c.ok) {
            EXPECT_EQ(address.host, c.host) << c.text;
            EXPECT_EQ(address.port, c.port) << c.text;
        }
    }
}

} // namespace

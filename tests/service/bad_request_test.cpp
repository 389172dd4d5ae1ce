// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// Requests that a client should never send, over raw sockets: each gets its answer (or
// the connection closed, where there is nothing to answer), and after each the service
// still answers a good request.
#include "http_client.h"
#include "service_db.h"
#include "service_fixture.h"

#include <gtest/gtest.h>

using namespace quarnel;
using namespace quarnel::test;
using namespace std::chrono_literals;
using namespace std::string_literals;

namespace {

// A complete request whose answer is 200, sent after the bad ones to show that the service still
// works.
const std::string kGood = "GET /v1/lookup/1.0.0.1 HTTP/1.1\r\nHost: x\r\n\r\n";

TEST(ServiceBadRequests, EachGetsItsAnswerAndTheServiceGoesOn) {
    const Bytes bytes = ServiceDb();
    service::ServerOptions options;
    // Short, so that a request whose body never arrives in full is given up well within the 3
    // seconds the test waits.
    options.requestTimeout = 1s;
    ServiceUnderTest service(service::DatabaseInMemory(bytes.data(), bytes.size(), "test.dat"), options);
    ASSERT_TRUE(service.Listening());

    const std::string mib(std::size_t{1} << 20, 'x');
    std::string manyLines;
    // 100001 line ends are one over the line limit but only about a tenth of the 1 MiB body limit,
    // so the 413 comes from the count of lines.
    for (int i = 0; i < 100001; ++i) {
        manyLines += "\n";
    }
    struct Case {
        const char* name;
        // Holds its own length, because one request has a NUL inside: its s literal keeps the
        // bytes after the NUL, which a plain literal would lose.
        std::string request;
        int status;         // 0: closed without an answer
        bool closes = true; // the connection is closed after the answer
        bool halfClose = false;
    } cases[] = {
        {"no method", " / HTTP/1.1\r\n\r\n", 400},
        {"no version", "GET /healthz\r\n\r\n", 400},
        {"a version that is none", "GET /healthz HTTP/9.9x\r\n\r\n", 400},
        {"garbage", "\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03\r\n\r\n", 400},
        {"bare LF line ends", "GET /healthz HTTP/1.1\nHost: x\n\n", 400},
        {"a header without a colon", "GET /healthz HTTP/1.1\r\nHost x\r\n\r\n", 400},
        {"a URI over 16 KiB", "GET /v1/lookup/" + std::string(17000, '1') + " HTTP/1.1\r\n\r\n", 414},
        {"headers over 16 KiB", "GET /healthz HTTP/1.1\r\nX-Big: " + std::string(17000, 'a') + "\r\n\r\n", 431},
        {"a body over 1 MiB",
         "POST /v1/lookup HTTP/1.1\r\nContent-Length: " + std::to_string(mib.size() + 1) + "\r\n\r\n" + mib + "x", 413},
        {"more than 100000 lines", "POST /v1/lookup HTTP/1.1\r\nContent-Length: 100001\r\n\r\n" + manyLines, 413,
         false},
        {"an absurd Content-Length", "POST /v1/lookup HTTP/1.1\r\nContent-Length: 99999999999999999999\r\n\r\n", 400},
        {"a Content-Length over the limit", "POST /v1/lookup HTTP/1.1\r\nContent-Length: 2000000\r\n\r\n", 413},
        {"two Content-Lengths", "POST /v1/lookup HTTP/1.1\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\nab", 400},
        {"a Content-Length that claims more than comes",
         "POST /v1/lookup HTTP/1.1\r\nContent-Length: 100\r\n\r\n1.0.0.1", 0},
        {"a broken chunk", "POST /v1/lookup HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n1.0.0.1\r\n0\r\n\r\n",
         400},
        {"a chunk longer than it says",
         "POST /v1/lookup HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n1.0.0.1\r\n0\r\n\r\n", 400},
        {"a NUL in the path", "GET /v1/lookup/1.0.0.1\0 HTTP/1.1\r\n\r\n"s, 400},
        {"a space inside the path", "GET /v1/lookup/1.0 .0.1 HTTP/1.1\r\n\r\n", 400},
        {"half a request, then the end", "GET /v1/lookup/1.0", 0, true, true},
        {"a bad percent escape", "GET /v1/lookup/%zz HTTP/1.1\r\nHost: x\r\n\r\n", 400, false},
        {"non-UTF-8 bytes in the path", "GET /v1/lookup/\xff\xfe HTTP/1.1\r\nHost: x\r\n\r\n", 400, false},
    };
    for (const auto& c : cases) {
        HttpConnection bad(service.Port());
        ASSERT_TRUE(bad.Connected());
        // The result is not checked: the service may answer and close before it has taken the
        // whole of a request that is too large.
        bad.Send(c.request);
        if (c.halfClose) {
            // Ends the sending side alone, so the test can still see the service close the
            // connection.
            bad.ShutdownSend();
        }
        if (c.status != 0) {
            const HttpAnswer a = bad.Read(false, 3s);
            EXPECT_EQ(a.status, c.status) << c.name;
        }
        if (c.closes) {
            EXPECT_TRUE(bad.ClosedWithin(3s)) << c.name << ": the connection is closed";
        } else {
            // The same connection must answer again. That works only if the service took the
            // refused request to its exact end; bytes left over would be read as the start of this
            // one.
            ASSERT_TRUE(bad.Send(kGood));
            EXPECT_EQ(bad.Read().status, 200) << c.name << ": the connection goes on";
        }
        // A new connection shows that the service itself, and not just the old connection, goes
        // on.
        HttpConnection good(service.Port());
        ASSERT_TRUE(good.Send(kGood));
        EXPECT_EQ(good.Read().status, 200) << "after " << c.name;
    }
}

TEST(ServiceBadRequests, PipelinedAndHalfClosedRequestsAreAnsweredInOrder) {
    const Bytes bytes = ServiceDb();
    ServiceUnderTest service(service::DatabaseInMemory(bytes.data(), bytes.size(), "test.dat"));
    HttpConnection c(service.Port());
    ASSERT_TRUE(c.Send("GET /v1/lookup/1.0.0.1 HTTP/1.1\r\nHost: x\r\n\r\n"
                       "POST /v1/lookup HTTP/1.1\r\nHost: x\r\nContent-Length: 8\r\n\r\n2.0.0.1\n"
                       "HEAD /healthz HTTP/1.1\r\nHost: x\r\n\r\n"
                       "GET /nowhere HTTP/1.1\r\nHost: x\r\n\r\n"));
    c.ShutdownSend(); // the answers still come
    const HttpAnswer first = c.Read();
    EXPECT_EQ(first.status, 200);
    // 21 characters reach just past the comma after the address, enough to tell which request this
    // answers.
    EXPECT_EQ(first.body.substr(0, 21), "{\"address\":\"1.0.0.1\",");
    const HttpAnswer second = c.Read();
    EXPECT_EQ(second.status, 200);
    EXPECT_EQ(second.body.substr(0, 21), "{\"address\":\"2.0.0.1\",");
    // The answer to HEAD names a length of 3 but carries no body. A reader that waited for those
    // bytes would take them from the 404 that follows.
    const HttpAnswer third = c.Read(true);
    EXPECT_EQ(third.status, 200);
    EXPECT_EQ(third.Header("content-length"), "3");
    EXPECT_EQ(c.Read().status, 404);
    // The client has ended its side, so after the last answer nothing more can come and the
    // service closes.
    EXPECT_TRUE(c.ClosedWithin(2s));
}

} // namespace

// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The head that the service writes for an answer: byte for byte what Beast's serializer
// writes for a response with the same fields, in every combination the service sends.
#include "response.h"

#include <boost/beast/http.hpp>
#include <gtest/gtest.h>

#include <sstream>

namespace http = boost::beast::http;
using quarnel::service::AppendResponseHead;
using quarnel::service::ResponseHead;

namespace {

// Builds each answer twice, once as a Beast response streamed to text and once through
// AppendResponseHead with the body added after it, and compares the two strings. The nested loops
// cross seven statuses, two versions, keep-alive on and off, Allow and origin each present or
// absent, and three bodies, which makes 336 pairs. Beast is the reference, so a difference in
// field order, spacing or reason phrase fails here.
TEST(ServiceResponse, HeadIsWhatBeastWrites) {
    const std::string date = "Sat, 19 Dec 2026 10:11:12 GMT";
    for (const unsigned status : {200u, 400u, 404u, 405u, 413u, 414u, 431u}) {
        for (const unsigned version : {10u, 11u}) {
            for (const bool keepAlive : {true, false}) {
                for (const std::string_view allow : {"", "GET, HEAD"}) {
                    for (const std::string_view origin : {"", "https://app.example"}) {
                        for (const std::string_view body : {"", "ok\n", "{\"error\":\"not found\"}\n"}) {
                            http::response<http::string_body> beast;
                            beast.result(static_cast<http::status>(status));
                            beast.version(version);
                            beast.set(http::field::content_type, "application/json; charset=utf-8");
                            // An empty string stands for a field that is not sent; set() with an
                            // empty value would still write a line for it.
                            if (!allow.empty()) {
                                beast.set(http::field::allow, allow);
                            }
                            beast.body() = std::string(body);
                            // Beast writes fields in the order they are added, so the order of
                            // these calls is the order the head must follow.
                            beast.set(http::field::date, date);
                            if (!origin.empty()) {
                                beast.set(http::field::access_control_allow_origin, origin);
                            }
                            // Adds a Connection field only where the choice differs from the
                            // version's default: close for 11, keep-alive for 10.
                            beast.keep_alive(keepAlive);
                            // Must come after the body is set, since Content-Length is taken from
                            // it; an empty body gives 0.
                            beast.prepare_payload();
                            std::ostringstream written;
                            written << beast;

                            ResponseHead head;
                            head.status = status;
                            head.version = version;
                            head.contentType = "application/json; charset=utf-8";
                            head.allow = allow;
                            head.date = date;
                            head.corsOrigin = origin;
                            head.keepAlive = keepAlive;
                            head.contentLength = body.size();
                            std::string ours;
                            AppendResponseHead(&ours, head);
                            ours += body;
                            EXPECT_EQ(ours, written.str())
                                << status << " HTTP/" << version << " keep-alive " << keepAlive << " allow '" << allow
                                << "' origin '" << origin << "'";
                        }
                    }
                }
            }
        }
    }
}

} // namespace

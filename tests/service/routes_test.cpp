// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The lookup routes once the reader has its fast search: answers are then written from
// the UTF-8 forms that the reader keeps of its texts, and must be byte for byte the
// answers converted from the texts themselves, whatever bytes the texts hold.
#include "db_assembler.h"
#include "lookup_json.h"
#include "routes.h"
#include "service_db.h"

#include <gtest/gtest.h>

using namespace quarnel;
using namespace quarnel::test;

namespace {

std::string Dotted(std::uint32_t address) {
    return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 255) + "." +
           std::to_string((address >> 8) & 255) + "." + std::to_string(address & 255);
}

TEST(ServiceRoutes, AnswersFromTheReadersUtf8FormsAsFromTheTexts) {
    // Texts whose parts do not convert each as part of the whole, and texts that JSON
    // escapes, among plain ones: enough ranges for the reader to build its fast search.
    const std::vector<std::pair<std::string, std::string>> tricky = {
        {Gbk("中") + "\xD6", "\xD0"},                // the country ends in a lead byte that the area completes
        {"\x80" + Gbk("美国"), Gbk("电信")},         // a byte that is no lead byte
        {"\x81\x7F", Gbk("电信")},                   // a lead byte with a bad trail byte
        {Gbk("中国") + "\xFF", "x"},                 // a byte that no character starts
        {"\"q\\" + Gbk("国"), "\x01\t" + Gbk("区")}, // characters that JSON escapes
        {"", Gbk("北京")},                           // an empty country
        {Gbk("新疆"), ""},                           // an empty area
        {"abc", "def"},                              // ASCII only
    };
    std::vector<Range> ranges;
    for (std::uint32_t i = 0; i < 600; ++i) {
        const std::uint32_t start = Ip(10, 0, 0, 0) + i * 256;
        const auto& texts = i < tricky.size() ? tricky[i] : std::pair(Gbk("省") + std::to_string(i), Gbk("市"));
        ranges.push_back({start, start + 255, texts.first, texts.second});
    }
    const Bytes bytes = InlineDb(ranges);
    const auto database = service::DatabaseInMemory(bytes.data(), bytes.size(), "routes");
    ASSERT_TRUE(database);

    service::ReplyScratch scratch;
    std::string body;
    std::string expectedAll;
    // Until the fast search is built and twice after: the answers before are made by
    // conversion, those after from the reader's forms (made on the first round, read
    // back on the second).
    int roundsAfter = 0;
    for (int round = 0; roundsAfter < 2; ++round) {
        ASSERT_LT(round, 50) << "the reader never built its fast search";
        const bool last = database->locator.GetFastSearch() && ++roundsAfter == 2;
        for (std::uint32_t i = 0; i < ranges.size(); ++i) {
            const std::string address = Dotted(ranges[i].start + static_cast<std::uint32_t>(round) % 256);
            LocationParts parts;
            GetLocationParts(database->locator, address.c_str(), &parts);
            AnswerTails converted(AnswerTails::Form::Json);
            std::string expected;
            AppendLookupJson(&expected, address, converted, LocationView::Of(parts));
            const service::Reply reply =
                service::Route(service::Method::Get, "/v1/lookup/" + address, "", *database, scratch);
            ASSERT_EQ(reply.body, expected) << "round " << round << ", range " << i;
            if (last) {
                body += address + "\n";
                expectedAll += expected;
            }
        }
    }
    // What the conversion gives for the first text, as a check of the comparison itself.
    const service::Reply first = service::Route(service::Method::Get, "/v1/lookup/10.0.0.1", "", *database, scratch);
    EXPECT_EQ(first.body,
              "{\"address\":\"10.0.0.1\",\"canonical\":\"10.0.0.1\",\"found\":true,\"country\":\"中\xEF\xBF\xBD\","
              "\"area\":\"\xEF\xBF\xBD\",\"location\":\"中中\"}\n");
    // A POST answers every line the same way.
    const service::Reply posted = service::Route(service::Method::Post, "/v1/lookup", body, *database, scratch);
    EXPECT_EQ(posted.body, expectedAll);
}

} // namespace

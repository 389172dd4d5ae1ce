// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The CSV reader of the builder: fields after RFC 4180, rows into ranges, address
// fields, encodings, and every input error with its line.
#include "csv_reader.h"
#include "db_assembler.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace quarnel::builder;
using quarnel::test::Ip;

namespace {

// Drains a reader over the text and returns its rows; with lines given, it also collects the line
// at which each row starts. The tests below use it wherever the input must be read without error.
std::vector<std::vector<std::string>> Rows(const std::string& text, std::vector<std::size_t>* lines = nullptr) {
    std::istringstream in(text);
    CsvReader reader(in);
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> fields;
    std::size_t line = 0;
    CsvProblem problem;
    while (reader.Next(&fields, &line, &problem)) {
        // The row is copied, because the next call fills the same fields again.
        rows.push_back(fields);
        if (lines) {
            lines->push_back(line);
        }
    }
    // Next returns false at the end of the input and on an error alike, so only the problem tells
    // the two apart. EXPECT is used, since ASSERT would need a function that returns void.
    EXPECT_EQ(problem.error, CsvError::None) << text;
    return rows;
}

using Fields = std::vector<std::vector<std::string>>;

TEST(CsvReader, SplitsFieldsAsRfc4180) {
    // The byte order mark stands in a literal of its own: a hex escape takes every hex digit that
    // follows, so the 'a' after \xBF would join the escape. Blank lines give no row, even with
    // spaces in them, while spaces around a field belong to it. A comma at the end adds an empty
    // field, so "a,,c," has four.
    const struct {
        const char* text;
        Fields rows;
    } cases[] = {
        {"a,b,c\n", {{"a", "b", "c"}}},
        {"a,b,c", {{"a", "b", "c"}}},
        {"a,b,c\r\nd,e,f\r\n", {{"a", "b", "c"}, {"d", "e", "f"}}},
        {"\"a,b\",\"say \"\"hi\"\"\",\"\"\n", {{"a,b", "say \"hi\"", ""}}},
        {"a,,c,\n", {{"a", "", "c", ""}}},
        {"\n\n  \na,b,c\n\r\n\n", {{"a", "b", "c"}}},
        {"\"two\nlines\",x,y\n", {{"two\nlines", "x", "y"}}},
        {"\xEF\xBB\xBF"
         "a,b,c\n",
         {{"a", "b", "c"}}},
        {" a , b ,c\n", {{" a ", " b ", "c"}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Rows(c.text), c.rows) << "input: " << c.text;
    }
}

TEST(CsvReader, ARowsLineIsWhereItStarts) {
    std::vector<std::size_t> lines;
    Rows("\na,b,c\n\"x\ny\",1,2\nd,e,f\n", &lines);
    EXPECT_EQ(lines, (std::vector<std::size_t>{2, 3, 5}));
}

TEST(CsvReader, AddressFields) {
    // Blanks around the field are dropped, but not inside it, and leading zeros stay decimal: 010
    // is 10, not octal 8. A plain number is the whole address, so 16777216, which is 2^24, is
    // 1.0.0.0. 4294967296 is one above the largest, and the twenty nines overflow 64 bits as well.
    const struct {
        const char* text;
        bool ok;
        std::uint32_t address;
    } cases[] = {
        {"1.2.3.4", true, Ip(1, 2, 3, 4)},
        {"0.0.0.0", true, 0},
        {"255.255.255.255", true, 0xFFFFFFFFu},
        {"010.0.0.1", true, Ip(10, 0, 0, 1)},
        {" 1.2.3.4\t", true, Ip(1, 2, 3, 4)},
        {"16777216", true, Ip(1, 0, 0, 0)},
        {"0", true, 0},
        {"4294967295", true, 0xFFFFFFFFu},
        {"4294967296", false, 0},
        {"99999999999999999999", false, 0},
        {"1.2.3", false, 0},
        {"1.2.3.256", false, 0},
        {"1.2.3.4.5", false, 0},
        {"1. 2.3.4", false, 0},
        {"+1.2.3.4", false, 0},
        {"-1", false, 0},
        {"", false, 0},
        {"0x10", false, 0},
        {"1.2.3.4x", false, 0},
    };
    for (const auto& c : cases) {
        // No case expects 12345, so a parser that reports success without storing an address
        // fails. After a refusal the value is left unchecked.
        std::uint32_t address = 12345;
        EXPECT_EQ(ParseAddressField(c.text, &address), c.ok) << "'" << c.text << "'";
        if (c.ok) {
            EXPECT_EQ(address, c.address) << "'" << c.text << "'";
        }
    }
}

// Reads a text through ReadRangesCsv and hands back its result. The count of replaced characters
// goes to a local first, so callers that don't need it may leave the pointer out.
bool Read(const std::string& text, std::vector<BuildRange>* ranges, CsvProblem* problem, CsvReadOptions options = {},
          std::size_t* replaced = nullptr) {
    std::istringstream in(text);
    std::size_t count = 0;
    const bool ok = ReadRangesCsv(in, options, ranges, &count, problem);
    if (replaced) {
        *replaced = count;
    }
    return ok;
}

TEST(CsvRanges, ReadsRowsIntoRangesInCodePage936) {
    std::vector<BuildRange> ranges;
    CsvProblem problem;
    ASSERT_TRUE(Read("Start,End,Country,Area\n"
                     "1.0.0.0,1.0.0.255,中国,北京市\n"
                     "\n"
                     "33554432,33554687,\"中国, 上海\"\n"
                     "3.0.0.0,3.0.0.0,,\n",
                     &ranges, &problem))
        << DescribeProblem(problem);
    ASSERT_EQ(ranges.size(), 3u);
    EXPECT_EQ(ranges[0].start, Ip(1, 0, 0, 0));
    EXPECT_EQ(ranges[0].end, Ip(1, 0, 0, 255));
    EXPECT_EQ(ranges[0].country, quarnel::test::kChina);
    EXPECT_EQ(ranges[0].area, quarnel::test::kBeijing);
    EXPECT_EQ(ranges[0].line, 2u);
    EXPECT_EQ(ranges[1].start, Ip(2, 0, 0, 0));
    // The comma inside the quotes stays in the text; only the characters are converted, 上海 to C9
    // CF BA A3.
    EXPECT_EQ(ranges[1].country, quarnel::test::kChina + ", \xC9\xCF\xBA\xA3");
    EXPECT_EQ(ranges[1].area, "");
    EXPECT_EQ(ranges[1].line, 4u);
    EXPECT_EQ(ranges[2].country, "");
    EXPECT_EQ(ranges[2].area, "");
}

TEST(CsvRanges, GbkTextsAreTakenAsTheyStand) {
    std::vector<BuildRange> ranges;
    CsvProblem problem;
    CsvReadOptions options;
    options.encoding = quarnel::Encoding::Gbk;
    // 0xFF is never a second byte in GBK, so B1 FF would not survive a check or a conversion.
    // There is no header here: the first row is data.
    ASSERT_TRUE(Read("1,2,\xD6\xD0\xB9\xFA,\xB1\xFF\n", &ranges, &problem, options));
    EXPECT_EQ(ranges[0].country, "\xD6\xD0\xB9\xFA");
    EXPECT_EQ(ranges[0].area, "\xB1\xFF") << "bytes pass unchanged, so a gbk dump builds back exactly";
}

TEST(CsvRanges, ReplaceSubstitutesAndCounts) {
    std::vector<BuildRange> ranges;
    CsvProblem problem;
    CsvReadOptions options;
    options.replace = true;
    std::size_t replaced = 0;
    // Each character gives one '?', not one for each of its four UTF-8 bytes. The three counted
    // are one in the first country, one in the first area and one in the second country.
    ASSERT_TRUE(Read("1,2,中😀国,😀\n3,4,😀\n", &ranges, &problem, options, &replaced));
    EXPECT_EQ(ranges[0].country, "\xD6\xD0?\xB9\xFA");
    EXPECT_EQ(ranges[0].area, "?");
    EXPECT_EQ(ranges[1].country, "?");
    EXPECT_EQ(replaced, 3u) << "counted at every occurrence";
}

TEST(CsvRanges, EveryInputErrorNamesItsLine) {
    const struct {
        const char* text;
        std::size_t line;
        const char* message;
    } cases[] = {
        {"start,end,country\n1,2\n", 2,
         "a row needs 3 or 4 fields: start, end, country and an optional area (found 2)"},
        {"1,2,a,b,c\n", 1, "a row needs 3 or 4 fields: start, end, country and an optional area (found 5)"},
        {"1,2,a\n\n1.2.3,5,a\n", 3,
         "not an address (a dotted quad or a decimal number up to 4294967295) (start '1.2.3')"},
        {"1,x,a\n", 1, "not an address (a dotted quad or a decimal number up to 4294967295) (end 'x')"},
        {"1,2,a\n3,4,\"open\n\n", 2, "a quoted field is not closed"},
        {"1,2,a\"b\n", 1, "a quote inside an unquoted field (quote the field and double the quote)"},
        {"1,2,\"a\"b\n", 1, "text after the closing quote of a field"},
        {"1,2,a\n1,2,\xB1\xB1\n", 2, "a text is not valid UTF-8 (country text)"},
        {"1,2,a,中😀\n", 1,
         "a text holds a character that code page 936 lacks (--replace-unmappable substitutes '?') (area text)"},
    };
    for (const auto& c : cases) {
        std::vector<BuildRange> ranges;
        CsvProblem problem;
        EXPECT_FALSE(Read(c.text, &ranges, &problem)) << c.text;
        EXPECT_EQ(problem.line, c.line) << c.text;
        EXPECT_EQ(DescribeProblem(problem), c.message) << c.text;
    }
}

TEST(CsvRanges, InvalidUtf8IsAnErrorEvenWithReplace) {
    CsvReadOptions options;
    // The option covers only valid characters that the code page lacks; malformed bytes stay an
    // error.
    options.replace = true;
    // Overlong two- and three-byte forms, a surrogate, a code point above U+10FFFF, a lone
    // continuation byte, a sequence cut by the end of its field.
    for (const char* text : {"1,2,\xC0\x80\n", "1,2,\xE0\x80\xAF\n", "1,2,\xED\xA0\x80\n", "1,2,\xF4\x90\x80\x80\n",
                             "1,2,a\x80\n", "1,2,\xE4\xB8\n"}) {
        std::vector<BuildRange> ranges;
        CsvProblem problem;
        EXPECT_FALSE(Read(text, &ranges, &problem, options)) << text;
        EXPECT_EQ(problem.error, CsvError::InvalidUtf8) << text;
    }
    // The largest forms that are valid pass, and what code page 936 lacks becomes '?'.
    std::vector<BuildRange> ranges;
    CsvProblem problem;
    // F4 8F BF BF is U+10FFFF, the last code point, and ED 9F BF is U+D7FF, the last before the
    // surrogates. Each becomes one '?', hence two in the country.
    ASSERT_TRUE(Read("1,2,\xF4\x8F\xBF\xBF\xED\x9F\xBF\n", &ranges, &problem, options));
    ASSERT_EQ(ranges.size(), 1u);
    EXPECT_EQ(ranges[0].country, "??");
}

TEST(CsvField, QuotesWhereNeededAndReadsBack) {
    const struct {
        const char* text;
        const char* field;
    } cases[] = {
        {"plain", "plain"},     {"", ""},         {"a,b", "\"a,b\""}, {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {" lead", "\" lead\""}, {"中国", "中国"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CsvField(c.text), c.field);
        // The fields in front keep an empty text from making a blank line, which the reader would
        // skip.
        EXPECT_EQ(Rows("1,2," + CsvField(c.text) + "\n"), (Fields{{"1", "2", c.text}})) << c.text;
    }
}

} // namespace

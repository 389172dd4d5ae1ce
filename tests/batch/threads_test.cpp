// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The batch on several threads gives the bytes, the progress calls and the result of one
// thread: on the table of line rules, with blocks cut small enough that their edges fall
// everywhere (inside a CR LF across two reads, around a line longer than a read, after an
// empty line), on empty input, one line and a million mixed lines, at 1, 2, 3 and 16
// jobs; and a stop, an output that fails and an input that fails in the middle of a
// threaded run end it as they end one thread's.
#include "batch_blocks.h"
#include "batch_db.h"
#include "batch_run.h"
#include "code_page.h"
#include "large_db.h"
#include "line_reader.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <streambuf>

using namespace quarnel;
using namespace quarnel::test;

namespace {

constexpr std::size_t TextLineReaderChunk() {
    return TextLineReader::kChunkSize;
}

// What a run gives: its bytes, result, reason and progress calls.
struct Outcome {
    std::string output;
    int result = 0;
    BatchReason reason = BatchReason::None;
    std::vector<BatchProgress> progress;

    bool operator==(const Outcome& other) const {
        if (output != other.output || result != other.result || reason != other.reason ||
            progress.size() != other.progress.size()) {
            return false;
        }
        for (std::size_t i = 0; i < progress.size(); ++i) {
            if (progress[i].lines != other.progress[i].lines || progress[i].bytesRead != other.progress[i].bytesRead ||
                progress[i].inputSize != other.progress[i].inputSize) {
                return false;
            }
        }
        return true;
    }
};

// Runs over the input with the given threads and block shape; progress is recorded,
// and the call numbered stopAt (from 1; 0 for none) asks to stop.
Outcome RunStreams(const CIpLocator& locator, std::istream& in, std::ostream& out, unsigned jobs,
                   const detail::BlockShape& shape, bool utf8 = false, std::size_t stopAt = 0) {
    Outcome o;
    BatchOptions options;
    options.locationEncoding = utf8 ? quarnel::Encoding::Utf8 : quarnel::Encoding::Gbk;
    options.inputSize = 12345;
    options.progress = [&](const BatchProgress& p) {
        o.progress.push_back(p);
        return o.progress.size() != stopAt;
    };
    o.reason = BatchReason::Stopped;
    o.result = detail::RunBatchInBlocks(in, out, locator, options, jobs, shape, &o.reason);
    return o;
}

Outcome RunBytes(const CIpLocator& locator, const std::string& input, unsigned jobs, const detail::BlockShape& shape,
                 bool utf8 = false, std::size_t stopAt = 0) {
    std::istringstream in(input);
    std::ostringstream out;
    Outcome o = RunStreams(locator, in, out, jobs, shape, utf8, stopAt);
    o.output = out.str();
    return o;
}

// The shapes a test tries: one line a block, a few lines or bytes a block, the default;
// and for the long inputs, small blocks and the default.
const detail::BlockShape kShapes[] = {{1, 1}, {3, 1 << 20}, {1 << 20, 10}, {7, 64}, {}};
const detail::BlockShape kLongShapes[] = {{97, 1 << 20}, {}};
const unsigned kJobs[] = {1, 2, 3, 16};

// Every run of the input at every shape and thread count gives what one thread gives with
// the default blocks.
void ExpectSameOnEveryThread(const CIpLocator& locator, const std::string& input, const char* name, bool utf8 = false) {
    const Outcome one = RunBytes(locator, input, 1, detail::BlockShape{}, utf8);
    EXPECT_EQ(one.result, 1) << name;
    for (const auto& shape : kShapes) {
        for (unsigned jobs : kJobs) {
            EXPECT_TRUE(RunBytes(locator, input, jobs, shape, utf8) == one)
                << name << ": " << jobs << " jobs, blocks of " << shape.lines << " lines or " << shape.bytes
                << " bytes";
        }
    }
}

class BatchThreads : public ::testing::Test {
protected:
    void SetUp() override {
        bytes = BatchDb();
        ASSERT_EQ(locator.OpenBuffer(bytes.data(), bytes.size()), 1);
    }
    Bytes bytes;
    CIpLocator locator;
};

TEST_F(BatchThreads, TheLineRulesOnEveryThreadAndEveryBlockEdge) {
    using namespace std::string_literals;
    const std::string read(TextLineReaderChunk(), 'x');
    const std::string beforeEdge(TextLineReaderChunk() - 1, 'x'); // its next byte is the last of a read
    const struct {
        const char* name;
        std::string input;
    } cases[] = {
        {"an empty input", ""},
        {"one line", "1.2.3.4"},
        {"two lines and empty ones", "\n1.2.3.4\n\n\n5.6.7.8\n\n"},
        {"CR LF, lone CRs, CR CR LF, a CR at the end", "1.2.3.4\r\n5.6.7.8\r9.9.9.9\r\r\n1.2.3.4\r"},
        {"NUL bytes: the line ends at the first", "1.2.3.4\0junk\n\0abc\n5.6.7.8\n"s},
        {"0x1A ends the input", "1.2.3.4\n5.6.7.8\x1A"
                                "1.2.3.4\n"},
        {"0x1A after a CR", "1.2.3.4\r\x1A"},
        {"texts that are no address, and the filler marker", " 1.2.3.4\n1.2.3.4 \n\xFF\xFE\n9.9.9.9\n0.0.0.0\n"},
        {"CR LF across two reads", beforeEdge + "\r\n1.2.3.4\n5.6.7.8\n"},
        {"a lone CR last in a read", beforeEdge + "\r1.2.3.4\n"},
        {"a line of exactly one read", read + "\n1.2.3.4\n"},
        {"a line longer than a read, between short ones", "1.2.3.4\n" + read + read + "tail\n5.6.7.8\n"},
        {"a long line with a NUL early: an address", "1.2.3.4\n5.6.7.8"s + '\0' + read + read + "\n9.9.9.9\n"},
        {"a long line whose CR LF falls across reads", beforeEdge + read + "\r\n1.2.3.4\n"},
        {"a long line without a newline at the end", "1.2.3.4\n" + read + read + read},
        {"a long line ended by 0x1A", "1.2.3.4\n" + read + read +
                                          "\x1A"
                                          "5.6.7.8\n"},
        {"a long line of NULs", std::string(3 * TextLineReaderChunk(), '\0') + "\n1.2.3.4\n"},
    };
    for (const auto& c : cases) {
        ExpectSameOnEveryThread(locator, c.input, c.name);
    }
    ExpectSameOnEveryThread(locator, "1.2.3.4\n\xFF\n5.6.7.8\n9.9.9.9\n", "UTF-8 locations", true);
}

TEST_F(BatchThreads, ProgressPointsFallOnTheSameLinesWithTheSameBytes) {
    // Thousands of lines with empty ones among them, so that points fall in blocks of
    // empty lines, and a last line without a newline on a point.
    std::string input;
    for (std::size_t i = 1; i < 3 * kBatchProgressLines; ++i) {
        input += i % 5 == 0 ? "\n" : i % 3 == 0 ? "5.6.7.8\r\n" : "1.2.3.4\n";
    }
    input += "9.9.9.9"; // line 3 * kBatchProgressLines, without a newline
    ExpectSameOnEveryThread(locator, input, "progress");
    const Outcome o = RunBytes(locator, input, 16, {5, 1 << 20});
    ASSERT_EQ(o.progress.size(), 4u); // at 4096, 8192, 12288 lines and at the end
    EXPECT_EQ(o.progress[2].lines, 3 * kBatchProgressLines);
    EXPECT_EQ(o.progress[3].bytesRead, input.size());
    // The answer after a last line without a newline cannot stop a run that is done.
    const Outcome stopped = RunBytes(locator, input, 16, {5, 1 << 20}, false, 3);
    EXPECT_EQ(stopped.result, 1);
}

TEST(BatchThreadsLarge, AMillionMixedLinesOnEveryThread) {
    std::vector<Range> ranges;
    const Bytes db = LargeDb(60000, 7, &ranges);
    CIpLocator locator;
    ASSERT_EQ(locator.OpenBuffer(db.data(), db.size()), 1);
    std::mt19937 rng(11);
    std::string input;
    for (int i = 0; i < 1000000; ++i) {
        const Range& r = ranges[rng() % ranges.size()];
        char text[16];
        switch (rng() % 8) {
        case 0:
            FormatAddress(r.end + 1, text);
            input += text;
            break; // often a gap
        case 1:
            FormatAddress(static_cast<std::uint32_t>(rng()), text);
            input += text;
            break;
        case 2: input += "not an address"; break;
        case 3: break; // an empty line
        default:
            FormatAddress(r.start + (r.end - r.start) / 2, text);
            input += text;
            break;
        }
        input += i % 7 == 0 ? "\r\n" : "\n";
    }
    const Outcome one = RunBytes(locator, input, 1, detail::BlockShape{});
    ASSERT_EQ(one.result, 1);
    for (unsigned jobs : kJobs) {
        for (const auto& shape : kLongShapes) {
            EXPECT_TRUE(RunBytes(locator, input, jobs, shape) == one) << jobs << " jobs, " << shape.lines << " lines";
        }
    }
    // In UTF-8 the texts' forms are made once for all threads: every line is its gbk line
    // with the location converted, on every thread. One thread makes them on first use (the
    // gbk runs stored the texts); the threads, each run on a fresh reader, make them ahead as
    // they store the texts, at the same time.
    std::string expected;
    std::istringstream inputLines(input);
    std::istringstream gbkLines(one.output);
    for (std::string line, written; std::getline(inputLines, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (!line.empty() && std::getline(gbkLines, written)) {
            expected += line + Cp936ToUtf8(written.substr(line.size())) + "\n";
        }
    }
    const Outcome oneUtf8 = RunBytes(locator, input, 1, detail::BlockShape{}, true);
    EXPECT_TRUE(oneUtf8.output == expected) << "one thread in UTF-8";
    for (unsigned jobs : kJobs) {
        CIpLocator fresh;
        ASSERT_EQ(fresh.OpenBuffer(db.data(), db.size()), 1);
        EXPECT_TRUE(RunBytes(fresh, input, jobs, kLongShapes[0], true) == oneUtf8) << jobs << " jobs in UTF-8";
    }
}

TEST_F(BatchThreads, AStopInTheMiddleKeepsTheLinesWrittenAndEndsTheRun) {
    std::string input;
    for (std::size_t i = 0; i < 8 * kBatchProgressLines; ++i) {
        input += i % 2 ? "1.2.3.4\n" : "5.6.7.8\n";
    }
    const Outcome one = RunBytes(locator, input, 1, detail::BlockShape{}, false, 3);
    EXPECT_EQ(one.result, 0);
    EXPECT_EQ(one.reason, BatchReason::Stopped);
    EXPECT_EQ(one.progress.size(), 3u);
    const std::string pair = Lines("1.2.3.4" + kAt1234 + "\n5.6.7.8" + kAt5678 + "\n");
    EXPECT_EQ(one.output.size(), kBatchProgressLines / 2 * 3 * pair.size());
    for (unsigned jobs : kJobs) {
        for (const auto& shape : kLongShapes) {
            EXPECT_TRUE(RunBytes(locator, input, jobs, shape, false, 3) == one) << jobs << " jobs";
        }
    }
}

// A stream buffer that takes or gives limit bytes, then fails.
class FailingBuffer : public std::streambuf {
public:
    FailingBuffer(std::string input, std::size_t limit) : m_input(std::move(input)), m_limit(limit) {}
    std::string written;

protected:
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        const auto room = static_cast<std::streamsize>(m_limit > written.size() ? m_limit - written.size() : 0);
        const std::streamsize taken = std::min(n, room);
        written.append(s, static_cast<std::size_t>(taken));
        return taken;
    }
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof()) || written.size() >= m_limit) {
            return traits_type::eof();
        }
        written.push_back(traits_type::to_char_type(c));
        return c;
    }
    // A read that would pass the limit fails whole (the stream sets badbit).
    std::streamsize xsgetn(char* s, std::streamsize n) override {
        if (m_read + static_cast<std::size_t>(n) > m_limit) {
            throw std::ios_base::failure("the disk went away");
        }
        const std::size_t got = std::min(static_cast<std::size_t>(n), m_input.size() - m_read);
        m_input.copy(s, got, m_read);
        m_read += got;
        return static_cast<std::streamsize>(got);
    }
    int_type underflow() override { return traits_type::eof(); }

private:
    std::string m_input;
    std::size_t m_limit;
    std::size_t m_read = 0;
};

TEST_F(BatchThreads, AFailingOutputOrInputInTheMiddleEndsTheRunWithItsReason) {
    std::string input;
    for (std::size_t i = 0; i < 20 * kBatchProgressLines; ++i) {
        input += "1.2.3.4\n";
    }
    for (unsigned jobs : kJobs) {
        for (const auto& shape : kLongShapes) {
            SCOPED_TRACE(std::to_string(jobs) + " jobs, blocks of " + std::to_string(shape.lines) + " lines");
            {
                std::istringstream in(input);
                FailingBuffer failing("", 300000);
                std::ostream out(&failing);
                const Outcome o = RunStreams(locator, in, out, jobs, shape);
                EXPECT_EQ(o.result, 0);
                EXPECT_EQ(o.reason, BatchReason::OutputUnwritable);
                EXPECT_EQ(failing.written.size(), 300000u);
            }
            {
                FailingBuffer failing(input, 200000);
                std::istream in(&failing);
                std::ostringstream out;
                const Outcome o = RunStreams(locator, in, out, jobs, shape);
                EXPECT_EQ(o.result, 0);
                EXPECT_EQ(o.reason, BatchReason::InputUnreadable);
                // The lines of the reads before the failed one are written, whole.
                const std::string line = Lines("1.2.3.4" + kAt1234 + "\n");
                const std::size_t reads = 200000 / TextLineReaderChunk();
                EXPECT_EQ(out.str().size(), reads * TextLineReaderChunk() / 8 * line.size());
            }
        }
    }
}

TEST(BatchThreadsDefault, TheDefaultIsWhatTheMachineOffersUpToAFew) {
    EXPECT_GE(detail::DefaultBatchJobs(), 1u);
    EXPECT_LE(detail::DefaultBatchJobs(), detail::kDefaultJobsMost);
    EXPECT_EQ(detail::Window(1), 1u);
    EXPECT_LE(detail::Window(1024), 64u);
}

} // namespace

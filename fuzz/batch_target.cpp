// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// Fuzz target: batch input. The bytes are run through the batch run over streams, against
// a small database held in memory, and the output is compared with a plain reading of the
// text-mode rules: CR LF is one newline, a lone CR stays in its line, a byte 0x1A ends the
// input, a last line without a newline is a line, empty lines give nothing, and every
// other line gives itself (up to its first NUL), its location text and "\n". The first
// byte can put a long first line in front, so that the bytes after it straddle the run's
// read buffer boundary at 64 KiB, or ask for the location texts in UTF-8. Each input runs
// on one thread, and one in eight also on two threads with blocks of a few lines or bytes.
#include "fuzz_check.h"
#include "fuzz_targets.h"

#include "batch_blocks.h"
#include "batch_run.h"
#include "code_page.h"
#include "db_assembler.h"
#include "ip_locator.h"

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace quarnel::fuzz {
namespace {

// The platform's line end, as the run writes it.
#ifdef _WIN32
constexpr const char* kLineEnd = "\r\n";
#else
constexpr const char* kLineEnd = "\n";
#endif

const std::vector<std::uint8_t>& Database() {
    using quarnel::test::Ip;
    static const std::vector<std::uint8_t> db = quarnel::test::InlineDb({
        {Ip(1, 0, 0, 0), Ip(1, 0, 0, 255), quarnel::test::kChina, quarnel::test::kTelecom},
        {Ip(1, 0, 1, 0), Ip(1, 255, 255, 255), "edition ", kFillerMarker},
        {Ip(10, 0, 0, 0), Ip(10, 0, 0, 9), "", ""},
    });
    return db;
}

std::string Shown(const CIpLocator& locator, const std::string& line, bool utf8) {
    char b[kLocationBufferSize];
    GetLocationText(locator, line.c_str(), b);
    return utf8 ? Cp936ToUtf8(b) : std::string(b);
}

QUARNEL_FUZZ_NO_COVERAGE std::string Expected(const CIpLocator& locator, const std::string& input, bool utf8) {
    std::string out;
    std::string line;
    auto endLine = [&] {
        if (!line.empty()) {
            const std::string text = line.substr(0, line.find('\0'));
            out += text + Shown(locator, text, utf8) + kLineEnd;
        }
        line.clear();
    };
    std::size_t from = 0; // the start of the bytes not yet added to the line
    std::size_t i = 0;
    for (; i < input.size(); ++i) {
        const char c = input[i];
        if (c == '\x1A') {
            break;
        }
        if (c == '\n' || (c == '\r' && i + 1 < input.size() && input[i + 1] == '\n')) {
            line.append(input, from, i - from);
            endLine();
            i += c == '\r' ? 1 : 0;
            from = i + 1;
        }
    }
    line.append(input, from, i - from);
    endLine();
    return out;
}

constexpr std::size_t kReadBuffer = 64 * 1024;

} // namespace

int FuzzBatchInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    static CIpLocator locator;
    static const bool opened = locator.OpenBuffer(Database().data(), Database().size()) == 1;
    QUARNEL_FUZZ_CHECK(opened, "the target's own database does not open");

    // Bits 1 and 2 both set (never with a long first line): location texts in UTF-8.
    BatchOptions options;
    const bool utf8 = (data[0] & 7) == 6 || (data[0] & 7) == 7;
    options.locationEncoding = utf8 ? Encoding::Utf8 : Encoding::Gbk;
    std::string input;
    std::string expected;
    if ((data[0] & 7) == 1) {
        // One input in eight: a first line that ends just before the read boundary, so
        // that the rest starts 1 to 32 bytes before it. (Its output line is plain: the
        // reference need not scan it.)
        const std::size_t before = static_cast<std::size_t>(data[0] >> 3) + 1;
        input.assign(kReadBuffer - before - 1, 'x');
        expected = input + Shown(locator, input, utf8) + kLineEnd;
        input.push_back('\n');
    }
    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    input += rest;
    expected += Expected(locator, rest, utf8);

    // One thread with the default blocks, then, for one input in eight (starting threads
    // is slow beside a run over a few bytes), two threads with blocks so small (from 1
    // line or 1 byte) that their edges fall all over the input.
    for (const bool threaded : {false, true}) {
        if (threaded && size % 8 != 0) {
            break;
        }
        std::istringstream in(input);
        std::ostringstream out;
        BatchReason reason = BatchReason::Stopped;
        const detail::BlockShape shape =
            threaded ? detail::BlockShape{1 + data[0] % 5u, 1 + size % 97u} : detail::BlockShape{};
        const int done = detail::RunBatchInBlocks(in, out, locator, options, threaded ? 2 : 1, shape, &reason);
        QUARNEL_FUZZ_CHECK(done == 1 && reason == BatchReason::None, "a run over memory streams failed");
        QUARNEL_FUZZ_CHECK(out.str() == expected, "the output is not what the text-mode rules give");
    }
    return 0;
}

} // namespace quarnel::fuzz

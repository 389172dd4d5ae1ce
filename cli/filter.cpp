// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// quarnel-cli filter: copies standard input to standard output with " [LOCATION]" after
// every IPv4 address in the text, as it arrives, so that a growing log can be annotated
// through a pipe.
#include "address_scanner.h"
#include "command.h"
#include "database.h"
#include "encoding.h"
#include "ip_locator.h"

#include <algorithm>
#include <cstring>
#include <istream>
#include <ostream>
#include <vector>

namespace quarnel::cli {
namespace {

constexpr std::size_t kChunkSize = std::size_t{64} * 1024;

// Writes the filtered text of one read. When the output is not a regular file (a
// terminal, a pipe) and the text holds a line end, it is flushed before the next read, so
// that no finished line waits in the buffer while the filter waits for input: a line fed
// through `tail -f` comes out at once, and a large file piped in costs one flush per read
// rather than one per line.
void Emit(CommandIo& io, const std::string& text) {
    io.out.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (!io.outIsRegularFile && text.find('\n') != std::string::npos) {
        io.out.flush();
    }
}

// Reads what is there without waiting for a whole chunk: blocks only when nothing is
// buffered, so that a line written to a pipe is filtered as soon as it arrives.
std::size_t ReadSome(std::streambuf& in, char* buffer, std::size_t size) {
    std::streamsize avail = in.in_avail();
    if (avail <= 0) {
        if (std::char_traits<char>::eq_int_type(in.sgetc(), std::char_traits<char>::eof())) {
            return 0;
        }
        avail = std::max<std::streamsize>(in.in_avail(), 1);
    }
    const auto want = std::min<std::streamsize>(avail, static_cast<std::streamsize>(size));
    const std::streamsize got = in.sgetn(buffer, want);
    return got > 0 ? static_cast<std::size_t>(got) : 0;
}

int Execute(const Invocation& invocation, CommandIo& io) {
    int status = 0;
    const Encoding encoding = invocation.encoding;
    CIpLocator locator;
    if (!OpenDatabase(invocation, io, locator, &status)) {
        return status;
    }

    Utf8TextCache utf8;
    AddressScanner scanner([&](std::string_view address, std::string* note) {
        char text[16] = {};
        std::memcpy(text, address.data(), std::min(address.size(), sizeof text - 1));
        char location[kLocationBufferSize] = {};
        GetLocationText(locator, text, location);
        note->append(" [")
            .append(encoding == Encoding::Gbk ? std::string_view(location) : utf8.Utf8(location))
            .append("]");
    });

    std::streambuf* in = io.in.rdbuf();
    std::vector<char> chunk(kChunkSize);
    std::string out;
    while (in && io.out.good()) {
        const std::size_t got = ReadSome(*in, chunk.data(), chunk.size());
        if (got == 0) {
            break;
        }
        out.clear();
        scanner.Feed(std::string_view(chunk.data(), got), &out);
        Emit(io, out);
    }
    out.clear();
    scanner.Finish(&out);
    Emit(io, out);
    io.out.flush();
    locator.Close();
    return io.out.good() ? kExitOk : Fail(io, kExitFailure, "cannot write the output");
}

} // namespace

const Command kFilterCommand{
    .name = "filter",
    .summary = "annotate every IPv4 address in running text with its location",
    .description = "Copies standard input to standard output and puts \" [LOCATION]\" after every IPv4 address in "
                   "the text, as the text arrives, so that a growing log can be annotated through a pipe. Every other "
                   "byte passes unchanged.",
    .opensDatabase = true,
    .encoding = EncodingDefault::Locale,
    .positionalError = "filter reads standard input and takes no arguments",
    .execute = Execute,
};

} // namespace quarnel::cli

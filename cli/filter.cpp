// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// quarnel-cli filter: copies standard input to standard output with " [LOCATION]" after
// every IPv4 address in the text (or, with --append, the locations after a tab at the end
// of each line; with --field N, of the addresses in the N-th field only), as it arrives,
// so that a growing log can be annotated through a pipe.
#include "address_scanner.h"
#include "command.h"
#include "database.h"
#include "encoding.h"
#include "ip_locator.h"

#include <algorithm>
#include <csignal>
#include <cstring>
#include <istream>
#include <ostream>
#include <vector>

namespace quarnel::cli {
namespace {

constexpr std::size_t kChunkSize = std::size_t{64} * 1024;
// The locations appended to one line at most (bytes), so that a line of any length full
// of addresses keeps memory bounded; the rest is told by "; ...".
constexpr std::size_t kMostAppended = std::size_t{64} * 1024;
constexpr char kBom[] = "\xEF\xBB\xBF";
constexpr std::size_t kBomSize = sizeof kBom - 1;

// SIGINT and SIGTERM end the filter once what it has written is flushed. While it waits
// for input nothing is left unflushed, and the signal ends it at once; otherwise the
// signal is noted, and the loop flushes and ends by it after the read in hand (a second
// signal ends it at once).
volatile std::sig_atomic_t g_nothingUnflushed = 0;
volatile std::sig_atomic_t g_stopSignal = 0;

extern "C" void OnStopSignal(int signal) {
    if (g_nothingUnflushed || g_stopSignal) {
        std::signal(signal, SIG_DFL);
        std::raise(signal);
        return;
    }
    g_stopSignal = signal;
}

// The handlers for the run of one filter, and the ones before put back after it.
class StopSignals {
public:
    StopSignals() {
        g_nothingUnflushed = 0;
        g_stopSignal = 0;
        for (std::size_t i = 0; i < std::size(kSignals); ++i) {
            m_previous[i] = std::signal(kSignals[i], OnStopSignal);
            if (m_previous[i] == SIG_IGN) {
                std::signal(kSignals[i], SIG_IGN); // a signal the process ignores (nohup) stays ignored
            }
        }
    }
    ~StopSignals() {
        for (std::size_t i = 0; i < std::size(kSignals); ++i) {
            if (m_previous[i] != SIG_ERR) {
                std::signal(kSignals[i], m_previous[i]);
            }
        }
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // Ends the process by the signal that asked it to stop, if one did.
    static void EndIfAsked() {
        if (const int signal = g_stopSignal; signal != 0) {
            std::signal(signal, SIG_DFL);
            std::raise(signal);
        }
    }

private:
    static constexpr int kSignals[] = {SIGINT, SIGTERM};
    using Handler = void (*)(int);
    Handler m_previous[std::size(kSignals)] = {};
};

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// The text of standard input as it is written out: the addresses found annotated, the
// rest as it came. A UTF-8 byte-order mark that starts the input passes as it is, and is
// not part of the first line's text (nor of its first field).
class Filter {
public:
    Filter(const CIpLocator& locator, const Invocation& invocation, const CommandIo& io)
        : m_locator(locator), m_encoding(invocation.encoding), m_controls(TextControls(io)),
          m_append(invocation.Has("append")), m_field(invocation.Get<unsigned>("field").value_or(0)),
          m_scanner([this](std::string_view address, std::string* note) { Annotate(address, note); }) {}

    void Feed(std::string_view bytes, std::string* out) {
        if (m_bomHeld < kBomSize) {
            // The first bytes decide whether the input starts with a mark.
            while (!bytes.empty() && m_bomHeld < kBomSize && bytes[0] == kBom[m_bomHeld]) {
                ++m_bomHeld;
                bytes.remove_prefix(1);
            }
            if (m_bomHeld == kBomSize) {
                out->append(kBom, kBomSize);
            } else if (!bytes.empty()) {
                const std::size_t held = m_bomHeld;
                m_bomHeld = kBomSize; // decided: no mark; the bytes held are text
                Text(std::string_view(kBom, held), out);
            }
        }
        if (!m_append && m_field == 0) {
            m_scanner.Feed(bytes, out); // the whole text in one: lines need no telling apart
            return;
        }
        // Line by line: a line ends at LF, and a CR right before it belongs to the line end.
        while (!bytes.empty()) {
            if (m_pendingCr) {
                m_pendingCr = false;
                if (bytes[0] == '\n') {
                    EndLine("\r\n", out);
                    bytes.remove_prefix(1);
                    continue;
                }
                Text("\r", out);
            }
            const std::size_t end = bytes.find_first_of("\r\n");
            Text(bytes.substr(0, end), out);
            if (end == std::string_view::npos) {
                break;
            }
            if (bytes[end] == '\n') {
                EndLine("\n", out);
            } else {
                m_pendingCr = true;
            }
            bytes.remove_prefix(end + 1);
        }
    }

    void Finish(std::string* out) {
        if (m_bomHeld < kBomSize) {
            Text(std::string_view(kBom, m_bomHeld), out);
            m_bomHeld = kBomSize;
        }
        if (m_pendingCr) {
            m_pendingCr = false;
            Text("\r", out);
        }
        EndLine("", out);
    }

private:
    // Text within a line (or, without --append and --field, any text).
    void Text(std::string_view text, std::string* out) {
        if (m_field == 0) {
            m_scanner.Feed(text, out);
            return;
        }
        while (!text.empty()) {
            const bool blank = IsBlank(text[0]);
            std::size_t run = 1;
            while (run < text.size() && IsBlank(text[run]) == blank) {
                ++run;
            }
            const std::string_view part = text.substr(0, run);
            if (blank) {
                if (m_inField && m_fieldsBegun == m_field) {
                    m_scanner.Finish(out); // the field ends here
                }
                m_inField = false;
                out->append(part);
            } else {
                if (!m_inField) {
                    m_inField = true;
                    ++m_fieldsBegun;
                }
                if (m_fieldsBegun == m_field) {
                    m_scanner.Feed(part, out);
                } else {
                    out->append(part);
                }
            }
            text.remove_prefix(run);
        }
    }

    void EndLine(std::string_view lineEnd, std::string* out) {
        m_scanner.Finish(out);
        if (!m_appended.empty()) {
            out->push_back('\t');
            out->append(m_appended);
            m_appended.clear();
        }
        m_appendedCut = false;
        m_fieldsBegun = 0;
        m_inField = false;
        out->append(lineEnd);
    }

    void Annotate(std::string_view address, std::string* note) {
        char text[16] = {};
        std::memcpy(text, address.data(), std::min(address.size(), sizeof text - 1));
        char location[kLocationBufferSize] = {};
        GetLocationText(m_locator, text, location);
        const std::string_view shown = Location(location);
        if (!m_append) {
            note->append(" [").append(shown).append("]");
        } else if (m_appended.size() < kMostAppended) {
            m_appended.append(m_appended.empty() ? "" : "; ").append(shown);
        } else if (!m_appendedCut) {
            m_appended.append("; ...");
            m_appendedCut = true;
        }
    }

    // A location text as it is written: in the encoding asked for, its control characters
    // escaped as the output needs (each text once, in the cache).
    std::string_view Location(const char* location) {
        const std::string_view text(location);
        if (m_encoding == Encoding::Gbk) {
            if (!NeedsEscapes(text, m_controls)) {
                return text;
            }
            m_escaped = Shown(text, m_controls);
            return m_escaped;
        }
        return m_utf8.Get(text, [this](std::string_view cp936) { return Shown(Cp936ToUtf8(cp936), m_controls); });
    }

    const CIpLocator& m_locator;
    Encoding m_encoding;
    Controls m_controls;
    bool m_append;
    unsigned m_field; // 0: every field
    AddressScanner m_scanner;
    Utf8TextCache m_utf8;
    std::string m_escaped;
    std::string m_appended; // the locations of the line so far (--append)
    bool m_appendedCut = false;
    std::size_t m_bomHeld = 0; // bytes of a mark matched at the start; kBomSize once decided
    bool m_pendingCr = false;
    bool m_inField = false;
    unsigned m_fieldsBegun = 0;
};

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
    CIpLocator locator;
    // The filter lives as long as its input: it reads a copy of the database, which the
    // file changing under it (a new edition copied over it) leaves as it was.
    if (!OpenDatabase(invocation, io, locator, &status, DatabaseUse::LongLived)) {
        return status;
    }
    Filter filter(locator, invocation, io);
    const StopSignals signals;

    std::streambuf* in = io.in.rdbuf();
    std::vector<char> chunk(kChunkSize);
    std::string out;
    bool unflushed = false;
    // Writes the filtered text of one read. When the output is not a regular file (a
    // terminal, a pipe) and the text holds a line end, it is flushed at once, so that a
    // line fed through `tail -f` comes out at once and a large file piped in costs one
    // flush per read rather than one per line. Whatever the output, it is flushed before
    // the filter waits for more input, so that nothing finished waits with it.
    auto emit = [&]() {
        io.out.write(out.data(), static_cast<std::streamsize>(out.size()));
        unflushed = unflushed || !out.empty();
        if (unflushed && !io.outIsRegularFile && out.find('\n') != std::string::npos) {
            io.out.flush();
            unflushed = false;
        }
        out.clear();
    };
    while (in && io.out.good()) {
        if (unflushed && in->in_avail() <= 0) {
            io.out.flush();
            unflushed = false;
        }
        g_nothingUnflushed = unflushed ? 0 : 1;
        const std::size_t got = ReadSome(*in, chunk.data(), chunk.size());
        g_nothingUnflushed = 0;
        if (got == 0) {
            break;
        }
        filter.Feed(std::string_view(chunk.data(), got), &out);
        emit();
        if (g_stopSignal) {
            break;
        }
    }
    if (!g_stopSignal) {
        filter.Finish(&out);
        emit();
    }
    io.out.flush();
    StopSignals::EndIfAsked();
    return kExitOk; // a failed write is told by RunCli
}

constexpr OptionDecl kOptions[] = {
    {
        .name = "append",
        .kind = ValueKind::None,
        .help = "leave each line as it is and append the locations of its addresses at its end, after a tab, several "
                "joined by '; ' (a line with no address stays as it is)",
        .defaultText = "\" [LOCATION]\" right after each address",
    },
    {
        .name = "field",
        .valueName = "N",
        .kind = ValueKind::Number,
        .help = "look up only the addresses in the N-th field of each line (fields are separated by spaces and "
                "tabs; the first is 1)",
        .defaultText = "every address in the text",
        .minimum = 1,
        .maximum = 65535,
    },
};

} // namespace

const Command kFilterCommand{
    .name = "filter",
    .summary = "annotate every IPv4 address in running text with its location",
    .description = "Copies standard input to standard output and puts \" [LOCATION]\" after every IPv4 address in "
                   "the text, as the text arrives, so that a growing log can be annotated through a pipe. Every other "
                   "byte passes unchanged. --append puts the locations at the end of each line instead, so that the "
                   "line's own fields stay where they were; --field N looks up only the N-th field.",
    .opensDatabase = true,
    .encoding = EncodingDefault::Locale,
    .options = kOptions,
    .positionalError = "filter reads standard input and takes no arguments",
    .execute = Execute,
};

} // namespace quarnel::cli

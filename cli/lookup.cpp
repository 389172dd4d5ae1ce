// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// quarnel-cli lookup: one answer per address, the address as given, a tab and its
// location text, or with --json one JSON object per line. Addresses come from the
// arguments, or from standard input (no ADDRESS, or "-"), one per line, each answered
// as soon as it is read, so that lookup works at the end of a pipe and by hand.
#include "command.h"
#include "database.h"
#include "encoding.h"
#include "ip_locator.h"
#include "json_text.h"
#include "lookup_json.h"

#include <algorithm>
#include <istream>
#include <ostream>
#include <string_view>

namespace quarnel::cli {
namespace {

constexpr PositionalDecl kPositionals[] = {
    {
        .name = "ADDRESS",
        .kind = ValueKind::None,
        .help = "an IPv4 address in dotted-decimal form; '-' (or no ADDRESS at all) reads addresses from standard "
                "input, one per line",
        .optional = true,
        .repeats = true,
    },
};

constexpr OptionDecl kOptions[] = {
    {
        .name = "json",
        .kind = ValueKind::None,
        .help = "write JSON Lines in UTF-8 instead, one object per address: \"address\" as given, \"canonical\" (its "
                "dotted form, or null when it is no address), \"found\", \"country\" and \"area\" apart (null when "
                "not found) and \"location\", the text the plain output shows",
    },
};

// Lines longer than this are no address; they are answered in pieces, so that memory
// stays bounded whatever standard input holds.
constexpr std::size_t kPieceSize = std::size_t{64} * 1024;

class Answers {
public:
    Answers(const CIpLocator& locator, const Invocation& invocation, CommandIo& io)
        : m_locator(locator), m_json(invocation.Has("json")), m_encoding(invocation.encoding),
          m_controls(TextControls(io)), m_io(io),
          m_tails(m_json ? AnswerTails::Form::Json : AnswerTails::Form::Text, m_controls) {}

    // One whole address.
    void Answer(std::string_view address) {
        Begin();
        Piece(address, true);
        End(address);
    }

    // The pieces of one address read from a stream: Begin, Piece..., End.
    void Begin() { m_line = m_json ? kLookupJsonOpen : ""; }
    // Appends what it can of the piece and returns the bytes taken (see AppendJsonText).
    std::size_t Piece(std::string_view piece, bool complete) {
        if (!m_json) {
            m_line.append(piece);
            return piece.size();
        }
        return AppendJsonText(&m_line, piece, complete);
    }
    // Writes what is held, for a long address before the rest of it is read.
    void Flush() {
        m_io.out << m_line;
        m_line.clear();
    }
    // text: the whole address, or empty when it cannot be one.
    void End(std::string_view text) {
        const std::string address = AddressOfLine(text);
        LocationParts parts;
        GetLocationParts(m_locator, address.c_str(), &parts);
        if (!m_json) {
            m_io.out << m_line << '\t';
            if (m_encoding == Encoding::Gbk) {
                // A database's text never breaks the line, nor acts on a terminal.
                const std::string_view location = parts.Text();
                if (NeedsEscapes(location, m_controls)) {
                    m_io.out << Shown(location, m_controls) << '\n';
                } else {
                    m_io.out << location << '\n';
                }
            } else {
                m_io.out << m_tails.Tail(LocationView::Of(parts));
            }
            return;
        }
        AppendLookupJsonEnd(&m_line, address, m_tails, LocationView::Of(parts));
        m_io.out << m_line;
    }

private:
    const CIpLocator& m_locator;
    bool m_json;
    Encoding m_encoding;
    Controls m_controls;
    CommandIo& m_io;
    AnswerTails m_tails;
    std::string m_line;
};

// Answers every line of standard input as it is read: a line end is LF or CR LF, an
// empty line is passed over, and a last line without a line end is a line. A UTF-8
// byte-order mark that starts the input (atStart) is passed over too, as an editor may
// save one before the first address. Output is flushed whenever no more input is waiting,
// so that each answer leaves before lookup waits for the next line, and a large input
// still costs one write per buffer read.
void AnswerInput(Answers& answers, CommandIo& io, bool atStart) {
    std::streambuf* in = io.in.rdbuf();
    if (!in) {
        return;
    }
    using Traits = std::char_traits<char>;
    std::string held;
    if (atStart) {
        constexpr char kBom[] = "\xEF\xBB\xBF";
        std::size_t matched = 0;
        while (matched < 3 && Traits::eq_int_type(in->sgetc(), Traits::to_int_type(kBom[matched]))) {
            in->sbumpc();
            ++matched;
        }
        if (matched < 3) {
            held.assign(kBom, matched); // not a mark: the bytes are the line's
        }
    }
    bool begun = false;    // a long line whose first pieces are written
    bool answered = false; // answers not flushed yet
    auto endLine = [&]() {
        if (!held.empty() && held.back() == '\r') {
            held.pop_back();
        }
        if (begun) {
            answers.Piece(held, true);
            answers.End({});
        } else if (!held.empty()) {
            answers.Answer(held);
        }
        held.clear();
        begun = false;
        answered = true;
    };
    for (;;) {
        // Before waiting for more input, what has been answered goes out.
        if (answered && in->in_avail() <= 0) {
            io.out.flush();
            answered = false;
        }
        const Traits::int_type c = in->sbumpc();
        if (Traits::eq_int_type(c, Traits::eof())) {
            if (!held.empty() || begun) {
                endLine();
            }
            break;
        }
        if (c == '\n') {
            endLine();
            continue;
        }
        held.push_back(Traits::to_char_type(c));
        if (held.size() >= kPieceSize) {
            // No address is this long: write what there is (but a last CR, which may end
            // the line) and read on.
            if (!begun) {
                answers.Begin();
                begun = true;
            }
            const std::size_t keep = held.back() == '\r' ? 1 : 0;
            const std::size_t taken = answers.Piece(std::string_view(held).substr(0, held.size() - keep), false);
            answers.Flush();
            held.erase(0, taken);
        }
        if (!io.out.good()) {
            break;
        }
    }
}

int Execute(const Invocation& invocation, CommandIo& io) {
    if (invocation.Has("json") && invocation.Has("encoding") && invocation.encoding != Encoding::Utf8) {
        return Fail(io, kExitUsage, "option '--json' writes UTF-8 and takes no '--encoding gbk'");
    }
    const auto& addresses = invocation.positionals;
    const bool readsInput = addresses.empty() || std::find(addresses.begin(), addresses.end(), "-") != addresses.end();
    int status = 0;
    CIpLocator locator;
    // Standard input may last as long as a pipe does: a copy of the database then, which
    // the file changing under it leaves as it was; the arguments alone, mapped.
    if (!OpenDatabase(invocation, io, locator, &status, readsInput ? DatabaseUse::LongLived : DatabaseUse::Brief)) {
        return status;
    }
    Answers answers(locator, invocation, io);
    bool atStart = true; // standard input is read from its start once
    if (addresses.empty()) {
        AnswerInput(answers, io, atStart);
    }
    for (const auto& address : addresses) {
        if (!io.out.good()) {
            break;
        }
        if (address == "-") {
            AnswerInput(answers, io, atStart);
            atStart = false;
        } else {
            answers.Answer(address);
        }
    }
    locator.Close();
    return kExitOk; // a failed write is told by RunCli
}

} // namespace

const Command kLookupCommand{
    .name = "lookup",
    .summary = "look up addresses",
    .description = "Looks up each ADDRESS and writes one line for it: the address as given, a tab and its location "
                   "text, exactly as the dialog shows it (\"未知数据\" when the lookup "
                   "fails). With no ADDRESS, or with '-', it reads addresses from standard input, one per line (LF or "
                   "CR LF; empty lines are passed over), and answers each line as soon as it is read.",
    .opensDatabase = true,
    .encoding = EncodingDefault::Locale,
    .options = kOptions,
    .positionals = kPositionals,
    .execute = Execute,
};

} // namespace quarnel::cli

// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The import's walk over libmaxminddb's public interface: the metadata, the nodes one by
// one (MMDB_read_node) and the values at the paths (MMDB_aget_value), called through the
// table of maxminddb_library.h.
#include "mmdb_import.h"

#include "address_text.h"
#include "code_page.h"
#include "maxminddb_library.h"
#include "utf8.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <unordered_map>

namespace quarnel::mmdb {
namespace {

// Depth of the IPv4 part within an IPv6 tree: ::/96, the zero bits before an IPv4 address.
constexpr unsigned kIpv4InIpv6 = 96;

// One network's texts, as code page 936 bytes; no country when it has no string there.
struct Texts {
    // A flag of its own, because a country string can be present and empty: such a network still
    // makes a range, while one without the string is left out.
    bool hasCountry = false;
    std::string country;
    std::string area;
};

// The first character of a UTF-8 text that code page 936 lacks, as "'X' (U+XXXX)".
std::string FirstUnmappable(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t invalid = 0;
        const int length = Utf8SequenceLength(text.substr(at), &invalid);
        // Convert calls this only for text that passed IsValidUtf8; if a sequence is refused here
        // all the same, the empty result makes the message drop its character part.
        if (length <= 0) {
            return {};
        }
        const std::string_view one = text.substr(at, static_cast<std::size_t>(length));
        std::string converted;
        if (!Utf8ToCp936(one, &converted)) {
            // The code point, from the sequence's bits.
            std::uint32_t cp = static_cast<std::uint8_t>(one[0]) & (length == 1 ? 0x7F : 0xFF >> (length + 1));
            // The lead byte gave its low bits, and each following byte adds six. For F0 9F 98 80
            // the length is 4 and the mask 0x07, so cp goes 0, 0x1F, 0x7D8, 0x1F600.
            for (std::size_t i = 1; i < one.size(); ++i) {
                cp = (cp << 6) | (static_cast<std::uint8_t>(one[i]) & 0x3F);
            }
            char code[16];
            std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(cp));
            return "'" + std::string(one) + "' (" + code + ")";
        }
        at += static_cast<std::size_t>(length);
    }
    return {};
}

// A text in a message: its bytes, with those that would break the line or are not UTF-8
// written as \xNN.
std::string Quoted(std::string_view text) {
    std::string out = "\"";
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t invalid = 0;
        const int length = Utf8SequenceLength(text.substr(at), &invalid);
        const auto byte = static_cast<unsigned char>(text[at]);
        // The quote and the backslash are escaped too, so a quote inside the text cannot pass for
        // its end, nor a literal \x41 for an escaped byte.
        if (length <= 0 || (length == 1 && (byte < 0x20 || byte == 0x7F || byte == '"' || byte == '\\'))) {
            char escaped[8];
            // The byte is unsigned: a negative char would be widened and print as FFFFFFC3 instead
            // of C3.
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            out += escaped;
            // Just one byte is passed over, so a good character right after a bad byte is still
            // shown: C3 41 comes out as \xC3A.
            ++at;
        } else {
            out.append(text.substr(at, static_cast<std::size_t>(length)));
            at += static_cast<std::size_t>(length);
        }
    }
    return out + "\"";
}

// The system's reason why a file cannot be read, asked before libmaxminddb opens it (its
// own error for that case carries none).
std::optional<std::string> CannotRead(const std::string& path) {
    // Cleared first, since a stream need not set errno when it fails; a value left by an earlier
    // call would give a false reason. While it stays 0, the fixed words are used.
    errno = 0;
    std::ifstream probe(path, std::ios::binary);
    if (!probe) {
        return std::string(errno ? std::strerror(errno) : "cannot be opened");
    }
    // Opening is not proof enough: on Linux a directory can be opened and fails when read. An
    // empty file sets eof together with fail, so it passes here and ReadMmdbRanges reports it in
    // its own words.
    probe.get();
    if (probe.bad() || (probe.fail() && !probe.eof())) {
        return std::string(errno ? std::strerror(errno) : "cannot be read");
    }
    return std::nullopt;
}

// Statuses without a case of their own, such as invalid metadata, fall to NotMmdb.
ImportError OpenError(int status) {
    switch (status) {
    case MMDB_FILE_OPEN_ERROR:
    case MMDB_IO_ERROR: return ImportError::CannotOpen;
    case MMDB_UNKNOWN_DATABASE_FORMAT_ERROR: return ImportError::BadVersion;
    case MMDB_CORRUPT_SEARCH_TREE_ERROR: return ImportError::DamagedTree;
    case MMDB_INVALID_DATA_ERROR: return ImportError::DamagedData;
    case MMDB_OUT_OF_MEMORY_ERROR: return ImportError::OutOfMemory;
    default: return ImportError::NotMmdb;
    }
}

// One pass over one open file. The visited flags are not reset, so an object serves a single Run.
// A method that fails fills *m_problem and returns false, and its callers hand the false straight
// up, so the first problem ends the walk and is the one reported.
class Walk {
public:
    // The options, the open file, the ranges and the stats are held by reference or pointer and
    // must outlive the walk. The paths keep pointers into the option strings, so those must not
    // change meanwhile.
    Walk(const MaxMindDbFunctions& library, MMDB_s* mmdb, const ImportOptions& options,
         std::vector<builder::BuildRange>* ranges, ImportStats* stats)
        : m_library(library), m_mmdb(mmdb), m_options(options), m_ranges(*ranges), m_stats(*stats),
          m_visited(mmdb->metadata.node_count, false) {
        for (const auto* path : {&options.country, &options.area}) {
            auto& parts = path == &options.country ? m_countryPath : m_areaPath;
            for (const auto& part : *path) {
                parts.push_back(part.c_str());
            }
            // The library reads a path up to a null pointer, so each array must end with one.
            parts.push_back(nullptr);
        }
    }

    bool Run(ImportProblem* problem) {
        m_problem = problem;
        std::uint32_t node = 0;
        if (m_mmdb->metadata.ip_version == 6) {
            // Down the left records to ::/96; what a record on the way holds covers it all.
            for (unsigned depth = 0; depth < kIpv4InIpv6; ++depth) {
                MMDB_search_node_s n;
                if (!Read(node, &n)) {
                    return false;
                }
                switch (n.left_record_type) {
                case MMDB_RECORD_TYPE_SEARCH_NODE: node = static_cast<std::uint32_t>(n.left_record); break;
                // Nothing lies in the IPv4 space. This is no damage: the walk succeeds without a
                // network, and ReadMmdbRanges turns that into NoIpv4.
                case MMDB_RECORD_TYPE_EMPTY: return true;
                case MMDB_RECORD_TYPE_DATA: return Network(0, 0, n.left_record_entry);
                default: return Damaged("a record of node " + std::to_string(node) + " points outside the file");
                }
            }
        }
        return Node(node, 0, 0);
    }

private:
    // Fetches a node and marks it. The bound is tested first because the number also indexes
    // m_visited. Aliases elsewhere in an IPv6 tree may point at the IPv4 part without counting as
    // a second arrival, since the walk does not go through them.
    bool Read(std::uint32_t node, MMDB_search_node_s* n) {
        if (node >= m_visited.size() || m_library.readNode(m_mmdb, node, n) != MMDB_SUCCESS) {
            return Damaged("node " + std::to_string(node) + " is not in the tree");
        }
        if (m_visited[node]) {
            return Damaged("node " + std::to_string(node) + " is reached twice");
        }
        m_visited[node] = true;
        return true;
    }

    // The node covering the block of IPv4 addresses that starts at `address` and whose
    // first `depth` bits are fixed: its left half first, so networks come in order.
    bool Node(std::uint32_t node, unsigned depth, std::uint32_t address) {
        // A node at depth 31 has /32 records, so a node below it has no address bit left to
        // decide. Stopping here also bounds the recursion and keeps the shift by 31 - depth from
        // going negative.
        if (depth >= 32) {
            return Damaged("the tree goes deeper than an IPv4 address below " + NetworkText(address, 32));
        }
        MMDB_search_node_s n;
        if (!Read(node, &n)) {
            return false;
        }
        for (int side = 0; side < 2; ++side) {
            const std::uint32_t half = side ? address | (std::uint32_t{1} << (31 - depth)) : address;
            const std::uint8_t type = side ? n.right_record_type : n.left_record_type;
            const std::uint64_t record = side ? n.right_record : n.left_record;
            const MMDB_entry_s& entry = side ? n.right_record_entry : n.left_record_entry;
            bool ok = true;
            switch (type) {
            case MMDB_RECORD_TYPE_SEARCH_NODE: ok = Node(static_cast<std::uint32_t>(record), depth + 1, half); break;
            case MMDB_RECORD_TYPE_EMPTY: break;
            case MMDB_RECORD_TYPE_DATA: ok = Network(half, depth + 1, entry); break;
            default: ok = Damaged("the record for " + NetworkText(half, depth + 1) + " points outside the file"); break;
            }
            if (!ok) {
                return false;
            }
        }
        return true;
    }

    // Turns one data record into a range, or into more of the last one. It relies on Node's
    // ascending order: only the last range can touch the new network.
    bool Network(std::uint32_t address, unsigned prefix, MMDB_entry_s entry) {
        ++m_stats.networks;
        // Networks often share a data entry, so its texts are looked up and converted once, an
        // absent country included. Replaced characters are therefore counted once per entry, not
        // per network, and a text's error names the first network that led to it.
        auto it = m_texts.find(entry.offset);
        if (it == m_texts.end()) {
            Texts texts;
            if (!TextsOf(entry, address, prefix, &texts)) {
                return false;
            }
            it = m_texts.emplace(entry.offset, std::move(texts)).first;
        }
        const Texts& t = it->second;
        // The network leaves a gap, so the ranges on its two sides are not joined even when their
        // texts match.
        if (!t.hasCountry) {
            ++m_stats.withoutCountry;
            return true;
        }
        const std::uint32_t last = prefix >= 32 ? address : address | (0xFFFFFFFFu >> prefix);
        if (!m_ranges.empty()) {
            builder::BuildRange& before = m_ranges.back();
            if (before.end != 0xFFFFFFFFu && before.end + 1 == address && before.country == t.country &&
                before.area == t.area) {
                before.end = last;
                return true;
            }
        }
        builder::BuildRange r;
        r.start = address;
        r.end = last;
        r.country = t.country;
        r.area = t.area;
        r.line = m_ranges.size() + 1;
        m_ranges.push_back(std::move(r));
        return true;
    }

    // Leaves *texts as it was when there is no country string, and returns true. The area is not
    // read then, so a bad area text in a network that is left out does not stop the import.
    bool TextsOf(MMDB_entry_s entry, std::uint32_t address, unsigned prefix, Texts* texts) {
        std::optional<std::string> country;
        if (!StringAt(entry, m_countryPath.data(), address, prefix, &country)) {
            return false;
        }
        if (!country) {
            return true;
        }
        std::optional<std::string> area;
        if (m_options.area.size() && !StringAt(entry, m_areaPath.data(), address, prefix, &area)) {
            return false;
        }
        texts->hasCountry = true;
        // A missing area is no failure and leaves the text empty; a country that cannot be
        // converted ends the import before the area is tried.
        return Convert(*country, address, prefix, &texts->country) &&
               (!area || Convert(*area, address, prefix, &texts->area));
    }

    // The string at the path, or nothing when the path leads nowhere or to another type.
    bool StringAt(MMDB_entry_s entry, const char* const* path, std::uint32_t address, unsigned prefix,
                  std::optional<std::string>* out) {
        MMDB_entry_data_s value;
        const int status = m_library.agetValue(&entry, &value, path);
        // Entries differ in shape, so a missing key or an index that does not suit the value is an
        // ordinary absence: *out stays empty. Other failures mean that the data could not be
        // decoded.
        if (status == MMDB_LOOKUP_PATH_DOES_NOT_MATCH_DATA_ERROR || status == MMDB_INVALID_LOOKUP_PATH_ERROR) {
            return true;
        }
        if (status != MMDB_SUCCESS) {
            m_problem->error = status == MMDB_OUT_OF_MEMORY_ERROR ? ImportError::OutOfMemory : ImportError::DamagedData;
            m_problem->detail = "network " + NetworkText(address, prefix);
            return false;
        }
        // The string points into the mapped file and has no closing zero, so it is copied by its
        // size.
        if (value.has_data && value.type == MMDB_DATA_TYPE_UTF8_STRING) {
            *out = std::string(value.utf8_string, value.data_size);
        }
        return true;
    }

    // Converts one text and adds to the replaced count only on success. On failure it works out
    // the cause afterwards: invalid UTF-8 is tested first, because looking for an unmappable
    // character needs whole sequences.
    bool Convert(const std::string& utf8, std::uint32_t address, unsigned prefix, std::string* cp936) {
        std::size_t replaced = 0;
        if (Utf8ToCp936(utf8, cp936, m_options.replaceUnmappable, &replaced)) {
            m_stats.replaced += replaced;
            return true;
        }
        const std::string where = "network " + NetworkText(address, prefix) + ", text " + Quoted(utf8);
        if (!IsValidUtf8(utf8)) {
            *m_problem = ImportProblem{ImportError::InvalidUtf8, where};
        } else {
            const std::string which = FirstUnmappable(utf8);
            *m_problem = ImportProblem{ImportError::Unmappable, where + (which.empty() ? "" : ": " + which)};
        }
        return false;
    }

    // Returns false in every case, so that a caller can report and leave in one statement.
    bool Damaged(const std::string& detail) {
        *m_problem = ImportProblem{ImportError::DamagedTree, detail};
        return false;
    }

    const MaxMindDbFunctions& m_library;
    MMDB_s* m_mmdb;
    const ImportOptions& m_options;
    std::vector<builder::BuildRange>& m_ranges;
    ImportStats& m_stats;
    // Null until Run sets it, which it does before any step that can fail.
    ImportProblem* m_problem = nullptr;
    // One flag per node of the file, sized from the metadata's node count.
    std::vector<bool> m_visited;
    std::vector<const char*> m_countryPath;
    std::vector<const char*> m_areaPath;
    std::unordered_map<std::uint32_t, Texts> m_texts; // by the data's offset
};

} // namespace

// On false *path is empty, never half filled. "a..b" yields "a", then an empty part, and fails; an
// empty text fails at its first part.
bool ParseFieldPath(std::string_view text, FieldPath* path) {
    path->clear();
    std::size_t at = 0;
    for (;;) {
        const std::size_t dot = text.find('.', at);
        const std::string_view part =
            text.substr(at, dot == std::string_view::npos ? std::string_view::npos : dot - at);
        if (part.empty()) {
            path->clear();
            return false;
        }
        path->emplace_back(part);
        if (dot == std::string_view::npos) {
            return true;
        }
        // After a closing dot this equals the text's length, where substr still gives an empty
        // part, so "a." is refused on the next round.
        at = dot + 1;
    }
}

const char* ImportErrorText(ImportError error) {
    switch (error) {
    case ImportError::None: return "no error";
    case ImportError::CannotOpen: return "cannot open the MMDB file";
    case ImportError::NotMmdb: return "not an MMDB file (no metadata that its readers accept)";
    case ImportError::BadVersion: return "an MMDB file of a format version other than 2";
    case ImportError::DamagedTree: return "the MMDB file's search tree is damaged";
    case ImportError::DamagedData: return "the MMDB file's data section is damaged";
    case ImportError::OutOfMemory: return "out of memory reading the MMDB file";
    case ImportError::InvalidUtf8: return "a text is not valid UTF-8";
    case ImportError::Unmappable:
        return "a text has a character that code page 936 lacks (--replace-unmappable writes '?' for it)";
    case ImportError::NoIpv4: return "the MMDB file has no network in the IPv4 space";
    case ImportError::NoCountry: return "no network of the IPv4 space has a string at the country path";
    case ImportError::NoLibrary:
        return "libmaxminddb, which reads MMDB files, cannot be loaded (install the package libmaxminddb0)";
    }
    // Reached only by a value that is none of the enumerators, since each has its case above.
    return "unknown error";
}

std::string DescribeProblem(const ImportProblem& problem) {
    std::string text = ImportErrorText(problem.error);
    if (!problem.detail.empty()) {
        text += " (" + problem.detail + ")";
    }
    return text;
}

std::string NetworkText(std::uint32_t address, unsigned prefix) {
    char dotted[16];
    FormatAddress(address, dotted);
    return std::string(dotted) + "/" + std::to_string(prefix);
}

// On every false return *ranges is empty, while *stats may keep what was counted before the
// failure.
bool ReadMmdbRanges(const std::string& path, const ImportOptions& options, std::vector<builder::BuildRange>* ranges,
                    ImportStats* stats, ImportProblem* problem) {
    ranges->clear();
    *stats = ImportStats{};
    *problem = ImportProblem{};
    if (const auto reason = CannotRead(path)) {
        *problem = ImportProblem{ImportError::CannotOpen, path + ": " + *reason};
        return false;
    }
    std::error_code ec;
    // When the size cannot be had, file_size returns the largest value and sets ec, so the file
    // goes on to the library, which decides.
    if (std::filesystem::file_size(path, ec) == 0 && !ec) {
        *problem = ImportProblem{ImportError::NotMmdb, path + ": the file is empty"};
        return false;
    }
    std::string reason;
    // Asked for after the file checks, so an unreadable or empty file is reported as such even
    // where the library is not installed.
    const MaxMindDbFunctions* library = MaxMindDb(&reason);
    if (!library) {
        *problem = ImportProblem{ImportError::NoLibrary, reason};
        return false;
    }
    MMDB_s mmdb;
    const int status = library->open(path.c_str(), MMDB_MODE_MMAP, &mmdb);
    if (status != MMDB_SUCCESS) {
        *problem = ImportProblem{OpenError(status), path};
        return false;
    }
    // Made only after a successful open; it closes the file on every return below. The walk is
    // declared later and so is destroyed first, while the file is still open.
    struct Closer {
        const MaxMindDbFunctions* library;
        MMDB_s* mmdb;
        ~Closer() { library->close(mmdb); }
    } closer{library, &mmdb};
    stats->ipVersion = mmdb.metadata.ip_version;
    // Walk::Run takes anything but 6 as an IPv4 tree, so other values must stop here.
    if (mmdb.metadata.ip_version != 4 && mmdb.metadata.ip_version != 6) {
        *problem = ImportProblem{ImportError::NotMmdb, "ip_version " + std::to_string(mmdb.metadata.ip_version)};
        return false;
    }
    Walk walk(*library, &mmdb, options, ranges, stats);
    if (!walk.Run(problem)) {
        // Ranges gathered before the problem are dropped, so a caller does not get part of a
        // database.
        ranges->clear();
        return false;
    }
    // A finished walk can still be of no use. Networks without one range mean that the country
    // path found no string, so the path is shown with its dots again; no networks at all means
    // NoIpv4.
    if (ranges->empty()) {
        std::string country;
        for (const auto& part : options.country) {
            country += (country.empty() ? "" : ".") + part;
        }
        *problem =
            stats->networks ? ImportProblem{ImportError::NoCountry, country} : ImportProblem{ImportError::NoIpv4, ""};
        return false;
    }
    return true;
}

} // namespace quarnel::mmdb

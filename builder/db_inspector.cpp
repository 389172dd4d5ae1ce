// Decoding and checking of a database in memory, for dump and verify.
#include "db_inspector.h"

#include "ip_locator.h"

#include <cstring>

namespace quarnel::builder {

const char* DbIssueText(DbIssue issue) {
    switch (issue) {
    case DbIssue::None: return "no problem";
    case DbIssue::HeaderTruncated: return "the file is shorter than its 8-byte header";
    case DbIssue::IndexWrapped: return "the header's last index offset lies below its first";
    case DbIssue::IndexMisaligned: return "the index length is not a whole number of 7-byte entries";
    case DbIssue::IndexOutside: return "the index runs past the end of the file";
    case DbIssue::RecordZero: return "the record offset is 0, which the reader takes for no record";
    case DbIssue::RecordOutside: return "the record lies outside the file";
    case DbIssue::StartNotAscending: return "the start is not above the previous entry's start";
    case DbIssue::EndBelowStart: return "the record's end lies below the entry's start";
    case DbIssue::EndReachesNext: return "the record's end is not below the next entry's start";
    case DbIssue::OffsetOutside: return "an offset points outside the file";
    case DbIssue::PartTruncated: return "the location part runs past the end of the file";
    case DbIssue::StringUnterminated: return "a string runs to the end of the file without a NUL";
    }
    return "unknown problem";
}

std::string DescribeProblem(const DbProblem& problem) {
    std::string text = problem.entry == kNoEntry ? std::string("header") : "entry " + std::to_string(problem.entry);
    text += ", offset " + std::to_string(problem.offset) + ": " + DbIssueText(problem.issue);
    if (!problem.detail.empty()) {
        text += " (" + problem.detail + ")";
    }
    return text;
}

std::uint32_t DbInspector::U24(std::uint64_t at) const {
    const std::uint8_t* p = m_data + at;
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16);
}

std::uint32_t DbInspector::U32(std::uint64_t at) const {
    return U24(at) | (std::uint32_t{m_data[at + 3]} << 24);
}

bool DbInspector::ReadHeader(DbProblem* problem) {
    m_count = 0;
    if (!Has(0, 8)) {
        *problem = DbProblem{DbIssue::HeaderTruncated, kNoEntry, 0, std::to_string(m_size) + " bytes"};
        return false;
    }
    const std::uint32_t first = U32(0);
    const std::uint32_t last = U32(4);
    if (last < first) {
        *problem = DbProblem{DbIssue::IndexWrapped, kNoEntry, 4,
                             "first " + std::to_string(first) + ", last " + std::to_string(last)};
        return false;
    }
    const std::uint32_t count = (last - first) / 7 + 1;
    if (!Has(first, std::uint64_t{count} * 7)) {
        *problem = DbProblem{DbIssue::IndexOutside, kNoEntry, 0,
                             std::to_string(count) + " entries from " + std::to_string(first) + " in a file of " +
                                 std::to_string(m_size) + " bytes"};
        return false;
    }
    m_first = first;
    m_count = count;
    return true;
}

bool DbInspector::Offset24(std::uint32_t entry, std::uint64_t at, const char* what, std::uint32_t* value,
                           DbProblem* problem) const {
    if (!Has(at, 3)) {
        *problem = DbProblem{DbIssue::PartTruncated, entry, at, std::string("the offset of the ") + what};
        return false;
    }
    *value = U24(at);
    return true;
}

bool DbInspector::String(std::uint32_t entry, std::uint64_t at, std::uint64_t from, const char* what,
                         std::string* text, DbProblem* problem) const {
    // A problem is placed where the offset to the string is stored (for an inline string,
    // at the string itself).
    if (!Has(at, 1)) {
        *problem = DbProblem{DbIssue::OffsetOutside, entry, from,
                             std::string("the ") + what + " string at " + std::to_string(at)};
        return false;
    }
    const void* nul = std::memchr(m_data + at, 0, static_cast<std::size_t>(m_size - at));
    if (!nul) {
        *problem = DbProblem{DbIssue::StringUnterminated, entry, from,
                             std::string("the ") + what + " string at " + std::to_string(at)};
        return false;
    }
    text->assign(reinterpret_cast<const char*>(m_data + at),
                 static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - (m_data + at)));
    return true;
}

bool DbInspector::Area(std::uint32_t entry, std::uint64_t at, std::string* area, DbProblem* problem) const {
    area->clear();
    if (!Has(at, 1)) {
        *problem = DbProblem{DbIssue::PartTruncated, entry, at, "the area part"};
        return false;
    }
    const std::uint8_t mode = m_data[at];
    if (mode == 0x00) {
        return true;
    }
    if (mode == 0x01 || mode == 0x02) {
        std::uint32_t target = 0;
        return Offset24(entry, at + 1, "area", &target, problem) && String(entry, target, at + 1, "area", area, problem);
    }
    return String(entry, at, at, "area", area, problem);
}

EntryState DbInspector::Decode(std::uint32_t i, EntryTexts* texts, DbProblem* problem) const {
    if (i >= m_count) {
        *problem = DbProblem{DbIssue::IndexOutside, i, 0, "no such entry"};
        return EntryState::Broken;
    }
    const std::uint64_t entryAt = m_first + std::uint64_t{7} * i;
    texts->start = U32(entryAt);
    texts->record = U24(entryAt + 4);
    texts->country.clear();
    texts->area.clear();
    const std::uint32_t r = texts->record;
    if (r == 0) {
        *problem = DbProblem{DbIssue::RecordZero, i, entryAt + 4, ""};
        return EntryState::Broken;
    }
    if (!Has(r, 5)) {
        *problem = DbProblem{DbIssue::RecordOutside, i, entryAt + 4,
                             "the record at " + std::to_string(r) + " needs 5 bytes, the file has " +
                                 std::to_string(m_size)};
        return EntryState::Broken;
    }
    texts->end = U32(r);
    const std::uint64_t part = std::uint64_t{r} + 4;
    const std::uint8_t mode = m_data[part];
    if (mode == 0x00) {
        return EntryState::NoLocation;
    }
    std::uint64_t areaAt = 0;
    if (mode == 0x01) {
        std::uint32_t x = 0;
        if (!Offset24(i, part + 1, "full redirect", &x, problem)) {
            return EntryState::Broken;
        }
        if (!Has(x, 1)) {
            *problem = DbProblem{DbIssue::OffsetOutside, i, part + 1, "the full redirect to " + std::to_string(x)};
            return EntryState::Broken;
        }
        if (m_data[x] == 0x02) {
            std::uint32_t c = 0;
            if (!Offset24(i, std::uint64_t{x} + 1, "country redirect", &c, problem) ||
                !String(i, c, std::uint64_t{x} + 1, "country", &texts->country, problem)) {
                return EntryState::Broken;
            }
            areaAt = std::uint64_t{x} + 4;
        } else {
            if (!String(i, x, part + 1, "country", &texts->country, problem)) {
                return EntryState::Broken;
            }
            areaAt = std::uint64_t{x} + texts->country.size() + 1;
        }
    } else if (mode == 0x02) {
        std::uint32_t c = 0;
        if (!Offset24(i, part + 1, "country redirect", &c, problem) ||
            !String(i, c, part + 1, "country", &texts->country, problem)) {
            return EntryState::Broken;
        }
        areaAt = part + 4;
    } else {
        if (!String(i, part, part, "country", &texts->country, problem)) {
            return EntryState::Broken;
        }
        areaAt = part + texts->country.size() + 1;
    }
    return Area(i, areaAt, &texts->area, problem) ? EntryState::Ok : EntryState::Broken;
}

void DbInspector::Verify(std::vector<DbProblem>* problems) {
    DbProblem problem;
    if (!ReadHeader(&problem)) {
        problems->push_back(problem);
        return;
    }
    const std::uint32_t first = U32(0);
    const std::uint32_t last = U32(4);
    if ((last - first) % 7 != 0) {
        problems->push_back(DbProblem{DbIssue::IndexMisaligned, kNoEntry, 4,
                                      std::to_string(last - first) + " bytes from the first entry to the last"});
    }
    char a[16];
    char b[16];
    EntryTexts texts;
    for (std::uint32_t i = 0; i < m_count; ++i) {
        const std::uint64_t entryAt = m_first + std::uint64_t{7} * i;
        const std::uint32_t start = U32(entryAt);
        if (i > 0) {
            const std::uint32_t previous = U32(entryAt - 7);
            if (start <= previous) {
                FormatAddress(start, a);
                FormatAddress(previous, b);
                problems->push_back(DbProblem{DbIssue::StartNotAscending, i, entryAt,
                                              std::string(a) + " after " + b});
            }
        }
        problem = DbProblem{};
        const EntryState state = Decode(i, &texts, &problem);
        if (state == EntryState::Broken) {
            problems->push_back(problem);
        }
        if (problem.issue == DbIssue::RecordZero || problem.issue == DbIssue::RecordOutside) {
            continue; // no end to check
        }
        if (texts.end < start) {
            FormatAddress(texts.end, a);
            FormatAddress(start, b);
            problems->push_back(DbProblem{DbIssue::EndBelowStart, i, texts.record, std::string(a) + " below " + b});
        }
        if (i + 1 < m_count) {
            const std::uint32_t next = U32(entryAt + 7);
            if (texts.end >= next) {
                FormatAddress(texts.end, a);
                FormatAddress(next, b);
                problems->push_back(DbProblem{DbIssue::EndReachesNext, i, texts.record,
                                              std::string(a) + ", next start " + b});
            }
        }
    }
}

} // namespace quarnel::builder

// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// Inspection of a database held in memory, for dump and verify: each entry decoded into
// its start, end, country text and area text apart, by the same decoding the reader uses
// (db_format.h), and a check of everything the reader relies on, each problem placed by
// its entry number and file offset. Nothing outside the bytes is read.
#pragma once

#include "db_format.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace quarnel::builder {

enum class DbIssue {
    None,
    HeaderTruncated,
    IndexWrapped,
    IndexMisaligned,
    IndexOutside,
    RecordZero,
    RecordOutside,
    StartNotAscending,
    EndBelowStart,
    EndReachesNext,
    OffsetOutside,
    PartTruncated,
    StringUnterminated,
    TextHasControl,
};

// A fixed English sentence for an issue.
const char* DbIssueText(DbIssue issue);

inline constexpr std::uint32_t kNoEntry = 0xFFFFFFFFu;

struct DbProblem {
    DbIssue issue = DbIssue::None;
    std::uint32_t entry = kNoEntry; // the index entry, kNoEntry for the header
    std::uint64_t offset = 0;       // the file offset at fault
    std::string detail;
};

// "entry N, offset O: sentence (detail)" or "header, offset O: ...".
std::string DescribeProblem(const DbProblem& problem);

enum class EntryState { Ok, NoLocation, Broken };

struct EntryTexts {
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    std::uint32_t record = 0;
    std::string country;
    std::string area;
};

class DbInspector {
public:
    DbInspector(const std::uint8_t* data, std::uint64_t size) : m_data(data), m_size(size) {}

    // Reads and checks the header; false with *problem when the index cannot be used.
    bool ReadHeader(DbProblem* problem);
    std::uint32_t EntryCount() const { return m_count; }

    // Decodes entry i as the reader does, the texts apart and whole (Broken when i is not
    // below EntryCount(), as before ReadHeader).
    EntryState Decode(std::uint32_t i, EntryTexts* texts, DbProblem* problem) const;

    // Checks the whole database and hands each problem to sink as it is found, in index
    // order; nothing is kept, so memory stays flat however many there are.
    void Verify(const std::function<void(const DbProblem&)>& sink);
    // The same, appending every problem found (for small files: tests).
    void Verify(std::vector<DbProblem>* problems) {
        Verify([problems](const DbProblem& p) { problems->push_back(p); });
    }

private:
    format::View View() const { return format::View(m_data, m_size); }
    std::uint64_t EntryAt(std::uint32_t i) const { return m_first + std::uint64_t{format::kEntrySize} * i; }

    const std::uint8_t* m_data;
    std::uint64_t m_size;
    std::uint32_t m_first = 0;
    std::uint32_t m_count = 0;
};

} // namespace quarnel::builder

// Inspection of a database held in memory, for dump and verify: each entry decoded into
// its start, end, country text and area text apart, and a check of everything the reader
// relies on, each problem placed by its entry number and file offset. Every offset is
// checked against the size before it is followed; nothing outside the bytes is read.
#pragma once

#include <cstddef>
#include <cstdint>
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

    // Checks the whole database; appends every problem found.
    void Verify(std::vector<DbProblem>* problems);

private:
    bool Has(std::uint64_t offset, std::uint64_t width) const { return width <= m_size && offset <= m_size - width; }
    std::uint32_t U24(std::uint64_t at) const;
    std::uint32_t U32(std::uint64_t at) const;
    bool String(std::uint32_t entry, std::uint64_t at, std::uint64_t from, const char* what, std::string* text,
                DbProblem* problem) const;
    bool Offset24(std::uint32_t entry, std::uint64_t at, const char* what, std::uint32_t* value,
                  DbProblem* problem) const;
    bool Area(std::uint32_t entry, std::uint64_t at, std::string* area, DbProblem* problem) const;

    const std::uint8_t* m_data;
    std::uint64_t m_size;
    std::uint32_t m_first = 0;
    std::uint32_t m_count = 0;
};

} // namespace quarnel::builder

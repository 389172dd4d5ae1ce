// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// Checking of a database in memory, for dump and verify: the messages over the shared
// decoding of the format (db_format.h), each problem placed by its entry and offset.
#include "db_inspector.h"

#include "address_text.h"

#include <cstring>

namespace quarnel::builder {

// Checks a database held in memory and words what is wrong with it. ReadHeader has to succeed
// first, as it sets the position and number of index entries that Decode and Verify work with.
// Decode turns one index entry and its record into addresses and texts, and ProblemOf translates a
// failed decoding into an issue with an offset and specifics. Verify drives both over the whole
// index, adds the checks between neighbouring entries and on the texts, and goes on after a faulty
// entry so that one pass reports them all.
const char* DbIssueText(DbIssue issue) {
    switch (issue) {
    case DbIssue::None: return "no problem";
    case DbIssue::HeaderTruncated: return format::HeaderFaultText(format::HeaderFault::TooSmall);
    case DbIssue::IndexWrapped: return format::HeaderFaultText(format::HeaderFault::IndexWrapped);
    case DbIssue::IndexMisaligned: return "the index length is not a whole number of 7-byte entries";
    case DbIssue::IndexOutside: return format::HeaderFaultText(format::HeaderFault::IndexOutside);
    case DbIssue::RecordZero: return "the record offset is 0, which the reader takes for no record";
    case DbIssue::RecordOutside: return "the record lies outside the file";
    case DbIssue::StartNotAscending: return "the start is not above the previous entry's start";
    case DbIssue::EndBelowStart: return "the record's end lies below the entry's start";
    case DbIssue::EndReachesNext: return "the record's end is not below the next entry's start";
    case DbIssue::OffsetOutside: return "an offset points outside the file";
    case DbIssue::PartTruncated: return "the location part runs past the end of the file";
    case DbIssue::StringUnterminated: return "a string runs to the end of the file without a NUL";
    case DbIssue::TextHasControl: return "a text holds a control character, which a terminal or a log would obey";
    }
    return "unknown problem";
}

// Gives for instance "entry 3, offset 120: an offset points outside the file (the full redirect to
// 900)"; problems that belong to no entry start with "header" instead.
std::string DescribeProblem(const DbProblem& problem) {
    std::string text = problem.entry == kNoEntry ? std::string("header") : "entry " + std::to_string(problem.entry);
    text += ", offset " + std::to_string(problem.offset) + ": " + DbIssueText(problem.issue);
    if (!problem.detail.empty()) {
        text += " (" + problem.detail + ")";
    }
    return text;
}

namespace {

using format::RecordFault;
using format::RecordField;

const char* FieldName(RecordField field) {
    switch (field) {
    case RecordField::Record: return "record";
    case RecordField::FullRedirect: return "full redirect";
    case RecordField::CountryRedirect: return "country redirect";
    case RecordField::Country: return "country";
    case RecordField::AreaPart: return "area part";
    case RecordField::AreaReference:
    case RecordField::Area: return "area";
    }
    return "record";
}

// The problem that a failed decoding of entry i (its index entry at entryAt) makes.
DbProblem ProblemOf(const format::Decoded& d, std::uint32_t i, std::uint64_t entryAt, std::uint32_t r,
                    std::uint64_t size) {
    // The two cases that only break are no problems to report, and the default DbProblem at the
    // end stands for them. Decode handles both before it calls here.
    switch (d.fault) {
    case RecordFault::None:
    case RecordFault::NoLocation: break;
    // The fault lies in the index, not in a record, so the offset reported is that of the entry's
    // record field. The faults further down are placed where decoding stopped, at d.at.
    case RecordFault::RecordZero: return DbProblem{DbIssue::RecordZero, i, entryAt + format::kEntryRecordAt, ""};
    case RecordFault::RecordOutside:
        // The least a record needs is everything before its location part and one byte of that
        // part.
        return DbProblem{DbIssue::RecordOutside, i, entryAt + format::kEntryRecordAt,
                         "the record at " + std::to_string(r) + " needs " + std::to_string(format::kRecordPartAt + 1) +
                             " bytes, the file has " + std::to_string(size)};
    case RecordFault::FieldTruncated:
        return DbProblem{DbIssue::PartTruncated, i, d.at,
                         d.field == RecordField::AreaPart ? std::string("the area part")
                                                          : std::string("the offset of the ") + FieldName(d.field)};
    case RecordFault::OffsetOutside:
        if (d.field == RecordField::FullRedirect) {
            return DbProblem{DbIssue::OffsetOutside, i, d.at, "the full redirect to " + std::to_string(d.target)};
        }
        return DbProblem{DbIssue::OffsetOutside, i, d.at,
                         std::string("the ") + FieldName(d.field) + " string at " + std::to_string(d.target)};
    case RecordFault::StringUnterminated:
        return DbProblem{DbIssue::StringUnterminated, i, d.at,
                         std::string("the ") + FieldName(d.field) + " string at " + std::to_string(d.target)};
    }
    return DbProblem{};
}

// The first control character of a text (C0, DEL), or -1. Code page 936 has none inside
// a two-byte character.
int FirstControl(const std::string& text) {
    // Returns the byte's value, not its position. As 0 is a possible value, callers have to test
    // for >= 0 rather than for non-zero.
    for (char c : text) {
        // Where char is signed, bytes from 0x80 up would be negative and pass for control
        // characters in the comparison below.
        const auto b = static_cast<std::uint8_t>(c);
        if (b < 0x20 || b == 0x7F) {
            return b;
        }
    }
    return -1;
}

// Expects a value from 0 to 255, as each half indexes the digit table: 27 gives 27 >> 4 = 1 and 27
// & 15 = 11, so "byte 0x1B".
std::string ByteText(int b) {
    static const char kHex[] = "0123456789ABCDEF";
    return std::string("byte 0x") + kHex[b >> 4] + kHex[b & 15];
}

} // namespace

bool DbInspector::ReadHeader(DbProblem* problem) {
    // Reset first, so that after a failed header Decode refuses every index instead of using an
    // earlier count.
    m_count = 0;
    format::IndexLayout layout;
    switch (format::ReadHeader(View(), &layout)) {
    case format::HeaderFault::None: break;
    case format::HeaderFault::TooSmall:
        *problem = DbProblem{DbIssue::HeaderTruncated, kNoEntry, 0, std::to_string(m_size) + " bytes"};
        return false;
    case format::HeaderFault::IndexWrapped:
        *problem = DbProblem{DbIssue::IndexWrapped, kNoEntry, format::kLastIndexAt,
                             "first " + std::to_string(layout.first) + ", last " + std::to_string(layout.last)};
        return false;
    case format::HeaderFault::IndexOutside: {
        // Counts both the first and the last entry: offsets 8 and 22 are 14 bytes apart, which
        // makes 14 / 7 + 1 = 3 entries.
        const std::uint32_t count = (layout.last - layout.first) / format::kEntrySize + 1;
        *problem = DbProblem{DbIssue::IndexOutside, kNoEntry, 0,
                             std::to_string(count) + " entries from " + std::to_string(layout.first) +
                                 " in a file of " + std::to_string(m_size) + " bytes"};
        return false;
    }
    }
    m_first = layout.first;
    m_count = layout.count;
    return true;
}

// Sets *problem for Broken alone; with Ok and NoLocation it stays as the caller left it. On a
// failed decoding the texts come back empty.
EntryState DbInspector::Decode(std::uint32_t i, EntryTexts* texts, DbProblem* problem) const {
    if (i >= m_count) {
        *problem = DbProblem{DbIssue::IndexOutside, i, 0, "no such entry"};
        return EntryState::Broken;
    }
    const std::uint64_t entryAt = EntryAt(i);
    texts->start = format::ReadU32(m_data + entryAt);
    texts->record = format::ReadU24(m_data + entryAt + format::kEntryRecordAt);
    texts->country.clear();
    texts->area.clear();
    format::Decoded d;
    const bool decoded = format::DecodeRecord(View(), texts->record, &d);
    // With these two faults no end could be read, and texts->end keeps its former value. After
    // other faults the end is valid even though the location is not.
    if (d.fault != RecordFault::RecordZero && d.fault != RecordFault::RecordOutside) {
        texts->end = d.end;
    }
    if (decoded) {
        texts->country.assign(reinterpret_cast<const char*>(d.country.bytes), d.country.length);
        texts->area.assign(reinterpret_cast<const char*>(d.area.bytes), d.area.length);
        return EntryState::Ok;
    }
    if (d.fault == RecordFault::NoLocation) {
        return EntryState::NoLocation;
    }
    *problem = ProblemOf(d, i, entryAt, texts->record, m_size);
    return EntryState::Broken;
}

// Reports to the sink as it goes, the header first and then entry by entry; one entry can yield
// several problems. A header that cannot be used ends the check, since the entries cannot be found
// without it.
void DbInspector::Verify(const std::function<void(const DbProblem&)>& sink) {
    DbProblem problem;
    if (!ReadHeader(&problem)) {
        sink(problem);
        return;
    }
    const std::uint32_t first = format::ReadU32(m_data);
    const std::uint32_t last = format::ReadU32(m_data + format::kLastIndexAt);
    // ReadHeader lets this pass, so the entries are still checked. A distance of 16 bytes, for
    // example, leaves 16 % 7 = 2 over.
    if ((last - first) % format::kEntrySize != 0) {
        sink(DbProblem{DbIssue::IndexMisaligned, kNoEntry, format::kLastIndexAt,
                       std::to_string(last - first) + " bytes from the first entry to the last"});
    }
    char a[16];
    char b[16];
    EntryTexts texts;
    for (std::uint32_t i = 0; i < m_count; ++i) {
        const std::uint64_t entryAt = EntryAt(i);
        const std::uint32_t start = format::ReadU32(m_data + entryAt);
        if (i > 0) {
            // The previous start is read from the index itself, so this check works even when the
            // previous record was broken. Equal starts are reported too.
            const std::uint32_t previous = format::ReadU32(m_data + entryAt - format::kEntrySize);
            if (start <= previous) {
                FormatAddress(start, a);
                FormatAddress(previous, b);
                sink(DbProblem{DbIssue::StartNotAscending, i, entryAt, std::string(a) + " after " + b});
            }
        }
        // Decode leaves the problem alone when it succeeds, so without this reset the test further
        // down would see the fault of an earlier entry.
        problem = DbProblem{};
        const EntryState state = Decode(i, &texts, &problem);
        if (state == EntryState::Broken) {
            sink(problem);
        }
        if (state == EntryState::Ok) {
            // Names the first control character of each text. The offset reported is the record's,
            // as the text itself may stand elsewhere behind a redirect.
            for (const std::string* text : {&texts.country, &texts.area}) {
                if (const int control = FirstControl(*text); control >= 0) {
                    sink(DbProblem{DbIssue::TextHasControl, i, texts.record,
                                   std::string(text == &texts.country ? "the country text" : "the area text") + ", " +
                                       ByteText(control)});
                }
            }
        }
        // texts is reused from entry to entry, so its end would still be that of an earlier one.
        // Entries broken in other ways, or without a location, have a valid end and go on to the
        // checks below.
        if (problem.issue == DbIssue::RecordZero || problem.issue == DbIssue::RecordOutside) {
            continue; // no end to check
        }
        if (texts.end < start) {
            FormatAddress(texts.end, a);
            FormatAddress(start, b);
            sink(DbProblem{DbIssue::EndBelowStart, i, texts.record, std::string(a) + " below " + b});
        }
        // Ends are inclusive, so an end equal to the next start already overlaps it, while a gap
        // between the two is accepted. The last entry has no successor to compare with.
        if (i + 1 < m_count) {
            const std::uint32_t next = format::ReadU32(m_data + entryAt + format::kEntrySize);
            if (texts.end >= next) {
                FormatAddress(texts.end, a);
                FormatAddress(next, b);
                sink(DbProblem{DbIssue::EndReachesNext, i, texts.record, std::string(a) + ", next start " + b});
            }
        }
    }
}

} // namespace quarnel::builder

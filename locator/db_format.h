// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The database file's layout, in one place: its sizes and mode bytes, the little-endian
// reads, a bounds-checked view of the bytes, the header, and the one decoding of a record
// that the reader, the fast search and the inspector behind dump and verify all use. The
// writer and the test assembler lay files out with the same constants. A decoding that
// fails says where and why, so that verify can place the problem.
//
// The file: an 8-byte header (offsets of the first and the last index entry), records,
// strings, and an index of 7-byte entries (start address, 24-bit record offset) sorted by
// start. A record is its end address and a location part; every number is little-endian
// and unaligned. docs/format.md describes the layout in full.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace quarnel::format {

inline constexpr std::uint32_t kHeaderSize = 8;    // first and last index entry offsets
inline constexpr std::uint32_t kLastIndexAt = 4;   // where the header keeps the last offset
inline constexpr std::uint32_t kEntrySize = 7;     // start address and record offset
inline constexpr std::uint32_t kEntryRecordAt = 4; // the record offset inside an entry
inline constexpr std::uint32_t kRecordPartAt = 4;  // the location part after the end address
// Records, and strings that offsets point at, start below this: offsets are 24-bit.
inline constexpr std::uint64_t kOffsetLimit = std::uint64_t{1} << 24;

// The first byte of a location part, of the place a full redirect leads to, and of an
// area part. Any other byte is the first byte of an inline string.
inline constexpr std::uint8_t kModeNone = 0x00;            // no location; in an area part, no area
inline constexpr std::uint8_t kModeFullRedirect = 0x01;    // the location part lies at a 24-bit offset
inline constexpr std::uint8_t kModeCountryRedirect = 0x02; // the country (or area) text lies at one

inline std::uint32_t ReadU24(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16);
}

inline std::uint32_t ReadU32(const std::uint8_t* p) {
    return ReadU24(p) | (std::uint32_t{p[3]} << 24);
}

// A string inside the file: its bytes, without the NUL.
struct Text {
    const std::uint8_t* bytes = nullptr;
    std::size_t length = 0;
};

// Bounds-checked access to the bytes of a file. Every check is a subtraction from the
// size, so that no offset read from the file can make it overflow.
class View {
public:
    View(const std::uint8_t* data, std::uint64_t size) : m_data(data), m_size(size) {}

    const std::uint8_t* Data() const { return m_data; }
    std::uint64_t Size() const { return m_size; }
    bool Has(std::uint64_t offset, std::uint64_t width) const { return width <= m_size && offset <= m_size - width; }
    bool U8(std::uint64_t offset, std::uint8_t* value) const {
        if (!Has(offset, 1)) {
            return false;
        }
        *value = m_data[offset];
        return true;
    }
    bool U24(std::uint64_t offset, std::uint32_t* value) const {
        if (!Has(offset, 3)) {
            return false;
        }
        *value = ReadU24(m_data + offset);
        return true;
    }
    bool U32(std::uint64_t offset, std::uint32_t* value) const {
        if (!Has(offset, 4)) {
            return false;
        }
        *value = ReadU32(m_data + offset);
        return true;
    }
    // The NUL-terminated string at offset; false when it starts or runs outside the file.
    bool String(std::uint64_t offset, Text* text) const {
        if (!Has(offset, 1)) {
            return false;
        }
        const void* nul = std::memchr(m_data + offset, 0, static_cast<std::size_t>(m_size - offset));
        if (!nul) {
            return false;
        }
        text->bytes = m_data + offset;
        text->length = static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - text->bytes);
        return true;
    }

private:
    const std::uint8_t* m_data;
    std::uint64_t m_size;
};

// The header, checked: the whole index lies inside the file.
enum class HeaderFault {
    None,
    TooSmall,     // shorter than the header
    IndexWrapped, // the last index offset lies below the first
    IndexOutside, // the index runs past the end of the file
};

struct IndexLayout {
    std::uint32_t first = 0; // offset of the first entry
    std::uint32_t last = 0;  // offset of the last entry
    std::uint32_t count = 0; // (last - first) / 7 + 1 entries; 0 unless the header is sound
};

HeaderFault ReadHeader(const View& view, IndexLayout* layout);

// The one sentence for each fault of a header, which the reader's reasons and verify's
// problems both give ("no fault" for None).
const char* HeaderFaultText(HeaderFault fault);

// Why a record has no location text, and where.
enum class RecordFault {
    None,
    NoLocation,         // its location part starts with 0x00: a lookup of it fails, the file is sound
    RecordZero,         // the record offset is 0, which stands for no record
    RecordOutside,      // the record's end address and mode byte are not inside the file
    FieldTruncated,     // a mode byte or a 24-bit offset runs past the end of the file
    OffsetOutside,      // an offset points outside the file
    StringUnterminated, // a string runs to the end of the file without its NUL
};

// What was being read when a decoding failed.
enum class RecordField {
    Record,
    FullRedirect,    // the offset of a full redirect, or the place it leads to
    CountryRedirect, // the offset of a country redirect
    Country,         // the country string
    AreaPart,        // the area part's mode byte
    AreaReference,   // the offset of an area reference
    Area,            // the area string
};

// A record decoded, or where its decoding failed.
struct Decoded {
    std::uint32_t end = 0; // the end address, when the record is inside the file
    Text country;
    Text area; // empty when the record has no area
    RecordFault fault = RecordFault::None;
    RecordField field = RecordField::Record;
    std::uint64_t at = 0;     // where the fault is placed: the bytes that hold the bad offset, or the part
    std::uint64_t target = 0; // the offset that a FullRedirect, Country or Area fault concerns
};

// Decodes the record at file offset r as the reader reads it: the location part's first
// byte chooses between none, a full redirect (one hop: what lies there is read as a
// country redirect or an inline country, never as a further full redirect), a country
// redirect and an inline country; the area part that follows chooses between none, a
// reference (one hop, read as plain text) and an inline string. True when the record has
// a location text; otherwise *decoded says why (fault None never comes with false).
bool DecodeRecord(const View& view, std::uint32_t r, Decoded* decoded);

// Bytes of code page 936 that start a two-byte character.
inline bool IsLeadByte(std::uint8_t b) {
    return b >= 0x81 && b <= 0xFE;
}

// Copies country then area into out (n bytes, n > 0, already zeroed), as the reader
// writes a location text: a text longer than n - 1 bytes is cut before the first
// character that would not fit whole. Returns how many of the bytes copied are the
// country's.
std::size_t CopyLocation(const Text& country, const Text& area, char* out, unsigned n);

// The location text of the record at r as every lookup writes it: the record decoded, its
// country then its area copied into out (n bytes, n > 0; all of them written) as
// CopyLocation cuts them. True when the record has one; then *countryLength, when asked,
// is how many bytes of out are the country's, and *end, when asked, the record's end.
bool DecodeLocation(const View& view, std::uint32_t r, char* out, unsigned n, unsigned* countryLength = nullptr,
                    std::uint32_t* end = nullptr);

} // namespace quarnel::format

// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The header and the record decoding of the database file.
#include "db_format.h"

namespace quarnel::format {
namespace {

// Finds the bounds of the index from the header, and decodes a record into a country text, an area
// text and an end value. DecodeRecord settles the country first, because where the area part lies
// depends on how the country is stored, and then passes that position to AreaAt. The helpers
// report failure through Fail, whose false result travels straight up while the details stay in
// Decoded. DecodeLocation runs the decoding and has CopyLocation join the two texts in a buffer of
// limited size.
bool Fail(Decoded* d, RecordFault fault, RecordField field, std::uint64_t at, std::uint64_t target = 0) {
    d->fault = fault;
    d->field = field;
    d->at = at;
    d->target = target;
    return false;
}

// The string at offset, whose offset is kept at from (for an inline string, the string's
// own offset); a failure is placed at from.
bool StringAt(const View& view, std::uint64_t offset, std::uint64_t from, RecordField field, Text* text, Decoded* d) {
    if (!view.Has(offset, 1)) {
        return Fail(d, RecordFault::OffsetOutside, field, from, offset);
    }
    if (!view.String(offset, text)) {
        return Fail(d, RecordFault::StringUnterminated, field, from, offset);
    }
    return true;
}

// A 24-bit offset at at; a failure is placed there.
bool OffsetAt(const View& view, std::uint64_t at, RecordField field, std::uint32_t* value, Decoded* d) {
    if (!view.U24(at, value)) {
        return Fail(d, RecordFault::FieldTruncated, field, at);
    }
    return true;
}

// The area part at a: none, a reference (one hop, read as plain text) or a string.
bool AreaAt(const View& view, std::uint64_t a, Decoded* d) {
    std::uint8_t mode = 0;
    if (!view.U8(a, &mode)) {
        return Fail(d, RecordFault::FieldTruncated, RecordField::AreaPart, a);
    }
    // A missing area is a success with an empty text, whereas the same mode in the record's first
    // part fails with NoLocation.
    if (mode == kModeNone) {
        d->area = Text{};
        return true;
    }
    // Both redirect modes act alike here. The target's first byte is not tested as a mode, so a
    // reference that leads back to itself cannot loop.
    if (mode == kModeFullRedirect || mode == kModeCountryRedirect) {
        std::uint32_t target = 0;
        return OffsetAt(view, a + 1, RecordField::AreaReference, &target, d) &&
               StringAt(view, target, a + 1, RecordField::Area, &d->area, d);
    }
    // The byte read as the mode is already the string's first byte, so the string starts at a, not
    // after it.
    return StringAt(view, a, a, RecordField::Area, &d->area, d);
}

} // namespace

HeaderFault ReadHeader(const View& view, IndexLayout* layout) {
    *layout = IndexLayout{};
    if (!view.U32(0, &layout->first) || !view.U32(kLastIndexAt, &layout->last)) {
        return HeaderFault::TooSmall;
    }
    const std::uint32_t first = layout->first;
    const std::uint32_t last = layout->last;
    // This must precede the subtraction below, which is unsigned and would wrap to a huge count.
    if (last < first) {
        return HeaderFault::IndexWrapped;
    }
    // last is the offset of the last entry itself, hence the 1 added: equal offsets give one
    // entry. A remainder in the division is dropped.
    const std::uint32_t count = (last - first) / kEntrySize + 1;
    // The product is formed in 64 bits because the last entry extends beyond last, which may
    // itself be close to the 32-bit limit.
    if (!view.Has(first, std::uint64_t{count} * kEntrySize)) {
        return HeaderFault::IndexOutside;
    }
    layout->count = count;
    return HeaderFault::None;
}

const char* HeaderFaultText(HeaderFault fault) {
    switch (fault) {
    case HeaderFault::None: return "no fault";
    case HeaderFault::TooSmall: return "the file is shorter than its 8-byte header";
    case HeaderFault::IndexWrapped: return "the header's last index offset lies below its first";
    case HeaderFault::IndexOutside: return "the index runs past the end of the file";
    }
    return "the header cannot be read";
}

bool DecodeRecord(const View& view, std::uint32_t r, Decoded* d) {
    // field, at and target are not cleared, so they have meaning only when fault is not None.
    d->fault = RecordFault::None;
    d->country = Text{};
    d->area = Text{};
    // Tested before the bounds, since offset 0 lies inside a file that has a header and would
    // otherwise be decoded as a record.
    if (r == 0) {
        return Fail(d, RecordFault::RecordZero, RecordField::Record, 0);
    }
    // This one check covers the direct reads of the end value and the mode byte from Data() below.
    if (!view.Has(r, kRecordPartAt + 1)) {
        return Fail(d, RecordFault::RecordOutside, RecordField::Record, 0, r);
    }
    d->end = ReadU32(view.Data() + r);
    const std::uint64_t part = std::uint64_t{r} + kRecordPartAt;
    const std::uint8_t mode = view.Data()[part];
    if (mode == kModeNone) {
        return Fail(d, RecordFault::NoLocation, RecordField::Record, part);
    }
    std::uint64_t areaAt = 0;
    if (mode == kModeFullRedirect) {
        std::uint32_t x = 0;
        if (!OffsetAt(view, part + 1, RecordField::FullRedirect, &x, d)) {
            return false;
        }
        std::uint8_t atX = 0;
        if (!view.U8(x, &atX)) {
            return Fail(d, RecordFault::OffsetOutside, RecordField::FullRedirect, part + 1, x);
        }
        if (atX == kModeCountryRedirect) {
            std::uint32_t c = 0;
            if (!OffsetAt(view, std::uint64_t{x} + 1, RecordField::CountryRedirect, &c, d) ||
                !StringAt(view, c, std::uint64_t{x} + 1, RecordField::Country, &d->country, d)) {
                return false;
            }
            // The mode byte and the 24-bit offset take four bytes: with x at 0x100 the offset is
            // at 0x101 to 0x103 and the area part at 0x104.
            areaAt = std::uint64_t{x} + 4;
        } else {
            // A 0x01 here is the first byte of an inline string, never a second redirect.
            if (!StringAt(view, x, part + 1, RecordField::Country, &d->country, d)) {
                return false;
            }
            // The 1 steps over the string's terminator: a country of 6 bytes at 0x200 puts the
            // area part at 0x207.
            areaAt = std::uint64_t{x} + d->country.length + 1;
        }
    } else if (mode == kModeCountryRedirect) {
        std::uint32_t c = 0;
        if (!OffsetAt(view, part + 1, RecordField::CountryRedirect, &c, d) ||
            !StringAt(view, c, part + 1, RecordField::Country, &d->country, d)) {
            return false;
        }
        // The area part stays in the record, behind the reference; it does not follow the country
        // string at c.
        areaAt = part + 4;
    } else {
        if (!StringAt(view, part, part, RecordField::Country, &d->country, d)) {
            return false;
        }
        areaAt = part + d->country.length + 1;
    }
    // areaAt may lie at the end of the file; AreaAt checks it. If the area fails, the country is
    // already filled in although the result is false.
    return AreaAt(view, areaAt, d);
}

std::size_t CopyLocation(const Text& country, const Text& area, char* out, unsigned n) {
    // n must be at least 1, as 0 would wrap. The byte held back is for a terminator, which the
    // caller has to supply.
    const std::size_t limit = n - 1;
    const std::size_t total = country.length + area.length;
    std::size_t keep = total;
    if (total > limit) {
        auto at = [&](std::size_t i) { return i < country.length ? country.bytes[i] : area.bytes[i - country.length]; };
        keep = 0;
        // Whole characters are counted from the start, because a trail byte can have the value of
        // a lead byte and a cut point alone does not tell. With limit 5 and three two-byte
        // characters, keep goes 2, 4 and stops, as 6 would not fit.
        while (keep < total) {
            const std::size_t width = IsLeadByte(at(keep)) ? 2 : 1;
            if (keep + width > limit) {
                break;
            }
            keep += width;
        }
    }
    const std::size_t fromCountry = keep < country.length ? keep : country.length;
    // memcpy needs valid pointers even for a length of zero, so an empty text is not passed to it.
    if (fromCountry) {
        std::memcpy(out, country.bytes, fromCountry);
    }
    // Never more than the area holds, whatever keep came to.
    const std::size_t fromArea = keep - fromCountry < area.length ? keep - fromCountry : area.length;
    if (fromArea) {
        std::memcpy(out + fromCountry, area.bytes, fromArea);
    }
    return fromCountry;
}

bool DecodeLocation(const View& view, std::uint32_t r, char* out, unsigned n, unsigned* countryLength,
                    std::uint32_t* end) {
    // The zero fill supplies the terminator, as at most n - 1 bytes are copied, and leaves an
    // empty string when decoding fails. countryLength and end are then left untouched.
    std::memset(out, 0, n);
    Decoded decoded;
    if (!DecodeRecord(view, r, &decoded)) {
        return false;
    }
    const std::size_t fromCountry = CopyLocation(decoded.country, decoded.area, out, n);
    if (countryLength) {
        *countryLength = static_cast<unsigned>(fromCountry);
    }
    if (end) {
        *end = decoded.end;
    }
    return true;
}

} // namespace quarnel::format

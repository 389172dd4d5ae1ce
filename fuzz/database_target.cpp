// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// Fuzz target: a whole database file. The input is opened from memory (libFuzzer hands
// over a heap block of exactly its size, so AddressSanitizer sees any read past the end),
// then addresses around the file's own range boundaries are looked up and every answer is
// compared with a plain decoding of the format written apart from the reader; for one file
// in four a fast search is built over it too and answers as the reader does.
#include "fuzz_check.h"
#include "fuzz_targets.h"

#include "db_format.h"
#include "db_inspector.h"
#include "fast_search.h"
#include "ip_locator.h"
#include "reference_cut.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quarnel::fuzz {
namespace {

// The format read the plain way: every read asks whether its bytes are there.
class PlainReader {
public:
    PlainReader(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

    std::optional<std::uint32_t> Number(std::uint64_t at, int width) const {
        if (at + static_cast<std::uint64_t>(width) > m_size) {
            return std::nullopt;
        }
        std::uint32_t v = 0;
        for (int i = width - 1; i >= 0; --i) {
            v = (v << 8) | m_data[at + static_cast<std::uint64_t>(i)];
        }
        return v;
    }
    std::optional<std::string> String(std::uint64_t at) const {
        std::string s;
        for (std::uint64_t i = at; i < m_size; ++i) {
            if (m_data[i] == 0) {
                return s;
            }
            s.push_back(static_cast<char>(m_data[i]));
        }
        return std::nullopt; // no NUL before the end of the file
    }
    std::optional<std::string> Area(std::uint64_t at) const {
        const auto mode = Number(at, 1);
        if (!mode) {
            return std::nullopt;
        }
        if (*mode == 0) {
            return std::string();
        }
        if (*mode == 1 || *mode == 2) {
            const auto target = Number(at + 1, 3);
            return target ? String(*target) : std::nullopt;
        }
        return String(at);
    }
    // Country text followed by area text of the record at r, or nothing.
    std::optional<std::string> Location(std::uint32_t r) const {
        if (r == 0 || !Number(r, 4)) {
            return std::nullopt;
        }
        const std::uint64_t part = std::uint64_t{r} + 4;
        const auto mode = Number(part, 1);
        if (!mode || *mode == 0) {
            return std::nullopt;
        }
        std::optional<std::string> country;
        std::uint64_t areaAt = 0;
        if (*mode == 1) {
            const auto x = Number(part + 1, 3);
            const auto atX = x ? Number(*x, 1) : std::nullopt;
            if (!atX) {
                return std::nullopt;
            }
            if (*atX == 2) {
                const auto c = Number(*x + 1, 3);
                country = c ? String(*c) : std::nullopt;
                areaAt = std::uint64_t{*x} + 4;
            } else {
                country = String(*x);
                areaAt = country ? *x + country->size() + 1 : 0;
            }
        } else if (*mode == 2) {
            const auto c = Number(part + 1, 3);
            country = c ? String(*c) : std::nullopt;
            areaAt = part + 4;
        } else {
            country = String(part);
            areaAt = country ? part + country->size() + 1 : 0;
        }
        if (!country) {
            return std::nullopt;
        }
        const auto area = Area(areaAt);
        if (!area) {
            return std::nullopt;
        }
        return CutToBuffer(*country + *area);
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
};

// LookupAddress into a buffer with guard bytes behind it; the text, or nothing.
std::optional<std::string> Lookup(const CIpLocator& locator, std::uint32_t address) {
    char out[kLocationBufferSize + 8];
    std::memset(out, 0x7F, sizeof out);
    const int found = locator.LookupAddress(address, out, kLocationBufferSize);
    QUARNEL_FUZZ_CHECK(found == 0 || found == 1, "LookupAddress returned neither 1 nor 0");
    for (std::size_t i = kLocationBufferSize; i < sizeof out; ++i) {
        QUARNEL_FUZZ_CHECK(out[i] == 0x7F, "LookupAddress wrote past its buffer");
    }
    if (!found) {
        return std::nullopt; // the buffer's contents do not matter then
    }
    QUARNEL_FUZZ_CHECK(std::memchr(out, 0, kLocationBufferSize) != nullptr, "the location text has no NUL");
    return std::string(out);
}

// What GetLocationText must show for a lookup result.
std::string Shown(const std::optional<std::string>& found) {
    std::string text = found ? *found : std::string(kFallbackText);
    const auto marker = text.find(kFillerMarker);
    if (marker != std::string::npos) {
        text.resize(marker);
    }
    return text;
}

} // namespace

int FuzzDatabase(const std::uint8_t* data, std::size_t size) {
    CIpLocator locator;
    const int opened = locator.OpenBuffer(data, size);
    const std::uint32_t count = locator.GetRecordCount();
    // The inspection behind dump and verify reads the header as the reader does.
    quarnel::builder::DbInspector inspector(data, size);
    quarnel::builder::DbProblem headerProblem;
    QUARNEL_FUZZ_CHECK(inspector.ReadHeader(&headerProblem) == (opened == 1),
                       "verify and the reader disagree about the header");
    if (!opened) {
        QUARNEL_FUZZ_CHECK(count == 0, "a failed open left index entries to search");
        QUARNEL_FUZZ_CHECK(locator.GetLastError() != LocatorError::None, "a failed open gave no reason");
        QUARNEL_FUZZ_CHECK(!Lookup(locator, 0x01020304u), "a failed open still answered");
        return 0;
    }
    const std::uint64_t first = locator.GetFirstIndex();
    QUARNEL_FUZZ_CHECK(count == (locator.GetLastIndex() - locator.GetFirstIndex()) / 7 + 1,
                       "the entry count is not (last - first) / 7 + 1");
    QUARNEL_FUZZ_CHECK(first + std::uint64_t{count} * 7 <= size, "the index lies outside the file");

    const PlainReader plain(data, size);
    std::vector<std::uint32_t> starts(count);
    bool ascending = true;
    for (std::uint32_t i = 0; i < count; ++i) {
        starts[i] = locator.GetEntryStart(i);
        QUARNEL_FUZZ_CHECK(starts[i] == plain.Number(first + 7ull * i, 4), "GetEntryStart misread the index");
        QUARNEL_FUZZ_CHECK(locator.GetEntryRecord(i) == plain.Number(first + 7ull * i + 4, 3),
                           "GetEntryRecord misread the index");
        ascending = ascending && (i == 0 || starts[i - 1] < starts[i]);
    }

    // Probes: around the starts and ends of a bounded number of entries at both ends of
    // the index and spread across it, and the extremes of the address space.
    std::vector<std::uint32_t> probes = {0, 1, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFEu, 0xFFFFFFFFu};
    const std::uint32_t step = count > 64 ? count / 32 : 1;
    for (std::uint32_t i = 0; i < count; i += (i < 16 || i + 16 >= count) ? 1 : step) {
        const std::uint32_t start = starts[i];
        probes.insert(probes.end(), {start, start - 1, start + 1});
        std::uint32_t end = 0;
        const std::uint32_t r = locator.GetEntryRecord(i);
        const bool hasEnd = locator.GetRecordEnd(r, &end);
        QUARNEL_FUZZ_CHECK(hasEnd == plain.Number(r, 4).has_value(), "GetRecordEnd disagrees about the bounds");
        if (hasEnd) {
            QUARNEL_FUZZ_CHECK(end == *plain.Number(r, 4), "GetRecordEnd misread the end address");
            probes.insert(probes.end(), {end, end + 1, end - 1});
        }
    }

    std::sort(probes.begin(), probes.end());
    probes.erase(std::unique(probes.begin(), probes.end()), probes.end());
    // For one file in four (its tables are large beside a small file), a fast search over a
    // sorted index, whatever the number of entries; half of them keep extra bytes beside
    // their texts, as a C library handle's does, which lays the texts out otherwise.
    const std::unique_ptr<detail::FastSearch> fast(
        size % 4 == 0 ? detail::FastSearch::Build(format::View(data, size), static_cast<std::uint32_t>(first), count, 1,
                                                  size % 8 == 4)
                      : nullptr);
    const bool sorted = std::is_sorted(starts.begin(), starts.end()); // equal starts allowed
    QUARNEL_FUZZ_CHECK(!fast || sorted, "a fast search was built over an unsorted index");
    QUARNEL_FUZZ_CHECK(fast || !sorted || size % 4 != 0, "no fast search was built over a sorted index");
    for (const std::uint32_t a : probes) {
        const std::uint32_t r = locator.FindRecord(a);
        if (r != 0) {
            std::uint32_t end = 0;
            QUARNEL_FUZZ_CHECK(locator.GetRecordEnd(r, &end) && end >= a, "FindRecord chose a range that ends below");
            QUARNEL_FUZZ_CHECK(a >= starts[0], "FindRecord chose a range for an address below the first start");
        }
        if (ascending) {
            // Last entry whose start is not above the address, then the end test.
            const auto above = std::upper_bound(starts.begin(), starts.end(), a);
            std::uint32_t want = 0;
            if (above != starts.begin()) {
                const auto entry = static_cast<std::uint32_t>(above - starts.begin() - 1);
                const std::uint32_t rec = locator.GetEntryRecord(entry);
                const auto end = plain.Number(rec, 4);
                want = (end && *end >= a) ? rec : 0;
            }
            QUARNEL_FUZZ_CHECK(r == want, "FindRecord chose another entry than the sorted index holds");
        }

        const auto found = Lookup(locator, a);
        const auto expected = (a == 0 || r == 0) ? std::nullopt : plain.Location(r);
        QUARNEL_FUZZ_CHECK(found == expected, "LookupAddress disagrees with the plain decoding");
        if (fast && a != 0) {
            // The fast search, built here whatever the file's size, against the reader.
            LocationParts viaFast;
            LocationParts viaReader;
            const int fastFound = a >= fast->FirstStart() ? fast->Lookup(a, &viaFast) : -1;
            const int readerFound = locator.LookupAddressParts(a, &viaReader);
            const bool same = fastFound == readerFound &&
                              (!fastFound || viaFast.countryLength == viaReader.countryLength) &&
                              std::memcmp(viaFast.text, viaReader.text, sizeof viaFast.text) == 0;
            QUARNEL_FUZZ_CHECK(fastFound == -1 || same, "the fast search disagrees with the reader");
            QUARNEL_FUZZ_CHECK(a < fast->FirstStart() || r == 0 || locator.GetEntryRecord(fast->Search(a)) == r,
                               "the fast search finds another entry than the plain search");
        }

        char text[16];
        quarnel::FormatAddress(a, text);
        char b[kLocationBufferSize];
        std::memset(b, 0x7F, sizeof b);
        GetLocationText(locator, text, b);
        QUARNEL_FUZZ_CHECK(std::memchr(b, 0, sizeof b) != nullptr, "the shown text has no NUL");
        QUARNEL_FUZZ_CHECK(b == Shown(a == 0xFFFFFFFFu ? std::nullopt : found),
                           "GetLocationText disagrees with the lookup, the fallback and the marker rule");
        LocationParts parts;
        GetLocationParts(locator, text, &parts);
        QUARNEL_FUZZ_CHECK(std::string(parts.Text()) == b && (parts.found != 0) == (found && a != 0xFFFFFFFFu),
                           "GetLocationParts disagrees with GetLocationText");
        QUARNEL_FUZZ_CHECK(!parts.found || std::string(parts.Country()) + std::string(parts.Area()) == b,
                           "the country and the area do not join to the shown text");
    }

    // Dump and verify: each entry decodes as the reader decodes its record, and a file
    // that verifies clean answers every range's first and last address with its texts.
    QUARNEL_FUZZ_CHECK(inspector.EntryCount() == count, "verify and the reader count other entries");
    std::vector<quarnel::builder::DbProblem> problems;
    inspector.Verify(&problems);
    for (const auto& problem : problems) {
        QUARNEL_FUZZ_CHECK(!quarnel::builder::DescribeProblem(problem).empty(), "a problem without a message");
    }
    for (std::uint32_t i = 0; i < count && i < 512; ++i) {
        quarnel::builder::EntryTexts texts;
        quarnel::builder::DbProblem problem;
        const auto state = inspector.Decode(i, &texts, &problem);
        char out[kLocationBufferSize];
        const std::uint32_t r = locator.GetEntryRecord(i);
        const int decoded = locator.DecodeRecord(r, out, sizeof out);
        QUARNEL_FUZZ_CHECK(decoded == (state == quarnel::builder::EntryState::Ok ? 1 : 0),
                           "dump and the reader disagree whether an entry has a location");
        if (decoded) {
            QUARNEL_FUZZ_CHECK(out == CutToBuffer(texts.country + texts.area), "dump and the reader give other texts");
            QUARNEL_FUZZ_CHECK(texts.start == starts[i] && texts.record == r, "dump misreads the index");
        }
        if (problems.empty()) {
            QUARNEL_FUZZ_CHECK(state != quarnel::builder::EntryState::Broken,
                               "a file that verifies has a broken entry");
            for (const std::uint32_t a : {texts.start, texts.end}) {
                if (a != 0) {
                    QUARNEL_FUZZ_CHECK(Lookup(locator, a) == (decoded ? std::optional<std::string>(out) : std::nullopt),
                                       "a file that verifies does not answer a range with its own texts");
                }
            }
        }
    }

    // The first bytes of the file as an address text, valid or not.
    char text[16] = {};
    std::memcpy(text, data, std::min<std::size_t>(size, 15));
    char b[kLocationBufferSize];
    GetLocationText(locator, text, b);
    QUARNEL_FUZZ_CHECK(std::memchr(b, 0, sizeof b) != nullptr, "the shown text has no NUL");
    return 0;
}

} // namespace quarnel::fuzz

// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// Fuzz target: the C library on a database in memory and on an address text. The first
// byte steers (bit 0: GBK, else UTF-8), the address text follows up to the first NUL (at
// most 32 bytes), and the rest is the database, opened with quarnel_open_memory. Every
// answer (of the text, and of numbers around the file's own range boundaries, one by one
// and all at once) must be the command line's for the same address: the reader's parts,
// converted as quarnel-cli lookup --json converts them; and looking the numbers up again
// must leave the handle's memory as it was.
#include "fuzz_check.h"
#include "fuzz_targets.h"

#include "address_text.h"
#include "code_page.h"
#include "ip_locator.h"
#include "quarnel.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel::fuzz {
namespace {

constexpr std::size_t kMostText = 32;
constexpr std::uint32_t kMostProbes = 96;

struct Expected {
    int found;
    std::string text, country, area;
};

// The command line's answer: GetLocationParts, each part converted on its own in UTF-8.
Expected ExpectedOf(const CIpLocator& reader, const char* text, int encoding) {
    LocationParts parts;
    GetLocationParts(reader, text, &parts);
    Expected e{parts.found, parts.Text(), std::string(parts.Country()), std::string(parts.Area())};
    if (encoding == QUARNEL_ENCODING_UTF8) {
        e = {e.found, Cp936ToUtf8(e.text), Cp936ToUtf8(e.country), Cp936ToUtf8(e.area)};
    }
    return e;
}

bool Same(const char* s, std::size_t length, const std::string& want) {
    return s && std::strlen(s) == length && std::string_view(s, length) == want;
}

void Check(const quarnel_location& l, const Expected& e, const char* what) {
    QUARNEL_FUZZ_CHECK(l.found == e.found, what);
    QUARNEL_FUZZ_CHECK(Same(l.text, l.text_length, e.text), what);
    QUARNEL_FUZZ_CHECK(Same(l.country, l.country_length, e.country), what);
    QUARNEL_FUZZ_CHECK(Same(l.area, l.area_length, e.area), what);
}

// The file's own boundaries (a bounded number of them) and the ends of the address space.
std::vector<std::uint32_t> Probes(const CIpLocator& reader) {
    std::vector<std::uint32_t> probes = {0, 1, 0x7FFFFFFFu, 0xFFFFFFFEu, 0xFFFFFFFFu};
    const std::uint32_t count = reader.GetRecordCount();
    const std::uint32_t step = count > kMostProbes / 6 ? count / (kMostProbes / 6) : 1;
    for (std::uint32_t i = 0; i < count; i += step) {
        const std::uint32_t start = reader.GetEntryStart(i);
        probes.insert(probes.end(), {start - 1, start, start + 1});
        std::uint32_t end = 0;
        if (reader.GetRecordEnd(reader.GetEntryRecord(i), &end)) {
            probes.insert(probes.end(), {end - 1, end, end + 1});
        }
    }
    std::sort(probes.begin(), probes.end());
    probes.erase(std::unique(probes.begin(), probes.end()), probes.end());
    return probes;
}

} // namespace

int FuzzLibrary(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const int encoding = (data[0] & 1) != 0 ? QUARNEL_ENCODING_GBK : QUARNEL_ENCODING_UTF8;
    const auto* rest = reinterpret_cast<const char*>(data + 1);
    const std::size_t restSize = size - 1;
    const std::size_t textLength = strnlen(rest, std::min(restSize, kMostText));
    const std::string text(rest, textLength);
    const std::size_t dbAt = textLength < restSize && rest[textLength] == '\0' ? textLength + 1 : restSize;
    const std::uint8_t* db = data + 1 + dbAt;
    const std::size_t dbSize = restSize - dbAt;

    quarnel_db* handle = nullptr;
    const int status = quarnel_open_memory(dbSize ? db : nullptr, dbSize, encoding, &handle);
    CIpLocator reader;
    const int opened = reader.OpenBuffer(db, dbSize);
    QUARNEL_FUZZ_CHECK((status == QUARNEL_OK) == (opened == 1), "the library and the reader disagree on opening");
    QUARNEL_FUZZ_CHECK(status == QUARNEL_OK || status == QUARNEL_ERROR_INVALID_DATABASE,
                       "a database in memory failed to open for another reason than being invalid");
    QUARNEL_FUZZ_CHECK((handle != nullptr) == (status == QUARNEL_OK), "the handle does not match the status");
    if (!handle) {
        return 0;
    }
    QUARNEL_FUZZ_CHECK(quarnel_db_entries(handle) == reader.GetRecordCount(), "the entries differ from the reader's");

    quarnel_location l;
    std::uint32_t number = 0;
    const int textStatus = quarnel_lookup_text(handle, text.c_str(), &l);
    QUARNEL_FUZZ_CHECK(textStatus ==
                           (ParseAddressText(text.c_str(), &number) ? QUARNEL_OK : QUARNEL_ERROR_INVALID_ADDRESS),
                       "quarnel_lookup_text's status is not the address text rules'");
    Check(l, ExpectedOf(reader, text.c_str(), encoding), "quarnel_lookup_text's answer is not the command line's");

    const std::vector<std::uint32_t> probes = Probes(reader);
    std::vector<quarnel_location> singles(probes.size());
    std::size_t found = 0;
    for (std::size_t i = 0; i < probes.size(); ++i) {
        char dotted[16];
        FormatAddress(probes[i], dotted);
        QUARNEL_FUZZ_CHECK(quarnel_lookup(handle, probes[i], &singles[i]) == QUARNEL_OK, "quarnel_lookup failed");
        Check(singles[i], ExpectedOf(reader, dotted, encoding), "quarnel_lookup's answer is not the command line's");
        found += static_cast<std::size_t>(singles[i].found);
    }
    std::vector<quarnel_location> many(probes.size());
    QUARNEL_FUZZ_CHECK(quarnel_lookup_many(handle, probes.data(), probes.size(), many.data()) == found,
                       "quarnel_lookup_many found another number");
    const std::size_t memory = quarnel_db_memory(handle);
    for (std::size_t i = 0; i < probes.size(); ++i) {
        QUARNEL_FUZZ_CHECK(many[i].text == singles[i].text && many[i].country == singles[i].country &&
                               many[i].area == singles[i].area,
                           "quarnel_lookup_many gave other texts than the single lookups");
        quarnel_lookup(handle, probes[i], &l);
        QUARNEL_FUZZ_CHECK(l.text == singles[i].text, "a second lookup gave another text");
    }
    QUARNEL_FUZZ_CHECK(quarnel_db_memory(handle) == memory, "looking the same addresses up again grew the handle");
    quarnel_close(handle);
    return 0;
}

} // namespace quarnel::fuzz

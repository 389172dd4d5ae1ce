// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The database reader: opening and mapping the file, the search, the lookup of an address
// number and of an address text, and the text to show.
#include "ip_locator.h"

#include "db_format.h"
#include "fast_search.h"
#include "filler_marker.h"
#include "mapped_file.h"

#include <cstring>
#include <string_view>

const char kFillerMarker[9] = QUARNEL_FILLER_MARKER;

namespace {

using namespace quarnel::format;
using quarnel::detail::FastSearch;

// Hints of a search over a file not yet read (HintProbes): the probe levels asked for at a
// time, and the interval of the index small enough to be asked for whole.
constexpr unsigned kHintLevels = 4;
constexpr std::uint64_t kHintSpan = std::uint64_t{256} * 1024;

// Decodes the record at r into out, which the caller has cleared; 1 or 0. When asked,
// *countryLength is how many bytes of out are the country's.
int DecodeInto(const View& view, std::uint32_t r, char* out, unsigned n, unsigned* countryLength = nullptr) {
    Decoded decoded;
    if (!quarnel::format::DecodeRecord(view, r, &decoded)) {
        return 0;
    }
    const std::size_t fromCountry = CopyLocation(decoded.country, decoded.area, out, n);
    if (countryLength) {
        *countryLength = static_cast<unsigned>(fromCountry);
    }
    return 1;
}

} // namespace

const char* LocatorErrorText(LocatorError error) {
    switch (error) {
    case LocatorError::None: return "no error";
    case LocatorError::NotFound: return "no such file";
    case LocatorError::AccessDenied: return "permission denied";
    case LocatorError::NotRegularFile: return "not a regular file";
    case LocatorError::Empty: return "the file is empty";
    case LocatorError::TooSmall: return "the file is shorter than its 8-byte header";
    case LocatorError::IndexWrapped: return "the header's last index offset lies below its first";
    case LocatorError::IndexOutside: return "the index runs past the end of the file";
    case LocatorError::TooLarge: return "the file is too large to map";
    case LocatorError::MapFailed: return "the file cannot be mapped";
    case LocatorError::Other: return "the file cannot be read";
    }
    return "the file cannot be read";
}

CIpLocator::CIpLocator()
    : m_dwFileSize(0), m_hFile(quarnel::platform::kInvalidFile), m_hMapping(nullptr), m_pView(nullptr),
      m_pIndex(nullptr), m_dwFirstIndex(0), m_dwLastIndex(0), m_nRecords(0), m_cbView(0), m_error(LocatorError::None),
      m_bColdIndex(false), m_pFastSearch(nullptr), m_nSearches(0) {}

CIpLocator::~CIpLocator() {
    Close();
}

int CIpLocator::Open(const char* fileName) {
    Close();
    m_error = LocatorError::None;
    quarnel::platform::FileError error = quarnel::platform::FileError::None;
    m_hFile = quarnel::platform::OpenFileForRead(fileName, &error);
    if (m_hFile == quarnel::platform::kInvalidFile) {
        m_error = quarnel::LocatorErrorFromFile(error);
        return 0;
    }
    return MapFile(0);
}

int CIpLocator::MapFile(std::uint32_t maxSizeLow) {
    if (m_hFile == quarnel::platform::kInvalidFile) {
        return 0;
    }
    quarnel::platform::FileError error = quarnel::platform::FileError::None;
    std::uint64_t size = 0;
    if (!quarnel::platform::GetFileSize64(m_hFile, &size, &error)) {
        m_error = quarnel::LocatorErrorFromFile(error);
        return 0;
    }
    m_dwFileSize = static_cast<std::uint32_t>(size);
    if (size == 0) {
        m_error = LocatorError::Empty;
        return 0;
    }
    m_hMapping = quarnel::platform::CreateReadOnlyMapping(m_hFile, maxSizeLow, &error);
    if (!m_hMapping) {
        m_error = quarnel::LocatorErrorFromFile(error);
        return 0;
    }
    m_pView = quarnel::platform::MapWholeView(m_hMapping, &error);
    if (!m_pView) {
        m_error = quarnel::LocatorErrorFromFile(error);
        return 0;
    }
    m_cbView = (maxSizeLow != 0 && maxSizeLow < size) ? maxSizeLow : size;
    // A single lookup touches a dozen pages of a file that is not in memory: read only those
    // from disk (told before the header is read), and ask for the probes of its search
    // ahead (see IndexIsCold). A file whose first page is in memory is taken to be read,
    // so that a lookup on it pays one system call more, no more.
    m_bColdIndex = !quarnel::platform::IsResident(m_pView, 0);
    if (m_bColdIndex) {
        quarnel::platform::AdviseReads(m_pView, m_cbView, quarnel::platform::ReadPattern::Random);
    }
    return ReadIndexFromView() ? 1 : 0;
}

int CIpLocator::OpenBuffer(const std::uint8_t* data, std::size_t size) {
    Close();
    m_error = LocatorError::None;
    m_dwFileSize = static_cast<std::uint32_t>(size);
    if (!data || size == 0) {
        m_error = LocatorError::Empty;
        return 0;
    }
    m_pView = data;
    m_cbView = size;
    return ReadIndexFromView() ? 1 : 0;
}

// Reads the header and checks once that the whole index lies inside the view. A reader
// whose index is not inside keeps m_nRecords at 0, so every lookup fails at once.
bool CIpLocator::ReadIndexFromView() {
    FreeFastSearch(); // it belongs to the index read before, if any
    IndexLayout layout;
    const HeaderFault fault = ReadHeader(View(m_pView, m_cbView), &layout);
    m_dwFirstIndex = layout.first;
    m_dwLastIndex = layout.last;
    switch (fault) {
    case HeaderFault::None: break;
    case HeaderFault::TooSmall: m_error = LocatorError::TooSmall; return false;
    case HeaderFault::IndexWrapped: m_error = LocatorError::IndexWrapped; return false;
    case HeaderFault::IndexOutside: m_error = LocatorError::IndexOutside; return false;
    }
    m_pIndex = m_pView + m_dwFirstIndex;
    m_nRecords = layout.count;
    return true;
}

void CIpLocator::Reset() {
    m_hFile = quarnel::platform::kInvalidFile;
    m_hMapping = nullptr;
    m_pView = nullptr;
    m_pIndex = nullptr;
    m_dwFirstIndex = 0;
    m_dwLastIndex = 0;
    m_nRecords = 0;
    m_cbView = 0;
    m_bColdIndex = false;
}

int CIpLocator::Close() {
    FreeFastSearch();
    if (m_hMapping) {
        quarnel::platform::UnmapView(m_hMapping, m_pView);
        quarnel::platform::CloseMapping(m_hMapping);
    }
    int released = 0;
    if (m_hFile != quarnel::platform::kInvalidFile) {
        released = quarnel::platform::CloseFile(m_hFile) ? 1 : 0;
    }
    Reset();
    return released;
}

std::uint32_t CIpLocator::GetEntryStart(std::uint32_t i) const {
    return ReadU32(m_pIndex + std::size_t{kEntrySize} * i);
}

std::uint32_t CIpLocator::GetEntryRecord(std::uint32_t i) const {
    return ReadU24(m_pIndex + std::size_t{kEntrySize} * i + kEntryRecordAt);
}

bool CIpLocator::GetRecordEnd(std::uint32_t r, std::uint32_t* end) const {
    return View(m_pView, m_cbView).U32(r, end);
}

// ---------------------------------------------------------------------------------------
// The fast search: built once, after enough searches.

bool CIpLocator::BuildFastIndex() const {
    if (m_pFastSearch.load(std::memory_order_acquire)) {
        return true;
    }
    FastSearch* fast = FastSearch::Build(View(m_pView, m_cbView), m_dwFirstIndex, m_nRecords);
    if (!fast) {
        return false;
    }
    FastSearch* expected = nullptr;
    if (!m_pFastSearch.compare_exchange_strong(expected, fast, std::memory_order_acq_rel)) {
        delete fast; // another thread built it first
    }
    return true;
}

std::size_t CIpLocator::MemoryBytes() const {
    const FastSearch* fast = m_pFastSearch.load(std::memory_order_acquire);
    return fast ? fast->MemoryBytes() : 0;
}

// Counts a search made without the fast search, and builds it once enough were.
const FastSearch* CIpLocator::CountSearch() const {
    const std::uint32_t searches = m_nSearches.load(std::memory_order_relaxed);
    const std::uint32_t after = quarnel::detail::SearchesBeforeFastSearch(m_nRecords);
    if (searches > after) {
        return nullptr; // tried already: the index is not sorted, or no memory
    }
    m_nSearches.store(searches + 1, std::memory_order_relaxed);
    if (searches < after || !BuildFastIndex()) {
        return nullptr;
    }
    return m_pFastSearch.load(std::memory_order_acquire);
}

// The fast search when there is one, counting the search toward building it otherwise.
const FastSearch* CIpLocator::FastSearchInUse() const {
    const FastSearch* fast = m_pFastSearch.load(std::memory_order_acquire);
    return fast ? fast : CountSearch();
}

void CIpLocator::FreeFastSearch() {
    delete m_pFastSearch.exchange(nullptr, std::memory_order_acq_rel);
    m_nSearches.store(0, std::memory_order_relaxed);
}

// ---------------------------------------------------------------------------------------
// Searching.

// The plain binary search: the entry whose range may hold the address (at least entry 0's
// start, and m_nRecords > 0). With cold hints, it first asks for the pages its next probes
// will read, whichever way it turns (see HintProbes); the path it takes is the same.
std::uint32_t CIpLocator::SearchPlain(std::uint32_t address, bool coldHints) const {
    std::uint32_t hi = m_nRecords;
    std::uint32_t lo = 0;
    unsigned level = 0;
    if (hi != 1) {
        do {
            if (coldHints && level++ % kHintLevels == 0) {
                coldHints = HintProbes(lo, hi);
            }
            const std::uint32_t mid = lo + (hi - lo) / 2;
            if (address < GetEntryStart(mid)) {
                hi = mid;
            } else {
                lo = mid;
            }
        } while (lo < hi - 1);
    }
    return lo;
}

// A search over a file that has not been read yet waits for each of its probes to come
// from disk in turn (a single lookup of the dialog meets the file so). Asking first for
// the pages of the probes of the next few levels, both ways, lets them come in parallel.
// Asks for the whole interval once it is small; false then, as nothing is left to ask.
bool CIpLocator::HintProbes(std::uint32_t lo, std::uint32_t hi) const {
    const std::uint64_t at = std::uint64_t{m_dwFirstIndex} + std::uint64_t{kEntrySize} * lo;
    const std::uint64_t bytes = std::uint64_t{kEntrySize} * (hi - lo);
    if (bytes <= kHintSpan) {
        quarnel::platform::AdviseWillNeed(m_pView, at, bytes);
        return false;
    }
    struct Interval {
        std::uint32_t lo, hi;
    };
    Interval intervals[1u << kHintLevels];
    std::size_t count = 1;
    intervals[0] = {lo, hi};
    for (unsigned level = 0; level < kHintLevels; ++level) {
        const std::size_t end = count;
        for (std::size_t i = 0; i < end; ++i) {
            const Interval v = intervals[i];
            if (v.hi - v.lo < 2) {
                continue;
            }
            const std::uint32_t mid = v.lo + (v.hi - v.lo) / 2;
            quarnel::platform::AdviseWillNeed(m_pView, std::uint64_t{m_dwFirstIndex} + std::uint64_t{kEntrySize} * mid,
                                              4);
            intervals[i] = {v.lo, mid};
            intervals[count++] = {mid, v.hi};
        }
    }
    return true;
}

// The first search of a reader over a file whose index is not in memory gives hints; the
// second asks for the whole index and the system's read-ahead back, as a reader that
// looks up more than once looks up many (a batch, a list of addresses).
bool CIpLocator::IndexIsCold() const {
    if (!m_bColdIndex) {
        return false;
    }
    const std::uint32_t searches = m_nSearches.load(std::memory_order_relaxed);
    if (searches == 1) {
        quarnel::platform::AdviseReads(m_pView, m_cbView, quarnel::platform::ReadPattern::Normal);
        quarnel::platform::AdviseWillNeed(m_pView, m_dwFirstIndex, std::uint64_t{kEntrySize} * m_nRecords);
    }
    return searches == 0;
}

// What the location part of the record at r points to, asked for at once when the record
// has to come from disk: the shared location of a full redirect, then both its strings.
void CIpLocator::HintLocation(std::uint32_t r) const {
    const View view(m_pView, m_cbView);
    const std::uint64_t part = std::uint64_t{r} + kRecordPartAt;
    std::uint8_t mode = 0;
    std::uint64_t at = part;
    if (!m_bColdIndex || quarnel::platform::IsResident(m_pView, part) || !view.U8(part, &mode)) {
        return;
    }
    if (mode == kModeFullRedirect) {
        std::uint32_t x = 0;
        if (!view.U24(part + 1, &x) || !view.U8(x, &mode)) {
            return;
        }
        at = x;
    }
    std::uint64_t areaAt = at + 4;
    if (mode == kModeCountryRedirect) {
        std::uint32_t c = 0;
        if (view.U24(at + 1, &c)) {
            quarnel::platform::AdviseWillNeed(m_pView, c, 1);
        }
    } else {
        Text country;
        if (!view.String(at, &country)) {
            return;
        }
        areaAt = at + country.length + 1;
    }
    std::uint8_t areaMode = 0;
    std::uint32_t a = 0;
    if (view.U8(areaAt, &areaMode) && (areaMode == kModeFullRedirect || areaMode == kModeCountryRedirect) &&
        view.U24(areaAt + 1, &a)) {
        quarnel::platform::AdviseWillNeed(m_pView, a, 1);
    }
}

std::uint32_t CIpLocator::FindRecord(std::uint32_t address) const {
    if (m_nRecords == 0) {
        return 0;
    }
    // Ranges are inclusive: an address below the first start lies in no range.
    if (address < GetEntryStart(0)) {
        return 0;
    }
    const FastSearch* fast = m_pFastSearch.load(std::memory_order_acquire);
    const bool cold = !fast && IndexIsCold();
    if (!fast) {
        fast = CountSearch();
    }
    const std::uint32_t r = GetEntryRecord(fast ? fast->Search(address) : SearchPlain(address, cold));
    std::uint32_t end = 0;
    if (!GetRecordEnd(r, &end) || end < address) {
        return 0;
    }
    return r;
}

std::uint32_t CIpLocator::FindRecordPlain(std::uint32_t address) const {
    if (m_nRecords == 0 || address < GetEntryStart(0)) {
        return 0;
    }
    const std::uint32_t r = GetEntryRecord(SearchPlain(address));
    std::uint32_t end = 0;
    if (!GetRecordEnd(r, &end) || end < address) {
        return 0;
    }
    return r;
}

// ---------------------------------------------------------------------------------------
// Lookups.

int CIpLocator::DecodeRecord(std::uint32_t r, char* out, unsigned n) const {
    if (!out || n == 0) {
        return 0;
    }
    std::memset(out, 0, n);
    if (!m_pView) {
        return 0;
    }
    return DecodeInto(View(m_pView, m_cbView), r, out, n);
}

int CIpLocator::LookupAddress(std::uint32_t address, char* out, unsigned n) const {
    return LookupAddressParts(address, out, n, nullptr);
}

int CIpLocator::LookupAddressParts(std::uint32_t address, char* out, unsigned n, unsigned* countryLength) const {
    if (countryLength) {
        *countryLength = 0;
    }
    if (address == 0 || !out || n == 0) {
        return 0;
    }
    // A reader with a fast search answers from it, into the buffer every caller passes.
    if (n == kLocationBufferSize) {
        if (const FastSearch* fast = m_pFastSearch.load(std::memory_order_acquire)) {
            return fast->Lookup(address, out, countryLength);
        }
    }
    std::memset(out, 0, n);
    const std::uint32_t r = FindRecord(address);
    if (r == 0) {
        return 0;
    }
    HintLocation(r);
    return DecodeInto(View(m_pView, m_cbView), r, out, n, countryLength);
}

int CIpLocator::IsValidAddressText(const char* text) {
    std::uint32_t address = 0;
    return quarnel::ParseAddressText(text, &address) ? 1 : 0;
}

int CIpLocator::LookupText(const char* text, char* out, unsigned n) const {
    if (!text || !*text || !out || n == 0) {
        return 0;
    }
    std::uint32_t address = 0;
    if (!quarnel::AddressToLookUp(text, &address)) {
        return 0;
    }
    return LookupAddress(address, out, n);
}

void GetLocationText(const CIpLocator& locator, const char* text, char* b) {
    FinishLocationText(locator.LookupText(text, b, kLocationBufferSize), b);
}

void FinishLocationText(int found, char* b) {
    if (!found) {
        std::memcpy(b, kFallbackText, sizeof kFallbackText);
    }
    // Cut at the first occurrence of the marker, byte by byte.
    const std::string_view location(b, strnlen(b, kLocationBufferSize));
    const std::size_t at = location.find(std::string_view(kFillerMarker, sizeof kFillerMarker - 1));
    if (at != std::string_view::npos) {
        b[at] = '\0';
    }
}

void GetLocationParts(const CIpLocator& locator, const char* text, LocationParts* parts) {
    *parts = LocationParts{};
    std::uint32_t address = 0;
    // The checks of LookupText, in its order.
    if (text && *text && quarnel::AddressToLookUp(text, &address)) {
        parts->found = locator.LookupAddressParts(address, parts->text, kLocationBufferSize, &parts->countryLength);
    }
    FinishLocationText(parts->found, parts->text);
    // The marker cut applies to the joined text, so it may shorten the country part too.
    const auto length = static_cast<unsigned>(strnlen(parts->text, kLocationBufferSize));
    parts->countryLength = parts->found ? (parts->countryLength < length ? parts->countryLength : length) : 0;
}

// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The database reader: opening and mapping the file, the search, the lookup of an address
// number and of an address text, and the text to show.
#include "ip_locator.h"

#include "db_format.h"
#include "fast_search.h"
#include "file_identity.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace {

using namespace quarnel::format;
using quarnel::detail::FastSearch;

// Hints of a search over a file not yet read (HintProbes): the probe levels asked for at a
// time, and the interval of the index small enough to be asked for whole.
constexpr unsigned kHintLevels = 4;
constexpr std::uint64_t kHintSpan = std::uint64_t{256} * 1024;

// The plain search's first levels over one file (every probe they may read, by node: the
// root 1, the children of node n 2n and 2n + 1), for the readers that open the same file
// one after another, each for a single lookup (the dialog): their first search reads
// these from memory instead of a page of the file each, and takes exactly the path it
// takes over the file. Kept for the file's version, which any rewrite of it changes.
constexpr unsigned kTopLevels = 10;
struct SearchTop {
    quarnel::FileIdentity version;
    std::uint32_t firstIndex = 0;
    std::uint32_t count = 0;
    std::uint32_t firstStart = 0; // entry 0's start
    std::vector<std::uint32_t> starts;
};

// The last file's, and the version of the last file searched first without them: they
// are read on the second reader of one version, so that a program that looks up once
// never pays for them.
std::mutex g_searchTopLock;
std::shared_ptr<const SearchTop> g_searchTop;
quarnel::FileIdentity g_searchTopSeen;

// The starts the plain search may read in its levels below node over entries [lo, hi),
// read from the file; false when a read falls short.
bool FillSearchTop(quarnel::platform::FileHandle file, std::uint32_t firstIndex, std::uint32_t node, std::uint32_t lo,
                   std::uint32_t hi, unsigned level, std::vector<std::uint32_t>* starts) {
    if (level == kTopLevels || lo >= hi - 1) {
        return true;
    }
    const std::uint32_t mid = lo + (hi - lo) / 2;
    std::uint8_t start[4];
    if (quarnel::platform::ReadAt(file, std::uint64_t{firstIndex} + std::uint64_t{kEntrySize} * mid, start,
                                  sizeof start) != sizeof start) {
        return false;
    }
    (*starts)[node] = ReadU32(start);
    return FillSearchTop(file, firstIndex, 2 * node, lo, mid, level + 1, starts) &&
           FillSearchTop(file, firstIndex, 2 * node + 1, mid, hi, level + 1, starts);
}

// The first levels of the search over the open file of this version (a read a probe,
// once); null when a read falls short.
std::shared_ptr<const SearchTop> ReadSearchTop(quarnel::platform::FileHandle file, const quarnel::FileIdentity& version,
                                               std::uint32_t firstIndex, std::uint32_t count) {
    auto top = std::make_shared<SearchTop>();
    top->version = version;
    top->firstIndex = firstIndex;
    top->count = count;
    std::uint8_t first[4];
    top->starts.assign(std::size_t{1} << kTopLevels, 0);
    if (quarnel::platform::ReadAt(file, firstIndex, first, sizeof first) != sizeof first ||
        !FillSearchTop(file, firstIndex, 1, 0, count, 0, &top->starts)) {
        return nullptr;
    }
    top->firstStart = ReadU32(first);
    return top;
}

} // namespace

// The index entries of a reader's first search on a file in memory (a single lookup's),
// read a page at a time with the system's read call instead of through the view: a first
// touch of the view maps the pages around the one touched, and Close unmaps them again,
// which together cost several reads (docs/performance.md). The bytes are the file's, as
// the view's are; where a read falls short, the view serves.
class CIpLocator::IndexPages {
public:
    IndexPages(quarnel::platform::FileHandle file, const std::uint8_t* view) : m_file(file), m_view(view) {}

    std::uint32_t U32(std::uint64_t offset) {
        return Holds(offset, 4) ? ReadU32(m_page + (offset - m_at)) : ReadU32(m_view + offset);
    }
    std::uint32_t U24(std::uint64_t offset) {
        return Holds(offset, 3) ? ReadU24(m_page + (offset - m_at)) : ReadU24(m_view + offset);
    }

private:
    // Whether the page read holds the bytes, reading their page first when it does not.
    bool Holds(std::uint64_t offset, std::size_t width) {
        if (offset < m_at || offset - m_at > m_size || m_size - (offset - m_at) < width) {
            m_at = offset & ~std::uint64_t{kPage - 1};
            m_size = quarnel::platform::ReadAt(m_file, m_at, m_page, sizeof m_page);
        }
        return offset >= m_at && offset - m_at <= m_size && m_size - (offset - m_at) >= width;
    }

    static constexpr std::size_t kPage = 4096;
    quarnel::platform::FileHandle m_file;
    const std::uint8_t* m_view;
    std::uint64_t m_at = 0;
    std::size_t m_size = 0;
    std::uint8_t m_page[kPage + kEntrySize]; // a page and the rest of an entry across its end
};

CIpLocator::CIpLocator()
    : m_dwFileSize(0), m_hFile(quarnel::platform::kInvalidFile), m_hMapping(nullptr), m_pView(nullptr),
      m_pIndex(nullptr), m_dwFirstIndex(0), m_dwLastIndex(0), m_nRecords(0), m_cbView(0), m_cbCopy(0),
      m_error(LocatorError::None), m_bColdIndex(false), m_pFastSearch(nullptr), m_nSearches(0) {}

CIpLocator::~CIpLocator() {
    Close();
}

int CIpLocator::Open(const char* fileName) {
    Close();
    m_error = LocatorError::None;
    m_hFile = quarnel::OpenForMapping(fileName, &m_error);
    if (m_hFile == quarnel::platform::kInvalidFile) {
        return 0;
    }
    return MapFile(0);
}

int CIpLocator::OpenCopy(const char* fileName) {
    Close();
    m_error = LocatorError::None;
    quarnel::platform::FileHandle file = quarnel::OpenForMapping(fileName, &m_error);
    if (file == quarnel::platform::kInvalidFile) {
        return 0;
    }
    std::uint64_t taken = 0;
    m_error = quarnel::CopyOpenFile(file, &m_pView, &m_cbView, &taken);
    quarnel::platform::CloseFile(file); // the copy needs the file no more
    m_dwFileSize = static_cast<std::uint32_t>(taken);
    if (m_error != LocatorError::None) {
        m_pView = nullptr;
        m_cbView = 0;
        return 0;
    }
    m_cbCopy = taken;
    return ReadIndexFromView() ? 1 : 0;
}

int CIpLocator::MapFile(std::uint32_t maxSizeLow) {
    if (m_hFile == quarnel::platform::kInvalidFile) {
        return 0;
    }
    std::uint64_t size = m_dwFileSize;
    m_error = quarnel::MapOpenFile(
        m_hFile, maxSizeLow,
        quarnel::Mapped{.mapping = &m_hMapping, .view = &m_pView, .viewSize = &m_cbView, .fileSize = &size});
    m_dwFileSize = static_cast<std::uint32_t>(size);
    if (m_error != LocatorError::None) {
        return 0;
    }
    // A single lookup touches a dozen pages of a file that is not in memory: read only those
    // from disk (told before the header is read), and ask for the probes of its search
    // ahead (see AdviseReadsForSearch). A file whose first page is in memory is taken to be read,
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

// What the index read and the mapping set, once the handles are released.
void CIpLocator::Reset() {
    m_pIndex = nullptr;
    m_dwFirstIndex = 0;
    m_dwLastIndex = 0;
    m_nRecords = 0;
    m_cbView = 0;
    m_bColdIndex = false;
}

int CIpLocator::Close() {
    FreeFastSearch();
    const bool copied = m_cbCopy != 0;
    if (copied) {
        quarnel::ReleaseCopy(&m_pView, m_cbCopy);
        m_cbCopy = 0;
    }
    const int released = quarnel::ReleaseMapped(&m_hFile, &m_hMapping, &m_pView) || copied ? 1 : 0;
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

bool CIpLocator::BuildFastIndex(bool extras) const {
    if (m_pFastSearch.load(std::memory_order_acquire)) {
        return true;
    }
    FastSearch* fast = FastSearch::Build(View(m_pView, m_cbView), m_dwFirstIndex, m_nRecords,
                                         quarnel::detail::kFastSearchMinRecords, extras);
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

void CIpLocator::FreeFastSearch() {
    delete m_pFastSearch.exchange(nullptr, std::memory_order_acq_rel);
    m_nSearches.store(0, std::memory_order_relaxed);
}

// ---------------------------------------------------------------------------------------
// Searching.

// The plain binary search: the entry whose range may hold the address (at least entry 0's
// start, and m_nRecords > 0). With cold hints, it first asks for the pages its next probes
// will read, whichever way it turns (see HintProbes); the path it takes is the same.
std::uint32_t CIpLocator::SearchPlain(std::uint32_t address, bool coldHints, IndexPages* pages,
                                      const std::uint32_t* top) const {
    std::uint32_t hi = m_nRecords;
    std::uint32_t lo = 0;
    unsigned level = 0;
    std::uint32_t node = 1; // in the first levels, where top holds the probe's start
    if (hi != 1) {
        do {
            if (coldHints && level++ % kHintLevels == 0) {
                coldHints = HintProbes(lo, hi);
            }
            const std::uint32_t mid = lo + (hi - lo) / 2;
            const bool inTop = top && node < (std::uint32_t{1} << kTopLevels);
            if (address < (inTop ? top[node] : EntryStart(mid, pages))) {
                hi = mid;
                node = 2 * node;
            } else {
                lo = mid;
                node = 2 * node + 1;
            }
        } while (lo < hi - 1);
    }
    return lo;
}

// The first levels of the search over the open file, kept from an earlier reader of the
// same version of it; null for the first reader of a version, which notes it.
std::shared_ptr<const void> CIpLocator::SearchTopOfFile() const {
    const quarnel::FileIdentity version = quarnel::IdentityOfOpenFile(m_hFile);
    if (!version.known) {
        return nullptr;
    }
    const std::lock_guard<std::mutex> guard(g_searchTopLock);
    if (g_searchTop && SameVersion(g_searchTop->version, version) && g_searchTop->firstIndex == m_dwFirstIndex &&
        g_searchTop->count == m_nRecords) {
        return g_searchTop;
    }
    if (!SameVersion(g_searchTopSeen, version)) {
        g_searchTopSeen = version;
        return nullptr;
    }
    std::shared_ptr<const SearchTop> top = ReadSearchTop(m_hFile, version, m_dwFirstIndex, m_nRecords);
    if (top) {
        g_searchTop = top;
    }
    return top;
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

// Tells the system how the coming search will read a file whose index was not in memory
// when it was mapped. The first search asks for its own probes ahead: true. The second
// asks for the whole index and the system's read-ahead back, as a reader that looks up
// more than once looks up many (a batch, a list of addresses). False for every other.
bool CIpLocator::AdviseReadsForSearch() const {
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

std::uint32_t CIpLocator::EntryStart(std::uint32_t i, IndexPages* pages) const {
    return pages ? pages->U32(std::uint64_t{m_dwFirstIndex} + std::uint64_t{kEntrySize} * i) : GetEntryStart(i);
}

std::uint32_t CIpLocator::EntryRecord(std::uint32_t i, IndexPages* pages) const {
    return pages ? pages->U24(std::uint64_t{m_dwFirstIndex} + std::uint64_t{kEntrySize} * i + kEntryRecordAt)
                 : GetEntryRecord(i);
}

std::uint32_t CIpLocator::FindRecord(std::uint32_t address) const {
    if (m_nRecords == 0) {
        return 0;
    }
    const FastSearch* fast = m_pFastSearch.load(std::memory_order_acquire);
    // A reader's first search on a file in memory reads its index entries by calls.
    IndexPages pages(m_hFile, m_pView);
    IndexPages* byCalls = !fast && !m_bColdIndex && m_hFile != quarnel::platform::kInvalidFile &&
                                  m_nSearches.load(std::memory_order_relaxed) == 0
                              ? &pages
                              : nullptr;
    const std::shared_ptr<const void> kept = byCalls ? SearchTopOfFile() : nullptr;
    const auto* top = static_cast<const SearchTop*>(kept.get());
    // Ranges are inclusive: an address below the first start lies in no range.
    if (address < (top ? top->firstStart : EntryStart(0, byCalls))) {
        return 0;
    }
    const bool hintProbes = !fast && AdviseReadsForSearch();
    if (!fast) {
        fast = CountSearch();
    }
    const std::uint32_t r =
        fast ? GetEntryRecord(fast->Search(address))
             : EntryRecord(SearchPlain(address, hintProbes, byCalls, top ? top->starts.data() : nullptr), byCalls);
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
    return DecodeLocation(View(m_pView, m_cbView), r, out, n) ? 1 : 0; // no view: size 0, nothing read
}

// The fast search's lookup into a buffer of its size is the path of every long-lived
// reader; it takes no frame of its own, and the rest is another function's.
int CIpLocator::LookupAddress(std::uint32_t address, char* out, unsigned n) const {
    const FastSearch* fast = GetFastSearch();
    if (fast && address != 0 && out && n == kLocationBufferSize) {
        return fast->LookupText(address, out);
    }
    return LookupAddressInto(address, out, n);
}

int CIpLocator::LookupAddressInto(std::uint32_t address, char* out, unsigned n) const {
    if (address == 0 || !out || n == 0) {
        return 0;
    }
    // The text fills at most the buffer's first kLocationBufferSize bytes (it is zero after
    // its end); a smaller buffer takes it cut as a lookup cuts a longer text.
    if (n >= kLocationBufferSize) {
        int found = 0;
        if (const FastSearch* fast = GetFastSearch()) {
            found = fast->LookupText(address, out);
        } else {
            LocationParts parts;
            found = LookupAddressParts(address, &parts);
            std::memcpy(out, parts.text, kLocationBufferSize);
        }
        if (n > kLocationBufferSize) {
            std::memset(out + kLocationBufferSize, 0, n - kLocationBufferSize);
        }
        return found;
    }
    LocationParts parts;
    const int found = LookupAddressParts(address, &parts);
    std::memset(out, 0, n);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(parts.text);
    const std::size_t length = strnlen(parts.text, kLocationBufferSize);
    CopyLocation(Text{bytes, parts.countryLength}, Text{bytes + parts.countryLength, length - parts.countryLength}, out,
                 n);
    return found;
}

int CIpLocator::LookupAddressParts(std::uint32_t address, LocationParts* parts) const {
    parts->found = 0;
    parts->countryLength = 0;
    const FastSearch* fast = address != 0 ? GetFastSearch() : nullptr;
    if (fast) {
        return fast->Lookup(address, parts);
    }
    std::memset(parts->text, 0, sizeof parts->text);
    const std::uint32_t r = address != 0 ? FindRecord(address) : 0;
    if (r != 0) {
        HintLocation(r);
        parts->found =
            DecodeLocation(View(m_pView, m_cbView), r, parts->text, kLocationBufferSize, &parts->countryLength) ? 1 : 0;
    }
    return parts->found;
}

int CIpLocator::IsValidAddressText(const char* text) {
    std::uint32_t address = 0;
    return quarnel::ParseAddressText(text, &address) ? 1 : 0;
}

int CIpLocator::LookupText(const char* text, char* out, unsigned n) const {
    std::uint32_t address = 0;
    if (!out || n == 0 || !quarnel::AddressToLookUp(text, &address)) {
        return 0;
    }
    return LookupAddress(address, out, n);
}

void GetLocationText(const CIpLocator& locator, const char* text, char* b) {
    FinishLocationText(locator.LookupText(text, b, kLocationBufferSize), b);
}

void GetLocationParts(const CIpLocator& locator, const char* text, LocationParts* parts) {
    std::uint32_t address = 0;
    // A text that is not looked up stands for address 0, which is not looked up either.
    GetLocationParts(locator, quarnel::AddressToLookUp(text, &address) ? address : 0, parts);
}

void GetLocationParts(const CIpLocator& locator, std::uint32_t address, LocationParts* parts) {
    if (quarnel::IsAddressToLookUp(address)) {
        locator.LookupAddressParts(address, parts);
    } else {
        *parts = LocationParts{};
    }
    FinishLocationParts(parts);
}

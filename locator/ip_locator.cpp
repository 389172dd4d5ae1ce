// The database reader: file mapping, index search and record decoding.
#include "ip_locator.h"

#include "filler_marker.h"

#include <cstring>
#include <new>
#include <string_view>

const char kFillerMarker[9] = QUARNEL_FILLER_MARKER;

namespace {

// Numbers in the file are little-endian and unaligned; read them byte by byte.
std::uint32_t ReadU32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
           (std::uint32_t{p[3]} << 24);
}

std::uint32_t ReadU24(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16);
}

LocatorError FromFileError(quarnel::platform::FileError error) {
    using quarnel::platform::FileError;
    switch (error) {
    case FileError::None: return LocatorError::Other;
    case FileError::NotFound: return LocatorError::NotFound;
    case FileError::AccessDenied: return LocatorError::AccessDenied;
    case FileError::NotRegularFile: return LocatorError::NotRegularFile;
    case FileError::TooLarge: return LocatorError::TooLarge;
    case FileError::MapFailed: return LocatorError::MapFailed;
    case FileError::Other: return LocatorError::Other;
    }
    return LocatorError::Other;
}

// A string inside the view: its bytes, without the NUL.
struct Text {
    const std::uint8_t* bytes = nullptr;
    std::size_t length = 0;
};

// Bounds-checked access to the view. Every check is a subtraction from the size, so
// that no offset read from the file can make it overflow.
class View {
public:
    View(const std::uint8_t* data, std::uint64_t size) : m_data(data), m_size(size) {}

    bool Has(std::uint64_t offset, std::uint64_t width) const {
        return width <= m_size && offset <= m_size - width;
    }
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

// The area part at a: none, a reference (one hop, read as plain text) or a string.
bool DecodeArea(const View& view, std::uint64_t a, Text* area) {
    std::uint8_t mode = 0;
    if (!view.U8(a, &mode)) {
        return false;
    }
    if (mode == 0x00) {
        *area = Text{};
        return true;
    }
    if (mode == 0x01 || mode == 0x02) {
        std::uint32_t target = 0;
        return view.U24(a + 1, &target) && view.String(target, area);
    }
    return view.String(a, area);
}

// The location part of the record at r: country text and optional area text.
bool DecodeLocation(const View& view, std::uint32_t r, Text* country, Text* area) {
    const std::uint64_t part = std::uint64_t{r} + 4;
    std::uint8_t mode = 0;
    if (!view.U8(part, &mode) || mode == 0x00) {
        return false;
    }
    std::uint64_t areaAt = 0;
    if (mode == 0x01) {
        std::uint32_t x = 0;
        std::uint8_t atX = 0;
        if (!view.U24(part + 1, &x) || !view.U8(x, &atX)) {
            return false;
        }
        if (atX == 0x02) {
            std::uint32_t c = 0;
            if (!view.U24(std::uint64_t{x} + 1, &c) || !view.String(c, country)) {
                return false;
            }
            areaAt = std::uint64_t{x} + 4;
        } else {
            // A 0x01 here is the first byte of an inline string, never a second redirect.
            if (!view.String(x, country)) {
                return false;
            }
            areaAt = std::uint64_t{x} + country->length + 1;
        }
    } else if (mode == 0x02) {
        std::uint32_t c = 0;
        if (!view.U24(part + 1, &c) || !view.String(c, country)) {
            return false;
        }
        areaAt = part + 4;
    } else {
        if (!view.String(part, country)) {
            return false;
        }
        areaAt = part + country->length + 1;
    }
    return DecodeArea(view, areaAt, area);
}

bool IsLeadByte(std::uint8_t b) {
    return b >= 0x81 && b <= 0xFE;
}

// Copies country then area into out (n bytes, already zeroed). A text longer than n - 1
// bytes is cut before the first character that would not fit whole. Returns how many of
// the bytes copied are the country's.
std::size_t CopyLocation(const Text& country, const Text& area, char* out, unsigned n) {
    const std::size_t limit = n - 1;
    const std::size_t total = country.length + area.length;
    std::size_t keep = total;
    if (total > limit) {
        auto at = [&](std::size_t i) { return i < country.length ? country.bytes[i] : area.bytes[i - country.length]; };
        keep = 0;
        while (keep < total) {
            const std::size_t width = IsLeadByte(at(keep)) ? 2 : 1;
            if (keep + width > limit) {
                break;
            }
            keep += width;
        }
    }
    const std::size_t fromCountry = keep < country.length ? keep : country.length;
    if (fromCountry) {
        std::memcpy(out, country.bytes, fromCountry);
    }
    if (keep > fromCountry) {
        std::memcpy(out + fromCountry, area.bytes, keep - fromCountry);
    }
    return fromCountry;
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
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
      m_pIndex(nullptr), m_dwFirstIndex(0), m_dwLastIndex(0), m_nRecords(0), m_cbView(0),
      m_error(LocatorError::None), m_pFastIndex(nullptr), m_nSearches(0) {}

CIpLocator::~CIpLocator() {
    Close();
}

int CIpLocator::Open(const char* fileName) {
    Close();
    m_error = LocatorError::None;
    quarnel::platform::FileError error = quarnel::platform::FileError::None;
    m_hFile = quarnel::platform::OpenFileForRead(fileName, &error);
    if (m_hFile == quarnel::platform::kInvalidFile) {
        m_error = FromFileError(error);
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
        m_error = FromFileError(error);
        return 0;
    }
    m_dwFileSize = static_cast<std::uint32_t>(size);
    if (size == 0) {
        m_error = LocatorError::Empty;
        return 0;
    }
    m_hMapping = quarnel::platform::CreateReadOnlyMapping(m_hFile, maxSizeLow, &error);
    if (!m_hMapping) {
        m_error = FromFileError(error);
        return 0;
    }
    m_pView = quarnel::platform::MapWholeView(m_hMapping, &error);
    if (!m_pView) {
        m_error = FromFileError(error);
        return 0;
    }
    m_cbView = (maxSizeLow != 0 && maxSizeLow < size) ? maxSizeLow : size;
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
    FreeFastIndex(); // it belongs to the index read before, if any
    const View view(m_pView, m_cbView);
    if (!view.U32(0, &m_dwFirstIndex) || !view.U32(4, &m_dwLastIndex)) {
        m_error = LocatorError::TooSmall;
        return false;
    }
    if (m_dwLastIndex < m_dwFirstIndex) {
        m_error = LocatorError::IndexWrapped;
        return false;
    }
    const std::uint32_t count = (m_dwLastIndex - m_dwFirstIndex) / 7 + 1;
    if (!view.Has(m_dwFirstIndex, std::uint64_t{count} * 7)) {
        m_error = LocatorError::IndexOutside;
        return false;
    }
    m_pIndex = m_pView + m_dwFirstIndex;
    m_nRecords = count;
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
}

int CIpLocator::Close() {
    FreeFastIndex();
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
    return ReadU32(m_pIndex + std::size_t{7} * i);
}

std::uint32_t CIpLocator::GetEntryRecord(std::uint32_t i) const {
    return ReadU24(m_pIndex + std::size_t{7} * i + 4);
}

bool CIpLocator::GetRecordEnd(std::uint32_t r, std::uint32_t* end) const {
    return View(m_pView, m_cbView).U32(r, end);
}

// ---------------------------------------------------------------------------------------
// The fast index.

namespace {

// A single lookup never builds it; a run of many builds it after a number of searches
// that grows with the index, since building reads the whole index once.
constexpr std::uint32_t kFastIndexMinRecords = 256;
std::uint32_t FastIndexAfter(std::uint32_t records) {
    return 1024 + records / 128;
}

constexpr std::uint32_t kPrefixCount = 65536;

} // namespace

struct CIpLocator::FastIndex {
    const std::uint8_t* index; // the reader's first index entry
    // first[p]: the first entry whose start is at least p << 16 (first[65536]: the count)
    std::uint32_t first[kPrefixCount + 1];

    // The last entry whose start is not above the address, which is at least entry 0's
    // start: it lies among the entries that share the address's leading 16 bits, or is the
    // last entry before them.
    std::uint32_t Search(std::uint32_t address) const {
        const std::uint32_t prefix = address >> 16;
        const std::uint32_t lo = first[prefix];
        const std::uint32_t hi = first[prefix + 1];
        std::uint32_t base = lo ? lo - 1 : 0;
        std::uint32_t length = hi - base;
        while (length > 1) {
            const std::uint32_t half = length / 2;
            base = ReadU32(index + std::size_t{7} * (base + half)) <= address ? base + half : base;
            length -= half;
        }
        return base;
    }
};

bool CIpLocator::BuildFastIndex() const {
    if (m_pFastIndex.load(std::memory_order_acquire)) {
        return true;
    }
    const std::uint32_t count = m_nRecords;
    if (count < kFastIndexMinRecords) {
        return false;
    }
    auto* fast = new (std::nothrow) FastIndex;
    if (!fast) {
        return false;
    }
    fast->index = m_pIndex;
    // Only over an index sorted by start: over any other the plain search's path decides.
    std::uint32_t i = 0;
    std::uint32_t previous = 0;
    for (std::uint32_t p = 0; p <= kPrefixCount; ++p) {
        const std::uint64_t bound = std::uint64_t{p} << 16;
        for (; i < count; ++i) {
            const std::uint32_t start = GetEntryStart(i);
            if (start < previous) {
                delete fast;
                return false;
            }
            previous = start;
            if (start >= bound) {
                break;
            }
        }
        fast->first[p] = i;
    }
    FastIndex* expected = nullptr;
    if (!m_pFastIndex.compare_exchange_strong(expected, fast, std::memory_order_acq_rel)) {
        delete fast; // another thread built it first
    }
    return true;
}

// Counts a search made without the fast index, and builds the index once enough were.
const CIpLocator::FastIndex* CIpLocator::CountSearch() const {
    const std::uint32_t searches = m_nSearches.load(std::memory_order_relaxed);
    const std::uint32_t after = FastIndexAfter(m_nRecords);
    if (searches > after) {
        return nullptr; // tried already: the index is not sorted, or no memory
    }
    m_nSearches.store(searches + 1, std::memory_order_relaxed);
    if (searches < after || !BuildFastIndex()) {
        return nullptr;
    }
    return m_pFastIndex.load(std::memory_order_acquire);
}

void CIpLocator::FreeFastIndex() {
    delete m_pFastIndex.exchange(nullptr, std::memory_order_acq_rel);
    m_nSearches.store(0, std::memory_order_relaxed);
}

// ---------------------------------------------------------------------------------------
// Searching.

// The plain binary search: the entry whose range may hold the address (at least entry 0's
// start, and m_nRecords > 0).
std::uint32_t CIpLocator::SearchPlain(std::uint32_t address) const {
    std::uint32_t hi = m_nRecords;
    std::uint32_t lo = 0;
    if (hi != 1) {
        do {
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

std::uint32_t CIpLocator::FindRecord(std::uint32_t address) const {
    if (m_nRecords == 0) {
        return 0;
    }
    // Ranges are inclusive: an address below the first start lies in no range.
    if (address < GetEntryStart(0)) {
        return 0;
    }
    const FastIndex* fast = m_pFastIndex.load(std::memory_order_acquire);
    if (!fast) {
        fast = CountSearch();
    }
    const std::uint32_t r = GetEntryRecord(fast ? fast->Search(address) : SearchPlain(address));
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
// Prefetch hints: they only ask the processor to fetch bytes a later step will read.

// GCC 12 drops many __builtin_prefetch calls as dead code (a prefetch has no effect it
// can see), so on x86 the instruction is written out; it reads nothing the program sees.
#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
#define QUARNEL_PREFETCH(p) __asm__ __volatile__("prefetcht0 %0" : : "m"(*(p)))
#elif defined(__GNUC__) || defined(__clang__)
#define QUARNEL_PREFETCH(p) __builtin_prefetch(p)
#else
#define QUARNEL_PREFETCH(p) ((void)(p))
#endif

namespace {

constexpr std::uint64_t kCacheLine = 64;
// Bytes fetched for a string or a record: most texts of a database are shorter.
constexpr std::uint64_t kTextSpan = 32;
// Index entries of a search fetched whole when they span at most this many bytes;
// otherwise only its first probes.
constexpr std::uint64_t kIndexSpan = 256;

// Fetches the cache line of the byte at offset, when it lies inside the view.
void PrefetchByte(const std::uint8_t* data, std::uint64_t size, std::uint64_t offset) {
    if (offset < size) {
        QUARNEL_PREFETCH(data + offset);
    }
}

// Fetches the cache lines of [offset, offset + width) that lie inside the view (width at
// most kIndexSpan). Written without a loop: a loop of nothing but prefetches may be
// dropped whole by the compiler, which sees no effect in it.
void PrefetchSpan(const std::uint8_t* data, std::uint64_t size, std::uint64_t offset, std::uint64_t width) {
    if (offset >= size || width == 0) {
        return;
    }
    PrefetchByte(data, size, offset);
    if (width > kCacheLine) {
        PrefetchByte(data, size, offset + kCacheLine);
    }
    if (width > 2 * kCacheLine) {
        PrefetchByte(data, size, offset + 2 * kCacheLine);
    }
    if (width > 3 * kCacheLine) {
        PrefetchByte(data, size, offset + 3 * kCacheLine);
    }
    PrefetchByte(data, size, offset + width - 1);
}

// The country and area strings of a location part at part whose first byte is mode (not
// a full redirect), read as DecodeLocation reads them.
void PrefetchCountryArea(const View& view, const std::uint8_t* data, std::uint64_t size, std::uint64_t part,
                         std::uint8_t mode) {
    std::uint64_t areaAt = 0;
    if (mode == 0x02) {
        std::uint32_t c = 0;
        if (!view.U24(part + 1, &c)) {
            return;
        }
        PrefetchSpan(data, size, c, kTextSpan);
        areaAt = part + 4;
    } else {
        Text country;
        if (!view.String(part, &country)) {
            return;
        }
        areaAt = part + country.length + 1;
    }
    std::uint8_t areaMode = 0;
    if (!view.U8(areaAt, &areaMode)) {
        return;
    }
    if (areaMode == 0x01 || areaMode == 0x02) {
        std::uint32_t a = 0;
        if (view.U24(areaAt + 1, &a)) {
            PrefetchSpan(data, size, a, kTextSpan);
        }
    } else if (areaMode != 0x00) {
        PrefetchSpan(data, size, areaAt, kTextSpan);
    }
}

} // namespace

void CIpLocator::PrefetchIndex(std::uint32_t address, unsigned step) const {
    const FastIndex* fast = m_pFastIndex.load(std::memory_order_acquire);
    if (!fast) {
        return;
    }
    const std::uint32_t prefix = address >> 16;
    if (step == 0) {
        QUARNEL_PREFETCH(&fast->first[prefix]);
        QUARNEL_PREFETCH(&fast->first[prefix + 1]);
        return;
    }
    // The search of FastIndex::Search, through the levels fetched before.
    const unsigned warmLevels = 3 * (step - 1);
    const std::uint32_t lo = fast->first[prefix];
    const std::uint32_t hi = fast->first[prefix + 1];
    std::uint32_t base = lo ? lo - 1 : 0;
    if (hi <= base) {
        return;
    }
    std::uint32_t length = hi - base;
    for (unsigned level = 0; level < warmLevels && length > 1; ++level) {
        const std::uint32_t half = length / 2;
        base = GetEntryStart(base + half) <= address ? base + half : base;
        length -= half;
    }
    const std::uint64_t at = std::uint64_t{m_dwFirstIndex} + std::uint64_t{7} * base;
    if (std::uint64_t{length} * 7 <= kIndexSpan) {
        PrefetchSpan(m_pView, m_cbView, at, std::uint64_t{length} * 7);
        return;
    }
    // The probes of the next three levels, whichever way the search turns.
    const std::uint64_t h1 = length / 2;
    const std::uint64_t h2 = (length - h1) / 2;
    const std::uint64_t h3 = (length - h1 - h2) / 2;
    PrefetchByte(m_pView, m_cbView, at + 7 * h1);
    PrefetchByte(m_pView, m_cbView, at + 7 * h2);
    PrefetchByte(m_pView, m_cbView, at + 7 * (h1 + h2));
    PrefetchByte(m_pView, m_cbView, at + 7 * h3);
    PrefetchByte(m_pView, m_cbView, at + 7 * (h2 + h3));
    PrefetchByte(m_pView, m_cbView, at + 7 * (h1 + h3));
    PrefetchByte(m_pView, m_cbView, at + 7 * (h1 + h2 + h3));
}

void CIpLocator::PrefetchRecordOf(std::uint32_t address) const {
    const FastIndex* fast = m_pFastIndex.load(std::memory_order_acquire);
    if (!fast || m_nRecords == 0 || address < GetEntryStart(0)) {
        return;
    }
    PrefetchSpan(m_pView, m_cbView, GetEntryRecord(fast->Search(address)), kTextSpan);
}

void CIpLocator::PrefetchLocation(std::uint32_t r) const {
    if (!m_pView || r == 0) {
        return;
    }
    const View view(m_pView, m_cbView);
    const std::uint64_t part = std::uint64_t{r} + 4;
    std::uint8_t mode = 0;
    if (!view.U8(part, &mode) || mode == 0x00) {
        return;
    }
    if (mode == 0x01) {
        std::uint32_t x = 0;
        if (view.U24(part + 1, &x)) {
            PrefetchSpan(m_pView, m_cbView, x, kTextSpan);
        }
        return;
    }
    PrefetchCountryArea(view, m_pView, m_cbView, part, mode);
}

void CIpLocator::PrefetchStrings(std::uint32_t r) const {
    if (!m_pView || r == 0) {
        return;
    }
    const View view(m_pView, m_cbView);
    const std::uint64_t part = std::uint64_t{r} + 4;
    std::uint8_t mode = 0;
    std::uint32_t x = 0;
    std::uint8_t atX = 0;
    if (!view.U8(part, &mode) || mode != 0x01 || !view.U24(part + 1, &x) || !view.U8(x, &atX)) {
        return;
    }
    PrefetchCountryArea(view, m_pView, m_cbView, x, atX);
}

namespace {

// Decodes the record at r into out, which the caller has cleared; 1 or 0. When asked,
// *countryLength is how many bytes of out are the country's.
int DecodeInto(const View& view, std::uint32_t r, char* out, unsigned n, unsigned* countryLength = nullptr) {
    Text country;
    Text area;
    if (r == 0 || !view.Has(r, 4) || !DecodeLocation(view, r, &country, &area)) {
        return 0;
    }
    const std::size_t fromCountry = CopyLocation(country, area, out, n);
    if (countryLength) {
        *countryLength = static_cast<unsigned>(fromCountry);
    }
    return 1;
}

} // namespace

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
    std::memset(out, 0, n);
    const std::uint32_t r = FindRecord(address);
    if (r == 0) {
        return 0;
    }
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
    if (!quarnel::ParseAddressText(text, &address)) {
        return 0;
    }
    // 255.255.255.255 is never looked up (the all-ones value means "no address").
    if (address == 0xFFFFFFFFu) {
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
    // The checks of LookupText, in its order; 255.255.255.255 is never looked up.
    if (text && *text && quarnel::ParseAddressText(text, &address) && address != 0xFFFFFFFFu) {
        parts->found = locator.LookupAddressParts(address, parts->text, kLocationBufferSize, &parts->countryLength);
    }
    FinishLocationText(parts->found, parts->text);
    // The marker cut applies to the joined text, so it may shorten the country part too.
    const auto length = static_cast<unsigned>(strnlen(parts->text, kLocationBufferSize));
    parts->countryLength = parts->found ? (parts->countryLength < length ? parts->countryLength : length) : 0;
}

namespace quarnel {

// Reads the text as "%d.%d.%d.%d%c" does: before each number white space is skipped and
// a sign and leading zeros are accepted; the dots must follow the numbers directly, and
// nothing may follow the fourth number. The address is formed from the four numbers read,
// so every part is decimal ("010" is 10).
bool ParseAddressText(const char* text, std::uint32_t* address) {
    if (!text || !*text) {
        return false;
    }
    const std::size_t length = strnlen(text, 16);
    if (length < 7 || length > 15) {
        return false;
    }
    const char* p = text;
    std::uint32_t value = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (*p != '.') {
                return false;
            }
            ++p;
        }
        while (IsSpace(*p)) {
            ++p;
        }
        bool negative = false;
        if (*p == '+' || *p == '-') {
            negative = *p == '-';
            ++p;
        }
        if (!IsDigit(*p)) {
            return false;
        }
        long number = 0; // at most 15 bytes of text: no overflow
        while (IsDigit(*p)) {
            number = number * 10 + (*p - '0');
            ++p;
        }
        if (negative) {
            number = -number;
        }
        if (number < 0 || number > 255) {
            return false;
        }
        value = (value << 8) | static_cast<std::uint32_t>(number);
    }
    if (*p != '\0') {
        return false;
    }
    *address = value;
    return true;
}

void FormatAddress(std::uint32_t address, char out[16]) {
    char* p = out;
    for (int shift = 24; shift >= 0; shift -= 8) {
        unsigned part = (address >> shift) & 0xFFu;
        if (part >= 100) {
            *p++ = static_cast<char>('0' + part / 100);
        }
        if (part >= 10) {
            *p++ = static_cast<char>('0' + part / 10 % 10);
        }
        *p++ = static_cast<char>('0' + part % 10);
        if (shift) {
            *p++ = '.';
        }
    }
    *p = '\0';
}

} // namespace quarnel

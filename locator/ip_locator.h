// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// CIpLocator: the reader of the IP-to-location database file. It maps the whole file
// read-only, finds the range of an address by binary search over the index, and decodes
// the range's record into its location text (country text followed by area text, as
// code page 936 bytes). Every offset read from the file is checked against the file's
// size before it is followed, so a lookup on any file either answers or fails. The
// file's layout lives in db_format.h, the fast search of a reader that answers many
// lookups in fast_search.h, the lookup of many addresses at once in grouped_lookup.h,
// the address text rules in address_text.h, and the way in to the file (open, map,
// release, the reasons of a failure) in mapped_file.h.
#pragma once

#include "address_text.h"
#include "location_text.h"
#include "mapped_file.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace quarnel::detail {
class FastSearch;
} // namespace quarnel::detail

// The database's name: the dialog opens it from its current directory, and the command
// line looks for it there and in the data folders.
inline constexpr char kDatabaseFileName[] = "qqwry.dat";

class CIpLocator {
public:
    CIpLocator();
    ~CIpLocator();
    CIpLocator(const CIpLocator&) = delete;
    CIpLocator& operator=(const CIpLocator&) = delete;

    // Opens and maps the database file; 1 on success, 0 on failure.
    int Open(const char* fileName);
    // Opens the database file, reads it whole into memory of the reader's own and closes
    // it again; 1 or 0 as Open. The way in of every reader that lives long (the filter,
    // the batch run, a lookup of standard input, the library, the service): the file may
    // then be truncated, rewritten in place or replaced while the reader lives, and it
    // answers from what it read, where a mapped file that shrinks kills the process that
    // touches a lost page. It costs the file's size in memory and one read of the file at
    // open; a single lookup maps instead.
    int OpenCopy(const char* fileName);
    // Maps the open file (maxSizeLow 0: the whole file) and reads the header; 1 or 0.
    int MapFile(std::uint32_t maxSizeLow);
    // Reads a database held in memory instead of a file (tests, fuzzing). The bytes must
    // outlive the reader's use of them; 1 or 0 as Open.
    int OpenBuffer(const std::uint8_t* data, std::size_t size);
    // Releases the view, the mapping and the file (or the copy); 1 when a file was open,
    // or copied, and is released.
    int Close();

    // File offset of the record whose range holds the address number, or 0 for none.
    std::uint32_t FindRecord(std::uint32_t address) const;
    // FindRecord by the plain binary search over the whole index, whatever the reader has
    // built to speed it up; the two always agree.
    std::uint32_t FindRecordPlain(std::uint32_t address) const;
    // Builds the fast search now instead of after the first many searches (fast_search.h);
    // true when the reader has one. With extras, one built by this call keeps its owner's
    // extra bytes beside each stored text (FastSearch::ExtraOf).
    bool BuildFastIndex(bool extras = false) const;
    bool HasFastIndex() const { return GetFastSearch() != nullptr; }
    // The fast search once it is built, else null: what the grouped lookup (grouped_lookup.h)
    // answers a group from. It lives while the reader stays open.
    const quarnel::detail::FastSearch* GetFastSearch() const { return m_pFastSearch.load(std::memory_order_acquire); }
    // Bytes the reader holds beyond its mapping: its fast search, once built.
    std::size_t MemoryBytes() const;
    // Writes the location text of an address number into out (n bytes, NUL-terminated;
    // at most kLocationBufferSize - 1 bytes, cut at a character boundary to fit); 1 when
    // out holds a location text.
    int LookupAddress(std::uint32_t address, char* out, unsigned n) const;
    // The lookup of an address number that every other stands on: found or not, the
    // location text, and where the country ends in it (location_text.h), from the fast
    // search once there is one. Address 0 is never looked up.
    int LookupAddressParts(std::uint32_t address, LocationParts* parts) const;

    // 1 when the text has the dotted-quad form, each part 0 to 255.
    static int IsValidAddressText(const char* text);
    // Checks the text, converts it and looks it up; 1 when out holds a location text.
    int LookupText(const char* text, char* out, unsigned n) const;

    // Accessors for tools that inspect a database (info, verify, dump).
    std::uint32_t GetRecordCount() const { return m_nRecords; }
    std::uint32_t GetFirstIndex() const { return m_dwFirstIndex; }
    std::uint32_t GetLastIndex() const { return m_dwLastIndex; }
    std::uint64_t GetViewSize() const { return m_cbView; }
    const std::uint8_t* GetView() const { return m_pView; }
    LocatorError GetLastError() const { return m_error; }
    // Start address and record offset of index entry i (i < GetRecordCount()).
    std::uint32_t GetEntryStart(std::uint32_t i) const;
    std::uint32_t GetEntryRecord(std::uint32_t i) const;
    // End address of the record at offset r; false when it lies outside the file.
    bool GetRecordEnd(std::uint32_t r, std::uint32_t* end) const;
    // Decodes the record at offset r as a lookup does, without the end test; 1 or 0.
    int DecodeRecord(std::uint32_t r, char* out, unsigned n) const;

private:
    // LookupAddress but for the fast search's lookup into a buffer of its size.
    int LookupAddressInto(std::uint32_t address, char* out, unsigned n) const;
    // A reader that answers many searches builds, once, a fast search (fast_search.h); a
    // single lookup never pays for it.
    class IndexPages;
    std::uint32_t SearchPlain(std::uint32_t address, bool coldHints = false, IndexPages* pages = nullptr,
                              const std::uint32_t* top = nullptr) const;
    std::shared_ptr<const void> SearchTopOfFile() const;
    std::uint32_t EntryStart(std::uint32_t i, IndexPages* pages) const;
    std::uint32_t EntryRecord(std::uint32_t i, IndexPages* pages) const;
    bool HintProbes(std::uint32_t lo, std::uint32_t hi) const;
    void HintLocation(std::uint32_t r) const;
    bool AdviseReadsForSearch() const;
    const quarnel::detail::FastSearch* CountSearch() const;
    void FreeFastSearch();
    bool ReadIndexFromView();
    void Reset();

    std::uint32_t m_dwFileSize;                  // size of the file, low 32 bits
    quarnel::platform::FileHandle m_hFile;       // the open file; -1 when none
    quarnel::platform::MappingHandle m_hMapping; // the mapping object; null when none
    const std::uint8_t* m_pView;                 // start of the view of the whole file
    const std::uint8_t* m_pIndex;                // m_pView + m_dwFirstIndex
    std::uint32_t m_dwFirstIndex;                // header value at offset 0
    std::uint32_t m_dwLastIndex;                 // header value at offset 4
    std::uint32_t m_nRecords;                    // number of index entries; 0 unless the index is inside the file
    std::uint64_t m_cbView;                      // bytes in the view: every bound is checked against it
    std::uint64_t m_cbCopy;                      // bytes taken for a copy that m_pView points to (OpenCopy); 0 for none
    LocatorError m_error;
    bool m_bColdIndex;                                               // the file was not in memory when it was mapped
    mutable std::atomic<quarnel::detail::FastSearch*> m_pFastSearch; // null until built
    mutable std::atomic<std::uint32_t> m_nSearches;                  // searches counted toward building it
};

// Fills b (kLocationBufferSize bytes) with the text to show for an address text: the
// location text, or the fallback text when the lookup fails, cut at the filler marker.
void GetLocationText(const CIpLocator& locator, const char* text, char* b);

// GetLocationText with the country text and the area text told apart (location_text.h):
// parts->text is exactly what GetLocationText writes, and Country() followed by Area() is
// that text. When the lookup fails, it is the fallback text and both parts are empty.
void GetLocationParts(const CIpLocator& locator, const char* text, LocationParts* parts);
// The same for an address number, which the same two addresses as of a text are never
// looked up at (address_text.h): 0 and 255.255.255.255 answer as "0.0.0.0" and
// "255.255.255.255" do.
void GetLocationParts(const CIpLocator& locator, std::uint32_t address, LocationParts* parts);

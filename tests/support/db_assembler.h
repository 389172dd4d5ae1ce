// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// Test helpers: a database assembler that lays out files byte by byte (header, records,
// strings, index), and temporary files and folders that clean up after themselves.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel::test {

using Bytes = std::vector<std::uint8_t>;

// A number as the file stores it: 3 or 4 bytes, least significant first, to write into
// the bytes of a record or a header.
std::string U24Bytes(std::uint32_t v);
std::string U32Bytes(std::uint32_t v);

// Writes bytes into a file at offset at, over what stands there; the file grows (with
// zeros) when they reach past its end. For damaging a finished file.
void Put(Bytes& file, std::size_t at, std::string_view bytes);

class DbAssembler {
public:
    DbAssembler(); // starts with an 8-byte header of zeros
    // Goes on laying out a file that stands (its index, if any, is part of its bytes).
    explicit DbAssembler(Bytes file);

    std::uint32_t Here() const { return static_cast<std::uint32_t>(m_bytes.size()); }
    DbAssembler& U8(std::uint8_t v);
    DbAssembler& U24(std::uint32_t v);
    DbAssembler& U32(std::uint32_t v);
    DbAssembler& Raw(std::string_view bytes); // bytes as they are
    DbAssembler& Str(std::string_view text);  // bytes and a NUL
    DbAssembler& Pad(std::size_t count, std::uint8_t value = 0);
    // Writes over bytes already laid out.
    DbAssembler& PatchU24(std::uint32_t at, std::uint32_t v);
    DbAssembler& PatchU32(std::uint32_t at, std::uint32_t v);
    // Writes bytes at an offset, past the end too (see Put).
    DbAssembler& PutAt(std::size_t at, std::string_view bytes);

    // Starts a record: writes its end address and returns its offset.
    std::uint32_t Record(std::uint32_t end);
    // Adds an index entry for the record at recordOffset.
    void Entry(std::uint32_t start, std::uint32_t recordOffset);
    // Writes the index after everything else and points the header at it.
    Bytes Finish();
    // The bytes as laid out so far, without an index written: for a file whose header
    // and index are laid out by hand.
    const Bytes& bytes() const { return m_bytes; }

private:
    Bytes m_bytes;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> m_entries;
};

struct Range {
    std::uint32_t start;
    std::uint32_t end;
    std::string country;
    std::string area;
};

// A database with every text inline, one record per range, in the order given.
Bytes InlineDb(const std::vector<Range>& ranges);

// A small valid database with every kind of record, so that cutting or damaging it
// anywhere breaks some offset. Entries 1.0.0.0-1.0.0.255 (inline country and area),
// 2.0.0.0-2.0.0.255 (full redirect to a country redirect and an area reference) and
// 3.0.0.0-3.0.0.255 (country redirect and area reference); 83 bytes:
//   8 "中国"  13 "电信"  18 full: 02 ->8, 02 ->13
//   26 r1: end, "北京市", "电信"   42 r2: end, 01 ->18   50 r3: end, 02 ->8, 01 ->13
//   62 index of 3 entries.
Bytes MixedFormsDb();

// An address number from its four parts.
constexpr std::uint32_t Ip(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
    return (a << 24) | (b << 16) | (c << 8) | d;
}

// A folder of its own under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path Write(const std::string& name, const Bytes& bytes) const;
    std::filesystem::path Write(const std::string& name, std::string_view bytes) const;

private:
    std::filesystem::path m_path;
};

std::string ReadFile(const std::filesystem::path& path);

// Drops the file's pages from the page cache, so that a reader opening it next reads it
// from disk (POSIX; elsewhere nothing).
void DropFromPageCache(const std::filesystem::path& path);

// "未知数据", and a few code page 936 texts for fixtures.
inline const std::string kFallback = "\xCE\xB4\xD6\xAA\xCA\xFD\xBE\xDD";
inline const std::string kBeijing = "\xB1\xB1\xBE\xA9\xCA\xD0";  // 北京市
inline const std::string kChina = "\xD6\xD0\xB9\xFA";            // 中国
inline const std::string kTelecom = "\xB5\xE7\xD0\xC5";          // 电信
inline const std::string kShanghai = "\xC9\xCF\xBA\xA3\xCA\xD0"; // 上海市

} // namespace quarnel::test

// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The database assembler and temporary files of the test suites.
#include "db_assembler.h"

#include "db_format.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif
#include <random>
#include <sstream>
#include <stdexcept>

namespace quarnel::test {

// Lays out database files for tests and manages the temporary files they are stored in.
// DbAssembler appends to one byte vector, so an offset is the vector's size at that moment, and
// text or records must be laid out before anything can refer to them. Record and Entry collect
// what the index needs, and Finish appends that index and fills in the header. InlineDb and
// MixedFormsDb are built on these steps, while TempDir owns a folder for the life of a test.
std::string U24Bytes(std::uint32_t v) {
    return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16)};
}

// Ip(1, 0, 0, 255) is 0x010000FF and becomes the bytes FF 00 00 01.
std::string U32Bytes(std::uint32_t v) {
    return U24Bytes(v) + static_cast<char>(v >> 24);
}

void Put(Bytes& file, std::size_t at, std::string_view bytes) {
    if (file.size() < at + bytes.size()) {
        file.resize(at + bytes.size());
    }
    std::copy(bytes.begin(), bytes.end(), file.begin() + static_cast<std::ptrdiff_t>(at));
}

DbAssembler::DbAssembler() : m_bytes(format::kHeaderSize, 0) {}

// The entry list starts empty, so a later Finish writes an index of only the entries added from
// here on.
DbAssembler::DbAssembler(Bytes file) : m_bytes(std::move(file)) {}

DbAssembler& DbAssembler::U8(std::uint8_t v) {
    m_bytes.push_back(v);
    return *this;
}

// The top byte of v is dropped: 0x01000008 is stored as 08 00 00.
DbAssembler& DbAssembler::U24(std::uint32_t v) {
    for (int i = 0; i < 3; ++i) {
        m_bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    return *this;
}

DbAssembler& DbAssembler::U32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        m_bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    return *this;
}

DbAssembler& DbAssembler::Raw(std::string_view bytes) {
    m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
    return *this;
}

DbAssembler& DbAssembler::Str(std::string_view text) {
    Raw(text);
    return U8(0);
}

DbAssembler& DbAssembler::Pad(std::size_t count, std::uint8_t value) {
    m_bytes.insert(m_bytes.end(), count, value);
    return *this;
}

DbAssembler& DbAssembler::PatchU24(std::uint32_t at, std::uint32_t v) {
    for (int i = 0; i < 3; ++i) {
        // at() throws when the offset is past the end, so a patch cannot grow the file as PutAt
        // does.
        m_bytes.at(at + i) = static_cast<std::uint8_t>(v >> (8 * i));
    }
    return *this;
}

DbAssembler& DbAssembler::PatchU32(std::uint32_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        m_bytes.at(at + i) = static_cast<std::uint8_t>(v >> (8 * i));
    }
    return *this;
}

DbAssembler& DbAssembler::PutAt(std::size_t at, std::string_view bytes) {
    Put(m_bytes, at, bytes);
    return *this;
}

std::uint32_t DbAssembler::Record(std::uint32_t end) {
    const std::uint32_t at = Here();
    U32(end);
    return at;
}

// Entries are kept in the order of the calls and are not sorted, so the caller decides the order
// of the index.
void DbAssembler::Entry(std::uint32_t start, std::uint32_t recordOffset) {
    m_entries.emplace_back(start, recordOffset);
}

// The header gets the offsets of the first and the last entry, not the end of the index. In
// MixedFormsDb the index starts at 62 and the file ends at 83, so the last entry is at 76. With no
// entries both offsets are the file's end. The entries are not cleared, so a second call would
// append another index.
Bytes DbAssembler::Finish() {
    const std::uint32_t first = Here();
    for (const auto& [start, record] : m_entries) {
        U32(start).U24(record);
    }
    const std::uint32_t last = m_entries.empty() ? first : Here() - format::kEntrySize;
    PatchU32(0, first);
    PatchU32(format::kLastIndexAt, last);
    return m_bytes;
}

Bytes InlineDb(const std::vector<Range>& ranges) {
    DbAssembler db;
    for (const auto& r : ranges) {
        const std::uint32_t rec = db.Record(r.end);
        db.Str(r.country);
        // An empty area is stored as a mode byte instead of a lone NUL; an empty country is still
        // written as a NUL.
        if (r.area.empty()) {
            db.U8(format::kModeNone);
        } else {
            db.Str(r.area);
        }
        db.Entry(r.start, rec);
    }
    return db.Finish();
}

Bytes MixedFormsDb() {
    DbAssembler db;
    const auto country = db.Here();
    db.Str(kChina);
    const auto area = db.Here();
    db.Str(kTelecom);
    const auto full = db.Here();
    // The area is referred to with the country's mode byte here and with the other one in r3, so
    // the fixture holds both forms of area reference.
    db.U8(format::kModeCountryRedirect).U24(country).U8(format::kModeCountryRedirect).U24(area);
    auto r1 = db.Record(Ip(1, 0, 0, 255));
    db.Str(kBeijing).Str(kTelecom);
    auto r2 = db.Record(Ip(2, 0, 0, 255));
    db.U8(format::kModeFullRedirect).U24(full);
    auto r3 = db.Record(Ip(3, 0, 0, 255));
    db.U8(format::kModeCountryRedirect).U24(country).U8(format::kModeFullRedirect).U24(area);
    db.Entry(Ip(1, 0, 0, 0), r1);
    db.Entry(Ip(2, 0, 0, 0), r2);
    db.Entry(Ip(3, 0, 0, 0), r3);
    return db.Finish();
}

// The random number separates processes and the counter separates folders within one, which
// matters because create_directories accepts a folder that already exists.
TempDir::TempDir() {
    static std::atomic<unsigned> counter{0};
    std::random_device rd;
    std::ostringstream name;
    name << "quarnel-test-" << rd() << '-' << counter++;
    m_path = std::filesystem::temp_directory_path() / name.str();
    std::filesystem::create_directories(m_path);
}

TempDir::~TempDir() {
    // Every call here reports through ec, because an exception leaving a destructor would end the
    // test program.
    std::error_code ec;
    // Read-only folders made by tests must not keep their contents from going.
    for (auto it = std::filesystem::recursive_directory_iterator(m_path, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // Done before the iterator moves on, since moving on opens this entry if it is a folder.
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                     ec);
    }
    std::filesystem::remove_all(m_path, ec);
}

std::filesystem::path TempDir::Write(const std::string& name, const Bytes& bytes) const {
    return Write(name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::filesystem::path TempDir::Write(const std::string& name, std::string_view bytes) const {
    const auto path = m_path / std::filesystem::u8path(name);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A failed open leaves the stream in a failed state, so it is caught here too.
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
    return path;
}

// A file that cannot be opened gives an empty string, just as an empty file does.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void DropFromPageCache(const std::filesystem::path& path) {
#ifndef _WIN32
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd >= 0) {
        // Pages not yet written to disk are not dropped by the advice below, so they are flushed
        // first.
        fdatasync(fd);
        posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        close(fd);
    }
#else
    (void)path;
#endif
}

} // namespace quarnel::test

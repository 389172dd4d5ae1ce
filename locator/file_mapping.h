// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// A small read-only file-mapping layer, the only place in the reader that knows the platform.
// It mirrors the handful of calls the reader is written against: open a file for reading,
// ask its size, make a read-only mapping object, map a view of the whole file, and release
// each of them again; and the zeroed memory of the tables derived from a file. POSIX
// (open, fstat, mmap) and Win32 implementations sit behind it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quarnel::platform {

// An open file; kInvalidFile when none (the platform's invalid handle value, -1).
using FileHandle = std::intptr_t;
inline constexpr FileHandle kInvalidFile = -1;

// A read-only mapping object; nullptr when none.
using MappingHandle = void*;

// Why the last call of this layer failed, as far as the reader cares.
enum class FileError {
    None,
    NotFound,
    AccessDenied,
    NotRegularFile, // a directory, a FIFO, a device
    TooLarge,       // larger than the address space can map
    MapFailed,
    Other,
};

// Opens an existing file for reading, sharing it with other readers.
FileHandle OpenFileForRead(const char* path, FileError* error);
// The file's size in bytes; false when it cannot be asked or is not a regular file.
bool GetFileSize64(FileHandle file, std::uint64_t* size, FileError* error);
// A read-only mapping object over the file; maxSizeLow 0 means the whole file.
MappingHandle CreateReadOnlyMapping(FileHandle file, std::uint32_t maxSizeLow, FileError* error);
// Maps a read-only view of the whole mapping; size is the size of the file.
const std::uint8_t* MapWholeView(MappingHandle mapping, FileError* error);
// Releases a view made by MapWholeView.
bool UnmapView(MappingHandle mapping, const std::uint8_t* view);
// Releases a mapping object.
bool CloseMapping(MappingHandle mapping);
// Releases a file handle.
bool CloseFile(FileHandle file);
// Reads the open file from its first byte into buffer, up to size bytes: *got is what was
// read, fewer when the file is shorter by now. False with *error when a read fails.
bool ReadFromStart(FileHandle file, std::uint8_t* buffer, std::uint64_t size, std::uint64_t* got, FileError* error);

// Hints about how a view of a file will be read, which change nothing that it holds. A
// read that misses the page cache normally reads much of the file around it (on this
// kind of machine up to megabytes), which a single lookup, touching a dozen pages, pays
// for in full; a reader that looks up many addresses wants it.
enum class ReadPattern {
    Random, // read only the pages touched
    Normal, // the system's read-ahead
};
void AdviseReads(const std::uint8_t* view, std::uint64_t size, ReadPattern pattern);
// Starts reading the pages of [offset, offset + length) of the view, without waiting.
void AdviseWillNeed(const std::uint8_t* view, std::uint64_t offset, std::uint64_t length);
// True when the page holding the byte at offset is in memory (or the system cannot tell).
bool IsResident(const std::uint8_t* view, std::uint64_t offset);
// The size of a page of the system.
std::size_t PageSize();
// Reads up to size bytes of the file at offset with the system's read call, without
// touching any view of it; the bytes read (0 on failure, or where the platform reads only
// through its views). On a file in memory this costs a fraction of a first touch of a
// view's page, which maps the pages around it too and has them unmapped again at the end.
std::size_t ReadAt(FileHandle file, std::uint64_t offset, void* buffer, std::size_t size);

// Zeroed memory for the large tables a reader derives from a file, which the system
// gives a page at a time as it is first touched (in huge pages where it offers them, so
// that the table's lookups seldom miss the address translation buffer); null when there
// is none. Released with FreeTable and the same size.
void* AllocateTable(std::size_t size);
void FreeTable(void* table, std::size_t size);

} // namespace quarnel::platform

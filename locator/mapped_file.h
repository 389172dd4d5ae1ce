// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The one way in to a database file's bytes: open it, map it whole and read-only (or read
// it whole into memory of its own), release it again, and the reasons when that fails.
// The reader (CIpLocator) takes this road and keeps the handles in its own members;
// MappedFile keeps them for the tools that look at a file's bytes whatever they hold
// (`verify` reads files that the reader refuses to open, a wrapped header or an index
// outside the file, to say where they are broken).
#pragma once

#include "file_mapping.h"

#include <cstdint>

// Why opening a database failed; asked for separately, so the reader's Open keeps its 1/0.
enum class LocatorError {
    None,
    NotFound,       // no such file
    AccessDenied,   // no permission to read it
    NotRegularFile, // a directory, FIFO or device
    Empty,          // the file holds no byte
    TooSmall,       // shorter than the 8-byte header
    IndexWrapped,   // last index offset below the first
    IndexOutside,   // the index runs past the end of the file
    TooLarge,       // cannot be mapped whole
    MapFailed,
    NoMemory, // no memory for a copy of the file
    Other,
};

// A fixed English sentence for a reason, for messages of the command line.
const char* LocatorErrorText(LocatorError error);

namespace quarnel {

// Opens the file for reading; kInvalidFile, with *error set, when it cannot.
platform::FileHandle OpenForMapping(const char* path, LocatorError* error);

// What mapping an open file gives: the mapping object and a read-only view of viewSize
// bytes, and the file's size as asked of the system.
struct Mapped {
    platform::MappingHandle* mapping;
    const std::uint8_t** view;
    std::uint64_t* viewSize;
    std::uint64_t* fileSize; // written once the size is known, also when a later step fails
};

// Maps the open file read-only: the whole file when maxSizeLow is 0, else at most its
// first maxSizeLow bytes. None on success; Empty for a file of no bytes, which has
// nothing to map. What the steps before a failure made is left for Release.
LocatorError MapOpenFile(platform::FileHandle file, std::uint32_t maxSizeLow, const Mapped& out);

// Reads the whole open file into memory of its own: *copy and *size (fewer bytes than
// *fileSize when the file shrank while it was read). A copy stays what it was however
// the file changes later, which a mapping does not: a page of a mapped file that was
// truncated kills the process that touches it (SIGBUS), and a mapped file rewritten in
// place changes under its reader. None on success, with *fileSize the bytes taken for the
// copy (release it with them); Empty for a file of no bytes.
LocatorError CopyOpenFile(platform::FileHandle file, const std::uint8_t** copy, std::uint64_t* size,
                          std::uint64_t* fileSize);
void ReleaseCopy(const std::uint8_t** copy, std::uint64_t size);

// Releases a view, a mapping object and a file (each may be none) and sets them to none;
// true when a file was open and closing it succeeded.
bool ReleaseMapped(platform::FileHandle* file, platform::MappingHandle* mapping, const std::uint8_t** view);

// A whole file mapped read-only, holding its own handles.
class MappedFile {
public:
    MappedFile() = default;
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // Opens and maps the whole file; false with GetError() set when it cannot (Empty for a
    // file of no bytes).
    bool Open(const char* path);
    void Close();

    const std::uint8_t* Data() const { return m_pView; }
    std::uint64_t Size() const { return m_cbView; }
    LocatorError GetError() const { return m_error; }

private:
    platform::FileHandle m_hFile = platform::kInvalidFile;
    platform::MappingHandle m_hMapping = nullptr;
    const std::uint8_t* m_pView = nullptr;
    std::uint64_t m_cbView = 0;
    LocatorError m_error = LocatorError::None;
};

} // namespace quarnel

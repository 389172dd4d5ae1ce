// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// Opening and mapping a file through the platform layer, and the reasons it gives.
#include "mapped_file.h"

#include "db_format.h"

// The three header reasons take their sentences from quarnel::format, so the wording of a header
// fault is kept in one place. The switch has no default; a value that names no enumerator reaches
// the last return and still gets a sentence.
const char* LocatorErrorText(LocatorError error) {
    using quarnel::format::HeaderFault;
    using quarnel::format::HeaderFaultText;
    switch (error) {
    case LocatorError::None: return "no error";
    case LocatorError::NotFound: return "no such file";
    case LocatorError::AccessDenied: return "permission denied";
    case LocatorError::NotRegularFile: return "not a regular file";
    case LocatorError::Empty: return "the file is empty";
    case LocatorError::TooSmall: return HeaderFaultText(HeaderFault::TooSmall);
    case LocatorError::IndexWrapped: return HeaderFaultText(HeaderFault::IndexWrapped);
    case LocatorError::IndexOutside: return HeaderFaultText(HeaderFault::IndexOutside);
    case LocatorError::TooLarge: return "the file is too large to map";
    case LocatorError::MapFailed: return "the file cannot be mapped";
    case LocatorError::NoMemory: return "no memory left to read the file";
    case LocatorError::Other: return "the file cannot be read";
    }
    return "the file cannot be read";
}

namespace quarnel {
namespace {

// The reason a call of the platform layer gives, as the reader reports it.
LocatorError FromFileError(platform::FileError error) {
    using platform::FileError;
    switch (error) {
    // A call that failed but gave no reason becomes Other, because MappedFile::Open tells failure
    // from success by m_error alone and would take None for an open file.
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

} // namespace

// *error is written only on failure, so a caller that reads it afterwards sets it to None first,
// as MappedFile::Open does.
platform::FileHandle OpenForMapping(const char* path, LocatorError* error) {
    platform::FileError why = platform::FileError::None;
    const platform::FileHandle file = platform::OpenFileForRead(path, &why);
    if (file == platform::kInvalidFile) {
        *error = FromFileError(why);
    }
    return file;
}

// Each result is stored as soon as its step gives it, so after a failure ReleaseMapped can release
// whatever was made. viewSize is written only on success: a 10000-byte file gives 4096 with
// maxSizeLow 4096, and 10000 with 0 or 20000.
LocatorError MapOpenFile(platform::FileHandle file, std::uint32_t maxSizeLow, const Mapped& out) {
    platform::FileError error = platform::FileError::None;
    std::uint64_t size = 0;
    if (!platform::GetFileSize64(file, &size, &error)) {
        return FromFileError(error);
    }
    *out.fileSize = size;
    // Tested before mapping, since neither mmap nor CreateFileMapping maps an empty file; the
    // caller gets Empty rather than a mapping failure.
    if (size == 0) {
        return LocatorError::Empty;
    }
    *out.mapping = platform::CreateReadOnlyMapping(file, maxSizeLow, &error);
    if (!*out.mapping) {
        return FromFileError(error);
    }
    *out.view = platform::MapWholeView(*out.mapping, &error);
    if (!*out.view) {
        return FromFileError(error);
    }
    *out.viewSize = (maxSizeLow != 0 && maxSizeLow < size) ? maxSizeLow : size;
    return LocatorError::None;
}

LocatorError CopyOpenFile(platform::FileHandle file, const std::uint8_t** copy, std::uint64_t* size,
                          std::uint64_t* fileSize) {
    platform::FileError error = platform::FileError::None;
    std::uint64_t bytes = 0;
    if (!platform::GetFileSize64(file, &bytes, &error)) {
        return FromFileError(error);
    }
    *fileSize = bytes;
    if (bytes == 0) {
        return LocatorError::Empty;
    }
    // The limit keeps the casts to std::size_t below exact: where that type has 32 bits, a file of
    // 5 GiB is refused here instead of its size wrapping to 1 GiB.
    if (bytes > static_cast<std::uint64_t>(static_cast<std::size_t>(-1) / 2)) {
        return LocatorError::TooLarge;
    }
    // Memory of the table kind: page-aligned, in huge pages where the system offers them,
    // which the searches over the copy touch at random.
    auto* buffer = static_cast<std::uint8_t*>(platform::AllocateTable(static_cast<std::size_t>(bytes)));
    if (!buffer) {
        return LocatorError::NoMemory;
    }
    std::uint64_t got = 0;
    // A read of no bytes counts as a failure even when the call succeeds: the file was emptied
    // after its size was taken, and with no error set that is reported as Empty. *copy is still
    // unwritten, so the buffer is freed here.
    if (!platform::ReadFromStart(file, buffer, bytes, &got, &error) || got == 0) {
        platform::FreeTable(buffer, static_cast<std::size_t>(bytes));
        return got == 0 && error == platform::FileError::None ? LocatorError::Empty : FromFileError(error);
    }
    *copy = buffer;
    *size = got;
    // The table is released by the size it was taken with; a file that shrank while it was
    // read keeps the rest of it zero, outside every bound that the reader checks.
    *fileSize = bytes;
    return LocatorError::None;
}

// size is what CopyOpenFile gave as *fileSize, not *size: for a file of 100 bytes that shrank to
// 60 before the read, it is 100. Clearing the pointer makes a second call do nothing.
void ReleaseCopy(const std::uint8_t** copy, std::uint64_t size) {
    if (*copy) {
        platform::FreeTable(const_cast<std::uint8_t*>(*copy), static_cast<std::size_t>(size));
        *copy = nullptr;
    }
}

bool ReleaseMapped(platform::FileHandle* file, platform::MappingHandle* mapping, const std::uint8_t** view) {
    // The view goes before the mapping object, whose handle UnmapView takes.
    if (*mapping) {
        if (*view) {
            platform::UnmapView(*mapping, *view);
        }
        platform::CloseMapping(*mapping);
    }
    const bool released = *file != platform::kInvalidFile && platform::CloseFile(*file);
    *file = platform::kInvalidFile;
    *mapping = nullptr;
    *view = nullptr;
    return released;
}

MappedFile::~MappedFile() {
    Close();
}

bool MappedFile::Open(const char* path) {
    Close();
    m_error = LocatorError::None;
    m_hFile = OpenForMapping(path, &m_error);
    if (m_hFile != platform::kInvalidFile) {
        std::uint64_t fileSize = 0;
        m_error = MapOpenFile(
            m_hFile, 0, Mapped{.mapping = &m_hMapping, .view = &m_pView, .viewSize = &m_cbView, .fileSize = &fileSize});
    }
    // Close releases whatever the failed steps left but keeps m_error, so GetError still tells the
    // reason afterwards.
    if (m_error != LocatorError::None) {
        Close();
        return false;
    }
    return true;
}

void MappedFile::Close() {
    ReleaseMapped(&m_hFile, &m_hMapping, &m_pView);
    m_cbView = 0;
}

} // namespace quarnel

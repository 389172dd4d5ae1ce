// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// Win32 side of the file-mapping layer: CreateFileA, GetFileSize, CreateFileMappingA,
// MapViewOfFile, UnmapViewOfFile and CloseHandle.

#include "file_mapping.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace quarnel::platform {
namespace {

// A null error is allowed, for callers that need only the return value. The functions below call
// this on failure alone, so success leaves the caller's old value in place.
void Set(FileError* error, FileError value) {
    if (error) {
        *error = value;
    }
}

FileError FromLastError(DWORD err) {
    switch (err) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME: return FileError::NotFound;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION: return FileError::AccessDenied;
    default: return FileError::Other;
    }
}

HANDLE ToHandle(FileHandle file) {
    return reinterpret_cast<HANDLE>(file);
}

} // namespace

FileHandle OpenFileForRead(const char* path, FileError* error) {
    if (!path) {
        Set(error, FileError::NotFound);
        return kInvalidFile;
    }
    // Sharing is for reading only: while this handle is open, another open that asks for write or
    // delete access fails with a sharing violation.
    HANDLE h =
        ::CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        // Saved first, because GetFileAttributesA may replace the thread's last error.
        DWORD err = ::GetLastError();
        // Opening a directory fails with access denied; tell it apart.
        DWORD attributes = ::GetFileAttributesA(path);
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            Set(error, FileError::NotRegularFile);
        } else {
            Set(error, FromLastError(err));
        }
        return kInvalidFile;
    }
    return reinterpret_cast<FileHandle>(h);
}

bool GetFileSize64(FileHandle file, std::uint64_t* size, FileError* error) {
    if (file == kInvalidFile) {
        Set(error, FileError::Other);
        return false;
    }
    // CreateFileA also opens devices and pipes, which have no size to map, so they are refused
    // before the size is asked for.
    if (::GetFileType(ToHandle(file)) != FILE_TYPE_DISK) {
        Set(error, FileError::NotRegularFile);
        return false;
    }
    DWORD high = 0;
    DWORD low = ::GetFileSize(ToHandle(file), &high);
    // The low half alone can't signal failure: a file of 4294967295 bytes has high 0 and low
    // 0xFFFFFFFF, the same value as INVALID_FILE_SIZE. Only the last error tells the two apart.
    if (low == INVALID_FILE_SIZE && ::GetLastError() != NO_ERROR) {
        Set(error, FileError::Other);
        return false;
    }
    *size = (static_cast<std::uint64_t>(high) << 32) | low;
    return true;
}

MappingHandle CreateReadOnlyMapping(FileHandle file, std::uint32_t maxSizeLow, FileError* error) {
    // With maxSizeLow 0 the mapping takes the file's current size. Windows refuses to map an empty
    // file that way, which ends here as MapFailed.
    HANDLE mapping = ::CreateFileMappingA(ToHandle(file), nullptr, PAGE_READONLY, 0, maxSizeLow, nullptr);
    if (!mapping) {
        Set(error, FileError::MapFailed);
    }
    return mapping;
}

const std::uint8_t* MapWholeView(MappingHandle mapping, FileError* error) {
    // Offset 0 and length 0 map everything from the start to the end of the mapping.
    void* view = ::MapViewOfFile(static_cast<HANDLE>(mapping), FILE_MAP_READ, 0, 0, 0);
    if (!view) {
        Set(error, ::GetLastError() == ERROR_NOT_ENOUGH_MEMORY ? FileError::TooLarge : FileError::MapFailed);
    }
    return static_cast<const std::uint8_t*>(view);
}

// The view must be the base address that MapWholeView returned. Null gives false, so releasing
// twice is harmless if the caller clears its pointer.
bool UnmapView(MappingHandle, const std::uint8_t* view) {
    return view && ::UnmapViewOfFile(view) != 0;
}

bool CloseMapping(MappingHandle mapping) {
    return mapping && ::CloseHandle(static_cast<HANDLE>(mapping)) != 0;
}

bool CloseFile(FileHandle file) {
    return file != kInvalidFile && ::CloseHandle(ToHandle(file)) != 0;
}

bool ReadFromStart(FileHandle file, std::uint8_t* buffer, std::uint64_t size, std::uint64_t* got, FileError* error) {
    std::uint64_t done = 0;
    *got = 0;
    LARGE_INTEGER start{};
    // Reading moves the handle's file pointer, so it is set back to 0 for a repeated call to read
    // the same bytes.
    if (!::SetFilePointerEx(ToHandle(file), start, nullptr, FILE_BEGIN)) {
        Set(error, FileError::Other);
        return false;
    }
    while (done < size) {
        // ReadFile takes a 32-bit count, so a request is capped at 1 GiB: a size of 2.5 GiB is
        // read as 1, 1 and 0.5 GiB.
        const DWORD want = static_cast<DWORD>(size - done < (std::uint64_t{1} << 30) ? size - done : 1u << 30);
        DWORD n = 0;
        if (!::ReadFile(ToHandle(file), buffer + done, want, &n, nullptr)) {
            Set(error, FileError::Other);
            *got = done;
            return false;
        }
        if (n == 0) {
            break; // the file ends here now
        }
        done += n;
    }
    *got = done;
    // True even when the file ended early; the caller learns of that by comparing got with size.
    return true;
}

std::size_t PageSize() {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwPageSize;
}

// Windows reads a mapped file in small clusters around a fault on its own; the hints ask
// nothing of it.
void AdviseReads(const std::uint8_t*, std::uint64_t, ReadPattern) {}

void AdviseWillNeed(const std::uint8_t*, std::uint64_t, std::uint64_t) {}

// On Windows a lookup reads through the view.
std::size_t ReadAt(FileHandle, std::uint64_t, void*, std::size_t) {
    // Zero counts as a short read, so IndexPages turns to the view and ReadSearchTop gives null.
    return 0;
}

bool IsResident(const std::uint8_t*, std::uint64_t) {
    // Always true, so MapFile leaves m_bColdIndex false and the reader skips its probe hints.
    return true;
}

// Committed memory is zeroed by the system on first touch.
void* AllocateTable(std::size_t size) {
    return size ? VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE) : nullptr;
}

void FreeTable(void* table, std::size_t) {
    if (table) {
        // MEM_RELEASE requires size 0 and frees the whole reservation, hence the unused size
        // parameter.
        VirtualFree(table, 0, MEM_RELEASE);
    }
}

} // namespace quarnel::platform

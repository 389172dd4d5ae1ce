// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The Windows side of the same-file check: the volume serial number, the file index, the
// size and the last write time through GetFileInformationByHandle, and the last change
// time through GetFileInformationByHandleEx.
#include "file_identity.h"

#include <windows.h>

namespace quarnel {

namespace {

FileIdentity IdentityOfHandle(HANDLE file) {
    FileIdentity id;
    BY_HANDLE_FILE_INFORMATION info;
    if (file != INVALID_HANDLE_VALUE && file != nullptr && GetFileType(file) == FILE_TYPE_DISK &&
        GetFileInformationByHandle(file, &info) && !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        id.known = true;
        id.volume = info.dwVolumeSerialNumber;
        id.index = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
        id.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
        id.modified =
            static_cast<std::int64_t>((static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
                                      info.ftLastWriteTime.dwLowDateTime);
        FILE_BASIC_INFO basic;
        if (GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic)) {
            id.changed = basic.ChangeTime.QuadPart;
        }
    }
    return id;
}

} // namespace

FileIdentity IdentityOfPath(const std::filesystem::path& path) {
    if (path.empty()) {
        return {};
    }
    // No access asked for: only the file's information is read. Backup semantics lets a
    // folder be opened too, so that it is never taken for "no such file". The wide name
    // reaches files whose names lie outside the ANSI code page.
    HANDLE file = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return {};
    }
    FileIdentity id = IdentityOfHandle(file);
    CloseHandle(file);
    return id;
}

FileIdentity IdentityOfStandardStream(StandardStream stream) {
    return IdentityOfHandle(GetStdHandle(stream == StandardStream::Input ? STD_INPUT_HANDLE : STD_OUTPUT_HANDLE));
}

FileIdentity IdentityOfOpenFile(platform::FileHandle file) {
    return IdentityOfHandle(reinterpret_cast<HANDLE>(file));
}

} // namespace quarnel

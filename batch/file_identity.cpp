// The platform part of the same-file check: device and inode through stat on POSIX, the
// volume serial number and file index through GetFileInformationByHandle on Windows.
#include "file_identity.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace quarnel {

#ifdef _WIN32

namespace {

FileIdentity IdentityOfHandle(HANDLE file) {
    FileIdentity id;
    BY_HANDLE_FILE_INFORMATION info;
    if (file != INVALID_HANDLE_VALUE && file != nullptr && GetFileType(file) == FILE_TYPE_DISK &&
        GetFileInformationByHandle(file, &info) && !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        id.known = true;
        id.volume = info.dwVolumeSerialNumber;
        id.index = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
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

#else

namespace {

FileIdentity IdentityOfStat(const struct stat& st) {
    FileIdentity id;
    id.known = S_ISREG(st.st_mode);
    id.volume = static_cast<std::uint64_t>(st.st_dev);
    id.index = static_cast<std::uint64_t>(st.st_ino);
    return id;
}

} // namespace

FileIdentity IdentityOfPath(const std::filesystem::path& path) {
    struct stat st {};
    if (path.empty() || stat(path.c_str(), &st) != 0) {
        return {};
    }
    return IdentityOfStat(st);
}

FileIdentity IdentityOfStandardStream(StandardStream stream) {
    struct stat st {};
    if (fstat(stream == StandardStream::Input ? STDIN_FILENO : STDOUT_FILENO, &st) != 0) {
        return {};
    }
    return IdentityOfStat(st);
}

#endif

} // namespace quarnel

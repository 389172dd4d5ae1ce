// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// A whole file mapped read-only, through the platform layer.
#include "mapped_file.h"

namespace quarnel {

LocatorError LocatorErrorFromFile(platform::FileError error) {
    using platform::FileError;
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

MappedFile::~MappedFile() {
    Close();
}

bool MappedFile::Open(const char* path) {
    Close();
    platform::FileError error = platform::FileError::None;
    m_hFile = platform::OpenFileForRead(path, &error);
    std::uint64_t size = 0;
    if (m_hFile == platform::kInvalidFile || !platform::GetFileSize64(m_hFile, &size, &error)) {
        m_error = LocatorErrorFromFile(error);
        Close();
        return false;
    }
    if (size == 0) {
        m_error = LocatorError::Empty;
        Close();
        return false;
    }
    m_hMapping = platform::CreateReadOnlyMapping(m_hFile, 0, &error);
    m_pView = m_hMapping ? platform::MapWholeView(m_hMapping, &error) : nullptr;
    if (!m_pView) {
        m_error = LocatorErrorFromFile(error);
        Close();
        return false;
    }
    m_cbView = size;
    m_error = LocatorError::None;
    return true;
}

void MappedFile::Close() {
    if (m_pView) {
        platform::UnmapView(m_hMapping, m_pView);
    }
    if (m_hMapping) {
        platform::CloseMapping(m_hMapping);
    }
    if (m_hFile != platform::kInvalidFile) {
        platform::CloseFile(m_hFile);
    }
    m_hFile = platform::kInvalidFile;
    m_hMapping = nullptr;
    m_pView = nullptr;
    m_cbView = 0;
}

} // namespace quarnel

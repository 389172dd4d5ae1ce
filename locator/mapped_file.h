// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// A whole file mapped read-only, for the tools that look at a database's bytes whatever
// they hold: `verify` reads files that the reader refuses to open (a wrapped header, an
// index outside the file) to say where they are broken. The reader itself keeps its own
// fields; both go through the same platform layer and give the same reasons.
#pragma once

#include "file_mapping.h"
#include "ip_locator.h"

#include <cstdint>

namespace quarnel {

// The reason a call of the platform layer gives, as the reader reports it.
LocatorError LocatorErrorFromFile(platform::FileError error);

class MappedFile {
public:
    MappedFile() = default;
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // Opens and maps the whole file; false with GetError() set when it cannot (Empty for a
    // file of no bytes, which has nothing to map).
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

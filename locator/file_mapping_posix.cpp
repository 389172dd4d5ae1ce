// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// POSIX side of the file-mapping layer: open, fstat and mmap.

#include "file_mapping.h"

#include <cerrno>
#include <fcntl.h>
#include <new>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quarnel::platform {
namespace {

// Failures come back as null, false, zero or kInvalidFile, with a FileError where the caller
// passes one. A view is reached in order: a descriptor is opened, CreateReadOnlyMapping checks it
// and records it with a length, and MapWholeView does the actual mmap, so the descriptor must stay
// open until then. Reads go through pread and leave the descriptor's position alone. Tables are
// separate from files: AllocateTable and FreeTable share only the rounding to this size, which
// must stay a power of two for their masks.
constexpr std::size_t kHugePage = std::size_t{2} << 20;

// POSIX has no mapping object apart from the view, so the "mapping" remembers what
// mmap needs: the descriptor and the length to map.
struct Mapping {
    // Borrowed from the caller: CloseMapping does not close it.
    int fd;
    // Fixed at creation, since mmap and the later munmap must agree on it.
    std::size_t length;
    // The one live view, null when there is none; unmap it before mapping again.
    const std::uint8_t* view;
};

// Called only on failure, so a successful call leaves *error as it was.
void Set(FileError* error, FileError value) {
    if (error) {
        *error = value;
    }
}

FileError FromErrno(int err) {
    switch (err) {
    case ENOENT:
    case ENOTDIR: return FileError::NotFound;
    case EACCES:
    case EPERM: return FileError::AccessDenied;
    default: return FileError::Other;
    }
}

} // namespace

FileHandle OpenFileForRead(const char* path, FileError* error) {
    if (!path) {
        Set(error, FileError::NotFound);
        return kInvalidFile;
    }
    // O_NONBLOCK keeps a FIFO from blocking the open; fstat then refuses it.
    int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        Set(error, FromErrno(errno));
        return kInvalidFile;
    }
    return fd;
}

bool GetFileSize64(FileHandle file, std::uint64_t* size, FileError* error) {
    struct stat st {};
    if (file == kInvalidFile || ::fstat(static_cast<int>(file), &st) != 0) {
        Set(error, FileError::Other);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        Set(error, FileError::NotRegularFile);
        return false;
    }
    *size = static_cast<std::uint64_t>(st.st_size);
    return true;
}

MappingHandle CreateReadOnlyMapping(FileHandle file, std::uint32_t maxSizeLow, FileError* error) {
    std::uint64_t size = 0;
    if (!GetFileSize64(file, &size, error)) {
        return nullptr;
    }
    // The limit can only shorten the mapping: 4096 over a 1000-byte file still maps 1000 bytes.
    // Touching whole pages past the file's end would raise SIGBUS.
    if (maxSizeLow != 0 && maxSizeLow < size) {
        size = maxSizeLow;
    }
    // mmap refuses a length of zero. The upper bound, 2147483647 with a 32-bit size_t, keeps the
    // narrowing below lossless.
    if (size == 0 || size > static_cast<std::uint64_t>(static_cast<std::size_t>(-1) / 2)) {
        Set(error, size == 0 ? FileError::MapFailed : FileError::TooLarge);
        return nullptr;
    }
    auto* mapping = new (std::nothrow) Mapping{static_cast<int>(file), static_cast<std::size_t>(size), nullptr};
    if (!mapping) {
        Set(error, FileError::Other);
    }
    return mapping;
}

const std::uint8_t* MapWholeView(MappingHandle mapping, FileError* error) {
    auto* state = static_cast<Mapping*>(mapping);
    if (!state) {
        Set(error, FileError::MapFailed);
        return nullptr;
    }
    void* view = ::mmap(nullptr, state->length, PROT_READ, MAP_PRIVATE, state->fd, 0);
    if (view == MAP_FAILED) {
        Set(error, FileError::MapFailed);
        return nullptr;
    }
    state->view = static_cast<const std::uint8_t*>(view);
    return state->view;
}

bool UnmapView(MappingHandle mapping, const std::uint8_t* view) {
    auto* state = static_cast<Mapping*>(mapping);
    // A second unmap of the same view fails here, before munmap could hit an address range that
    // has since been reused.
    if (!state || !view || view != state->view) {
        return false;
    }
    state->view = nullptr;
    return ::munmap(const_cast<std::uint8_t*>(view), state->length) == 0;
}

bool CloseMapping(MappingHandle mapping) {
    auto* state = static_cast<Mapping*>(mapping);
    if (!state) {
        return false;
    }
    // A view still mapped goes with its mapping, so pointers into it end here too.
    if (state->view) {
        ::munmap(const_cast<std::uint8_t*>(state->view), state->length);
    }
    delete state;
    return true;
}

bool CloseFile(FileHandle file) {
    return file != kInvalidFile && ::close(static_cast<int>(file)) == 0;
}

bool ReadFromStart(FileHandle file, std::uint8_t* buffer, std::uint64_t size, std::uint64_t* got, FileError* error) {
    std::uint64_t done = 0;
    // pread may return less than was asked; the loop then continues from done. A file of 2.5 GiB
    // takes at least three reads.
    while (done < size) {
        // pread, so that nothing depends on where the descriptor stands; a read at a time
        // stays within what one call takes.
        const std::uint64_t want = size - done < (std::uint64_t{1} << 30) ? size - done : std::uint64_t{1} << 30;
        const ssize_t n =
            ::pread(static_cast<int>(file), buffer + done, static_cast<std::size_t>(want), static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            Set(error, FileError::Other);
            *got = done;
            return false;
        }
        if (n == 0) {
            break; // the file ends here now
        }
        done += static_cast<std::uint64_t>(n);
    }
    *got = done;
    return true;
}

std::size_t PageSize() {
    static const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return page;
}

void AdviseReads(const std::uint8_t* view, std::uint64_t size, ReadPattern pattern) {
    if (view && size) {
        ::madvise(const_cast<std::uint8_t*>(view), static_cast<std::size_t>(size),
                  pattern == ReadPattern::Random ? MADV_RANDOM : MADV_NORMAL);
    }
}

void AdviseWillNeed(const std::uint8_t* view, std::uint64_t offset, std::uint64_t length) {
    if (!view || !length) {
        return;
    }
    // madvise needs a page-aligned start, so the length grows by what the start moves back. With
    // 4096-byte pages, offset 5000 and length 100 become start 4096 and length 1004.
    const std::uint64_t first = offset & ~std::uint64_t{PageSize() - 1};
    ::madvise(const_cast<std::uint8_t*>(view + first), static_cast<std::size_t>(offset + length - first),
              MADV_WILLNEED);
}

std::size_t ReadAt(FileHandle file, std::uint64_t offset, void* buffer, std::size_t size) {
    // Retries only an interrupted call. A short read is returned as it is, and 0 can also mean
    // that offset is at or past the end.
    for (;;) {
        const ssize_t read = ::pread(static_cast<int>(file), buffer, size, static_cast<off_t>(offset));
        if (read >= 0) {
            return static_cast<std::size_t>(read);
        }
        if (errno != EINTR) {
            return 0;
        }
    }
}

bool IsResident(const std::uint8_t* view, std::uint64_t offset) {
    unsigned char resident = 1;
    // mincore takes a page-aligned address and fills one byte per page, of which only the lowest
    // bit has a defined meaning.
    const std::uint64_t page = offset & ~std::uint64_t{PageSize() - 1};
    if (!view || ::mincore(const_cast<std::uint8_t*>(view + page), 1, &resident) != 0) {
        return true;
    }
    return (resident & 1) != 0;
}

// Anonymous memory is zeroed by the system on first touch. A table aligned to a huge page
// can be given huge pages.
void* AllocateTable(std::size_t size) {
    if (size == 0) {
        return nullptr;
    }
    const std::size_t length = (size + kHugePage - 1) & ~(kHugePage - 1);
    // The extra huge page guarantees that an aligned run of length bytes lies inside, wherever the
    // system places the block.
    void* raw = mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) {
        return nullptr;
    }
    auto* start = static_cast<std::uint8_t*>(raw);
    auto* aligned = reinterpret_cast<std::uint8_t*>((reinterpret_cast<std::uintptr_t>(start) + kHugePage - 1) &
                                                    ~std::uintptr_t{kHugePage - 1});
    if (aligned > start) {
        munmap(start, static_cast<std::size_t>(aligned - start));
    }
    // For a 3 MiB table length is 4 MiB. A block at 5 MiB ends at 11 MiB; the table takes 6 to 10,
    // and 1 MiB is returned at each end.
    const std::size_t tail = static_cast<std::size_t>((start + length + kHugePage) - (aligned + length));
    if (tail > 0) {
        munmap(aligned + length, tail);
    }
#ifdef MADV_HUGEPAGE
    if (size >= kHugePage) {
        madvise(aligned, length, MADV_HUGEPAGE); // a hint: without it the table works the same
    }
#endif
    return aligned;
}

// Repeats AllocateTable's rounding to find the mapped length, so a different size could leave
// pages mapped or unmap a neighbour's.
void FreeTable(void* table, std::size_t size) {
    if (table) {
        munmap(table, (size + kHugePage - 1) & ~(kHugePage - 1));
    }
}

} // namespace quarnel::platform

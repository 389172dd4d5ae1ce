// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// Cold copies of the databases.
#include "cold_file.h"

#include "process.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace bench {

// Prepares a file for timing from disk and measures whether it is cold. The copy is synced as it
// is made; before each timed use its cached pages are dropped and the ones that remain are
// counted, so a caller can tell a cold start from a warm one.
void WriteSyncedCopy(const std::string& source, const std::string& target) {
    const int in = open(source.c_str(), O_RDONLY);
    const int out = open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0) {
        Fail("cannot copy " + source + " to " + target);
    }
    std::vector<char> buffer(1 << 20);
    ssize_t got = 0;
    while ((got = read(in, buffer.data(), buffer.size())) > 0) {
        // A short write counts as a failure, so a full disk cannot leave a truncated copy behind
        // unnoticed.
        if (write(out, buffer.data(), static_cast<std::size_t>(got)) != got) {
            Fail("cannot write " + target);
        }
    }
    if (got < 0 || fsync(out) != 0 || close(out) != 0) {
        Fail("cannot write " + target);
    }
    close(in);
}

long DropFromCache(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) {
        Fail("cannot open " + path);
    }
    struct stat st {};
    fstat(fd, &st);
    // Dirty pages survive the advice below, so they are written back first.
    fdatasync(fd);
    // Length 0 means up to the end of the file.
    posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    long resident = 0;
    const auto size = static_cast<std::size_t>(st.st_size);
    // Mapping the file to ask mincore reads none of its pages.
    void* view = size ? mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0) : MAP_FAILED;
    if (view != MAP_FAILED) {
        const long page = sysconf(_SC_PAGESIZE);
        // Rounds up to whole pages: with 4096-byte pages, 4097 bytes need two entries.
        std::vector<unsigned char> pages((size + static_cast<std::size_t>(page) - 1) / static_cast<std::size_t>(page));
        if (mincore(view, size, pages.data()) == 0) {
            for (unsigned char p : pages) {
                // Only the lowest bit tells residency; the others are reserved.
                resident += p & 1;
            }
        }
        munmap(view, size);
    }
    close(fd);
    return resident;
}

} // namespace bench

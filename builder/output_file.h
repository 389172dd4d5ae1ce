// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The file that a database tool writes (build, export): the checks of the name before
// anything is written, and the atomic write. OUTPUT is checked first, so that nothing is
// read or written for a name that cannot be one:
// - "-" is refused: a database is a file, not a stream for a terminal or a pipe;
// - a symbolic link is followed, as far as it leads: its target is the file replaced and
//   the link stays as it is; a link that leads to nothing is refused;
// - an existing OUTPUT that is not a regular file (a folder, a device, a FIFO, a socket)
//   is refused: it is never replaced by a file;
// - OUTPUT may not be one of the files the tool reads (its input, its database), by any
//   path: a symbolic or hard link, "..", /proc/self/fd.
// The bytes then go to a new file in the target's folder, which is renamed over the
// target only once it is whole on disk: the target holds its old content or all of the
// new, never a part. The new file keeps the old one's permission bits, and its owner and
// group where the process may give them. Being a new file, it is not the old file's other
// hard links: those keep the old content.
#pragma once

#include "db_builder.h"
#include "file_identity.h"

#include <span>
#include <string>
#include <vector>

namespace quarnel::builder {

// A file that the tool reads, by its identity and the name that messages give it.
struct InputFile {
    FileIdentity identity;
    std::string name;
};

// Checks OUTPUT as above against the files read. True with *target set
// to the file to replace (links followed); false with *problem.
bool CheckOutputFile(const std::string& output, std::span<const InputFile> readFiles, std::string* target,
                     BuildProblem* problem);

// Checks OUTPUT (CheckOutputFile) and writes bytes to it atomically. False with *problem
// on failure, and then no new file is left behind.
bool WriteFileAtomically(const std::string& output, const std::vector<std::uint8_t>& bytes, BuildProblem* problem,
                         std::span<const InputFile> readFiles = {});

} // namespace quarnel::builder

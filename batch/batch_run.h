// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The batch run: looks up every line of a text file and writes each non-empty line, its
// location text and a line end to a second file, in input order, with one reader for the
// whole run. The input is read by the text-mode rules of the Windows C runtime on every
// platform (CR LF is one newline, a lone CR stays in the line, a byte 0x1A ends the
// input, a last line without a newline is a line); the output ends its lines with the
// platform's line end.
//
// The lookups run on worker threads (BatchOptions::jobs): the calling thread reads the
// input into blocks of whole lines, the workers look the blocks up in parallel with the
// one reader, and the calling thread writes the output strictly in input order and calls
// the progress callback, so that the bytes, the progress calls and the result are those
// of one thread. Memory stays flat in the input's size: it is bounded by the blocks in
// flight (batch_blocks.h), and a line longer than a read is passed on as it is read.
//
// Unlike a run that reports nothing, this one returns 1 only when every line was read,
// looked up and written and the output was closed without error; otherwise 0 and a
// reason. It refuses to write over its own input (or over the database it reads), and it
// never creates or truncates the output when the input cannot be opened.
#pragma once

#include "encoding.h"
#include "file_identity.h"
#include "ip_locator.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>

namespace quarnel {

// Why a run failed.
enum class BatchReason {
    None,             // the run succeeded
    InputUnreadable,  // the input cannot be opened or read
    OutputUnwritable, // the output cannot be created or written, or closing it failed
    SameFile,         // the input and the output are the same file
    OutputIsDatabase, // the output is the database the run reads
    Stopped,          // the progress callback asked to stop
    // As SameFile and OutputIsDatabase, for one file seen through two mounts (an overlay's
    // upper and merged folders: file_identity.h).
    SameFileAcrossMounts,
    OutputIsDatabaseAcrossMounts,
};

// A fixed English sentence for a reason, for messages of the command line.
const char* BatchReasonText(BatchReason reason);

// The refusals that keep a run from destroying what it reads, since writing the output
// in place starts by truncating it: the output may be neither the input (SameFile, or
// SameFileAcrossMounts) nor the database that the run reads (OutputIsDatabase, or
// OutputIsDatabaseAcrossMounts); None when it may be written. The run
// asks before it creates its output, and the dialog when the output is chosen, as choosing
// it creates the file empty. An identity that is not known (no such file yet, a device,
// no path) is the same as no other.
BatchReason RefusedOutput(const FileIdentity& output, const FileIdentity& input, const FileIdentity& database);

struct BatchProgress {
    std::uint64_t lines;     // input lines done (empty ones included)
    std::uint64_t bytesRead; // bytes of the input consumed so far
    std::uint64_t inputSize; // size of the input file; 0 when unknown (a pipe)
};

// Called on the calling thread every kBatchProgressLines input lines, once the lines
// before are written, and once at the end. Returning false stops the run promptly, the
// lines before kept (its answer at the end is not looked at: the run is complete then).
using BatchProgressFn = std::function<bool(const BatchProgress&)>;
inline constexpr std::uint64_t kBatchProgressLines = 4096;

struct BatchOptions {
    BatchProgressFn progress;                  // none when empty
    Encoding locationEncoding = Encoding::Gbk; // utf-8 converts the location texts (only them)
    std::uint64_t inputSize = 0;               // reported in the progress of a stream run
    std::istream* standardInput = nullptr;     // read when the input path is empty
    std::ostream* standardOutput = nullptr;    // written when the output path is empty
    // Threads that look lines up: 1 looks up on the calling thread; 0 takes the default,
    // what the machine offers up to where more threads stop paying (batch_blocks.h).
    unsigned jobs = 0;
    // A named output that is a regular file (or no file yet) is written to a new file in
    // its folder, renamed over it only when the run succeeded (new_file.h): a run that
    // fails or is interrupted leaves the old output as it was, and a file that readers
    // still have open (the database seen through another name) is never emptied under
    // them. A symbolic link is followed and stays; other hard links of the old output keep
    // its old content; the new file takes the old one's permissions. A device or FIFO, or a
    // folder where no new file can be made, is written in place as without it.
    bool outputAsNewFile = false;
};

// The run over streams the caller owns. Reads input to its end (or to a byte 0x1A) in
// binary and writes the output lines in binary. 1 on success, else 0 with *reason set.
int RunBatchOnStreams(std::istream& input, std::ostream& output, const CIpLocator& locator, const BatchOptions& options,
                      BatchReason* reason);

// The run over named files, with a reader the caller opened on databasePath (used only to
// keep the output from being the database; may be empty). An empty input or output path
// stands for the stream given in options (standard input or output); their identity is
// taken from the process's standard input and output for the same-file checks. Opens the
// input first and reads its first block, then checks that the output is neither the
// input nor the database, and only then creates or truncates the output. Paths are
// filesystem paths, so a name outside the ANSI code page reaches the file on Windows.
// When a file cannot be opened, read or written, *systemError (when given) is the
// system's error number (errno), 0 when it gave none.
int RunBatchOnFiles(const std::filesystem::path& inputPath, const std::filesystem::path& outputPath,
                    const CIpLocator& locator, const std::filesystem::path& databasePath, const BatchOptions& options,
                    BatchReason* reason, int* systemError = nullptr);

// The dialog's entry: opens its own reader on databaseName, as a copy (CIpLocator::OpenCopy;
// a database that cannot be opened makes every location text the fallback text, as in a
// single lookup), writes the output in place (the dialog created it empty), runs over
// the two files with the default threads and closes everything. Both paths must be
// given. 1 or 0 with *reason set.
int RunBatchOnFiles(const std::filesystem::path& inputPath, const std::filesystem::path& outputPath,
                    const char* databaseName, const BatchProgressFn& progress, BatchReason* reason);

} // namespace quarnel

// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The batch run: the reasons, the run over streams (in blocks, batch_blocks.h), and the
// run over named files with its refusals.
#include "batch_run.h"

#include "batch_blocks.h"
#include "new_file.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>
#include <streambuf>
#include <system_error>

namespace quarnel {
namespace {

namespace fs = std::filesystem;

// The output stream of a run into a new file: every write goes to the file at once (the
// run's line writer buffers), and the first failure's error number is kept.
class NewFileBuffer : public std::streambuf {
public:
    explicit NewFileBuffer(NewFile& file) : m_file(file) {}
    int Error() const { return m_error; }

protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) {
            return traits_type::not_eof(c);
        }
        const char byte = traits_type::to_char_type(c);
        return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        if (m_error || !m_file.Append(s, static_cast<std::size_t>(n), &m_error)) {
            return 0;
        }
        return n;
    }

private:
    NewFile& m_file;
    int m_error = 0;
};

// The file that a named output stands for, when the run may write it as a new file: the
// output itself, or the file its symbolic links lead to; nothing for a device, a FIFO, a
// folder or a link that leads nowhere, which are written in place.
std::optional<fs::path> NewFileTarget(const fs::path& output) {
    std::error_code ec;
    fs::path target = output;
    if (fs::is_symlink(fs::symlink_status(output, ec))) {
        target = fs::canonical(output, ec);
        if (ec) {
            return std::nullopt;
        }
    }
    const fs::file_status status = fs::status(target, ec);
    if (status.type() != fs::file_type::not_found && status.type() != fs::file_type::regular) {
        return std::nullopt;
    }
    return target;
}

} // namespace

const char* BatchReasonText(BatchReason reason) {
    switch (reason) {
    case BatchReason::None: return "the batch run succeeded";
    case BatchReason::InputUnreadable: return "cannot open or read the input file";
    case BatchReason::OutputUnwritable: return "cannot create or write the output file";
    case BatchReason::SameFile: return "the input file and the output file are the same file";
    case BatchReason::OutputIsDatabase: return "the output file is the database file";
    case BatchReason::Stopped: return "the batch run was stopped";
    case BatchReason::SameFileAcrossMounts:
        return "the input file and the output file are one file seen through two mounts (the same inode, size and "
               "modification time on two devices, as an overlay shows a file)";
    case BatchReason::OutputIsDatabaseAcrossMounts:
        return "the output file is the database file seen through another mount (the same inode, size and "
               "modification time on two devices, as an overlay shows a file)";
    }
    return "the batch run failed";
}

BatchReason RefusedOutput(const FileIdentity& output, const FileIdentity& input, const FileIdentity& database) {
    switch (MatchFiles(input, output)) {
    case FileMatch::Same: return BatchReason::SameFile;
    case FileMatch::AcrossMounts: return BatchReason::SameFileAcrossMounts;
    case FileMatch::None: break;
    }
    // Truncating the database would lose it, and pull the pages from under a reader that maps it.
    switch (MatchFiles(database, output)) {
    case FileMatch::Same: return BatchReason::OutputIsDatabase;
    case FileMatch::AcrossMounts: return BatchReason::OutputIsDatabaseAcrossMounts;
    case FileMatch::None: break;
    }
    return BatchReason::None;
}

int RunBatchOnStreams(std::istream& input, std::ostream& output, const CIpLocator& locator, const BatchOptions& options,
                      BatchReason* reason) {
    const unsigned jobs = options.jobs ? options.jobs : detail::DefaultBatchJobs();
    return detail::RunBatchInBlocks(input, output, locator, options, jobs, detail::BlockShape{}, reason);
}

int RunBatchOnFiles(const std::filesystem::path& inputPath, const std::filesystem::path& outputPath,
                    const CIpLocator& locator, const std::filesystem::path& databasePath, const BatchOptions& options,
                    BatchReason* reason, int* systemError) {
    BatchOptions runOptions = options;
    int unused = 0;
    int& lastError = systemError ? *systemError : unused;
    lastError = 0;
    // The system's reason of the call that just failed.
    auto failedWith = [&](BatchReason why) {
        lastError = errno;
        return detail::Result(reason, why);
    };

    std::ifstream inputFile;
    std::istream* input = options.standardInput;
    FileIdentity inputId;
    if (!inputPath.empty()) {
        errno = 0;
        inputFile.open(inputPath, std::ios::in | std::ios::binary);
        if (!inputFile.is_open()) {
            return failedWith(BatchReason::InputUnreadable);
        }
        input = &inputFile;
        inputId = IdentityOfPath(inputPath);
        std::error_code error;
        const auto size = std::filesystem::file_size(inputPath, error);
        runOptions.inputSize = error ? 0 : static_cast<std::uint64_t>(size);
    } else if (input) {
        inputId = IdentityOfStandardStream(StandardStream::Input);
    } else {
        return detail::Result(reason, BatchReason::InputUnreadable);
    }
    // Read the first block before the output is touched: an input that opens but cannot be
    // read (a folder) fails here, and the output is neither created nor truncated.
    errno = 0;
    input->peek();
    if (input->bad()) {
        return failedWith(BatchReason::InputUnreadable);
    }

    const FileIdentity outputId =
        !outputPath.empty() ? IdentityOfPath(outputPath) : IdentityOfStandardStream(StandardStream::Output);
    if (const BatchReason refused = RefusedOutput(outputId, inputId, IdentityOfPath(databasePath));
        refused != BatchReason::None) {
        return detail::Result(reason, refused);
    }

    // The new file's way: created now, renamed over the output once the run succeeded.
    NewFile newFile;
    std::optional<fs::path> target =
        options.outputAsNewFile && !outputPath.empty() ? NewFileTarget(outputPath) : std::nullopt;
    if (target) {
        std::error_code ec;
        const bool exists = fs::exists(*target, ec);
        const fs::path folder = target->has_parent_path() ? target->parent_path() : fs::path(".");
        int error = 0;
        switch (
            newFile.Create(folder, "." + target->filename().string() + ".tmp-", exists ? &*target : nullptr, &error)) {
        case NewFileResult::Written: break;
        case NewFileResult::CannotCreate: target.reset(); break; // a folder of no new files: in place
        case NewFileResult::CannotWrite:
            lastError = error;
            return detail::Result(reason, BatchReason::OutputUnwritable);
        }
    }
    if (target) {
        NewFileBuffer buffer(newFile);
        std::ostream stream(&buffer);
        BatchReason why = BatchReason::None;
        errno = 0;
        if (!RunBatchOnStreams(*input, stream, locator, runOptions, &why)) {
            lastError = why == BatchReason::OutputUnwritable && buffer.Error() ? buffer.Error() : errno;
            return detail::Result(reason, why); // the new file goes, the old output stays
        }
        int error = 0;
        if (!newFile.Finish(&error) || !newFile.Commit(*target, &error)) {
            lastError = error;
            return detail::Result(reason, BatchReason::OutputUnwritable);
        }
        return detail::Result(reason, BatchReason::None);
    }

    std::ofstream outputFile;
    std::ostream* output = options.standardOutput;
    if (!outputPath.empty()) {
        errno = 0;
        outputFile.open(outputPath, std::ios::out | std::ios::trunc | std::ios::binary);
        if (!outputFile.is_open()) {
            return failedWith(BatchReason::OutputUnwritable);
        }
        output = &outputFile;
    } else if (!output) {
        return detail::Result(reason, BatchReason::OutputUnwritable);
    }

    BatchReason why = BatchReason::None;
    errno = 0;
    if (!RunBatchOnStreams(*input, *output, locator, runOptions, &why)) {
        lastError = errno; // the read or write that failed, if it set one
    }
    if (inputFile.is_open()) {
        inputFile.close();
    }
    if (outputFile.is_open()) {
        errno = 0;
        outputFile.close(); // flushes; a failure here is a failed run
        if (outputFile.fail() && why == BatchReason::None) {
            why = BatchReason::OutputUnwritable;
            lastError = errno;
        }
    }
    return detail::Result(reason, why);
}

int RunBatchOnFiles(const std::filesystem::path& inputPath, const std::filesystem::path& outputPath,
                    const char* databaseName, const BatchProgressFn& progress, BatchReason* reason) {
    if (inputPath.empty() || outputPath.empty()) {
        return detail::Result(reason, inputPath.empty() ? BatchReason::InputUnreadable : BatchReason::OutputUnwritable);
    }
    CIpLocator locator;
    // A run reads its database for long: a copy, which the file changing under it leaves
    // as it was. A missing database makes every text the fallback text.
    locator.OpenCopy(databaseName);
    BatchOptions options;
    options.progress = progress;
    const int result =
        RunBatchOnFiles(inputPath, outputPath, locator,
                        databaseName ? std::filesystem::path(databaseName) : std::filesystem::path(), options, reason);
    locator.Close();
    return result;
}

} // namespace quarnel

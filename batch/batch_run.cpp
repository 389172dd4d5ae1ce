// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The batch run: the reasons, the run over streams (in blocks, batch_blocks.h), and the
// run over named files with its refusals.
#include "batch_run.h"

#include "batch_blocks.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace quarnel {
const char* BatchReasonText(BatchReason reason) {
    switch (reason) {
    case BatchReason::None: return "the batch run succeeded";
    case BatchReason::InputUnreadable: return "cannot open or read the input file";
    case BatchReason::OutputUnwritable: return "cannot create or write the output file";
    case BatchReason::SameFile: return "the input file and the output file are the same file";
    case BatchReason::OutputIsDatabase: return "the output file is the database file";
    case BatchReason::Stopped: return "the batch run was stopped";
    }
    return "the batch run failed";
}

BatchReason RefusedOutput(const FileIdentity& output, const FileIdentity& input, const FileIdentity& database) {
    if (SameFile(input, output)) {
        return BatchReason::SameFile;
    }
    if (SameFile(database, output)) {
        // Truncating the mapped database would lose it and pull the pages from under the reader.
        return BatchReason::OutputIsDatabase;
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
    locator.Open(databaseName); // a missing database makes every text the fallback text
    BatchOptions options;
    options.progress = progress;
    const int result =
        RunBatchOnFiles(inputPath, outputPath, locator,
                        databaseName ? std::filesystem::path(databaseName) : std::filesystem::path(), options, reason);
    locator.Close();
    return result;
}

} // namespace quarnel

// The batch run: the text-mode line reader, the grouped lookup of the reader, and the line
// writer, one line after the other. Short lines wait in a group until it is full and are
// then looked up at once, so that the memory reads of their lookups overlap; the results
// and the order of the output are those of one line at a time: every line is written, in
// order, once its group is done, and a group is done before every progress call.
#include "batch_run.h"

#include "file_identity.h"
#include "grouped_lookup.h"
#include "line_reader.h"
#include "line_writer.h"

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

namespace quarnel {
namespace {

// The longest line held in a group (an address text is at most 15 bytes; a longer line is
// looked up on its own, after the group before it).
constexpr std::size_t kGroupedLineMax = 63;

int Failed(BatchReason* reason, BatchReason why) {
    if (reason) {
        *reason = why;
    }
    return 0;
}

// The line as the text it is: up to its first NUL byte, if it holds one.
std::string_view Kept(std::string_view line) {
    const void* nul = std::memchr(line.data(), '\0', line.size());
    return nul ? line.substr(0, static_cast<std::size_t>(static_cast<const char*>(nul) - line.data())) : line;
}

// Short lines waiting for their lookup, each as a NUL-terminated text.
class LineGroup {
public:
    bool Full() const { return m_count == kLookupGroupSize; }
    void Add(std::string_view line) {
        char* text = m_texts[m_count];
        std::memcpy(text, line.data(), line.size());
        text[line.size()] = '\0';
        m_lookups[m_count].text = text;
        ++m_count;
    }
    // Looks the lines up and writes them, in order; false when the output failed (the
    // lines after the failed one are dropped, as a run line by line never reads them).
    bool Run(const CIpLocator& locator, LineWriter& writer) {
        const std::size_t count = m_count;
        m_count = 0;
        LookupLocations(locator, m_lookups.data(), count);
        for (std::size_t i = 0; i < count; ++i) {
            if (!writer.PutLine(m_lookups[i].text, m_lookups[i].location)) {
                return false;
            }
        }
        return true;
    }

private:
    std::array<LocationLookup, kLookupGroupSize> m_lookups;
    char m_texts[kLookupGroupSize][kGroupedLineMax + 1];
    std::size_t m_count = 0;
};

} // namespace

const char* BatchReasonText(BatchReason reason) {
    switch (reason) {
    case BatchReason::None:
        return "the batch run succeeded";
    case BatchReason::InputUnreadable:
        return "cannot open or read the input file";
    case BatchReason::OutputUnwritable:
        return "cannot create or write the output file";
    case BatchReason::SameFile:
        return "the input file and the output file are the same file";
    case BatchReason::OutputIsDatabase:
        return "the output file is the database file";
    case BatchReason::Stopped:
        return "the batch run was stopped";
    }
    return "the batch run failed";
}

int RunBatchOnStreams(std::istream& input, std::ostream& output, const CIpLocator& locator,
                      const BatchOptions& options, BatchReason* reason) {
    TextLineReader reader(input);
    LineWriter writer(output, options.utf8Locations);
    LineGroup group;
    std::string longText; // a line too long for a group, as a NUL-terminated text
    std::uint64_t lines = 0;
    auto stopWith = [&](BatchReason why) {
        writer.Flush();
        return Failed(reason, why);
    };

    std::string_view line;
    TextLineReader::Status status;
    while ((status = reader.Next(&line)) == TextLineReader::Status::Line) {
        ++lines;
        if (!line.empty() && line.size() <= kGroupedLineMax) {
            group.Add(line);
            if (group.Full() && !group.Run(locator, writer)) {
                return stopWith(BatchReason::OutputUnwritable);
            }
        } else if (!line.empty()) {
            if (!group.Run(locator, writer)) {
                return stopWith(BatchReason::OutputUnwritable);
            }
            const std::string_view kept = Kept(line);
            longText.assign(kept);
            char location[kLocationBufferSize];
            GetLocationText(locator, longText.c_str(), location);
            if (!writer.PutLine(kept, location)) {
                return stopWith(BatchReason::OutputUnwritable);
            }
        }
        if (options.progress && lines % kBatchProgressLines == 0) {
            if (!group.Run(locator, writer)) {
                return stopWith(BatchReason::OutputUnwritable);
            }
            // The answer after a last line without a newline cannot stop a run that is done.
            if (!options.progress(BatchProgress{lines, reader.BytesRead(), options.inputSize}) &&
                !reader.InputEnded()) {
                return stopWith(BatchReason::Stopped);
            }
        }
    }
    if (status == TextLineReader::Status::ReadError) {
        // The lines read before are written first, as they were before the failed read.
        return stopWith(group.Run(locator, writer) ? BatchReason::InputUnreadable : BatchReason::OutputUnwritable);
    }
    if (!group.Run(locator, writer)) {
        return stopWith(BatchReason::OutputUnwritable);
    }
    if (options.progress) {
        options.progress(BatchProgress{lines, reader.BytesRead(), options.inputSize});
    }
    if (!writer.Flush()) {
        return Failed(reason, BatchReason::OutputUnwritable);
    }
    output.flush();
    if (!output.good()) {
        return Failed(reason, BatchReason::OutputUnwritable);
    }
    if (reason) {
        *reason = BatchReason::None;
    }
    return 1;
}

int RunBatchOnFiles(const std::filesystem::path& inputPath, const std::filesystem::path& outputPath,
                    const CIpLocator& locator, const std::filesystem::path& databasePath,
                    const BatchOptions& options, BatchReason* reason) {
    BatchOptions runOptions = options;

    std::ifstream inputFile;
    std::istream* input = options.standardInput;
    FileIdentity inputId;
    if (!inputPath.empty()) {
        inputFile.open(inputPath, std::ios::in | std::ios::binary);
        if (!inputFile.is_open()) {
            return Failed(reason, BatchReason::InputUnreadable);
        }
        input = &inputFile;
        inputId = IdentityOfPath(inputPath);
        std::error_code error;
        const auto size = std::filesystem::file_size(inputPath, error);
        runOptions.inputSize = error ? 0 : static_cast<std::uint64_t>(size);
    } else if (input) {
        inputId = IdentityOfStandardStream(StandardStream::Input);
    } else {
        return Failed(reason, BatchReason::InputUnreadable);
    }
    // Read the first block before the output is touched: an input that opens but cannot be
    // read (a folder) fails here, and the output is neither created nor truncated.
    input->peek();
    if (input->bad()) {
        return Failed(reason, BatchReason::InputUnreadable);
    }

    const FileIdentity outputId =
        !outputPath.empty() ? IdentityOfPath(outputPath) : IdentityOfStandardStream(StandardStream::Output);
    if (SameFile(inputId, outputId)) {
        return Failed(reason, BatchReason::SameFile);
    }
    if (!databasePath.empty() && SameFile(IdentityOfPath(databasePath), outputId)) {
        // Truncating the mapped database would lose it and pull the pages from under the reader.
        return Failed(reason, BatchReason::OutputIsDatabase);
    }

    std::ofstream outputFile;
    std::ostream* output = options.standardOutput;
    if (!outputPath.empty()) {
        outputFile.open(outputPath, std::ios::out | std::ios::trunc | std::ios::binary);
        if (!outputFile.is_open()) {
            return Failed(reason, BatchReason::OutputUnwritable);
        }
        output = &outputFile;
    } else if (!output) {
        return Failed(reason, BatchReason::OutputUnwritable);
    }

    BatchReason why = BatchReason::None;
    int result = RunBatchOnStreams(*input, *output, locator, runOptions, &why);
    if (inputFile.is_open()) {
        inputFile.close();
    }
    if (outputFile.is_open()) {
        outputFile.close(); // flushes; a failure here is a failed run
        if (outputFile.fail() && result) {
            result = 0;
            why = BatchReason::OutputUnwritable;
        }
    }
    if (reason) {
        *reason = why;
    }
    return result;
}

int RunBatchOnFiles(const std::filesystem::path& inputPath, const std::filesystem::path& outputPath,
                    const char* databaseName, const BatchProgressFn& progress, BatchReason* reason) {
    if (inputPath.empty() || outputPath.empty()) {
        return Failed(reason, inputPath.empty() ? BatchReason::InputUnreadable : BatchReason::OutputUnwritable);
    }
    CIpLocator locator;
    locator.Open(databaseName); // a missing database makes every text the fallback text
    BatchOptions options;
    options.progress = progress;
    const int result = RunBatchOnFiles(inputPath, outputPath, locator,
                                       databaseName ? std::filesystem::path(databaseName) : std::filesystem::path(),
                                       options, reason);
    locator.Close();
    return result;
}

} // namespace quarnel

// The batch run: text-mode line reading over a fixed binary buffer, one lookup per
// non-empty line, output lines gathered in a fixed buffer and written in binary.
//
// A lookup waits on memory: its index entries, its record and its strings are read one
// after the other, and each read mostly misses the caches. Short lines are therefore
// looked up in small groups, in steps: each step asks the processor to fetch what the
// next step will read for every line of the group, so that the reads of the group's
// lines overlap. The results and the order of the output are those of one line at a
// time: every line is written, in order, once its group is done, and a group is done
// before every progress call.
#include "batch_run.h"

#include "code_page.h"
#include "file_identity.h"

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <vector>

namespace quarnel {
namespace {

constexpr std::size_t kBufferSize = std::size_t{64} * 1024;
// A line buffer that grew beyond this for one long line is given back after it, so that a
// single huge line does not keep its memory for the rest of the run.
constexpr std::size_t kKeptLineCapacity = std::size_t{1024} * 1024;
// Converted location texts kept for reuse; the set of texts of a database is small, and
// the cache is emptied when it fills so that memory stays bounded.
constexpr std::size_t kUtf8CacheEntries = 4096;
// Lines looked up together, and the longest line held in a group (an address text is at
// most 15 bytes; a longer line is looked up on its own, after the group before it).
constexpr std::size_t kGroupLines = 16;
constexpr std::size_t kGroupedLineMax = 63;

#ifdef _WIN32
constexpr char kLineEnd[] = "\r\n";
#else
constexpr char kLineEnd[] = "\n";
#endif

int Failed(BatchReason* reason, BatchReason why) {
    if (reason) {
        *reason = why;
    }
    return 0;
}

class Utf8Cache {
public:
    const std::string& Convert(const char* cp936) {
        auto it = m_texts.find(cp936);
        if (it != m_texts.end()) {
            return it->second;
        }
        if (m_texts.size() >= kUtf8CacheEntries) {
            m_texts.clear();
        }
        return m_texts.emplace(cp936, Cp936ToUtf8(cp936)).first->second;
    }

private:
    std::unordered_map<std::string, std::string> m_texts;
};

// A short line waiting in a group for its lookup.
struct GroupLine {
    char text[kGroupedLineMax + 1]; // the line, NUL-terminated
    std::size_t kept;               // its bytes up to its first NUL
    std::uint32_t address;          // the address number, when lookup
    std::uint32_t record;           // FindRecord's answer, when lookup
    bool lookup;                    // the text is an address LookupText would look up
};

// The location text GetLocationText gives for a line whose lookup found record r (0 for
// none, or a line that is no address to look up).
void LocationOfRecord(const CIpLocator& locator, std::uint32_t r, char* b) {
    FinishLocationText(r != 0 && locator.DecodeRecord(r, b, kLocationBufferSize), b);
}

// Writes output lines through a fixed buffer; a part longer than the buffer goes out
// directly, so a huge line is never copied whole a second time.
class LineWriter {
public:
    explicit LineWriter(std::ostream& out) : m_out(out) { m_buffer.reserve(kBufferSize); }
    void Put(const char* data, std::size_t size) {
        if (m_buffer.size() + size > kBufferSize) {
            Flush();
            if (size >= kBufferSize) {
                m_out.write(data, static_cast<std::streamsize>(size));
                return;
            }
        }
        m_buffer.append(data, size);
    }
    bool Flush() {
        if (!m_buffer.empty()) {
            m_out.write(m_buffer.data(), static_cast<std::streamsize>(m_buffer.size()));
            m_buffer.clear();
        }
        return m_out.good();
    }
    bool Good() const { return m_out.good(); }

private:
    std::ostream& m_out;
    std::string m_buffer;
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
    std::vector<char> chunk(kBufferSize);
    std::string line;
    LineWriter writer(output);
    Utf8Cache utf8;
    // Cleared once and reused: every lookup leaves a fresh NUL-terminated text in it.
    char location[kLocationBufferSize] = {};
    std::uint64_t lines = 0;
    std::uint64_t bytesRead = 0;
    std::array<GroupLine, kGroupLines> group;
    std::size_t grouped = 0;

    // Writes a line (its text up to its first NUL) and its location text; false when
    // the output failed.
    auto writeLine = [&](const char* text, std::size_t kept) {
        writer.Put(text, kept);
        if (options.utf8Locations) {
            const std::string& converted = utf8.Convert(location);
            writer.Put(converted.data(), converted.size());
        } else {
            writer.Put(location, static_cast<std::size_t>(std::strlen(location)));
        }
        writer.Put(kLineEnd, sizeof kLineEnd - 1);
        return writer.Good();
    };
    // Looks up and writes the lines of the group, in order; false when the output failed
    // (the lines after the failed one are dropped, as a run line by line never reads them).
    auto runGroup = [&]() {
        const std::size_t count = grouped;
        grouped = 0;
        for (unsigned step = 1; step <= 3; ++step) {
            for (std::size_t i = 0; i < count; ++i) {
                if (group[i].lookup) {
                    locator.PrefetchIndex(group[i].address, step);
                }
            }
        }
        for (std::size_t i = 0; i < count; ++i) {
            if (group[i].lookup) {
                locator.PrefetchRecordOf(group[i].address);
            }
        }
        for (std::size_t i = 0; i < count; ++i) {
            if (group[i].lookup) {
                group[i].record = locator.FindRecord(group[i].address);
                locator.PrefetchLocation(group[i].record);
            }
        }
        for (std::size_t i = 0; i < count; ++i) {
            if (group[i].record) {
                locator.PrefetchStrings(group[i].record);
            }
        }
        for (std::size_t i = 0; i < count; ++i) {
            LocationOfRecord(locator, group[i].record, location);
            if (!writeLine(group[i].text, group[i].kept)) {
                return false;
            }
        }
        return true;
    };

    enum class Step { Go, OutputFailed, Stop };
    auto endLine = [&]() {
        ++lines;
        if (!line.empty() && line.size() <= kGroupedLineMax) {
            // Parsed now as LookupText parses it; looked up with the rest of the group.
            GroupLine& g = group[grouped++];
            std::memcpy(g.text, line.data(), line.size());
            g.text[line.size()] = '\0';
            g.kept = std::strlen(g.text); // the line as the text it is: up to its first NUL
            g.record = 0;
            g.lookup = ParseAddressText(g.text, &g.address) && g.address != 0 && g.address != 0xFFFFFFFFu;
            if (g.lookup) {
                locator.PrefetchIndex(g.address, 0);
            }
            if (grouped == kGroupLines && !runGroup()) {
                return Step::OutputFailed;
            }
        } else if (!line.empty()) {
            if (!runGroup()) {
                return Step::OutputFailed;
            }
            // The line as the text it is: up to its first NUL byte, if it holds one.
            const char* text = line.c_str();
            const void* nul = std::memchr(text, '\0', line.size());
            const std::size_t kept = nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - text) : line.size();
            GetLocationText(locator, text, location);
            if (!writeLine(text, kept)) {
                return Step::OutputFailed;
            }
        }
        line.clear();
        if (line.capacity() > kKeptLineCapacity) {
            std::string().swap(line);
        }
        if (options.progress && lines % kBatchProgressLines == 0) {
            if (!runGroup()) {
                return Step::OutputFailed;
            }
            if (!options.progress(BatchProgress{lines, bytesRead, options.inputSize})) {
                return Step::Stop;
            }
        }
        return Step::Go;
    };
    auto stopWith = [&](BatchReason why) {
        writer.Flush();
        return Failed(reason, why);
    };

    bool pendingCr = false; // a CR at the end of what was scanned: its meaning hangs on the next byte
    bool ended = false;     // a byte 0x1A was met
    while (!ended) {
        input.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        const auto got = static_cast<std::size_t>(input.gcount());
        if (input.bad()) {
            // The lines read before are written first, as they were before the failed read.
            return stopWith(runGroup() ? BatchReason::InputUnreadable : BatchReason::OutputUnwritable);
        }
        bytesRead += got;
        const char* p = chunk.data();
        const char* const end = p + got;
        while (p < end) {
            if (pendingCr) {
                pendingCr = false;
                if (*p == '\n') {
                    ++p;
                    const Step step = endLine();
                    if (step != Step::Go) {
                        return stopWith(step == Step::Stop ? BatchReason::Stopped : BatchReason::OutputUnwritable);
                    }
                    continue;
                }
                line.push_back('\r'); // a lone CR stays in the line
            }
            const char* q = p;
            while (q < end && *q != '\n' && *q != '\r' && *q != '\x1A') {
                ++q;
            }
            line.append(p, static_cast<std::size_t>(q - p));
            if (q == end) {
                break;
            }
            p = q + 1;
            if (*q == '\r') {
                pendingCr = true;
            } else if (*q == '\n') {
                const Step step = endLine();
                if (step != Step::Go) {
                    return stopWith(step == Step::Stop ? BatchReason::Stopped : BatchReason::OutputUnwritable);
                }
            } else {
                ended = true; // 0x1A: the input ends here, as if the file ended
                break;
            }
        }
        if (got < chunk.size()) {
            break; // the end of the input
        }
    }
    if (pendingCr) {
        line.push_back('\r');
    }
    if (!line.empty()) {
        // A last line without a newline is a line. Its progress answer cannot stop a run
        // that is done, so only an output failure counts here.
        if (endLine() == Step::OutputFailed) {
            return stopWith(BatchReason::OutputUnwritable);
        }
    }
    if (!runGroup()) {
        return stopWith(BatchReason::OutputUnwritable);
    }
    if (options.progress) {
        options.progress(BatchProgress{lines, bytesRead, options.inputSize});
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

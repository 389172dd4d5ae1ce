// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The batch run in blocks: blocks of lines, the workers that look them up, and the
// calling thread's loop that reads, hands out and writes them in order.
#include "batch_blocks.h"

#include "grouped_lookup.h"
#include "line_reader.h"
#include "line_writer.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace quarnel::detail {
namespace {

// A block closes after this many progress points, so that a run of empty lines (which
// add points but no text) cannot grow one.
constexpr std::size_t kBlockPointsMost = 16;
constexpr std::size_t kWindowMost = 64;
// The bytes of a long line that decide its location: a text longer than 15 bytes is no
// address, whatever follows.
constexpr std::size_t kLongLineHead = 16;

// Where the progress callback is called: after the block's first `line` lines.
struct ProgressPoint {
    BatchProgress progress;
    std::size_t line;
    bool afterLastLine; // after a last line without a newline: its answer cannot stop a run that is done
};

struct Block {
    std::string text;                  // every line's text (up to its first NUL), each followed by a NUL
    std::vector<std::uint32_t> starts; // where each line's text begins
    std::vector<ProgressPoint> points;
    std::string out;                // the output lines, once looked up
    std::vector<std::size_t> outAt; // the length of out at each point
    bool done = false;              // looked up (under the pipeline's lock)

    std::size_t Lines() const { return starts.size(); }
    bool Empty() const { return starts.empty() && points.empty(); }
    void Clear() {
        text.clear();
        starts.clear();
        points.clear();
        out.clear();
        outAt.clear();
        done = false;
    }
    void Add(std::string_view kept) {
        starts.push_back(static_cast<std::uint32_t>(text.size()));
        text.append(kept);
        text.push_back('\0');
    }
};

// The line as the text it is: up to its first NUL byte, if it holds one.
std::string_view Kept(std::string_view line) {
    const void* nul = std::memchr(line.data(), '\0', line.size());
    return nul ? line.substr(0, static_cast<std::size_t>(static_cast<const char*>(nul) - line.data())) : line;
}

// Looks up every line of the block, in groups, and formats its output lines.
void LookUpBlock(const CIpLocator& locator, LineFormatter& formatter, Block& block) {
    block.out.clear();
    block.outAt.clear();
    std::size_t point = 0;
    auto mark = [&](std::size_t linesDone) {
        while (point < block.points.size() && block.points[point].line == linesDone) {
            block.outAt.push_back(block.out.size());
            ++point;
        }
    };
    mark(0);
    LocationLookup lookups[kLookupGroupSize];
    const std::size_t lines = block.Lines();
    for (std::size_t i = 0; i < lines; i += kLookupGroupSize) {
        const std::size_t count = std::min(kLookupGroupSize, lines - i);
        for (std::size_t k = 0; k < count; ++k) {
            lookups[k].text = block.text.data() + block.starts[i + k];
        }
        LookupLocations(locator, lookups, count);
        for (std::size_t k = 0; k < count; ++k) {
            const std::size_t end = i + k + 1 < lines ? block.starts[i + k + 1] : block.text.size();
            const std::size_t length = end - block.starts[i + k] - 1;
            formatter.Append(&block.out, std::string_view(lookups[k].text, length), lookups[k].location);
            mark(i + k + 1);
        }
    }
}

// The blocks in flight and the threads that look them up. Only the calling thread hands
// out, submits and takes back blocks; workers take submitted blocks in order.
class Pipeline {
public:
    Pipeline(const CIpLocator& locator, Encoding locationEncoding, unsigned jobs)
        : m_locator(locator), m_encoding(locationEncoding), m_jobs(jobs), m_window(Window(jobs)),
          m_formatter(locationEncoding) {}

    ~Pipeline() {
        {
            const std::lock_guard<std::mutex> lock(m_lock);
            m_stopping = true;
        }
        m_work.notify_all();
        for (auto& worker : m_workers) {
            worker.join();
        }
    }
    Pipeline(const Pipeline&) = delete;
    Pipeline& operator=(const Pipeline&) = delete;

    // A cleared block to fill, or null when the window is full (the oldest must be
    // written first).
    Block* Free() {
        Block* block = nullptr;
        if (!m_free.empty()) {
            block = m_free.back();
            m_free.pop_back();
        } else if (m_blocks.size() < m_window) {
            m_blocks.push_back(std::make_unique<Block>());
            block = m_blocks.back().get();
        }
        if (block) {
            block->Clear();
        }
        return block;
    }

    // Hands the block to the workers; looks it up here when there are none, or when it is
    // the only block of the input (no thread is started for a short input).
    void Submit(Block* block, bool last) {
        m_inFlight.push_back(block);
        if (m_jobs <= 1 || (m_workers.empty() && last)) {
            LookUpBlock(m_locator, m_formatter, *block);
            block->done = true;
            return;
        }
        if (m_workers.empty()) {
            for (unsigned j = 0; j < m_jobs; ++j) {
                m_workers.emplace_back([this] { Work(); });
            }
        }
        {
            const std::lock_guard<std::mutex> lock(m_lock);
            m_pending.push_back(block);
        }
        m_work.notify_one();
    }

    // The oldest block in flight once it is looked up (waiting for it when asked); null
    // when there is none, or it is not done and waiting was not asked.
    Block* Oldest(bool wait) {
        if (m_inFlight.empty()) {
            return nullptr;
        }
        Block* block = m_inFlight.front();
        std::unique_lock<std::mutex> lock(m_lock);
        if (!block->done) {
            if (!wait) {
                return nullptr;
            }
            m_finished.wait(lock, [block] { return block->done; });
        }
        m_inFlight.pop_front();
        return block;
    }

    void Release(Block* block) { m_free.push_back(block); }

private:
    void Work() {
        LineFormatter formatter(m_encoding);
        for (;;) {
            Block* block = nullptr;
            {
                std::unique_lock<std::mutex> lock(m_lock);
                m_work.wait(lock, [this] { return m_stopping || !m_pending.empty(); });
                if (m_stopping) {
                    return;
                }
                block = m_pending.front();
                m_pending.pop_front();
            }
            LookUpBlock(m_locator, formatter, *block);
            {
                const std::lock_guard<std::mutex> lock(m_lock);
                block->done = true;
            }
            m_finished.notify_one();
        }
    }

    const CIpLocator& m_locator;
    const Encoding m_encoding;
    const unsigned m_jobs;
    const std::size_t m_window;
    LineFormatter m_formatter; // the calling thread's, when it looks up itself
    std::vector<std::unique_ptr<Block>> m_blocks;
    std::vector<Block*> m_free;
    std::deque<Block*> m_inFlight; // in input order

    std::mutex m_lock;
    std::condition_variable m_work;     // a block was submitted, or the run ends
    std::condition_variable m_finished; // a block was looked up
    std::deque<Block*> m_pending;       // submitted, not yet taken by a worker
    bool m_stopping = false;
    std::vector<std::thread> m_workers;
};

int Failed(BatchReason* reason, BatchReason why) {
    if (reason) {
        *reason = why;
    }
    return 0;
}

} // namespace

unsigned DefaultBatchJobs() {
    const unsigned offered = std::thread::hardware_concurrency();
    return std::clamp(offered, 1u, kDefaultJobsMost);
}

std::size_t Window(unsigned jobs) {
    return jobs <= 1 ? 1 : std::min<std::size_t>(2 * std::size_t{jobs} + 2, kWindowMost);
}

int RunBatchInBlocks(std::istream& input, std::ostream& output, const CIpLocator& locator, const BatchOptions& options,
                     unsigned jobs, const BlockShape& shape, BatchReason* reason) {
    TextLineReader reader(input);
    LineWriter writer(output);
    LineFormatter formatter(options.locationEncoding); // for the long lines, looked up here
    Pipeline pipeline(locator, options.locationEncoding, jobs);
    Block* current = nullptr;
    std::uint64_t lines = 0;

    enum class Step { Go, Stop, OutputFailed };
    // Writes a looked-up block, calling the progress callback at its points once the lines
    // before each are written.
    auto writeBlock = [&](const Block& block) {
        std::size_t written = 0;
        for (std::size_t j = 0; j < block.points.size(); ++j) {
            writer.Put(std::string_view(block.out).substr(written, block.outAt[j] - written));
            written = block.outAt[j];
            if (!writer.Good()) {
                return Step::OutputFailed;
            }
            if (!options.progress(block.points[j].progress) && !block.points[j].afterLastLine) {
                return Step::Stop;
            }
        }
        writer.Put(std::string_view(block.out).substr(written));
        return writer.Good() ? Step::Go : Step::OutputFailed;
    };
    // Writes the blocks in flight that are done, in order: all of them, waiting for each,
    // when drain is asked; else only the oldest (waiting for it) when wait is asked; else
    // those already done.
    auto writeDone = [&](bool wait, bool drain) {
        for (bool first = true;; first = false) {
            Block* block = pipeline.Oldest(drain || (wait && first));
            if (!block) {
                return Step::Go;
            }
            const Step step = writeBlock(*block);
            pipeline.Release(block);
            if (step != Step::Go) {
                return step;
            }
        }
    };
    // The block being filled, after writing what must go first to free one.
    auto fill = [&](Step* step) {
        while (!current) {
            current = pipeline.Free();
            if (!current && (*step = writeDone(true, false)) != Step::Go) {
                return false;
            }
        }
        return true;
    };
    auto submit = [&](bool last) {
        if (current && !current->Empty()) {
            pipeline.Submit(current, last);
            current = nullptr;
        }
        return writeDone(false, false);
    };
    auto finish = [&](Step step) {
        writer.Flush();
        return Failed(reason, step == Step::Stop ? BatchReason::Stopped : BatchReason::OutputUnwritable);
    };

    std::string_view line;
    TextLineReader::Status status;
    while ((status = reader.Next(&line)) == TextLineReader::Status::Line || status == TextLineReader::Status::Piece) {
        Step step = Step::Go;
        if (status == TextLineReader::Status::Piece) {
            // A long line: everything before it is written first, then it is passed on as it
            // comes, up to its first NUL; its location needs only its first bytes.
            if ((step = submit(false)) != Step::Go || (step = writeDone(true, true)) != Step::Go) {
                return finish(step);
            }
            std::string head;
            bool nul = false;
            for (;;) {
                if (!nul) {
                    const std::string_view kept = Kept(line);
                    nul = kept.size() < line.size();
                    writer.Put(kept);
                    head.append(kept.substr(0, kLongLineHead - std::min(head.size(), kLongLineHead)));
                }
                if (status == TextLineReader::Status::Line) {
                    break;
                }
                status = reader.Next(&line);
                if (status == TextLineReader::Status::ReadError) {
                    writer.Flush();
                    return Failed(reason, BatchReason::InputUnreadable);
                }
            }
            char location[kLocationBufferSize];
            GetLocationText(locator, head.c_str(), location);
            writer.Put(formatter.Location(location));
            writer.Put(kBatchLineEnd);
            ++lines;
            if (!writer.Good()) {
                return finish(Step::OutputFailed);
            }
            if (options.progress && lines % kBatchProgressLines == 0 &&
                !options.progress(BatchProgress{lines, reader.BytesRead(), options.inputSize}) &&
                !reader.InputEnded()) {
                return finish(Step::Stop);
            }
            continue;
        }
        ++lines;
        const bool point = options.progress && lines % kBatchProgressLines == 0;
        const bool keep = !line.empty();
        if ((keep || point) && !fill(&step)) {
            return finish(step);
        }
        if (keep) {
            current->Add(Kept(line));
        }
        if (point) {
            current->points.push_back(ProgressPoint{BatchProgress{lines, reader.BytesRead(), options.inputSize},
                                                    current->Lines(), reader.InputEnded()});
        }
        if (current && (current->Lines() >= shape.lines || current->text.size() >= shape.bytes ||
                        current->points.size() >= kBlockPointsMost)) {
            if ((step = submit(false)) != Step::Go) {
                return finish(step);
            }
        }
    }
    // The lines read before the end (or before a failed read) are written first.
    Step step = submit(true);
    if (step == Step::Go) {
        step = writeDone(true, true);
    }
    if (step != Step::Go) {
        return finish(step);
    }
    if (status == TextLineReader::Status::ReadError) {
        writer.Flush();
        return Failed(reason, BatchReason::InputUnreadable);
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

} // namespace quarnel::detail

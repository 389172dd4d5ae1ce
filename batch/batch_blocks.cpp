// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The batch run in blocks: blocks of lines, the workers that look them up (Pipeline), and
// the calling thread's run (BlockRun), whose methods are its steps: take a line into a
// block, pass a long line on, hand a block out, write the blocks done in input order, and
// the progress rule.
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

// The run over streams, step by step. Each step returns BatchReason::None to go on, or the
// reason the run ends with.
class BlockRun {
public:
    BlockRun(std::istream& input, std::ostream& output, const CIpLocator& locator, const BatchOptions& options,
             unsigned jobs, const BlockShape& shape)
        : m_output(output), m_reader(input), m_writer(output), m_locator(locator), m_options(options), m_shape(shape),
          m_formatter(options.locationEncoding), m_pipeline(locator, options.locationEncoding, jobs) {}

    // Reads every line, looks it up and writes it, in input order.
    BatchReason Run() {
        std::string_view line;
        TextLineReader::Status status = TextLineReader::Status::End;
        BatchReason why = BatchReason::None;
        while (why == BatchReason::None && ((status = m_reader.Next(&line)) == TextLineReader::Status::Line ||
                                            status == TextLineReader::Status::Piece)) {
            why = status == TextLineReader::Status::Piece ? PassLongLine(line) : TakeLine(line);
        }
        // The lines read before the end (or before a failed read) are written first.
        if (why == BatchReason::None) {
            why = Submit(true);
        }
        if (why == BatchReason::None) {
            why = WriteDone(Written::All);
        }
        if (why == BatchReason::None && status == TextLineReader::Status::ReadError) {
            why = BatchReason::InputUnreadable;
        }
        if (why != BatchReason::None) {
            m_writer.Flush(); // what was written before the failure stays written
            return why;
        }
        if (ProgressDue(true)) {
            Report(ProgressPoint{Progress(), 0, true});
        }
        if (!m_writer.Flush()) {
            return BatchReason::OutputUnwritable;
        }
        m_output.flush();
        return m_output.good() ? BatchReason::None : BatchReason::OutputUnwritable;
    }

private:
    // Which looked-up blocks to write: those already done; the oldest (waiting for it) and
    // then those done; or all, waiting for each.
    enum class Written { Done, Oldest, All };

    // A line that fits a read goes into the block being filled, which is handed on when full.
    BatchReason TakeLine(std::string_view line) {
        ++m_lines;
        const bool point = ProgressDue(false);
        const bool keep = !line.empty();
        if (keep || point) {
            if (const BatchReason why = Fill(); why != BatchReason::None) {
                return why;
            }
        }
        if (keep) {
            m_current->Add(Kept(line));
        }
        if (point) {
            m_current->points.push_back(ProgressPoint{Progress(), m_current->Lines(), m_reader.InputEnded()});
        }
        if (m_current && (m_current->Lines() >= m_shape.lines || m_current->text.size() >= m_shape.bytes ||
                          m_current->points.size() >= kBlockPointsMost)) {
            return Submit(false);
        }
        return BatchReason::None;
    }

    // A line longer than a read never waits in a block: everything before it is written
    // first, then it is passed on as it comes, up to its first NUL; its location needs only
    // its first bytes.
    BatchReason PassLongLine(std::string_view line) {
        BatchReason why = Submit(false);
        if (why == BatchReason::None) {
            why = WriteDone(Written::All);
        }
        if (why != BatchReason::None) {
            return why;
        }
        std::string head;
        bool nul = false;
        for (TextLineReader::Status status = TextLineReader::Status::Piece;;) {
            if (!nul) {
                const std::string_view kept = Kept(line);
                nul = kept.size() < line.size();
                m_writer.Put(kept);
                head.append(kept.substr(0, kLongLineHead - std::min(head.size(), kLongLineHead)));
            }
            if (status == TextLineReader::Status::Line) {
                break;
            }
            status = m_reader.Next(&line);
            if (status == TextLineReader::Status::ReadError) {
                return BatchReason::InputUnreadable;
            }
        }
        char location[kLocationBufferSize];
        GetLocationText(m_locator, head.c_str(), location);
        m_writer.Put(m_formatter.Location(location));
        m_writer.Put(kBatchLineEnd);
        ++m_lines;
        if (!m_writer.Good()) {
            return BatchReason::OutputUnwritable;
        }
        return ProgressDue(false) ? Report(ProgressPoint{Progress(), 0, m_reader.InputEnded()}) : BatchReason::None;
    }

    // The block being filled, once there is one: a free block, or the oldest in flight
    // written first to free it.
    BatchReason Fill() {
        while (!m_current) {
            m_current = m_pipeline.Free();
            if (!m_current) {
                if (const BatchReason why = WriteDone(Written::Oldest); why != BatchReason::None) {
                    return why;
                }
            }
        }
        return BatchReason::None;
    }

    // Hands the block being filled to the lookups (last: no line follows it), then writes
    // the blocks already done.
    BatchReason Submit(bool last) {
        if (m_current && !m_current->Empty()) {
            m_pipeline.Submit(m_current, last);
            m_current = nullptr;
        }
        return WriteDone(Written::Done);
    }

    // Writes the looked-up blocks in flight, in input order.
    BatchReason WriteDone(Written which) {
        for (bool first = true;; first = false) {
            Block* block = m_pipeline.Oldest(which == Written::All || (which == Written::Oldest && first));
            if (!block) {
                return BatchReason::None;
            }
            const BatchReason why = WriteBlock(*block);
            m_pipeline.Release(block);
            if (why != BatchReason::None) {
                return why;
            }
        }
    }

    // Writes a looked-up block, reporting the progress at each of its points once the lines
    // before it are written.
    BatchReason WriteBlock(const Block& block) {
        std::size_t written = 0;
        for (std::size_t j = 0; j < block.points.size(); ++j) {
            m_writer.Put(std::string_view(block.out).substr(written, block.outAt[j] - written));
            written = block.outAt[j];
            if (!m_writer.Good()) {
                return BatchReason::OutputUnwritable;
            }
            if (const BatchReason why = Report(block.points[j]); why != BatchReason::None) {
                return why;
            }
        }
        m_writer.Put(std::string_view(block.out).substr(written));
        return m_writer.Good() ? BatchReason::None : BatchReason::OutputUnwritable;
    }

    // The progress rule, all of it: the callback is called every kBatchProgressLines input
    // lines, once the lines before them are written, and once at the end (atEnd); false
    // from it stops the run, except after the last line, when the run is done anyway.
    bool ProgressDue(bool atEnd) const { return m_options.progress && (atEnd || m_lines % kBatchProgressLines == 0); }
    BatchProgress Progress() const { return BatchProgress{m_lines, m_reader.BytesRead(), m_options.inputSize}; }
    BatchReason Report(const ProgressPoint& point) const {
        return m_options.progress(point.progress) || point.afterLastLine ? BatchReason::None : BatchReason::Stopped;
    }

    std::ostream& m_output;
    TextLineReader m_reader;
    LineWriter m_writer;
    const CIpLocator& m_locator;
    const BatchOptions& m_options;
    const BlockShape m_shape;
    LineFormatter m_formatter; // for the long lines, looked up here
    Pipeline m_pipeline;
    Block* m_current = nullptr; // the block being filled
    std::uint64_t m_lines = 0;  // input lines read, empty ones included
};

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
    return Result(reason, BlockRun(input, output, locator, options, jobs, shape).Run());
}

} // namespace quarnel::detail

// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The batch run in blocks: the calling thread reads the input's lines into blocks of
// whole lines and writes the blocks' output in input order; worker threads look the
// blocks up in parallel, with one reader shared by all. Every byte of the output, every
// progress call and every reason is what one thread gives: a block carries the progress
// points that fall in it, and its output is written up to each point before the callback
// is called there. A line longer than a read never waits in a block: the blocks before it
// are written, then the line is passed from input to output as it is read.
//
// Memory is bounded by the blocks in flight: at most Window(jobs) blocks, each at most
// BlockShape::bytes of line texts plus one line (up to two reads, 128 KiB), and their
// output lines; it does not grow with the input.
#pragma once

#include "batch_run.h"

#include <cstddef>
#include <iosfwd>

namespace quarnel::detail {

// The default shape of a block: lines of a block at most, and bytes of its line texts at
// most (a block holds at least one line).
inline constexpr std::size_t kBlockLines = 4096;
inline constexpr std::size_t kBlockBytes = std::size_t{64} * 1024;

struct BlockShape {
    std::size_t lines = kBlockLines;
    std::size_t bytes = kBlockBytes;
};

// The threads a run takes when it is not told: what the machine offers, up to the point
// where more threads stopped paying when measured (docs/performance.md).
inline constexpr unsigned kDefaultJobsMost = 8;
unsigned DefaultBatchJobs();

// Blocks in flight at most with jobs threads (read and waiting, being looked up, or done
// and waiting to be written).
std::size_t Window(unsigned jobs);

// What every entry of the run returns: 1 when why is None, else 0; *reason, when asked
// for, is why.
inline int Result(BatchReason* reason, BatchReason why) {
    if (reason) {
        *reason = why;
    }
    return why == BatchReason::None ? 1 : 0;
}

// The run over streams with jobs lookup threads (1: the calling thread looks up itself)
// and blocks of the given shape (tests and the fuzz target make them small).
int RunBatchInBlocks(std::istream& input, std::ostream& output, const CIpLocator& locator, const BatchOptions& options,
                     unsigned jobs, const BlockShape& shape, BatchReason* reason);

} // namespace quarnel::detail

#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "logger/layout.h"
#include "logger/timebasis.h"
#include "logger/timecheck.h"
#include "quality/flags.h"

namespace convert {

// A run of consecutive records and, once formatted, the bytes of their rows.
struct RowBlock {
    std::vector<logger::LogRecord> records;
    // The records' quality flags, found in series order as the block was filled; empty for a
    // table without flags.
    std::vector<quality::RecordFlags> flags;
    // Or what their flags are found from on the thread that formats them.
    quality::BlockContext flagContext;
    // In a time basis, the instant of the last record before these that has one.
    std::optional<logger::UtcSeconds> previousInstant;
    std::string text;
    logger::TimeValidity validity;  // of these records alone
    std::exception_ptr error;       // what formatting threw, raised again where it is written
};

// The threads a conversion of about `records` records uses: `requested`, where 0 means one
// per core, but one for a file so small that starting threads costs more than it saves.
unsigned rowThreads(std::int64_t records, unsigned requested);

// Records below this many are formatted on the calling thread alone.
inline constexpr std::int64_t kParallelFromRecords = 20'000;

// Runs a table's data rows through `threads` threads, the calling one included, while
// the output keeps the order of the records:
//  - fill() puts the next records into a block, on the calling thread, and returns false
//    once the source has no more (the block may still hold some);
//  - format() turns a block's records into its text and validity, on any thread, each
//    block independently of the others;
//  - write() gets the blocks in the order they were filled, on the calling thread.
// At most 2 * threads + 1 blocks exist at a time, so memory does not grow with the file.
// What any of the three throws ends the run and comes out of runBlocks; the other
// threads have stopped by then.
void runBlocks(unsigned threads, const std::function<bool(RowBlock&)>& fill,
               const std::function<void(RowBlock&)>& format,
               const std::function<void(RowBlock&)>& write);

}  // namespace convert

/*
 * Checks that spreading row formatting over threads changes neither the order nor the content of
 * the output. Numbered blocks pass through the fill, format and write steps of runBlocks: the
 * number travels in the record bytes, becomes text and ends in a list, where a lost, repeated or
 * misplaced block shows. A failure can be planted in one chosen step. The last test converts a
 * whole log on one thread and compares the files from several threads with that result.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "convert/conversion.h"
#include "convert/rowblocks.h"
#include "support/fixtures.h"

using namespace convert;
namespace fs = std::filesystem;

namespace {

// A source of `blocks` blocks whose records carry their block's number, and a format that
// takes longer for some blocks than for others, so that threads finish out of order.
struct NumberedRun {
    std::size_t blocks = 0;
    // The default is a number no block reaches, so nothing is thrown.
    std::size_t throwAt = SIZE_MAX;
    // Each step finds the failing block in its own way: by blocks filled so far, by the number in
    // the record, or by blocks already written. All three mean the same block.
    enum class Where { Fill, Format, Write } where = Where::Format;
    std::vector<std::size_t> written{};

    // The counter and the list have no lock, so this relies on runBlocks never running two fills
    // or two writes at once. The format step may run in parallel: it changes only its own block.
    void run(unsigned threads) {
        std::size_t filled = 0;
        runBlocks(
            threads,
            [&](RowBlock& b) {
                if (where == Where::Fill && filled == throwAt) {
                    throw std::runtime_error("fill");
                }
                logger::LogRecord r;
                // The number is split into low and high byte. Block 300 is stored as 44 and 1, and
                // the format step reads back 44 + 256 = 300. This holds up to 65535.
                r.bytes[0] = static_cast<std::uint8_t>(filled & 0xFF);
                r.bytes[1] = static_cast<std::uint8_t>(filled >> 8);
                // Blocks get 1, 2, 3, 1, ... records, but at least one, because the format step
                // reads the first.
                b.records.assign(1 + filled % 3, r);
                // False means that the block just filled is the last one, and it still has to be
                // written. With blocks = 1 the first call already returns false.
                return ++filled < blocks;
            },
            [&](RowBlock& b) {
                const std::size_t n = b.records[0].bytes[0] + 256u * b.records[0].bytes[1];
                if (where == Where::Format && n == throwAt) {
                    throw std::runtime_error("format");
                }
                // Blocks 0, 7, 14 and so on are slow, so later ones can overtake them. The
                // volatile variable keeps the compiler from dropping the loop.
                if (n % 7 == 0) {
                    volatile std::size_t sink = 0;
                    for (std::size_t i = 0; i < 200'000; ++i) {
                        sink = sink + i;
                    }
                }
                b.text = std::to_string(n);
            },
            [&](RowBlock& b) {
                // The list's size is the number of the block now due, since each earlier one added
                // an entry.
                if (where == Where::Write && written.size() == throwAt) {
                    throw std::runtime_error("write");
                }
                written.push_back(std::stoul(b.text));
            });
    }
};

std::vector<std::size_t> upTo(std::size_t n) {
    std::vector<std::size_t> v(n);
    for (std::size_t i = 0; i < n; ++i) {
        v[i] = i;
    }
    return v;
}

}  // namespace

TEST(RowBlocks, WrittenInTheOrderTheyWereFilled) {
    for (const unsigned threads : {1u, 2u, 3u, 8u}) {
        // One or two blocks also cover runs with fewer blocks than threads.
        for (const std::size_t blocks : {std::size_t{1}, std::size_t{2}, std::size_t{500}}) {
            NumberedRun run{.blocks = blocks};
            run.run(threads);
            EXPECT_EQ(run.written, upTo(blocks)) << threads << " threads, " << blocks;
        }
    }
}

TEST(RowBlocks, AFailureEndsTheRunAfterTheBlocksBeforeIt) {
    using Where = NumberedRun::Where;
    for (const unsigned threads : {1u, 4u}) {
        for (const auto& [where, message] :
             {std::pair{Where::Fill, "fill"}, std::pair{Where::Format, "format"},
              std::pair{Where::Write, "write"}}) {
            NumberedRun run{.blocks = 100, .throwAt = 37, .where = where};
            try {
                // Whichever thread throws, the exception has to arrive here in the caller. One
                // that escaped a std::thread would end the program.
                run.run(threads);
                ADD_FAILURE() << message << ": no error";
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), message);
            }
            // Nothing after the failed block is written; a fill that fails may leave
            // blocks already filled unwritten.
            if (where == Where::Fill) {
                EXPECT_LE(run.written.size(), 37u) << message;
                // However many blocks were written, they must be the first ones, without a gap.
                EXPECT_EQ(run.written, upTo(run.written.size())) << message;
            } else {
                // Blocks 0 to 36 were complete before the failure, so exactly these 37 are
                // written.
                EXPECT_EQ(run.written, upTo(37)) << message << ", " << threads << " threads";
            }
        }
    }
}

TEST(RowBlocks, SmallFilesStayOnOneThread) {
    EXPECT_EQ(rowThreads(0, 8), 1u);
    EXPECT_EQ(rowThreads(kParallelFromRecords - 1, 8), 1u);
    EXPECT_EQ(rowThreads(kParallelFromRecords, 8), 8u);
    // For a request of 0 only the lower bound is checked, as a result of 0 would leave no thread
    // to do the work.
    EXPECT_GE(rowThreads(kParallelFromRecords, 0), 1u);
}

// Many blocks of varied records: every number of threads writes the bytes one thread
// writes, in every format and with separators of both row writers.
TEST(Conversion, SameBytesOnAnyNumberOfThreads) {
    fx::TempDir dir;
    const fx::Header h{.extNr = "EXT-1", .baseType = 0x36, .extType = 0x32, .extScale = 1};
    // Well above the threshold, so the jobs with 2 and 5 threads do not fall back to one.
    std::vector<fx::Rec> recs(3 * static_cast<std::size_t>(kParallelFromRecords) + 17);
    for (std::size_t i = 0; i < recs.size(); ++i) {
        fx::Rec& r = recs[i];
        const int k = static_cast<int>(i);
        r.day = fx::bcd(1 + k % 28);
        r.hour = fx::bcd(k / 60 % 24);
        r.minute = fx::bcd(k % 60);
        // The cast wraps at 65536, which scatters the values: record 9 gives 71271 - 65536 = 5735.
        r.baseValue = static_cast<std::uint16_t>(k * 7919);
        r.baseTemp = static_cast<std::int16_t>(k % 2000 - 1000);
        r.baseCount = {fx::bcd(k % 100), fx::bcd(k / 100 % 100), 0, 0};
        r.extValue = static_cast<std::uint16_t>(65535 - k);
        // The remainder takes the sign of -k, so these temperatures run from 0 down to -899.
        r.extTemp = static_cast<std::int16_t>(-k % 900);
        if (i % 1000 == 999) {
            r.month = 0x13;  // no valid time
        }
    }
    fx::writeFile(dir / "in.log", fx::logFile(h, recs));
    fx::RecordingView scanView;
    const auto scan =
        logger::scanSummary(dir / "in.log", logger::CalendarFormat::Standard, scanView);

    for (const auto format : {OutputFormat::Csv, OutputFormat::Htm}) {
        for (const std::string dec : {".", ",", "\xC2\xB7"}) {
            ConvertJob job = jobAfterScan(scan, dir / "in.log", dir / "one.out", format,
                                          logger::CalendarFormat::Iso, dec);
            job.threads = 1;
            fx::RecordingView view;
            const auto one = convertFile(job, view);
            const std::string expected = fx::readFile(dir / "one.out");
            for (const unsigned threads : {2u, 5u}) {
                job.threads = threads;
                // A file of its own, so that the one-thread result is not overwritten.
                job.output = dir / "many.out";
                const auto many = convertFile(job, view);
                EXPECT_EQ(fx::readFile(dir / "many.out"), expected)
                    << threads << " threads, separator " << dec;
                EXPECT_EQ(many.records(), one.records());
                EXPECT_EQ(many.withoutValidTime(), one.withoutValidTime());
                EXPECT_EQ(view.events.back(), "finished");
            }
            // Records 999, 1999 and so on were spoiled above, one per full thousand: 2500 records
            // would have 2.
            EXPECT_EQ(one.withoutValidTime(), static_cast<std::int64_t>(recs.size() / 1000));
        }
    }
}

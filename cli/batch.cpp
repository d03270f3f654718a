/*
 * Runs the items of a batch and prints their reports in item order, counting the failures. With
 * several threads, workers fill one slot per item under a shared mutex while the calling thread
 * empties the slots in turn, so no worker writes to the standard streams through a report.
 */
#include "cli/batch.h"

#include <atomic>
#include <condition_variable>
#include <iostream>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace cli {

// Buffered text may fail only once it is flushed, so the stream is tested after that; a failed
// write replaces whatever status came in.
int outputStatus(std::string_view program, int status) {
    std::cout.flush();
    if (!std::cout) {
        std::cerr << errorLine(program, "cannot write to standard output");
        return kExitFailure;
    }
    return status;
}

std::string errorLine(std::string_view program, std::string_view what) {
    std::string line(program);
    line += ": ";
    line += what;
    line += '\n';
    return line;
}

int printReport(const ItemReport& report) {
    std::cerr << report.progressLine;
    std::cout << report.out;
    // Flushed before the error text, so that on a terminal showing both streams an item's warnings
    // follow its output.
    std::cout.flush();
    std::cerr << report.err;
    return report.failed ? 1 : 0;
}

namespace {

// Each thread takes the next item not yet taken; this thread prints the reports in item
// order, waiting for each in turn.
int runOnThreads(std::size_t count, std::size_t threads, const BatchItem& item) {
    std::vector<std::optional<ItemReport>> reports(count);
    std::mutex mutex;
    std::condition_variable ready;
    // Hands out each index once: with 3 items and 2 threads the workers take 0, 1 and 2, then draw
    // 3 and 4, which end their loops.
    std::atomic<std::size_t> next{0};
    int failures = 0;
    // Declared last, so it is destroyed first: the threads are joined while the slots, mutex and
    // counter they use still exist.
    std::vector<std::jthread> pool;
    for (std::size_t t = 0; t < threads; ++t) {
        pool.emplace_back([&] {
            for (std::size_t i = next++; i < count; i = next++) {
                // Made outside the lock, or the items would run one at a time. An exception
                // leaving the item here would end the program, so items must report failures in
                // the result.
                ItemReport r = item(i, false);
                {
                    const std::lock_guard lock(mutex);
                    reports[i] = std::move(r);
                }
                // One waiter exists, so one notification is enough; if a later item finished
                // first, the waiter finds its own slot empty and sleeps on.
                ready.notify_one();
            }
        });
    }
    for (std::size_t i = 0; i < count; ++i) {
        ItemReport r;
        {
            std::unique_lock lock(mutex);
            ready.wait(lock, [&] { return reports[i].has_value(); });
            r = std::move(*reports[i]);
            reports[i].reset();
        }
        // Printed after the lock is released, so slow output does not keep workers from storing
        // their reports.
        failures += printReport(r);
    }
    return failures;
}

}  // namespace

int runBatch(std::size_t count, std::size_t threads, const BatchItem& item) {
    // A single item takes the path below even when many threads are allowed, and so may draw its
    // progress live.
    if (threads > 1 && count > 1) {
        return runOnThreads(count, threads, item);
    }
    int failures = 0;
    for (std::size_t i = 0; i < count; ++i) {
        failures += printReport(item(i, true));
    }
    return failures;
}

}  // namespace cli

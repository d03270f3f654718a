#pragma once

// How the command-line programs run a batch of files and report on it: each file's output
// is held until the files before it have printed theirs, so a run on several threads
// prints what a run on one prints; a file that fails gets its lines and the others go on.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace cli {

// The exit statuses: every item done, some item failed (2, a mistake in the options, is
// usageError's in options/options.h).
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;

// The exit status of a run in which `failures` items failed.
constexpr int exitStatus(int failures) {
    return failures == 0 ? kExitSuccess : kExitFailure;
}

// `status` once standard output is flushed, or kExitFailure, said on standard error as
// "PROGRAM: cannot write to standard output", when it could not be written.
int outputStatus(std::string_view program, int status);

// A failure's line on standard error, as every program writes it: "PROGRAM: WHAT\n".
std::string errorLine(std::string_view program, std::string_view what);

// What one item of a batch prints.
struct ItemReport {
    std::string progressLine;  // stderr, first: where the figure ended, when not drawn live
    std::string out;
    std::string err;
    bool failed = false;
};

// Prints an item's report in the order a run of its own prints it; returns 1 for a
// failure, 0 otherwise.
int printReport(const ItemReport& report);

// Makes the report of item `index`. `alone`: no other item runs meanwhile, so the item may
// draw its progress live.
using BatchItem = std::function<ItemReport(std::size_t index, bool alone)>;

// Runs items 0 to count - 1 on `threads` threads (at most 1: here, one after the other),
// printing each report in item order as soon as those before it are printed. Returns the
// number of items that failed.
int runBatch(std::size_t count, std::size_t threads, const BatchItem& item);

}  // namespace cli

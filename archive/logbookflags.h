#pragma once

// The log book's flags as the quality floor lays them over the tests' flags: the same for
// every program that reads an archive series, so the window's outputs and the archive
// program's agree.

#include <vector>

#include "archive/archive.h"
#include "logger/columns.h"
#include "quality/flags.h"
#include "quality/manual.h"

namespace archive {

// The log book's entries that set a flag: not withdrawn, with a flag, in the order written.
std::vector<quality::ManualEntry> manualEntries(const std::vector<LogEntry>& book);

// Lays `entries` over the flags `pass` finds for a series of `plan`, from its next record on.
void overlayEntries(quality::FlagPass& pass, const std::vector<quality::ManualEntry>& entries,
                    const logger::ColumnPlan& plan);

}  // namespace archive
